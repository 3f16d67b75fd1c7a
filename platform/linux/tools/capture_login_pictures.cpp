// Captures the six login pictures from the demo site as this machine's WebKit draws it in a pane
// of exitwatch's own making (same view settings, same 1910 x 930 size), and writes them as
// uncompressed 24-bit bottom-up BMP files. Run it on a 1920 x 1080 X screen with the demo site
// up; scripts/capture-login-pictures.sh does all of that and turns the files into program data.
//
//   exitwatch_capture_pictures PARKING_URL OUT_DIR
//
// Each picture is cut from the screen around the centre of its caption's text (the login
// button 登 录, the menu head 运行状态, its entry 通道监控 with the menu open), in the sizes
// the login's two picture sets have.
//
// Why this tool stays beside `exitwatch --take-login-pictures`, which also cuts login pictures
// from the pages as this machine draws them, in the same BMP form:
// - The program carries both picture sets, the one for Windows 7 and the one for other systems;
//   --take-login-pictures takes only the set of the system it runs on (support::GetOsName). On
//   Linux that name is "" and so always the other set. The Windows build, the only one that can
//   name itself "Windows 7", draws the pages with the Windows control, not with the WebKit the
//   built-ins are cut from, and under Wine it draws none (no HTML engine). So three of the six
//   built-in pictures cannot be taken by the program, whatever drives its clicks.
// - The option cuts around where the technician clicks. To cut the built-ins, clicks from outside
//   (xdotool) would have to land on the caption's centre to the pixel, which only a script in
//   the page knows (the range of the caption's text, below); that is this tool's work anyway.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"
#include "platform/screen.h"

namespace {

using platform::gui::PaneView;

struct Loaded {
  bool finished = false;
};

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Loaded*>(data)->finished = true;
}

// Iterates the main loop for `ms` milliseconds.
void Pump(int ms) {
  bool done = false;
  guint source = g_timeout_add(static_cast<guint>(ms), +[](gpointer d) -> gboolean {
    *static_cast<bool*>(d) = true;
    return G_SOURCE_REMOVE;
  }, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  (void)source;
}

bool LoadAndWait(WebKitWebView* view, const std::string& uri) {
  Loaded loaded;
  gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &loaded);
  webkit_web_view_load_uri(view, uri.c_str());
  for (int waited = 0; !loaded.finished && waited < 20000; waited += 50) Pump(50);
  g_signal_handler_disconnect(view, handler);
  Pump(1000);  // fonts and the first paint
  return loaded.finished;
}

struct ScriptResult {
  bool done = false;
  std::string text;
};

std::string RunScript(WebKitWebView* view, const std::string& script) {
  ScriptResult result;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<ScriptResult*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (error != nullptr) {
          std::fprintf(stderr, "capture: script failed: %s\n", error->message);
          g_error_free(error);
        } else {
          gchar* text = jsc_value_to_string(value);
          out->text = text != nullptr ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  while (!result.done) g_main_context_iteration(nullptr, TRUE);
  return result.text;
}

// The centre of the text of the first element matching `selector` whose text is `caption`, in
// the view's coordinates: "x,y", or "" when there is none.
std::string CaptionCentreScript(const char* selector, const char* caption) {
  return std::string("(function(){var all=document.querySelectorAll('") + selector +
         "');for(var i=0;i<all.length;i++){var e=all[i];if(e.textContent.trim()!=='" + caption +
         "')continue;var r=document.createRange();r.selectNodeContents(e);var b=r.getBoundingClientRect();"
         "if(b.width===0)continue;return (b.left+b.width/2)+','+(b.top+b.height/2);}return '';})()";
}

bool CaptionCentre(WebKitWebView* view, const char* selector, const char* caption, int& x, int& y) {
  const std::string found = RunScript(view, CaptionCentreScript(selector, caption));
  double fx = 0, fy = 0;
  if (std::sscanf(found.c_str(), "%lf,%lf", &fx, &fy) != 2) {
    std::fprintf(stderr, "capture: no visible '%s' (%s) on %s\n", caption, selector, webkit_web_view_get_uri(view));
    return false;
  }
  // The view's corner on the screen plus the caption's centre.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  int originX = 0, originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
  if (!gtk_widget_get_has_window(GTK_WIDGET(view))) {
    originX += allocation.x;
    originY += allocation.y;
  }
  x = originX + static_cast<int>(fx);
  y = originY + static_cast<int>(fy);
  return true;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Cuts `width` x `height` pixels around (cx, cy) off the screen into a BMP file. The file ends
// with 14 zero bytes past the size its header gives, as the program's pictures always have.
bool WritePicture(const std::string& path, int cx, int cy, int width, int height) {
  platform::PixelView image;
  const platform::Rect area{cx - width / 2, cy - height / 2, width, height};
  if (!platform::CaptureScreenRgb(area, image)) return false;
  const int stride = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stride * height);
  std::string bmp = "BM";
  PutLittleEndian(bmp, 54 + pixelBytes, 4);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, 54, 4);
  PutLittleEndian(bmp, 40, 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);  // bottom-up
  PutLittleEndian(bmp, 1, 2);
  PutLittleEndian(bmp, 24, 2);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, pixelBytes, 4);
  PutLittleEndian(bmp, 3780, 4);
  PutLittleEndian(bmp, 3780, 4);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, 0, 4);
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    const std::uint32_t* pixels = image.Row(row);
    for (int x = 0; x < width; ++x) {
      line += static_cast<char>(pixels[x] & 0xFF);  // blue, green, red
      line += static_cast<char>((pixels[x] >> 8) & 0xFF);
      line += static_cast<char>((pixels[x] >> 16) & 0xFF);
    }
    line.resize(static_cast<std::size_t>(stride), '\0');
    bmp += line;
  }
  bmp.append(14, '\0');
  std::ofstream out(path, std::ios::binary);
  out.write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
  std::printf("capture: %s %dx%d around (%d, %d)\n", path.c_str(), width, height, cx, cy);
  return static_cast<bool>(out);
}

struct Cut {
  const char* file;
  int width;
  int height;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PARKING_URL OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const std::string out = argv[2];
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "capture: cannot open the X display\n");
    return 1;
  }

  // The parking pane exactly as the main window holds it on a 1920 pixel screen: 1910 x 930.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_size_request(layout, 1910, 930);
  gtk_container_add(GTK_CONTAINER(window), layout);
  platform::gui::CreatePanes(layout, platform::PaneDesign{{0, 0, 1910, 930}, true},
                             platform::PaneDesign{{0, 0, 1910, 930}, false});
  gtk_widget_show_all(window);
  gtk_widget_hide(GTK_WIDGET(PaneView(platform::Pane::kCamera)));
  WebKitWebView* view = PaneView(platform::Pane::kParking);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  auto movePointer = [&](int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
  };
  movePointer(1900, 1070);  // out of the way: nothing hovered

  int x = 0, y = 0;
  // The login button: Windows 7 set first, then the other.
  if (!LoadAndWait(view, base + "/webpark/") || !CaptionCentre(view, "button", "登 录", x, y)) return 1;
  for (Cut cut : {Cut{"win7_login_button.bmp", 79, 25}, Cut{"login_button.bmp", 73, 30}}) {
    if (!WritePicture(out + "/" + cut.file, x, y, cut.width, cut.height)) return 1;
  }

  // Log in through the form, then the main page with its menu.
  RunScript(view,
            "(function(){var f=document.forms[0];f.username.value='admin';f.password.value='305127';"
            "f.submit();return 'sent';})()");
  Pump(2000);
  if (!LoadAndWait(view, base + "/webpark/view/main.jsp") || !CaptionCentre(view, ".menu .tab", "运行状态", x, y)) {
    return 1;
  }
  for (Cut cut : {Cut{"win7_run_status.bmp", 72, 29}, Cut{"run_status.bmp", 75, 31}}) {
    if (!WritePicture(out + "/" + cut.file, x, y, cut.width, cut.height)) return 1;
  }

  // The menu opens while the mouse rests on its head, as it does during the login.
  movePointer(x, y);
  Pump(800);
  if (!CaptionCentre(view, ".menu .drop a", "通道监控", x, y)) return 1;
  for (Cut cut : {Cut{"win7_channel_monitor.bmp", 61, 22}, Cut{"channel_monitor.bmp", 61, 20}}) {
    if (!WritePicture(out + "/" + cut.file, x, y, cut.width, cut.height)) return 1;
  }
  movePointer(1900, 1070);
  gtk_widget_destroy(window);
  return 0;
}
