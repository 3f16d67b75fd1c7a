// System-wide hot-keys without modifier keys: XGrabKey on the root window, with the NumLock
// and CapsLock variants, read by a GDK filter on the root window.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <vector>

#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"

namespace platform {
namespace gui {
namespace {

struct Hotkey {
  int id = 0;
  KeyCode keycode = 0;
};

std::vector<Hotkey> gHotkeys;
int gLastId = 0;
bool gFilterInstalled = false;

// The Windows virtual-key codes the program may name, as X key symbols.
KeySym KeysymOf(int virtualKey) {
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return XK_F1 + static_cast<KeySym>(virtualKey - 0x70);
  if (virtualKey >= 0x30 && virtualKey <= 0x39) return XK_0 + static_cast<KeySym>(virtualKey - 0x30);
  if (virtualKey >= 0x41 && virtualKey <= 0x5A) return XK_a + static_cast<KeySym>(virtualKey - 0x41);
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return XK_KP_0 + static_cast<KeySym>(virtualKey - 0x60);
  switch (virtualKey) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x91: return XK_Scroll_Lock;
    default: return NoSymbol;
  }
}

Display* XDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// The modifier bit NumLock sets (usually Mod2).
unsigned NumLockMask(Display* display) {
  unsigned mask = 0;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return Mod2Mask;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask != 0 ? mask : Mod2Mask;
}

// The lock keys must not change what a hot-key is, so each key is grabbed with every
// combination of them.
std::vector<unsigned> LockVariants(Display* display) {
  const unsigned numLock = NumLockMask(display);
  return {0u, LockMask, numLock, LockMask | numLock};
}

GdkFilterReturn FilterRootKeys(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const XEvent* event = static_cast<const XEvent*>(xevent);
  if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
  Display* display = XDisplay();
  if (display == nullptr) return GDK_FILTER_CONTINUE;
  const unsigned modifiers = event->xkey.state & ~(LockMask | NumLockMask(display)) &
                             (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
  if (modifiers != 0) return GDK_FILTER_CONTINUE;
  for (const Hotkey& hotkey : gHotkeys) {
    if (hotkey.keycode != event->xkey.keycode) continue;
    const int id = hotkey.id;
    PostAppEvent([id] {
      if (Handlers().hotkey) Handlers().hotkey(id);
    });
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

void Ungrab(Display* display, KeyCode keycode) {
  for (unsigned variant : LockVariants(display)) XUngrabKey(display, keycode, variant, DefaultRootWindow(display));
}

}  // namespace

void ReleaseHotkeys() {
  Display* display = XDisplay();
  if (display == nullptr) return;
  for (const Hotkey& hotkey : gHotkeys) Ungrab(display, hotkey.keycode);
  gHotkeys.clear();
  XFlush(display);
}

}  // namespace gui

int RegisterHotkey(int virtualKey) {
  using namespace gui;
  Display* display = XDisplay();
  const KeySym keysym = KeysymOf(virtualKey);
  if (display == nullptr || keysym == NoSymbol) return 0;
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keycode == 0) return 0;
  // A key this program holds already cannot be registered twice, as on Windows.
  for (const Hotkey& hotkey : gHotkeys) {
    if (hotkey.keycode == keycode) return 0;
  }
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  const Window root = DefaultRootWindow(display);
  gdk_x11_display_error_trap_push(gdkDisplay);
  for (unsigned variant : LockVariants(display)) {
    XGrabKey(display, keycode, variant, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0) {
    // Another program holds the key (BadAccess): drop whatever variants we did get.
    gdk_x11_display_error_trap_push(gdkDisplay);
    Ungrab(display, keycode);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return 0;
  }
  if (!gFilterInstalled) {
    gdk_window_add_filter(gdk_get_default_root_window(), FilterRootKeys, nullptr);
    gFilterInstalled = true;
  }
  gHotkeys.push_back({++gLastId, keycode});
  return gLastId;
}

}  // namespace platform
