// Keeping the machine awake on the GTK backend, against a session bus of the test's own (a
// dbus-daemon it starts and stops) with a small screensaver service on it, and the Xvfb server's
// screen saver and DPMS: what is taken, what the booth check is told, and that all comes back.
// GoogleTest before the X11 headers, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "design/main_window_design.h"
#include "platform/desktop.h"
#include "platform/system.h"
#include "platform/text_encoding.h"

namespace {

// A private session bus: dbus-daemon started by the test, stopped at the end.
class PrivateBus {
 public:
  PrivateBus() {
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address", nullptr};
    gint out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "dbus-daemon did not start: " << error->message;
      g_error_free(error);
      return;
    }
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address_.push_back(c);
    close(out);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
};

constexpr const char* kScreenSaverXml =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";
constexpr guint32 kCookie = 4711;

// org.freedesktop.ScreenSaver on the bus, answered on a thread of its own (the program's calls
// are synchronous on the GUI thread), each call written down.
class ScreenSaverService {
 public:
  explicit ScreenSaverService(const std::string& address) {
    thread_ = std::thread([this, address] { Serve(address); });
    while (!ready_) g_usleep(10'000);
  }
  ~ScreenSaverService() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  ScreenSaverService(const ScreenSaverService&) = delete;
  ScreenSaverService& operator=(const ScreenSaverService&) = delete;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<ScreenSaverService*>(self);
    std::lock_guard<std::mutex> lock(service->mutex_);
    if (g_strcmp0(method, "Inhibit") == 0) {
      const gchar* application = nullptr;
      const gchar* reason = nullptr;
      g_variant_get(parameters, "(&s&s)", &application, &reason);
      // GBK, as this test's literals are.
      service->calls_.push_back(platform::Utf8ToGbk(std::string("Inhibit ") + application + " / " + reason));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kCookie));
    } else {
      guint32 cookie = 0;
      g_variant_get(parameters, "(u)", &cookie);
      service->calls_.push_back("UnInhibit " + std::to_string(cookie));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void Serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kScreenSaverXml, nullptr);
    static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
    if (connection != nullptr) {
      g_dbus_connection_register_object(connection, "/org/freedesktop/ScreenSaver", node->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.ScreenSaver", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply != nullptr) g_variant_unref(reply);
    }
    ready_ = true;
    g_main_loop_run(loop_);
    if (connection != nullptr) g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  std::atomic<bool> ready_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = g_getenv(name)) old_ = old;
    if (value) {
      g_setenv(name, value->c_str(), TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      g_setenv(name_, old_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

int ScreenSaverTimeout() {
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(XDisplay(), &timeout, &interval, &blanking, &exposures);
  return timeout;
}

bool DpmsCapable() {
  int event = 0, error = 0;
  return DPMSQueryExtension(XDisplay(), &event, &error) && DPMSCapable(XDisplay());
}

bool DpmsOn() {
  CARD16 level = 0;
  BOOL enabled = False;
  return DPMSInfo(XDisplay(), &level, &enabled) && enabled;
}

void InsideMainWindow(const std::function<void()>& body) {
  platform::EventHandlers handlers;
  handlers.windowCreated = [&body] {
    body();
    gtk_main_quit();
  };
  platform::RunApplication(design::MakeMainWindowDesign(1920, 1080), handlers);
}

TEST(LinuxKeepAwake, TheInhibitAndTheXScreenSaverAreTakenWhereOfferedAndGivenBack) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  gchar* emptyRuntime = g_dir_make_tmp("exitwatch-runtime-XXXXXX", nullptr);
  struct Case {
    const char* name;
    bool busAddress;  // the session bus named in the environment
    bool service;     // a screensaver service owns its name on it
    std::vector<std::string> calls;
    std::string inhibit;  // the description's first part
  };
  const std::string inhibitCall = "Inhibit exitwatch / 正在监视停车场出口";
  const Case cases[] = {
      {"a session with a screensaver", true, true, {inhibitCall, "UnInhibit " + std::to_string(kCookie)},
       "screensaver inhibited on the session bus"},
      {"a session bus without a screensaver", true, false, {},
       "no screensaver inhibit (GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name "
       "org.freedesktop.ScreenSaver was not provided by any .service files)"},
      {"no session bus", false, false, {}, "no screensaver inhibit (no session bus)"},
  };
  InsideMainWindow([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS",
                                c.busAddress ? std::optional<std::string>(bus.address()) : std::nullopt);
      ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::string(emptyRuntime));
      std::optional<ScreenSaverService> service;
      if (c.service) service.emplace(bus.address());
      // The X server blanks after ten minutes, and powers the screen down, until we take it.
      XSetScreenSaver(XDisplay(), 600, 600, DefaultBlanking, DefaultExposures);
      if (DpmsCapable()) DPMSEnable(XDisplay());
      XSync(XDisplay(), False);

      const platform::KeepAwakeState state = platform::KeepAwake();
      EXPECT_TRUE(state.taken);
      const std::string dpms = DpmsCapable() ? "DPMS off" : "no DPMS";
      EXPECT_EQ(state.description, c.inhibit + "; X screen saver off (was 600 s), " + dpms);
      XSync(XDisplay(), False);
      EXPECT_EQ(ScreenSaverTimeout(), 0);
      if (DpmsCapable()) {
        EXPECT_FALSE(DpmsOn());
      }
      EXPECT_EQ(platform::KeepAwake().description, state.description) << "taken again while held";

      platform::ReleaseKeepAwake();
      platform::ReleaseKeepAwake();  // nothing more to give back
      XSync(XDisplay(), False);
      EXPECT_EQ(ScreenSaverTimeout(), 600);
      if (DpmsCapable()) {
        EXPECT_TRUE(DpmsOn());
      }
      if (service) {
        EXPECT_EQ(service->Calls(), c.calls);
      }
    }
  });
  g_rmdir(emptyRuntime);
  g_free(emptyRuntime);
}

}  // namespace
