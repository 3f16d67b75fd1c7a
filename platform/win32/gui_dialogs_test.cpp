// Notices, the Yes/No question and the password window on a real (Wine) screen: when they go,
// what their owner does meanwhile, where the password window stands, and the lines they log.
// The tests act from timers, which run inside the boxes' own loops as the program's do.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_test_windows.h"

// Rectangles compared and printed by the assertions (found by argument lookup, so global).
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using namespace win32::test;

// A visible window of the test playing the main window, and the lines logged meanwhile.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ShowTestWindow(main_, WS_OVERLAPPEDWINDOW, 0, 100, 100, 640, 480), nullptr);
    win32::Gui().mainWindow = main_.window;
  }
  void TearDown() override {
    win32::Gui().mainWindow = nullptr;
    if (main_.window != nullptr) DestroyWindow(main_.window);
  }

  // The lines `what` ("notice", "notice-closed", ...) logged so far, from their opening brace,
  // without the time field.
  std::vector<std::string> Logged(const std::string& what) const {
    const std::string head = "exitwatch: " + what + " {\"time\":\"";
    std::vector<std::string> found;
    for (const std::string& line : log_.Lines()) {
      constexpr size_t kTimeLength = 12;  // 00:00:00.000
      if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + kTimeLength + 2) continue;
      found.push_back("{" + line.substr(head.size() + kTimeLength + 2));
    }
    return found;
  }

  TestWindow main_;
  LogCapture log_;
};

// A message box as the test found it while it was up.
struct SeenBox {
  HWND box = nullptr;
  HWND owner = nullptr;
  bool topmost = false;
  bool hasIcon = false;
  bool mainEnabled = true;
};

SeenBox LookAtBox(const wchar_t* title, HWND main) {
  SeenBox seen;
  seen.box = VisibleBox(title);
  seen.mainEnabled = IsWindowEnabled(main) != FALSE;
  if (seen.box == nullptr) return seen;
  seen.owner = GetWindow(seen.box, GW_OWNER);
  seen.topmost = (GetWindowLongPtrW(seen.box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  for (HWND child = GetWindow(seen.box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (SendMessageW(child, STM_GETICON, 0, 0) != 0) seen.hasIcon = true;
  }
  return seen;
}

TEST_F(DialogsTest, NoticeClosesAtItsTimeOutWhileTheOwnerIsDisabledAndTimersTick) {
  ASSERT_NE(SetTimer(main_.window, 1, 40, nullptr), 0u);
  SeenBox seen;
  After(150, [&] { seen = LookAtBox(L"提示", main_.window); });
  const double start = NowMs();
  platform::ShowTimedNotice("提示", "第一行\r\n第二行", 300, 48);
  const double elapsed = NowMs() - start;
  KillTimer(main_.window, 1);

  ASSERT_NE(seen.box, nullptr);
  EXPECT_EQ(seen.owner, main_.window);
  EXPECT_TRUE(seen.topmost);
  EXPECT_TRUE(seen.hasIcon);
  EXPECT_FALSE(seen.mainEnabled);
  EXPECT_FALSE(IsWindow(seen.box));
  EXPECT_TRUE(IsWindowEnabled(main_.window));
  // Not a speed goal: the box must not close before its time, nor wait for an answer.
  EXPECT_GE(elapsed, 300.0);
  EXPECT_LT(elapsed, 3000.0);
  // Ticks while the box was up (about 7 of 40 ms on a quiet machine; a busy one dispatches fewer,
  // but never none in 300 ms).
  EXPECT_GE(main_.timerTicks, 1);
  const std::string fields = Utf8(u8R"("title":"提示","text":"第一行\u000d\u000a第二行")");
  EXPECT_EQ(Logged("notice"), std::vector<std::string>{"{" + fields + R"(,"timeout_ms":300,"style":48})"});
  EXPECT_EQ(Logged("notice-closed"), std::vector<std::string>{"{" + fields + R"(,"by":"timeout"})"});
}

TEST_F(DialogsTest, NoticeClosesOnTheAnswerWithOrWithoutATimeOut) {
  struct Case {
    int timeoutMs;
    bool mainVisible;  // a hidden main window owns nothing
  };
  for (const Case& c : {Case{0, true}, Case{60000, false}, Case{60000, true}}) {
    SCOPED_TRACE(c.timeoutMs);
    SCOPED_TRACE(c.mainVisible);
    ShowWindow(main_.window, c.mainVisible ? SW_SHOWNORMAL : SW_HIDE);
    const size_t closedBefore = Logged("notice-closed").size();
    SeenBox seen;
    bool dialogUp = false;
    After(150, [&] {
      seen = LookAtBox(L"答复", main_.window);
      dialogUp = platform::IsDialogUp();
      if (seen.box != nullptr) PostMessageW(seen.box, WM_KEYDOWN, VK_RETURN, 1);
    });
    const double start = NowMs();
    platform::ShowTimedNotice("答复", "按回车", c.timeoutMs, 64);
    const double elapsed = NowMs() - start;

    ASSERT_NE(seen.box, nullptr);
    EXPECT_TRUE(dialogUp);
    EXPECT_FALSE(platform::IsDialogUp());
    EXPECT_EQ(seen.owner, c.mainVisible ? main_.window : nullptr);
    EXPECT_EQ(seen.mainEnabled, !c.mainVisible);
    EXPECT_FALSE(IsWindow(seen.box));
    EXPECT_TRUE(IsWindowEnabled(main_.window));
    EXPECT_LT(elapsed, 5000.0);
    const std::vector<std::string> closed = Logged("notice-closed");
    ASSERT_EQ(closed.size(), closedBefore + 1);
    EXPECT_EQ(closed.back(), Utf8(u8R"({"title":"答复","text":"按回车","by":"answer"})"));
  }
}

// A notice raised from a timer inside another notice's wait: each box goes at its own time-out,
// also the outer one whose time-out falls inside the inner one's wait, and the owner takes no
// input until the last has gone.
TEST_F(DialogsTest, NestedNoticesEachCloseAtTheirOwnTimeOut) {
  struct Case {
    int outerMs;
    int innerAtMs;
    int innerMs;
  };
  for (const Case& c : {Case{400, 100, 1500}, Case{1500, 100, 300}}) {
    SCOPED_TRACE(c.outerMs);
    double outerGone = -1;
    double innerGone = -1;
    bool innerSeen = false;
    bool ownerEnabledWhileUp = false;
    const double start = NowMs();
    const UINT_PTR sampler = Every(15, [&] {
      const double now = NowMs() - start;
      const HWND outer = VisibleBox(L"外层");
      const HWND inner = VisibleBox(L"内层");
      if (outer == nullptr && outerGone < 0) outerGone = now;
      if (inner != nullptr) innerSeen = true;
      if (innerSeen && inner == nullptr && innerGone < 0) innerGone = now;
      if ((outer != nullptr || inner != nullptr) && IsWindowEnabled(main_.window)) ownerEnabledWhileUp = true;
      return true;
    });
    After(c.innerAtMs, [&] { platform::ShowTimedNotice("内层", "内层通知", c.innerMs, 64); });
    platform::ShowTimedNotice("外层", "外层通知", c.outerMs, 48);
    PumpUntil([&] { return outerGone >= 0 && innerGone >= 0; }, 5000);
    StopCalls(sampler);

    ASSERT_TRUE(innerSeen);
    EXPECT_GE(outerGone, c.outerMs);
    EXPECT_LT(outerGone, c.outerMs + 1000.0);
    EXPECT_GE(innerGone, c.innerAtMs + c.innerMs);
    EXPECT_LT(innerGone, c.innerAtMs + c.innerMs + 1000.0);
    EXPECT_FALSE(ownerEnabledWhileUp);
    EXPECT_TRUE(IsWindowEnabled(main_.window));
    // Each line tells its box's end when it happened.
    std::vector<std::string> closed = Logged("notice-closed");
    ASSERT_GE(closed.size(), 2u);
    closed.erase(closed.begin(), closed.end() - 2);
    const std::string outerLine = Utf8(u8R"({"title":"外层","text":"外层通知","by":"timeout"})");
    const std::string innerLine = Utf8(u8R"({"title":"内层","text":"内层通知","by":"timeout"})");
    EXPECT_EQ(closed, (outerGone < innerGone ? std::vector<std::string>{outerLine, innerLine}
                                              : std::vector<std::string>{innerLine, outerLine}));
  }
}

TEST_F(DialogsTest, QuestionIsOwnedByTheMainWindowShownOrNotAndGivesTheAnswer) {
  struct Case {
    int button;
    platform::Answer answer;
    bool mainVisible;
    const char* logged;
  };
  for (const Case& c : {Case{IDYES, platform::Answer::kYes, true, R"("answer":"yes")"},
                        Case{IDNO, platform::Answer::kNo, false, R"("answer":"no")"}}) {
    SCOPED_TRACE(c.button);
    ShowWindow(main_.window, c.mainVisible ? SW_SHOWNORMAL : SW_HIDE);
    SeenBox seen;
    After(150, [&] {
      seen = LookAtBox(L"是否关闭停车管理系统？", main_.window);
      if (seen.box != nullptr) PostMessageW(GetDlgItem(seen.box, c.button), BM_CLICK, 0, 0);
    });
    const platform::Answer answer =
        platform::AskYesNo("是否关闭停车管理系统？", "点击（是）关闭程序，点击（否）最小化程序");

    ASSERT_NE(seen.box, nullptr);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen.owner, main_.window);
    EXPECT_FALSE(seen.mainEnabled);
    EXPECT_TRUE(seen.topmost) << "in front of the monitoring client's always-on-top window, as the notices";
    EXPECT_FALSE(seen.hasIcon);
    EXPECT_FALSE(IsWindow(seen.box));
    EXPECT_TRUE(IsWindowEnabled(main_.window));
    const std::string fields =
        Utf8(u8R"("title":"是否关闭停车管理系统？","text":"点击（是）关闭程序，点击（否）最小化程序")");
    ASSERT_FALSE(Logged("question").empty());
    EXPECT_EQ(Logged("question").back(), "{" + fields + "}");
    ASSERT_FALSE(Logged("question-closed").empty());
    EXPECT_EQ(Logged("question-closed").back(), "{" + fields + "," + c.logged + "}");
  }
}

// Client-area rectangle of `child` in `parent`'s client coordinates.
RECT PlaceIn(HWND parent, HWND child) {
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

TEST_F(DialogsTest, PasswordWindowStandsCentredAndConfirmsTheTypedTextOnce) {
  enum class Way { kEnter, kButton, kCloseBox };
  for (const Way way : {Way::kEnter, Way::kButton, Way::kCloseBox}) {
    SCOPED_TRACE(static_cast<int>(way));
    HWND window = nullptr;
    RECT outer{}, boxPlace{}, buttonPlace{};
    bool focusInBox = false, masked = false, topmost = false, ownerless = false, mainEnabled = true;
    bool dialogUp = false;
    wchar_t buttonText[16] = {};
    After(200, [&] {
      window = FindWindowW(nullptr, L"输入密码清除记录文本");
      if (window == nullptr) return;
      const HWND box = FindWindowExW(window, nullptr, L"Edit", nullptr);
      const HWND button = FindWindowExW(window, nullptr, L"Button", nullptr);
      GetWindowRect(window, &outer);
      boxPlace = PlaceIn(window, box);
      buttonPlace = PlaceIn(window, button);
      GetWindowTextW(button, buttonText, 16);
      focusInBox = GetFocus() == box;
      masked = (GetWindowLongPtrW(box, GWL_STYLE) & ES_PASSWORD) != 0 && SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0) == '*';
      topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      ownerless = GetWindow(window, GW_OWNER) == nullptr;
      mainEnabled = IsWindowEnabled(main_.window) != FALSE;
      dialogUp = platform::IsDialogUp();
      // Typed as the keyboard would, through the window's own loop.
      for (const wchar_t c : std::wstring(L"47车3 ")) PostMessageW(box, WM_CHAR, c, 1);
      if (way == Way::kEnter) PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
      if (way == Way::kButton) PostMessageW(button, BM_CLICK, 0, 0);
      if (way == Way::kCloseBox) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    std::vector<std::string> confirmed;
    bool upWhileConfirming = false;
    bool mainEnabledAfterNotice = true;
    platform::RunPasswordDialog("输入密码清除记录文本", [&](const std::string& typed) {
      confirmed.push_back(typed);
      upWhileConfirming = IsWindowVisible(window) != FALSE;
      // The result notice is owned by the main window; the password window keeps the main
      // window disabled after it.
      platform::ShowTimedNotice("密码错误，告辞！", "密码错误，告辞！", 100, 16);
      mainEnabledAfterNotice = IsWindowEnabled(main_.window) != FALSE;
    });

    ASSERT_NE(window, nullptr);
    EXPECT_EQ(outer, (RECT{(1920 - 262) / 2, (1080 - 80) / 2, (1920 - 262) / 2 + 262, (1080 - 80) / 2 + 80}));
    EXPECT_EQ(boxPlace, (RECT{7, 17, 7 + 113, 17 + 20}));
    EXPECT_EQ(buttonPlace, (RECT{127, 13, 127 + 80, 13 + 30}));
    EXPECT_EQ(std::wstring(buttonText), L"确定");
    EXPECT_TRUE(focusInBox);
    EXPECT_TRUE(masked);
    EXPECT_TRUE(topmost);
    EXPECT_TRUE(ownerless);
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(dialogUp);
    EXPECT_FALSE(platform::IsDialogUp());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(IsWindowEnabled(main_.window));
    if (way == Way::kCloseBox) {
      EXPECT_TRUE(confirmed.empty());
    } else {
      EXPECT_EQ(confirmed, std::vector<std::string>{"47车3 "});
      EXPECT_TRUE(upWhileConfirming);
      EXPECT_FALSE(mainEnabledAfterNotice);
    }
  }
}

}  // namespace
