// The network's blocking calls on the GTK main thread: while one waits, the window manager's
// ping (_NET_WM_PING, by which window managers tell a hung program) is answered, and no handler
// of the program runs inside the wait; what arrived meanwhile runs afterwards, in its order.
// Google Test first: the X headers define names (None, Bool) that its own headers use.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "design/main_window_design.h"
#include "platform/common/loopback_server_test.h"
#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"
#include "platform/linux/linux_network.h"
#include "platform/network.h"

namespace {

using platform::gui::MainGtkWindow;
using Clock = std::chrono::steady_clock;

constexpr int kAnswerAfterMs = 1500;

bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 3000) {
  for (int waited = 0; !ready() && waited < timeoutMs; waited += 20) platform::DelayWithMessages(20);
  return ready();
}

// Pings `window` as a window manager does, over a connection of its own, and waits up to
// `timeoutMs` for the answer on the root window. True when it came.
bool AnswersWindowManagerPing(Window window, int timeoutMs) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  bool answered = false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!answered && Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent reply;
      XNextEvent(display, &reply);
      answered = answered || (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                              static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                              static_cast<Window>(reply.xclient.data.l[2]) == window);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(display);
  return answered;
}

TEST(LinuxBlockingCall, AWebRequestKeepsTheWindowManagersPingAnsweredAndRunsNoHandlerInside) {
  loopback_test::ServerOptions slow;
  slow.answerAfterMs = kAnswerAfterMs;
  loopback_test::LoopbackServer server(loopback_test::SameReply(loopback_test::Response("200 OK", "", "ok")), slow);
  bool inside = false;
  std::vector<std::string> events;
  int eventsInside = 0;
  int ticks = 0;
  int ticksInside = 0;
  std::atomic<bool> pingAnswered{false};
  std::atomic<bool> pingDone{false};
  platform::HttpTransferResult result;
  platform::EventHandlers handlers;
  handlers.timerTick = [&](platform::Timer) {
    ++ticks;
    if (inside) ++ticksInside;
  };
  handlers.windowCreated = [&] {
    GtkWindow* window = MainGtkWindow();
    // The window goes at the end whatever happened, which ends the loop.
    struct Destroy {
      GtkWindow* window;
      ~Destroy() { gtk_widget_destroy(GTK_WIDGET(window)); }
    } destroy{window};
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 50);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }));
    // An event of the program waiting in the queue when the call starts (a menu choice).
    platform::gui::PostAppEvent([&] {
      events.push_back("queued before");
      if (inside) ++eventsInside;
    });
    std::thread watcher([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      pingAnswered = AnswersWindowManagerPing(xid, 800);
      pingDone = true;
    });
    inside = true;
    result = platform::HttpTransfer(loopback_test::TransferTo(server.port()));
    inside = false;
    const bool pingInsideCall = pingDone.load();
    watcher.join();
    EXPECT_TRUE(pingInsideCall) << "the ping must be made and answered within the call";
    // Afterwards what waited runs, in order.
    WaitFor([&] { return !events.empty() && ticks > ticksInside + 1; }, 1000);
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 0);
  };
  platform::RunApplication(design::MakeMainWindowDesign(1920, 1080), handlers);

  EXPECT_EQ(result.body, "ok") << result.error;
  EXPECT_TRUE(pingAnswered) << "the window manager's ping must be answered during the call";
  EXPECT_EQ(eventsInside, 0);
  EXPECT_EQ(ticksInside, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"queued before"}));
}

TEST(LinuxBlockingCall, WithoutAWaiterTheCallRunsOnTheAskingThread) {
  std::thread::id ran;
  linux_network::RunBlockingCall([&] { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, std::this_thread::get_id());
}

}  // namespace
