// The main window as a GtkWindow: creation from its design, its presence states, the menu bar
// and the tray menu, and the tray icon as a GtkStatusIcon.
//
// Minimising is done by the backend itself: a minimised window is simply taken off the screen
// (unmapped) and reports kMinimised. The program hides a minimised window at once anyway, so
// nothing is lost by not asking a window manager to iconify it, and the same rules hold with
// and without a window manager (a bare X server has none). A window the window manager
// iconifies by its title-bar button is recognised from its state change all the same.
//
// The window goes on the screen for the first time only once start-up has had its say: the
// creation handler may give it another size (the narrow-screen layout) before its first wait,
// and the window is then mapped once, at that size, with the window manager's frame already
// taken into account.
#define GDK_DISABLE_DEPRECATION_WARNINGS  // GtkStatusIcon is the X11 tray icon of GTK 3
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"

namespace platform {
namespace gui {
namespace {

struct MainWindowState {
  GtkWidget* window = nullptr;
  GtkWidget* clientArea = nullptr;  // the GtkLayout the panes lie in
  bool shown = false;               // shown as Windows means it: a minimised window is shown
  Placement placement = Placement::kNormal;  // never kCentred
  bool alwaysOnTop = false;
  bool minimiseButton = true;
  std::string title;   // GBK, as set
  Rect outer;          // outer rectangle, kept up to date while the window is on the screen
  int frameWidth = 0;  // what a window manager's frame adds to the client size
  int frameHeight = 0;
  int askedWidth = 0;  // the outer size ApplySize last asked for
  int askedHeight = 0;
  bool closeRequestQueued = false;  // a close request waits to be asked, or is being asked
  bool firstMapPending = false;  // created, not yet put on the screen
  bool frameRequested = false;   // the window manager was asked for its frame before the first map
  gint64 frameDeadline = 0;      // how long the first map waits for that answer (monotonic, us)
};

struct MenuItemState {
  std::string caption;  // GBK, as set
  bool visible = true;
  std::vector<GtkWidget*> widgets;  // the item in the menu bar, and in the tray menu
};

struct TrayState {
  GtkStatusIcon* icon = nullptr;  // between AddTrayIcon and RemoveTrayIcon
  bool lost = false;              // the tray host went away while the icon was up
  GdkEvent* lastClick = nullptr;  // the click that asked for the menu, for its pop-up grab
};

MainWindowState gMain;
std::map<int, MenuItemState> gMenuItems;
GtkWidget* gTrayMenu = nullptr;
TrayState gTray;

bool IsOnScreen() { return gMain.window != nullptr && gtk_widget_get_mapped(gMain.window); }

void ApplyMapping() {
  if (gMain.window == nullptr || gMain.firstMapPending) return;  // the first map applies the state then
  const bool onScreen = gMain.shown && gMain.placement != Placement::kMinimised;
  if (onScreen) {
    gtk_window_move(GTK_WINDOW(gMain.window), gMain.outer.left, gMain.outer.top);
    gtk_widget_show(gMain.window);
    if (gMain.alwaysOnTop) gdk_window_raise(gtk_widget_get_window(gMain.window));
  } else {
    gtk_widget_hide(gMain.window);
  }
}

void ApplyFunctions() {
  GdkWindow* window = gMain.window != nullptr ? gtk_widget_get_window(gMain.window) : nullptr;
  if (window == nullptr) return;
  // Fixed border, no maximise button; the minimise button as asked.
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE |
                                                              (gMain.minimiseButton ? GDK_FUNC_MINIMIZE : 0)));
  gdk_window_set_decorations(window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU |
                                                                  (gMain.minimiseButton ? GDK_DECOR_MINIMIZE : 0)));
}

void ApplySize() {
  gMain.askedWidth = gMain.outer.width;
  gMain.askedHeight = gMain.outer.height;
  const int width = std::max(1, gMain.outer.width - gMain.frameWidth);
  const int height = std::max(1, gMain.outer.height - gMain.frameHeight);
  gtk_widget_set_size_request(gMain.window, width, height);
  gtk_window_resize(GTK_WINDOW(gMain.window), width, height);
}

// ---- The first map ----

// Asks the window manager which frame it will put around `window` (realized, not yet mapped)
// (_NET_REQUEST_FRAME_EXTENTS), so that its client size can be chosen for an outer size before
// it is first mapped. False when no window manager offers that.
bool RequestFrameExtents(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!GDK_IS_X11_WINDOW(window) ||
      !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                           gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    return false;
  }
  GdkDisplay* display = gdk_window_get_display(window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(window);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  event.xclient.format = 32;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(xdisplay);
  return true;
}

// The window manager's frame of `window` as _NET_FRAME_EXTENTS tells it (left + right,
// top + bottom); false while the window has no such property.
bool ReadFrameExtents(GtkWidget* widget, int& width, int& height) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  const gulong kFourCardinals = 4 * 4;  // asked for in bytes of the 32-bit items
  const bool read = gdk_property_get(gtk_widget_get_window(widget),
                                     gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                                     gdk_atom_intern_static_string("CARDINAL"), 0, kFourCardinals, FALSE, &type,
                                     &format, &length, &data) &&
                    format == 32 && length >= static_cast<gint>(4 * sizeof(long));  // returned as longs
  if (read) {
    const long* extents = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    width = static_cast<int>(extents[0] + extents[1]);
    height = static_cast<int>(extents[2] + extents[3]);
  }
  g_free(data);
  return read;
}

gboolean MapFirstTime(gpointer) {
  if (gMain.window == nullptr || !gMain.firstMapPending) return G_SOURCE_REMOVE;
  int frameWidth = 0;
  int frameHeight = 0;
  if (gMain.frameRequested) {
    if (!ReadFrameExtents(gMain.window, frameWidth, frameHeight)) {
      if (g_get_monotonic_time() < gMain.frameDeadline) return G_SOURCE_CONTINUE;  // asked again shortly
    } else if (frameWidth != gMain.frameWidth || frameHeight != gMain.frameHeight) {
      gMain.frameWidth = frameWidth;
      gMain.frameHeight = frameHeight;
      ApplySize();  // the same outer size, the client giving way to the frame
    }
  }
  gMain.firstMapPending = false;
  ApplyMapping();
  return G_SOURCE_REMOVE;
}

// Puts the window on the screen now if it has not been yet (a dialog is going up over it).
void MapNowIfPending() {
  if (!gMain.firstMapPending) return;
  gMain.frameDeadline = 0;  // no more waiting for the frame: the dialog wants its owner now
  MapFirstTime(nullptr);
}

// ---- Window signals ----

// While a dialog the window owns is up, GTK keeps the window manager's close requests from the
// window (see the window group below). A close request that arrives while an earlier one still
// waits in the queue (events are held back during a page read) is the same request: the
// question is asked once.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer) {
  if (gMain.closeRequestQueued) return TRUE;
  gMain.closeRequestQueued = true;
  // The question is the app's; the window stays until it answers yes.
  PostAppEvent([] {
    const bool close = Handlers().closeRequested ? Handlers().closeRequested(CloseReason::kCloseRequest) : true;
    gMain.closeRequestQueued = false;
    if (close && gMain.window != nullptr) gtk_widget_destroy(gMain.window);
  });
  return TRUE;
}

void OnDestroy(GtkWidget*, gpointer) {
  ReleaseHotkeys();
  if (Handlers().windowDestroying) Handlers().windowDestroying();
  gMain.window = nullptr;
  gMain.clientArea = nullptr;
  QuitApplication(ApplicationExitCode());
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer) {
  const GdkWindowState state = event->new_window_state;
  if (state & GDK_WINDOW_STATE_WITHDRAWN) return FALSE;  // our own hiding
  Placement placement = Placement::kNormal;
  if (state & GDK_WINDOW_STATE_ICONIFIED) placement = Placement::kMinimised;
  else if (state & GDK_WINDOW_STATE_MAXIMIZED) placement = Placement::kMaximised;
  if (placement != gMain.placement) {
    PostAppEvent([placement] {
      if (gMain.placement == placement) return;
      gMain.placement = placement;
      if (Handlers().placementChanged) Handlers().placementChanged();
    });
  }
  return FALSE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !gtk_widget_get_mapped(widget)) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  const int frameWidth = std::max(0, frame.width - event->width);
  const int frameHeight = std::max(0, frame.height - event->height);
  if (frameWidth != gMain.frameWidth || frameHeight != gMain.frameHeight) {
    // The window manager's frame became known (or changed) after the client size was chosen
    // for the outer size asked for: keep that outer size, the client giving way to the frame.
    gMain.outer = {frame.x, frame.y, gMain.askedWidth, gMain.askedHeight};
    gMain.frameWidth = frameWidth;
    gMain.frameHeight = frameHeight;
    ApplySize();
    return FALSE;
  }
  gMain.outer = {frame.x, frame.y, frame.width, frame.height};
  return FALSE;
}

// ---- Menus ----

void OnMenuActivate(GtkMenuItem*, gpointer data) {
  const int command = GPOINTER_TO_INT(data);
  PostAppEvent([command] {
    if (Handlers().menuCommand) Handlers().menuCommand(command);
  });
}

GtkWidget* BuildMenu(const MenuDesign& design) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItemDesign& item : design.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(ToUtf8(item.caption).c_str());
    g_signal_connect(widget, "activate", G_CALLBACK(OnMenuActivate), GINT_TO_POINTER(item.command));
    gtk_widget_set_no_show_all(widget, TRUE);
    gtk_widget_set_visible(widget, item.visible);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    MenuItemState& state = gMenuItems[item.command];
    state.caption = item.caption;
    state.visible = item.visible;
    state.widgets.push_back(widget);
  }
  return menu;
}

GtkWidget* BuildMenuBar(const std::vector<MenuDesign>& menus) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const MenuDesign& design : menus) {
    GtkWidget* head = gtk_menu_item_new_with_label(ToUtf8(design.caption).c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), BuildMenu(design));
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), head);
    if (design.alsoTrayMenu && gTrayMenu == nullptr) {
      // A GtkMenu has one parent: the tray gets a twin whose items share the captions.
      gTrayMenu = BuildMenu(design);
      g_object_ref_sink(gTrayMenu);
    }
  }
  return bar;
}

// ---- Tray icon ----

void PostTrayEvent(TrayEvent event) {
  PostAppEvent([event] {
    if (Handlers().trayEvent) Handlers().trayEvent(event);
  });
}

void KeepClick(GdkEventButton* event) {
  if (gTray.lastClick != nullptr) gdk_event_free(gTray.lastClick);
  gTray.lastClick = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
}

gboolean OnTrayPress(GtkStatusIcon*, GdkEventButton* event, gpointer) {
  KeepClick(event);
  if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) PostTrayEvent(TrayEvent::kLeftDoubleClick);
  return TRUE;  // GTK's own reactions (activate, popup-menu on a press) are not wanted
}

gboolean OnTrayRelease(GtkStatusIcon*, GdkEventButton* event, gpointer) {
  KeepClick(event);
  if (event->button == GDK_BUTTON_PRIMARY) PostTrayEvent(TrayEvent::kLeftButtonUp);
  if (event->button == GDK_BUTTON_SECONDARY) PostTrayEvent(TrayEvent::kRightButtonUp);
  return TRUE;
}

void OnTrayPopupMenu(GtkStatusIcon*, guint, guint, gpointer) {
  PostTrayEvent(TrayEvent::kContextKey);  // only the keyboard gets here: presses are ours
}

void OnTrayEmbedded(GtkStatusIcon* icon, GParamSpec*, gpointer) {
  const bool embedded = gtk_status_icon_is_embedded(icon);
  if (!embedded) {
    gTray.lost = true;
  } else if (gTray.lost) {
    // A tray host came back (the task bar was created again).
    gTray.lost = false;
    PostAppEvent([] {
      if (Handlers().taskbarCreated) Handlers().taskbarCreated();
    });
  }
}

// ---- The icon ----

GdkPixbuf* DrawIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  // A blue parking sign with a white P and a red-and-white barrier arm.
  const double r = s * 0.18;
  cairo_new_sub_path(cr);
  cairo_arc(cr, s - r, r, r, -G_PI / 2, 0);
  cairo_arc(cr, s - r, s - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, s - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.09, 0.36, 0.75);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, s * 0.14);
  cairo_move_to(cr, s * 0.32, s * 0.80);
  cairo_line_to(cr, s * 0.32, s * 0.18);
  cairo_line_to(cr, s * 0.52, s * 0.18);
  cairo_arc(cr, s * 0.52, s * 0.36, s * 0.18, -G_PI / 2, G_PI / 2);
  cairo_line_to(cr, s * 0.32, s * 0.54);
  cairo_stroke(cr);
  cairo_set_line_width(cr, s * 0.08);
  for (int i = 0; i < 4; ++i) {
    cairo_set_source_rgb(cr, i % 2 == 0 ? 0.85 : 1.0, i % 2 == 0 ? 0.1 : 1.0, i % 2 == 0 ? 0.1 : 1.0);
    cairo_move_to(cr, s * (0.10 + 0.2 * i), s * 0.90);
    cairo_line_to(cr, s * (0.30 + 0.2 * i), s * 0.90);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace

GtkWindow* MainGtkWindow() { return gMain.window != nullptr ? GTK_WINDOW(gMain.window) : nullptr; }

GtkWindow* DialogOwner() {
  MapNowIfPending();
  return IsOnScreen() ? GTK_WINDOW(gMain.window) : nullptr;
}

void FrameExtentsBeforeMap(GtkWidget* window, int timeoutMs, int& width, int& height) {
  width = 0;
  height = 0;
  if (!RequestFrameExtents(window)) return;
  // The window manager answers at once; a short poll without dispatching keeps the dialog's
  // caller from running events before the dialog is up.
  const gint64 deadline = g_get_monotonic_time() + timeoutMs * G_TIME_SPAN_MILLISECOND;
  while (!ReadFrameExtents(window, width, height) && g_get_monotonic_time() < deadline) g_usleep(2000);
}

GdkPixbuf* ProgramIcon(int size) {
  static std::map<int, GdkPixbuf*> icons;
  GdkPixbuf*& icon = icons[size];
  if (icon == nullptr) icon = DrawIcon(size);
  return icon;
}

}  // namespace gui

// ---- Creation and the event loop ----

int RunApplication(const MainWindowDesign& design, const EventHandlers& handlers) {
  using namespace gui;
  g_set_prgname("exitwatch");
  if (!gtk_init_check(nullptr, nullptr)) {
    g_printerr("exitwatch: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  SetHandlers(handlers);
  ConnectSessionManager();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gMain.window = window;
  gMain.title = design.title;
  gMain.outer = {design.left, design.top, design.width, design.height};
  gMain.shown = design.visible;
  gtk_window_set_title(GTK_WINDOW(window), ToUtf8(design.title).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GList* icons = nullptr;
  for (int size : {16, 32, 48, 64}) icons = g_list_append(icons, ProgramIcon(size));
  gtk_window_set_icon_list(GTK_WINDOW(window), icons);
  g_list_free(icons);
  // A window group of its own, which the dialogs it owns join: a modal dialog's grab then keeps
  // input from the main window as well (see gui_dialogs.cpp), while the tray icon, outside the
  // group, stays live.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(window));
  g_object_unref(group);  // the window keeps it

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_box_pack_start(GTK_BOX(box), BuildMenuBar(design.menus), FALSE, FALSE, 0);
  // A GtkLayout does not grow with its children: a pane larger than the client area is cut
  // off at its edge, as a child window is.
  gMain.clientArea = gtk_layout_new(nullptr, nullptr);
  gtk_box_pack_start(GTK_BOX(box), gMain.clientArea, TRUE, TRUE, 0);
  CreatePanes(gMain.clientArea, design.parkingPane, design.cameraPane);
  gtk_widget_show_all(box);
  // The panes keep the visibility of their design.
  gtk_widget_set_visible(GTK_WIDGET(PaneView(Pane::kParking)), design.parkingPane.visible);
  gtk_widget_set_visible(GTK_WIDGET(PaneView(Pane::kCamera)), design.cameraPane.visible);

  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), nullptr);

  gtk_widget_realize(window);
  ApplyFunctions();
  gMain.frameRequested = RequestFrameExtents(window);
  ApplySize();
  // Mapped when the main loop is first idle: after the creation handler has run up to its first
  // wait, and after the window manager had a moment to tell its frame (at most half a second).
  gMain.firstMapPending = true;
  gMain.frameDeadline = g_get_monotonic_time() + 500 * G_TIME_SPAN_MILLISECOND;
  g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, 10, MapFirstTime, nullptr, nullptr);

  PostAppEvent([] {
    if (Handlers().windowCreated) Handlers().windowCreated();
  });
  InstallBlockingCallWaiter(true);
  gtk_main();
  InstallBlockingCallWaiter(false);
  return ApplicationExitCode();
}

// ---- Main window state ----

void ShowMainWindow() {
  gui::gMain.shown = true;
  gui::ApplyMapping();
}

void HideMainWindow() {
  gui::gMain.shown = false;
  gui::ApplyMapping();
}

bool IsMainWindowVisible() { return gui::gMain.window != nullptr && gui::gMain.shown; }

bool IsMainWindowActive() { return gui::IsOnScreen() && gtk_window_is_active(GTK_WINDOW(gui::gMain.window)); }

void SetPlacement(Placement placement) {
  using namespace gui;
  if (gMain.window == nullptr || !gMain.shown) return;  // dropped while hidden
  GtkWindow* window = GTK_WINDOW(gMain.window);
  switch (placement) {
    case Placement::kNormal:
    case Placement::kCentred: {
      if (gMain.placement == Placement::kMaximised) gtk_window_unmaximize(window);
      gtk_window_deiconify(window);  // in case a window manager iconified it
      if (placement == Placement::kCentred) {
        gMain.outer.left = (ScreenWidth() - gMain.outer.width) / 2;
        gMain.outer.top = (ScreenHeight() - gMain.outer.height) / 2;
      }
      const bool changed = gMain.placement != Placement::kNormal;
      gMain.placement = Placement::kNormal;
      ApplyMapping();
      // SW_SHOWNORMAL activates; a window not yet on the screen is mapped (and so activated) later.
      if (placement == Placement::kNormal && !gMain.firstMapPending) gtk_window_present(window);
      if (changed && Handlers().placementChanged) Handlers().placementChanged();
      break;
    }
    case Placement::kMinimised:
      if (gMain.placement == Placement::kMinimised) return;
      gMain.placement = Placement::kMinimised;
      ApplyMapping();
      // Reported inside the call, as Windows sends WM_SIZE from inside ShowWindow.
      if (Handlers().placementChanged) Handlers().placementChanged();
      break;
    case Placement::kMaximised:
      gtk_window_maximize(window);  // the window manager reports the change, if it has one
      break;
  }
}

Placement GetPlacement() { return gui::gMain.placement; }

void SetAlwaysOnTop(bool onTop) {
  using namespace gui;
  gMain.alwaysOnTop = onTop;
  if (gMain.window == nullptr) return;
  gtk_window_set_keep_above(GTK_WINDOW(gMain.window), onTop);
  if (onTop && IsOnScreen()) gdk_window_raise(gtk_widget_get_window(gMain.window));
}

bool IsAlwaysOnTop() { return gui::gMain.alwaysOnTop; }

void SetMinimiseButton(bool present) {
  gui::gMain.minimiseButton = present;
  gui::ApplyFunctions();
}

Rect MainWindowRect() { return gui::gMain.outer; }

void MoveMainWindow(const Rect& outer) {
  using namespace gui;
  gMain.outer = outer;
  if (gMain.window == nullptr) return;
  ApplySize();
  gtk_window_move(GTK_WINDOW(gMain.window), outer.left, outer.top);
}

void SetMainWindowTitle(const std::string& title) {
  gui::gMain.title = title;
  if (gui::gMain.window != nullptr) gtk_window_set_title(GTK_WINDOW(gui::gMain.window), gui::ToUtf8(title).c_str());
}

std::string MainWindowTitle() { return gui::gMain.title; }

void BringMainWindowToForeground() {
  if (gui::IsOnScreen()) gtk_window_present(GTK_WINDOW(gui::gMain.window));
}

WindowId MainWindowId() { return gui::kMainWindowId; }

// ---- Menus ----

void SetMenuCaption(int command, const std::string& caption) {
  auto it = gui::gMenuItems.find(command);
  if (it == gui::gMenuItems.end()) return;
  it->second.caption = caption;
  const std::string label = gui::ToUtf8(caption);
  for (GtkWidget* widget : it->second.widgets) gtk_menu_item_set_label(GTK_MENU_ITEM(widget), label.c_str());
}

std::string MenuCaption(int command) {
  auto it = gui::gMenuItems.find(command);
  return it != gui::gMenuItems.end() ? it->second.caption : std::string();
}

void SetMenuItemVisible(int command, bool visible) {
  auto it = gui::gMenuItems.find(command);
  if (it == gui::gMenuItems.end()) return;
  it->second.visible = visible;
  for (GtkWidget* widget : it->second.widgets) gtk_widget_set_visible(widget, visible);
}

void PopUpTrayMenu() {
  using namespace gui;
  if (gTrayMenu == nullptr) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkScreen* screen = nullptr;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkWindow* root = gdk_screen_get_root_window(screen != nullptr ? screen : gdk_screen_get_default());
  const GdkRectangle at{x, y, 1, 1};
  // The menu's top right corner at the mouse, flipped by GTK where the screen ends.
  gtk_menu_popup_at_rect(GTK_MENU(gTrayMenu), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_EAST,
                         gTray.lastClick);
}

// ---- Tray icon ----

// Each icon put up is a GtkStatusIcon of its own, shown from its creation and dropped when it is
// taken down. GTK builds an icon's tray window afresh when it is hidden and shown again (and
// gtk_status_icon_set_name hides and shows it), and the new window can inherit the old one's
// count of pending configure requests; an embedder's extra configure then thaws the new
// window's updates once too often (a Gdk-CRITICAL in the log). So the icon's window gets its
// class ("exitwatch", "exitwatch", by which it is told apart from the main window) directly.
void AddTrayIcon(const std::string& toolTip) {
  using namespace gui;
  if (gTray.icon == nullptr) {
    gTray.icon = gtk_status_icon_new_from_pixbuf(ProgramIcon(48));
    gtk_status_icon_set_title(gTray.icon, "exitwatch");
    if (const guint32 xid = gtk_status_icon_get_x11_window_id(gTray.icon)) {
      char name[] = "exitwatch";
      XClassHint hint{name, name};
      XSetClassHint(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), xid, &hint);
    }
    g_signal_connect(gTray.icon, "button-press-event", G_CALLBACK(OnTrayPress), &gTray);
    g_signal_connect(gTray.icon, "button-release-event", G_CALLBACK(OnTrayRelease), &gTray);
    g_signal_connect(gTray.icon, "popup-menu", G_CALLBACK(OnTrayPopupMenu), &gTray);
    g_signal_connect(gTray.icon, "notify::embedded", G_CALLBACK(OnTrayEmbedded), &gTray);
  }
  gtk_status_icon_set_tooltip_text(gTray.icon, ToUtf8(toolTip).c_str());
}

void RemoveTrayIcon() {
  using namespace gui;
  if (gTray.icon == nullptr) return;
  gTray.lost = false;
  g_signal_handlers_disconnect_matched(gTray.icon, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &gTray);
  g_object_unref(gTray.icon);
  gTray.icon = nullptr;
  if (gTray.lastClick != nullptr) gdk_event_free(gTray.lastClick);
  gTray.lastClick = nullptr;
}

}  // namespace platform
