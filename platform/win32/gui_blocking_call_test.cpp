// The network's blocking calls on the GUI thread: while one waits, the main window keeps
// answering the system (a message sent to it is answered, it paints), and no handler of the
// program runs inside the wait; what arrived meanwhile runs afterwards, in its order.
//
// What Wine shows is the window answering a message another thread sends (the very test Windows
// makes before it puts a ghost window titled "(未响应)" over a program) and painting. The ghost
// itself and the "not responding" title are Windows' own and show only there (README, "What
// only a real Windows machine shows").
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/common/loopback_server_test.h"
#include "platform/desktop.h"
#include "platform/network.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_test_windows.h"
#include "platform/win32/win_blocking_call.h"

namespace {

using namespace win32::test;

constexpr DWORD kAnswerAfterMs = 2000;

platform::MainWindowDesign Design() {
  platform::MainWindowDesign design;
  design.title = "阻塞调用";
  design.width = 600;
  design.height = 400;
  design.left = 60;
  design.top = 60;
  design.visible = true;
  platform::MenuDesign menu;
  menu.caption = "菜单";
  menu.items = {{101, "一"}, {102, "二"}, {103, "三"}};
  design.menus = {menu};
  design.parkingPane = {{0, 0, 300, 200}, true};
  design.cameraPane = {{0, 0, 300, 200}, false};
  return design;
}

// A web server on loopback that answers every request kAnswerAfterMs after it read it.
loopback_test::LoopbackServer SlowServer() {
  loopback_test::ServerOptions slow;
  slow.answerAfterMs = static_cast<int>(kAnswerAfterMs);
  return loopback_test::LoopbackServer(loopback_test::SameReply(loopback_test::Response("200 OK", "", "ok")), slow);
}

std::atomic<int> gPaints{0};

LRESULT CALLBACK CountingPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    ++gPaints;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeCountingChild(HWND parent) {
  if (!RegisterTestClass(L"ExitwatchTestCountingPaint", CountingPaint)) return nullptr;
  return MakeChildOfClass(L"ExitwatchTestCountingPaint", parent, {320, 10, 100, 100});
}

TEST(Win32BlockingCall, AWebRequestKeepsTheWindowAnsweringAndRunsNoHandlerInside) {
  const loopback_test::LoopbackServer server = SlowServer();
  bool inside = false;
  std::vector<int> commands;
  std::vector<int> commandsInside;
  int ticks = 0;
  int ticksInside = 0;
  std::vector<platform::CloseReason> closesInside;
  int closes = 0;
  platform::EventHandlers handlers;
  handlers.menuCommand = [&](int command) {
    commands.push_back(command);
    if (inside) commandsInside.push_back(command);
  };
  handlers.timerTick = [&](platform::Timer) {
    ++ticks;
    if (inside) ++ticksInside;
  };
  handlers.closeRequested = [&](platform::CloseReason reason) {
    ++closes;
    if (inside) closesInside.push_back(reason);
    return false;
  };

  struct Seen {
    std::atomic<bool> answered{false};
    std::atomic<bool> answeredInTime{false};
    std::atomic<int> paintsBefore{0};
    std::atomic<int> paintsAfter{0};
    std::atomic<ULONGLONG> checkedAt{0};
    LRESULT sessionAnswer = -1;
  } seen;

  platform::HttpTransferResult result;
  ULONGLONG callEnded = 0;
  const auto body = [&] {
    const HWND window = MainWindowHandle();
    const HWND child = MakeCountingChild(window);
    ASSERT_NE(child, nullptr);
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 50);
    platform::DelayWithMessages(200);
    ASSERT_GE(ticks, 1);
    // A menu choice waiting in the queue when the call starts.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(101, 0), 0);

    // Another thread looks at the window in the middle of the call, as Windows does.
    std::thread watcher([&] {
      Sleep(600);
      DWORD_PTR reply = 0;
      const ULONGLONG asked = GetTickCount64();
      seen.answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &reply) != 0;
      seen.answeredInTime = GetTickCount64() - asked < 1000;
      seen.paintsBefore = gPaints.load();
      InvalidateRect(child, nullptr, FALSE);
      Sleep(400);
      seen.paintsAfter = gPaints.load();
      // Messages that would run the program's handlers: sent ones are answered at once, and
      // their handlers run after the call.
      SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(103, 0), 0, SMTO_ABORTIFHUNG, 1000, &reply);
      SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &reply);
      seen.sessionAnswer = AskSessionEnd(window, ENDSESSION_LOGOFF);
      seen.checkedAt = GetTickCount64();
    });

    inside = true;
    result = platform::HttpTransfer(loopback_test::TransferTo(server.port()));
    inside = false;
    callEnded = GetTickCount64();
    watcher.join();

    // Afterwards everything that waited runs, in its order: the command queued before the call,
    // then what was sent during it; then the put-off session question.
    platform::DelayWithMessages(400);
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 0);
  };
  const int exitCode = RunApplicationOnce(Design(), handlers, body);
  EXPECT_EQ(exitCode, kLoopEndCode);

  EXPECT_EQ(result.body, "ok") << result.error;
  ASSERT_LT(seen.checkedAt.load(), callEnded) << "the looks must fall inside the call";
  EXPECT_TRUE(seen.answered) << "the window must answer a sent message during the call";
  EXPECT_TRUE(seen.answeredInTime);
  EXPECT_GT(seen.paintsAfter.load(), seen.paintsBefore.load()) << "the window must paint during the call";
  EXPECT_EQ(seen.sessionAnswer, FALSE) << "the session waits for the question, which comes after the call";
  EXPECT_TRUE(commandsInside.empty());
  EXPECT_EQ(ticksInside, 0);
  EXPECT_TRUE(closesInside.empty());
  EXPECT_EQ(commands, (std::vector<int>{101, 103}));
  EXPECT_EQ(closes, 2) << "the close request and the session's question, each once, after the call";
  EXPECT_GE(ticks, 2);
}

TEST(Win32BlockingCall, AForcedEndOfTheSessionDuringACallIsLetThroughWithoutAsking) {
  int asked = 0;
  LRESULT critical = -1;
  LRESULT closeApp = -1;
  platform::EventHandlers handlers;
  handlers.closeRequested = [&](platform::CloseReason) {
    ++asked;
    return false;
  };
  const auto body = [&] {
    const HWND window = MainWindowHandle();
    win32::RunBlockingCall([&] {
      critical = AskSessionEnd(window, ENDSESSION_CRITICAL);
      closeApp = AskSessionEnd(window, ENDSESSION_CLOSEAPP);
    });
    platform::DelayWithMessages(100);
  };
  EXPECT_EQ(RunApplicationOnce(Design(), handlers, body), kLoopEndCode);
  EXPECT_EQ(critical, TRUE);
  EXPECT_EQ(closeApp, TRUE);
  EXPECT_EQ(asked, 0);
}

}  // namespace

// A notice whose time-out falls while a blocking call waits inside it (a tick of its wait makes
// the call) goes away at its time-out, not when the call returns: the call holds the notice's
// own loop, so only the box's window shows that it closed.
TEST(Win32BlockingCall, ANoticeWhoseTimeOutFallsInsideACallClosesOnTime) {
  const loopback_test::LoopbackServer server = SlowServer();
  int calls = 0;
  std::atomic<bool> upEarlyInCall{false};
  std::atomic<bool> upLateInCall{true};
  ULONGLONG noticeReturnedAfter = 0;
  platform::EventHandlers handlers;
  handlers.timerTick = [&](platform::Timer) {
    if (calls++ > 0) return;
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 0);
    auto boxUp = [] { return VisibleBox(L"timed") != nullptr; };
    std::thread watcher([&] {
      Sleep(100);  // the notice has 400 ms to go
      upEarlyInCall = boxUp();
      Sleep(1100);  // its time-out fell 700 ms ago; the call answers after 2000 ms
      upLateInCall = boxUp();
    });
    platform::HttpTransfer(loopback_test::TransferTo(server.port()));
    watcher.join();
  };
  const auto body = [&] {
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 100);
    const ULONGLONG shown = GetTickCount64();
    platform::ShowTimedNotice("timed", "text", 600, 64);
    noticeReturnedAfter = GetTickCount64() - shown;
  };
  EXPECT_EQ(RunApplicationOnce(Design(), handlers, body), kLoopEndCode);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(upEarlyInCall) << "the notice must be up before its time-out";
  EXPECT_FALSE(upLateInCall) << "the notice must be gone at its time-out though the call still waits";
  EXPECT_GE(noticeReturnedAfter, kAnswerAfterMs) << "the call held the notice's loop";
}
