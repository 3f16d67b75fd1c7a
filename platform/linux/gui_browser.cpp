// The two browser panes as WebKitWebViews: navigation, visibility, size, focus, their events,
// right-click blocking, left clicks caught for the app, Backspace as "back", Esc to the app, a
// page's window.close() refused, and the pages carried in the program.
#include <string>
#include <string_view>

#include "platform/browser_pane.h"
#include "platform/linux/gui_backend.h"
#include "platform/linux/gui_program_pages.h"

namespace platform {
namespace gui {
namespace {

struct PaneSlot {
  WebKitWebView* view = nullptr;
  bool navigated = false;          // CurrentAddress is "" until the first Navigate
  bool rightClicksBlocked = false; // HookRightClicks ran; its handlers stay for the pane's life
  bool catchingClicks = false;     // CatchPaneClicks
};

WebKitWebContext* gContext = nullptr;
PaneSlot gPanes[2];

PaneSlot& SlotOf(Pane pane) { return gPanes[pane == Pane::kParking ? 0 : 1]; }

// Pages carried in the program are served under this scheme, from memory.
constexpr const char* kProgramPageScheme = "exitwatch";
constexpr const char* kProgramPagePrefix = "exitwatch://program/";

struct ProgramPage {
  const char* name;
  const char* html;
};
constexpr ProgramPage kProgramPages[] = {{"SELFCHECK.HTML", kSelfCheckPageHtml}};

// The pane's zoom level goes into the self-check page's DIV for it: the page's own script has no
// way to read it.
void WriteViewZoom(WebKitWebView* view, std::string& html) {
  constexpr std::string_view kZoomDiv = "<div id=\"selfcheck_view_zoom\">none</div>";
  const std::size_t at = html.find(kZoomDiv);
  if (view == nullptr || at == std::string::npos) return;
  char zoom[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(zoom, sizeof zoom, "%g", webkit_web_view_get_zoom_level(view));
  html.replace(at, kZoomDiv.size(), std::string("<div id=\"selfcheck_view_zoom\">") + zoom + "</div>");
}

void OnProgramPageRequest(WebKitURISchemeRequest* request, gpointer) {
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  for (const ProgramPage& page : kProgramPages) {
    if (path == nullptr || std::string_view(path) != std::string("/") + page.name) continue;
    std::string html = page.html;
    WriteViewZoom(webkit_uri_scheme_request_get_web_view(request), html);
    GBytes* bytes = g_bytes_new(html.data(), html.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(html.size()), "text/html");
    g_object_unref(stream);
    g_bytes_unref(bytes);
    return;
  }
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page %s in the program", path ? path : "");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

std::string BaseDirectory(const char* xdgBase) { return std::string(xdgBase) + "/exitwatch"; }

WebKitWebContext* Context() {
  if (gContext != nullptr) return gContext;
  // Cache and cookies of our own, shared by both panes (as the Windows panes share the
  // system's), kept apart from any other WebKit program of the user.
  const std::string cache = BaseDirectory(g_get_user_cache_dir());
  const std::string data = BaseDirectory(g_get_user_data_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-cache-directory", cache.c_str(), "base-data-directory", data.c_str(), nullptr);
  gContext = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(gContext, kProgramPageScheme, OnProgramPageRequest, nullptr, nullptr);
  return gContext;
}

WebKitSettings* PaneSettings() {
  static WebKitSettings* settings = [] {
    WebKitSettings* s = webkit_settings_new();
    // Pages without a declared charset are GBK, as a Chinese Windows reads them.
    webkit_settings_set_default_charset(s, "GBK");
    // Pop-ups and target="_blank" links reach the `create` signal, where the app decides.
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    // Software drawing: what the screen shows is what the picture search finds, on any X server.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // No back-forward page cache: a page brought back from it is the document as it was when
    // left, so the exit page's DIVs would show lanes that are long gone.
    webkit_settings_set_enable_page_cache(s, FALSE);
    return s;
  }();
  return settings;
}

WebKitWebView* NewView() {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings", PaneSettings(),
                                      nullptr));
}

Pane PaneOf(gpointer data) { return static_cast<Pane>(GPOINTER_TO_INT(data)); }

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const Pane pane = PaneOf(data);
  const gchar* uri = webkit_web_view_get_uri(view);
  std::string address = ToGbk(uri != nullptr ? uri : "");
  PostAppEvent([pane, address = std::move(address)] {
    if (Handlers().documentCompleted) Handlers().documentCompleted(pane, address);
  });
}

// A window the browser opens on its own when the app lets a new-window request through.
void OpenBrowserWindow(const std::string& utf8Uri) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_set_icon(GTK_WINDOW(window), ProgramIcon(48));
  WebKitWebView* view = NewView();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
                     const gchar* title = webkit_web_view_get_title(v);
                     gtk_window_set_title(GTK_WINDOW(w), title != nullptr ? title : "");
                   }),
                   window);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  gtk_widget_show_all(window);
  if (!utf8Uri.empty()) webkit_web_view_load_uri(view, utf8Uri.c_str());
}

// The page asks for a new window. The answer to WebKit cannot wait for the app (its handler may
// be held back by a DOM call), so WebKit always gets "no window" and, when the handler leaves the
// request uncancelled, the backend opens the window itself.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const Pane pane = PaneOf(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  std::string utf8Uri = uri != nullptr ? uri : "";
  PostAppEvent([pane, utf8Uri = std::move(utf8Uri)] {
    bool cancel = false;
    if (Handlers().newWindowRequested) Handlers().newWindowRequested(pane, ToGbk(utf8Uri), cancel);
    if (!cancel) OpenBrowserWindow(utf8Uri);
  });
  return nullptr;
}

// The page ran window.close(). WebKit leaves the closing to the owner of the view, and a pane is
// never closed: the view keeps its page, and the app hears that the page tried.
void OnPaneClose(WebKitWebView*, gpointer data) {
  const Pane pane = PaneOf(data);
  PostAppEvent([pane] {
    if (Handlers().paneCloseRefused) Handlers().paneCloseRefused(pane);
  });
}

// ---- Backspace goes back unless the focused element takes text ----

constexpr const char* kFocusIsEditable =
    "(function(){var a=document.activeElement;"
    "try{while(a&&a.contentDocument&&a.contentDocument.activeElement)a=a.contentDocument.activeElement;}"
    "catch(x){return true;}"
    "if(!a)return false;if(a.isContentEditable)return true;var t=a.tagName;"
    "if(t==='TEXTAREA')return !a.readOnly&&!a.disabled;"
    "if(t==='IFRAME'||t==='FRAME')return true;"  // a document we cannot look into: leave it be
    "if(t!=='INPUT')return false;"
    "return !/^(button|checkbox|radio|submit|reset|image|file|hidden|range|color)$/i.test(a.type)"
    "&&!a.readOnly&&!a.disabled;})()";

void OnFocusChecked(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  if (error != nullptr) {
    g_error_free(error);
    return;
  }
  const bool editable = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  if (!editable && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
}

gboolean OnKeyPress(WebKitWebView* view, GdkEventKey* event, gpointer) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0 && Handlers().cancelKey) {
    PostAppEvent([] {
      if (Handlers().cancelKey) Handlers().cancelKey();
    });
    return TRUE;
  }
  if (event->keyval == GDK_KEY_BackSpace && modifiers == 0) {
    webkit_web_view_evaluate_javascript(view, kFocusIsEditable, -1, "exitwatch", nullptr, nullptr, OnFocusChecked,
                                        nullptr);
  }
  return FALSE;  // the page gets the key as well (it deletes text in a text box)
}

// ---- Right clicks ----

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no menu
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer) {
  return event->button == GDK_BUTTON_SECONDARY ? TRUE : FALSE;  // the page never sees it
}

// ---- Left clicks caught for the app ----

// Runs before WebKit's own handler: returning TRUE keeps press, release and double click from
// the page. The press goes to the app at its place on the screen.
gboolean OnLeftButton(GtkWidget*, GdkEventButton* event, gpointer data) {
  const Pane pane = PaneOf(data);
  if (event->button != GDK_BUTTON_PRIMARY || !SlotOf(pane).catchingClicks) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) {
    const Point at{static_cast<int>(event->x_root), static_cast<int>(event->y_root)};
    PostAppEvent([pane, at] {
      if (Handlers().paneClickCaught) Handlers().paneClickCaught(pane, at);
    });
  }
  return TRUE;
}

void OnViewDestroyed(GtkWidget*, gpointer data) {
  PaneSlot& slot = SlotOf(PaneOf(data));
  slot.view = nullptr;
}

}  // namespace

void CreatePanes(GtkWidget* container, const PaneDesign& parking, const PaneDesign& camera) {
  const PaneDesign* designs[2] = {&parking, &camera};
  for (int i = 0; i < 2; ++i) {
    const Pane pane = i == 0 ? Pane::kParking : Pane::kCamera;
    PaneSlot& slot = SlotOf(pane);
    slot.view = NewView();
    GtkWidget* widget = GTK_WIDGET(slot.view);
    gpointer data = GINT_TO_POINTER(static_cast<int>(pane));
    g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), data);
    g_signal_connect(widget, "create", G_CALLBACK(OnCreate), data);
    g_signal_connect(widget, "close", G_CALLBACK(OnPaneClose), data);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKeyPress), data);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnLeftButton), data);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnLeftButton), data);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnViewDestroyed), data);
    gtk_widget_set_size_request(widget, designs[i]->place.width, designs[i]->place.height);
    gtk_layout_put(GTK_LAYOUT(container), widget, designs[i]->place.left, designs[i]->place.top);
    gtk_widget_set_visible(widget, designs[i]->visible);
  }
}

WebKitWebView* PaneView(Pane pane) { return SlotOf(pane).view; }

std::optional<Pane> PaneOfWindow(WindowId window) {
  if (window == kParkingPaneId) return Pane::kParking;
  if (window == kCameraPaneId) return Pane::kCamera;
  return std::nullopt;
}

WebKitWebsiteDataManager* PaneDataManager() { return webkit_web_context_get_website_data_manager(Context()); }

}  // namespace gui

void Navigate(Pane pane, const std::string& address) {
  gui::PaneSlot& slot = gui::SlotOf(pane);
  if (slot.view == nullptr || address.empty()) return;
  slot.navigated = true;
  webkit_web_view_load_uri(slot.view, gui::ToUtf8(address).c_str());
}

void SetPaneVisible(Pane pane, bool visible) {
  if (WebKitWebView* view = gui::PaneView(pane)) gtk_widget_set_visible(GTK_WIDGET(view), visible);
}

bool IsPaneVisible(Pane pane) {
  WebKitWebView* view = gui::PaneView(pane);
  return view != nullptr && gtk_widget_get_visible(GTK_WIDGET(view));
}

void BringPaneToTop(Pane pane) {
  WebKitWebView* view = gui::PaneView(pane);
  if (view == nullptr) return;
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view)); window != nullptr && gtk_widget_get_has_window(GTK_WIDGET(view))) {
    gdk_window_raise(window);
  }
}

void SetPaneSize(Pane pane, int width, int height) {
  if (WebKitWebView* view = gui::PaneView(pane)) gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
}

std::string ProgramPageAddress(const std::string& name) { return gui::kProgramPagePrefix + name; }

int PaneDocumentMode(Pane) { return 0; }  // WebKit has one mode

std::string CurrentAddress(Pane pane) {
  const gui::PaneSlot& slot = gui::SlotOf(pane);
  if (slot.view == nullptr || !slot.navigated) return {};
  const gchar* uri = webkit_web_view_get_uri(slot.view);
  return gui::ToGbk(uri != nullptr ? uri : "");
}

WindowId PaneWindow(Pane pane) { return pane == Pane::kParking ? gui::kParkingPaneId : gui::kCameraPaneId; }

void FocusPane(Pane pane) {
  if (WebKitWebView* view = gui::PaneView(pane)) gtk_widget_grab_focus(GTK_WIDGET(view));
}

void CatchPaneClicks(Pane pane, bool catchThem) { gui::SlotOf(pane).catchingClicks = catchThem; }

bool HookRightClicks(Pane pane) {
  gui::PaneSlot& slot = gui::SlotOf(pane);
  if (slot.view == nullptr) return false;
  if (slot.rightClicksBlocked) return true;  // the handlers stay connected: one hook per pane
  slot.rightClicksBlocked = true;
  GtkWidget* widget = GTK_WIDGET(slot.view);
  g_signal_connect(widget, "context-menu", G_CALLBACK(gui::OnContextMenu), nullptr);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(gui::OnButton), nullptr);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(gui::OnButton), nullptr);
  return true;
}

}  // namespace platform
