// The screen: its size and work area, where a window's client area lies, capture of the root
// window (MIT-SHM when the server offers it) and the real mouse through XTest.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/linux/gui_backend.h"
#include "platform/screen.h"

namespace platform {
namespace gui {
namespace {

Display* XDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

GdkRectangle PrimaryMonitor() {
  GdkRectangle geometry{0, 0, 0, 0};
  // The program asks for the screen size before RunApplication (the window's design is centred
  // on it), so the display is opened here when nothing has opened it yet.
  if (gdk_display_get_default() == nullptr) {
    if (g_get_prgname() == nullptr) g_set_prgname("exitwatch");
    gtk_init_check(nullptr, nullptr);
  }
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return geometry;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &geometry);
  return geometry;
}

// The rectangle the window manager leaves to windows (_NET_WORKAREA of the current desktop).
std::optional<Rect> WorkArea() {
  Display* display = XDisplay();
  if (display == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  auto cardinals = [&](const char* name) -> std::vector<long> {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, root, XInternAtom(display, name, False), 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
      const long* longs = reinterpret_cast<const long*>(data);
      values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
  };
  const std::vector<long> areas = cardinals("_NET_WORKAREA");
  const std::vector<long> current = cardinals("_NET_CURRENT_DESKTOP");
  std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
  if (areas.size() < 4 * (desktop + 1)) desktop = 0;
  if (areas.size() < 4) return std::nullopt;
  const long* a = &areas[4 * desktop];
  return Rect{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
}

Rect WidgetOnScreen(GtkWidget* widget) {
  if (widget == nullptr || !gtk_widget_get_realized(widget)) return {};
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr) return {};
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return {originX + x, originY + y, allocation.width, allocation.height};
}

Rect ForeignWindowOnScreen(WindowId id) {
  Display* display = XDisplay();
  if (display == nullptr) return {};
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdkDisplay);
  XWindowAttributes attributes;
  Window child = None;
  int x = 0;
  int y = 0;
  const Window window = static_cast<Window>(id);
  const bool ok = XGetWindowAttributes(display, window, &attributes) != 0 &&
                  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
  const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
  if (!ok || failed) return {};
  return {x, y, attributes.width, attributes.height};
}

// ---- Capture ----

// One shared-memory image, kept between captures of the same size.
struct ShmCapture {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool unavailable = false;

  void Release(Display* display) {
    if (image == nullptr) return;
    XShmDetach(display, &segment);
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    image = nullptr;
  }

  // An image of exactly width x height, or null when MIT-SHM cannot be used.
  XImage* Get(Display* display, int width, int height) {
    if (unavailable) return nullptr;
    if (image != nullptr && image->width == width && image->height == height) return image;
    Release(display);
    if (!XShmQueryExtension(display)) {
      unavailable = true;
      return nullptr;
    }
    const int screen = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                            ZPixmap, nullptr, &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) {
      unavailable = true;
      return nullptr;
    }
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      unavailable = true;
      return nullptr;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    const bool attached = XShmAttach(display, &segment) != 0;
    XSync(display, False);
    const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
    shmctl(segment.shmid, IPC_RMID, nullptr);  // freed once both sides have detached
    if (segment.shmaddr == reinterpret_cast<char*>(-1) || !attached || failed) {
      if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
      unavailable = true;  // a remote server, or one that cannot see our memory
      return nullptr;
    }
    return image;
  }
};

ShmCapture gShm;

// Captures that cannot be handed over from the shared image as they are: a rectangle partly off
// the screen, a pixel layout other than 0x00RRGGBB words, or a server without MIT-SHM. Kept
// between captures, like the shared image.
std::vector<std::uint32_t> gCanvas;

// Larger captures are refused rather than allocated (a screen has far fewer pixels).
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// Whether the rows of `image` are 0x00RRGGBB little-endian words already.
bool InScreenLayout(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
         image->green_mask == 0xFF00 && image->blue_mask == 0xFF && image->bytes_per_line % 4 == 0;
}

// One channel of a true-colour pixel, as the bits of its mask, in 8 bits: a narrower channel is
// widened by repeating its bits (5 bits: 31 reads as 255, 16 as 132), as 16-bit bitmaps are.
struct Channel {
  int shift = 0;
  int bits = 0;

  explicit Channel(unsigned long mask) {
    for (; mask != 0 && (mask & 1) == 0; mask >>= 1) ++shift;
    for (; (mask & 1) != 0; mask >>= 1) ++bits;
  }
  std::uint32_t Of(unsigned long pixel) const {
    if (bits == 0) return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    if (bits >= 8) return static_cast<std::uint32_t>(value >> (bits - 8));
    unsigned long widened = 0;
    for (int at = 8 - bits; at > -bits; at -= bits) widened |= at >= 0 ? value << at : value >> -at;
    return static_cast<std::uint32_t>(widened & 0xFF);
  }
};

// Copies `source` (a ZPixmap of a true-colour visual) to `to`, rows `stride` words apart.
void CopyPixels(const XImage* source, std::uint32_t* to, std::size_t stride) {
  const std::size_t width = static_cast<std::size_t>(source->width);
  if (InScreenLayout(source)) {
    for (int y = 0; y < source->height; ++y) {
      std::memcpy(to + static_cast<std::size_t>(y) * stride,
                  source->data + static_cast<std::size_t>(y) * static_cast<std::size_t>(source->bytes_per_line),
                  width * sizeof(std::uint32_t));
    }
    return;
  }
  const Channel red(source->red_mask), green(source->green_mask), blue(source->blue_mask);
  for (int y = 0; y < source->height; ++y) {
    std::uint32_t* row = to + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < source->width; ++x) {
      const unsigned long pixel = XGetPixel(const_cast<XImage*>(source), x, y);
      row[x] = red.Of(pixel) << 16 | green.Of(pixel) << 8 | blue.Of(pixel);
    }
  }
}

}  // namespace
}  // namespace gui

// ---- Screen size and task bar ----

int ScreenWidth() { return gui::PrimaryMonitor().width; }
int ScreenHeight() { return gui::PrimaryMonitor().height; }

TaskbarPosition QueryTaskbarPosition() {
  TaskbarPosition position;
  const GdkRectangle screen = gui::PrimaryMonitor();
  const std::optional<Rect> work = gui::WorkArea();
  if (!work || screen.width <= 0 || screen.height <= 0) return position;
  const int right = work->left + work->width;
  const int bottom = work->top + work->height;
  // The task bar is the band the work area leaves out, on whichever edge that is.
  if (work->top > screen.y) {
    position = {1, {screen.x, screen.y, screen.width, work->top - screen.y}};
  } else if (bottom < screen.y + screen.height) {
    position = {3, {screen.x, bottom, screen.width, screen.y + screen.height - bottom}};
  } else if (work->left > screen.x) {
    position = {0, {screen.x, screen.y, work->left - screen.x, screen.height}};
  } else if (right < screen.x + screen.width) {
    position = {2, {right, screen.y, screen.x + screen.width - right, screen.height}};
  }
  return position;
}

// ---- Windows on the screen ----

Rect ClientAreaOnScreen(WindowId window) {
  if (!WindowExists(window)) return {};
  if (window == gui::kMainWindowId) {
    GtkWindow* main = gui::MainGtkWindow();
    GtkWidget* child = main != nullptr ? gtk_bin_get_child(GTK_BIN(main)) : nullptr;
    // The client area is what lies below the menu bar: the panes' layout.
    if (child != nullptr && GTK_IS_BOX(child)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(child));
      GtkWidget* layout = g_list_length(children) >= 2 ? GTK_WIDGET(g_list_nth_data(children, 1)) : nullptr;
      g_list_free(children);
      return gui::WidgetOnScreen(layout);
    }
    return {};
  }
  if (auto pane = gui::PaneOfWindow(window)) return gui::WidgetOnScreen(GTK_WIDGET(gui::PaneView(*pane)));
  return gui::ForeignWindowOnScreen(window);
}

bool CaptureScreenRgb(const Rect& area, PixelView& pixels) {
  Display* display = gui::XDisplay();
  if (display == nullptr || area.width <= 0 || area.height <= 0 ||
      std::int64_t{area.width} * area.height > gui::kMaxPixels) {
    return false;
  }
  const int screen = DefaultScreen(display);
  const std::int64_t areaRight = std::int64_t{area.left} + area.width;
  const std::int64_t areaBottom = std::int64_t{area.top} + area.height;
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = static_cast<int>(std::min<std::int64_t>(areaRight, DisplayWidth(display, screen)));
  const int bottom = static_cast<int>(std::min<std::int64_t>(areaBottom, DisplayHeight(display, screen)));
  const bool whollyOnScreen = left == area.left && top == area.top && right == areaRight && bottom == areaBottom;

  // The part on the screen, through the shared image when the server lets us.
  XImage* shot = nullptr;
  bool shared = false;
  if (right > left && bottom > top) {
    const Window root = RootWindow(display, screen);
    const int width = right - left;
    const int height = bottom - top;
    XImage* image = gui::gShm.Get(display, width, height);
    if (image != nullptr && XShmGetImage(display, root, image, left, top, AllPlanes)) {
      shot = image;
      shared = true;
    } else {
      shot = XGetImage(display, root, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                       ZPixmap);
      if (shot == nullptr) return false;
    }
  }
  if (whollyOnScreen && shared && gui::InScreenLayout(shot)) {
    // The usual case: the shared image's rows are the capture.
    pixels = {shot->width, shot->height, static_cast<std::size_t>(shot->bytes_per_line) / sizeof(std::uint32_t),
              reinterpret_cast<const std::uint32_t*>(shot->data)};
    return true;
  }
  const std::size_t stride = static_cast<std::size_t>(area.width);
  const std::size_t count = stride * static_cast<std::size_t>(area.height);
  if (whollyOnScreen) {
    gui::gCanvas.resize(count);  // every pixel is copied below
  } else {
    gui::gCanvas.assign(count, 0);  // off the screen reads as black
  }
  if (shot != nullptr) {
    const std::size_t corner =
        static_cast<std::size_t>(top - area.top) * stride + static_cast<std::size_t>(left - area.left);
    gui::CopyPixels(shot, gui::gCanvas.data() + corner, stride);
    if (!shared) XDestroyImage(shot);
  }
  pixels = {area.width, area.height, stride, gui::gCanvas.data()};
  return true;
}

// ---- The mouse ----

Point CursorPosition() {
  Display* display = gui::XDisplay();
  if (display == nullptr) return {};
  Window root = None;
  Window child = None;
  int rootX = 0;
  int rootY = 0;
  int x = 0;
  int y = 0;
  unsigned mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
  return {rootX, rootY};
}

void SetCursorPosition(Point screenPoint) {
  Display* display = gui::XDisplay();
  if (display == nullptr) return;
  XTestFakeMotionEvent(display, -1, screenPoint.x, screenPoint.y, CurrentTime);
  XFlush(display);
}

void LeftClickAtCursor() {
  Display* display = gui::XDisplay();
  if (display == nullptr) return;
  // The server handles our requests in order, so the press lands where the last motion put
  // the cursor, even when the caller moves it away right after.
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

}  // namespace platform
