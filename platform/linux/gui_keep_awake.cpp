// Keeping the machine awake on Linux: the session's screensaver inhibit over D-Bus where the
// session offers one, and the X server's own screen saver and DPMS off; all given back at release
// or, at the latest, when the program ends.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "platform/linux/gui_backend.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInhibitingApplication = "exitwatch";
constexpr const char* kInhibitReason = "正在监视停车场出口";
// A session bus answers at once; one that does not must not hold the start-up for long.
constexpr int kBusCallTimeoutMs = 2000;

struct KeepAwakeHold {
  bool held = false;
  // A connection of our own, not the shared session bus: the inhibit is ours alone, and a
  // service that watches its callers ends it when the connection goes, whatever happens to us.
  GDBusConnection* bus = nullptr;
  guint32 cookie = 0;
  Display* display = nullptr;
  bool screenSaverChanged = false;  // the X screen saver's settings before, to put back
  int timeout = 0;
  int interval = 0;
  int preferBlanking = 0;
  int allowExposures = 0;
  bool dpmsDisabled = false;  // DPMS was on and we turned it off
};
KeepAwakeHold gHold;

std::string ErrorText(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// The session bus's address: the environment's, else the user's runtime folder's socket. No
// bus is started for us (GIO would start one through dbus-launch, with no screensaver on it).
std::string SessionBusAddress() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return "";
  const std::string socket = std::string(runtime) + "/bus";
  if (!g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return "";
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string result = std::string("unix:path=") + escaped;
  g_free(escaped);
  return result;
}

// Asks the session's screensaver service for an inhibit; what happened, for the booth check.
std::string InhibitScreenSaver() {
  const std::string address = SessionBusAddress();
  if (address.empty()) return "no screensaver inhibit (no session bus)";
  GError* error = nullptr;
  gHold.bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (gHold.bus == nullptr) return "no screensaver inhibit (session bus not reached: " + ErrorText(error) + ")";
  GVariant* reply = g_dbus_connection_call_sync(
      gHold.bus, kScreenSaverService, kScreenSaverPath, kScreenSaverService, "Inhibit",
      g_variant_new("(ss)", kInhibitingApplication, kInhibitReason), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      kBusCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    g_object_unref(gHold.bus);
    gHold.bus = nullptr;
    return "no screensaver inhibit (" + ErrorText(error) + ")";
  }
  g_variant_get(reply, "(u)", &gHold.cookie);
  g_variant_unref(reply);
  return "screensaver inhibited on the session bus";
}

void UninhibitScreenSaver() {
  if (gHold.bus == nullptr) return;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(gHold.bus, kScreenSaverService, kScreenSaverPath,
                                                kScreenSaverService, "UnInhibit", g_variant_new("(u)", gHold.cookie),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) {
    g_printerr("exitwatch: the screensaver inhibit was not given back: %s\n", error->message);
    g_error_free(error);
  }
  g_dbus_connection_close_sync(gHold.bus, nullptr, nullptr);
  g_object_unref(gHold.bus);
  gHold.bus = nullptr;
  gHold.cookie = 0;
}

// The X server blanks the screen by itself after its screen-saver time-out, and DPMS powers the
// monitor down: both off; what happened, for the booth check. False in `taken` without X.
std::string TurnOffXScreenSaver(bool& taken) {
  GdkDisplay* gdk = gdk_display_get_default();
  gHold.display = gdk != nullptr && GDK_IS_X11_DISPLAY(gdk) ? GDK_DISPLAY_XDISPLAY(gdk) : nullptr;
  if (gHold.display == nullptr) {
    taken = false;
    return "no X display";
  }
  taken = true;
  std::string what;
  XGetScreenSaver(gHold.display, &gHold.timeout, &gHold.interval, &gHold.preferBlanking, &gHold.allowExposures);
  if (gHold.timeout != 0) {
    XSetScreenSaver(gHold.display, 0, gHold.interval, gHold.preferBlanking, gHold.allowExposures);
    gHold.screenSaverChanged = true;
    what = "X screen saver off (was " + std::to_string(gHold.timeout) + " s)";
  } else {
    what = "X screen saver already off";
  }
  int eventBase = 0;
  int errorBase = 0;
  CARD16 level = 0;
  BOOL enabled = False;
  if (!DPMSQueryExtension(gHold.display, &eventBase, &errorBase) || !DPMSCapable(gHold.display)) {
    what += ", no DPMS";
  } else if (DPMSInfo(gHold.display, &level, &enabled) && enabled) {
    DPMSDisable(gHold.display);
    gHold.dpmsDisabled = true;
    what += ", DPMS off";
  } else {
    what += ", DPMS already off";
  }
  XFlush(gHold.display);
  return what;
}

void RestoreXScreenSaver() {
  if (gHold.display == nullptr) return;
  if (gHold.screenSaverChanged) {
    XSetScreenSaver(gHold.display, gHold.timeout, gHold.interval, gHold.preferBlanking, gHold.allowExposures);
  }
  if (gHold.dpmsDisabled) DPMSEnable(gHold.display);
  XFlush(gHold.display);
  gHold.screenSaverChanged = false;
  gHold.dpmsDisabled = false;
  gHold.display = nullptr;
}

}  // namespace

KeepAwakeState KeepAwake() {
  static KeepAwakeState current;
  if (gHold.held) return current;
  // X keeps the settings after the program is gone: they are put back on every way out
  // (the session manager's "die" ends the program with exit too).
  static const bool releasedAtExit = std::atexit([] { ReleaseKeepAwake(); }) == 0;
  (void)releasedAtExit;
  gHold.held = true;
  const std::string inhibit = InhibitScreenSaver();
  bool xTaken = false;
  const std::string x = TurnOffXScreenSaver(xTaken);
  current = {gHold.bus != nullptr || xTaken, gui::ToGbk(inhibit + "; " + x)};
  return current;
}

void ReleaseKeepAwake() {
  if (!gHold.held) return;
  UninhibitScreenSaver();
  RestoreXScreenSaver();
  gHold.held = false;
}

}  // namespace platform
