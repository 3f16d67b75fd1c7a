// A plain WebKitGTK window showing the demo site's exit page and camera page in two web views
// of the panes' size, one visible: the yardstick for exitwatch's resident memory
// (bench/linux/memory_run.py). It logs into both pages itself and then just sits there,
// reloading nothing, until it is ended.
//
//   exitwatch_plain_webkit PARKING_URL CAMERA_URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

struct View {
  WebKitWebView* view = nullptr;
  std::string loginScript;  // run once on the first page that finishes loading
  bool loggedIn = false;
};

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<View*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  const std::string uri = webkit_web_view_get_uri(view) != nullptr ? webkit_web_view_get_uri(view) : "";
  // Logged in, the parking view goes on from the main page to the exit page, as exitwatch does.
  const std::string mainPage = "/webpark/view/main.jsp";
  if (uri.size() >= mainPage.size() && uri.compare(uri.size() - mainPage.size(), mainPage.size(), mainPage) == 0) {
    webkit_web_view_load_uri(view, (uri.substr(0, uri.size() - mainPage.size()) +
                                    "/webpark/view/inandoutpark/channelmonitor.jsp").c_str());
    return;
  }
  if (state->loggedIn) return;
  state->loggedIn = true;
  webkit_web_view_evaluate_javascript(view, state->loginScript.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PARKING_URL CAMERA_URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "plain WebKitGTK");
  gtk_window_set_default_size(GTK_WINDOW(window), 1910, 930);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(window), layout);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The parking page: the login form, then the exit page; the camera page: its own login form.
  static View parking{nullptr,
                      "(function(){var f=document.forms[0];if(!f||!f.username)return;f.username.value='admin';"
                      "f.password.value='305127';f.submit();})()"};
  static View camera{nullptr,
                     "(function(){var u=document.getElementById('username'),p=document.getElementById('password');"
                     "if(!u||!p)return;u.value='admin';p.value='k9063842';camLogin();})()"};
  const char* uris[2] = {argv[1], argv[2]};
  View* views[2] = {&parking, &camera};
  for (int i = 0; i < 2; ++i) {
    views[i]->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_widget_set_size_request(GTK_WIDGET(views[i]->view), 1910, 930);
    gtk_layout_put(GTK_LAYOUT(layout), GTK_WIDGET(views[i]->view), 0, 0);
    g_signal_connect(views[i]->view, "load-changed", G_CALLBACK(OnLoadChanged), views[i]);
    webkit_web_view_load_uri(views[i]->view, uris[i]);
  }
  gtk_widget_show_all(window);
  gtk_widget_hide(GTK_WIDGET(camera.view));
  gtk_main();
  return 0;
}
