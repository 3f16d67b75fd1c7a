// The machine around the program: the XDG autostart entry, the browser cache folder, the
// vendor's monitoring client window, the default browser and the record viewer.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "platform/linux/gui_backend.h"
#include "platform/system.h"
#include "platform/text_encoding.h"

namespace platform {
namespace gui {
namespace {

// Machine-wide, like the Run key under HKEY_LOCAL_MACHINE; writing it needs root.
constexpr const char* kAutoStartFile = "/etc/xdg/autostart/exitwatch.desktop";
constexpr const char* kMonitoringClientClass = "TSSJK_Frm";
constexpr const char* kMonitoringClientTitle = "实时监控";

// The Exec value of a desktop entry holding one program path: quoted as one argument, its
// percent signs doubled (they start field codes), then escaped as a desktop-entry string.
std::string ExecValue(const std::string& utf8Path) {
  std::string quoted = "\"";
  for (char c : utf8Path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\r': value += "\\r"; break;
      case '\t': value += "\\t"; break;
      default: value.push_back(c);
    }
  }
  return value;
}

// ---- The monitoring client's window ----

Display* XDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

std::vector<unsigned char> Property(Display* display, Window window, Atom property, Atom type, int& format,
                                    unsigned long& count) {
  Atom actualType = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  count = 0;
  format = 0;
  if (XGetWindowProperty(display, window, property, 0, 65536, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && actualType != None) {
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    bytes.assign(data, data + count * unit);
  }
  if (data != nullptr) XFree(data);
  return bytes;
}

std::string WindowTitle(Display* display, Window window) {
  int format = 0;
  unsigned long count = 0;
  std::vector<unsigned char> name = Property(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                             XInternAtom(display, "UTF8_STRING", False), format, count);
  if (!name.empty()) return std::string(name.begin(), name.end());
  XTextProperty text;
  if (XGetWMName(display, window, &text) == 0) return {};
  std::string title;
  char** list = nullptr;
  int listCount = 0;
  if (Xutf8TextPropertyToTextList(display, &text, &list, &listCount) >= Success && list != nullptr) {
    if (listCount > 0) title = list[0];
    XFreeStringList(list);
  }
  XFree(text.value);
  return title;
}

bool IsMonitoringClient(Display* display, Window window) {
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool classMatches = (hint.res_class != nullptr && std::string(hint.res_class) == kMonitoringClientClass) ||
                            (hint.res_name != nullptr && std::string(hint.res_name) == kMonitoringClientClass);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  if (hint.res_name != nullptr) XFree(hint.res_name);
  return classMatches && WindowTitle(display, window) == kMonitoringClientTitle;
}

// Top-level client windows, topmost first: those a window manager lists, else the root's
// children and, below frames a window manager made, their children.
std::vector<Window> TopLevelWindows(Display* display) {
  std::vector<Window> windows;
  const Window root = DefaultRootWindow(display);
  int format = 0;
  unsigned long count = 0;
  std::vector<unsigned char> list = Property(display, root, XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                                             XA_WINDOW, format, count);
  if (format == 32 && count > 0) {
    const long* ids = reinterpret_cast<const long*>(list.data());
    for (unsigned long i = count; i > 0; --i) windows.push_back(static_cast<Window>(ids[i - 1]));
    return windows;
  }
  Window rootReturn = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int childCount = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) == 0) return windows;
  for (unsigned int i = childCount; i > 0; --i) {
    const Window child = children[i - 1];
    windows.push_back(child);
    Window* grandchildren = nullptr;
    unsigned int grandchildCount = 0;
    if (XQueryTree(display, child, &rootReturn, &parent, &grandchildren, &grandchildCount) != 0) {
      for (unsigned int j = grandchildCount; j > 0; --j) windows.push_back(grandchildren[j - 1]);
      if (grandchildren != nullptr) XFree(grandchildren);
    }
  }
  if (children != nullptr) XFree(children);
  return windows;
}

bool WindowManagerRuns(Display* display) {
  int format = 0;
  unsigned long count = 0;
  std::vector<unsigned char> check = Property(display, DefaultRootWindow(display),
                                              XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW,
                                              format, count);
  return format == 32 && count == 1;
}

void LeaveAboveBand(Display* display, Window window) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  if (WindowManagerRuns(display)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0;  // _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return;
  }
  // Without a window manager nobody acts on the request: the state is the window's property.
  int format = 0;
  unsigned long count = 0;
  std::vector<unsigned char> states = Property(display, window, state, XA_ATOM, format, count);
  if (format != 32) return;
  const long* atoms = reinterpret_cast<const long*>(states.data());
  std::vector<long> kept;
  for (unsigned long i = 0; i < count; ++i) {
    if (static_cast<Atom>(atoms[i]) != above) kept.push_back(atoms[i]);
  }
  if (kept.size() == count) return;
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kept.data()), static_cast<int>(kept.size()));
}

// ---- The record viewer ----

std::string ViewerText(const std::string& gbk) {
  const std::string utf8 = GbkToUtf8(gbk);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    text.push_back(utf8[i]);
  }
  return text;
}

}  // namespace
}  // namespace gui

bool IsAutoStartRegistered() { return g_file_test(gui::kAutoStartFile, G_FILE_TEST_IS_REGULAR); }

void WriteAutoStart(const std::string& commandPath) {
  const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=停车管理\nExec=") +
                            gui::ExecValue(gui::ToUtf8(commandPath)) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  // Written whole beside the old entry and renamed over it; a failure (no root) leaves nothing.
  GError* error = nullptr;
  if (!g_file_set_contents_full(gui::kAutoStartFile, entry.data(), static_cast<gssize>(entry.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    g_printerr("exitwatch: cannot write %s: %s\n", gui::kAutoStartFile, error->message);
    g_error_free(error);
  }
}

void DeleteAutoStart() { g_unlink(gui::kAutoStartFile); }

void WriteBrowserEmulation(const std::string&, unsigned) {
  // WebKit has no engine-version emulation to choose: the panes always run the current engine.
}

// WebKit's own website data calls: the caches' entries of every site are fetched and removed;
// cookies and stored data are other kinds and stay. Both calls answer later, so the wait holds
// the program's events back as a DOM call's does. WebKit answers per site, not per entry, so no
// count of entries is given: only whether anything was removed.
CacheClearing ClearBrowserCacheEntries() {
  constexpr auto kCaches = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE);
  struct Step {
    bool done = false;
    GList* found = nullptr;
    bool removed = false;
  } step;
  CacheClearing result;
  WebKitWebsiteDataManager* manager = gui::PaneDataManager();
  if (manager == nullptr) return result;
  result.reached = true;
  {
    gui::DomWaitScope holdEvents;
    webkit_website_data_manager_fetch(
        manager, kCaches, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<Step*>(data);
          s->found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          s->done = true;
        },
        &step);
    // The answer comes, late or not; the step must outlive it.
    while (!step.done) g_main_context_iteration(nullptr, TRUE);
  }
  if (step.found == nullptr) return result;  // nothing cached
  step.done = false;
  {
    gui::DomWaitScope holdEvents;
    webkit_website_data_manager_remove(
        manager, kCaches, step.found, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<Step*>(data);
          s->removed = webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          s->done = true;
        },
        &step);
    while (!step.done) g_main_context_iteration(nullptr, TRUE);
  }
  g_list_free_full(step.found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  result.deleted = step.removed ? 1 : 0;
  return result;
}

void ReleaseMonitoringClientWindow() {
  Display* display = gui::XDisplay();
  if (display == nullptr) return;
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdkDisplay);  // windows may vanish while we look
  for (Window window : gui::TopLevelWindows(display)) {
    if (!gui::IsMonitoringClient(display, window)) continue;
    gui::LeaveAboveBand(display, window);
    break;
  }
  XSync(display, False);
  gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

void OpenInDefaultBrowser(const std::string& url) {
  const std::string uri = gui::ToUtf8(url);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return;
  g_error_free(error);
  const gchar* argv[] = {"xdg-open", uri.c_str(), nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

void OpenRecordViewer(const std::string& path) {
  const std::string utf8Path = gui::ToUtf8(path);
  gchar* contents = nullptr;
  gsize length = 0;
  std::string text;
  if (g_file_get_contents(utf8Path.c_str(), &contents, &length, nullptr)) {
    text = gui::ViewerText(std::string(contents, length));
    g_free(contents);
  }
  // A read-only window of our own: no editor on the machine has to know GBK.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gchar* name = g_path_get_basename(utf8Path.c_str());
  gtk_window_set_title(GTK_WINDOW(window), name);
  g_free(name);
  gtk_window_set_icon(GTK_WINDOW(window), gui::ProgramIcon(48));
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), static_cast<gint>(text.size()));
  gtk_container_add(GTK_CONTAINER(scroller), view);
  gtk_container_add(GTK_CONTAINER(window), scroller);
  gtk_widget_show_all(window);
}

}  // namespace platform
