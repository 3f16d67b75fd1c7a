// The Win32 main window on a real (Wine) desktop: its creation from the design, menus, tray
// icon, timers and waits, hot-keys, placement rules and close questions, read back through the
// system's own calls. Each test runs RunApplication once; its body runs as the creation handler
// and ends the loop through the backend's EndApplicationLoop.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_test_windows.h"
#include "platform/win32/win_blocking_call.h"

namespace {

using platform::Pane;
using platform::Placement;

using win32::test::AskSessionEnd;
using win32::test::kLoopEndCode;
using win32::test::MainWindowHandle;
using win32::test::RunApplicationOnce;

platform::MainWindowDesign TestDesign() {
  platform::MainWindowDesign design;
  design.title = "出口值守 测试";
  design.width = 800;
  design.height = 600;
  design.left = 100;
  design.top = 50;
  design.visible = true;
  platform::MenuDesign main;
  main.caption = "主菜单";
  main.alsoTrayMenu = true;
  main.items = {{101, "第一项"}, {102, "第二项", false}, {103, "第三项"}, {104, "第四项", false}};
  platform::MenuDesign records;
  records.caption = "记录";
  records.items = {{201, "查看"}, {202, "清除"}};
  design.menus = {main, records};
  design.parkingPane = {{0, 0, 400, 300}, true};
  design.cameraPane = {{10, 20, 300, 200}, false};
  return design;
}


std::wstring WindowText(HWND window) {
  wchar_t text[256] = L"";
  GetWindowTextW(window, text, 256);
  return text;
}

// The item ids of a menu, in the order it shows them.
std::vector<int> MenuIds(HMENU menu) {
  std::vector<int> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(static_cast<int>(GetMenuItemID(menu, i)));
  return ids;
}

std::wstring MenuText(HMENU menu, UINT item, UINT flag) {
  wchar_t text[128] = L"";
  GetMenuStringW(menu, item, text, 128, flag);
  return text;
}

RECT OuterRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Whether the shell holds the main window's tray icon now (a change of nothing succeeds only
// for an icon it has).
bool TrayIconPresent(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = win32::kTrayIconId;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(Win32MainWindow, IsCreatedFromItsDesignWithAFixedBorder) {
  ASSERT_EQ(GetACP(), 936u);
  const auto design = TestDesign();
  HWND created = nullptr;
  int createdCalls = 0;
  platform::EventHandlers handlers;
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    ++createdCalls;
    created = MainWindowHandle();
    ASSERT_NE(created, nullptr);
    const RECT outer = OuterRect(created);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, 800);
    EXPECT_EQ(outer.bottom - outer.top, 600);
    EXPECT_EQ(platform::MainWindowRect().width, 800);
    EXPECT_EQ(WindowText(created), L"出口值守 测试");
    EXPECT_EQ(platform::MainWindowTitle(), "出口值守 测试");
    const LONG_PTR style = GetWindowLongPtrW(created, GWL_STYLE);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_TRUE(IsWindowVisible(created));
    EXPECT_TRUE(platform::IsMainWindowVisible());

    platform::SetMainWindowTitle("停车管理 二");
    EXPECT_EQ(WindowText(created), L"停车管理 二");
    EXPECT_EQ(platform::MainWindowTitle(), "停车管理 二");

    platform::MoveMainWindow({30, 40, 700, 500});
    const RECT moved = OuterRect(created);
    EXPECT_EQ(moved.left, 30);
    EXPECT_EQ(moved.top, 40);
    EXPECT_EQ(moved.right - moved.left, 700);
    EXPECT_EQ(moved.bottom - moved.top, 500);

    platform::SetAlwaysOnTop(true);
    EXPECT_NE(GetWindowLongPtrW(created, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(platform::IsAlwaysOnTop());
    platform::SetAlwaysOnTop(false);
    EXPECT_EQ(GetWindowLongPtrW(created, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(platform::IsAlwaysOnTop());

    platform::SetMinimiseButton(false);
    EXPECT_EQ(GetWindowLongPtrW(created, GWL_STYLE) & WS_MINIMIZEBOX, 0);
    platform::SetMinimiseButton(true);
    EXPECT_NE(GetWindowLongPtrW(created, GWL_STYLE) & WS_MINIMIZEBOX, 0);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_EQ(createdCalls, 1);
  EXPECT_FALSE(IsWindow(created));
  EXPECT_EQ(platform::MainWindowId(), platform::kNoWindow);
}

TEST(Win32MainWindow, PanesLieOnTheirDesignedRectangles) {
  const auto design = TestDesign();
  platform::WindowId parkingId = platform::kNoWindow;
  const int exitCode = RunApplicationOnce(design, {}, [&] {
    const HWND main = MainWindowHandle();
    const HWND parking = win32::WindowOfId(platform::PaneWindow(Pane::kParking));
    const HWND camera = win32::WindowOfId(platform::PaneWindow(Pane::kCamera));
    parkingId = platform::PaneWindow(Pane::kParking);
    ASSERT_NE(parking, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(GetParent(parking), main);
    RECT place = OuterRect(camera);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, 10);
    EXPECT_EQ(place.top, 20);
    EXPECT_EQ(place.right - place.left, 300);
    EXPECT_EQ(place.bottom - place.top, 200);
    EXPECT_TRUE(platform::IsPaneVisible(Pane::kParking));
    EXPECT_FALSE(platform::IsPaneVisible(Pane::kCamera));
    EXPECT_TRUE(IsWindowVisible(parking));

    platform::SetPaneVisible(Pane::kCamera, true);
    platform::SetPaneVisible(Pane::kParking, false);
    EXPECT_TRUE(IsWindowVisible(camera));
    EXPECT_FALSE(IsWindowVisible(parking));
    EXPECT_TRUE(platform::IsPaneVisible(Pane::kCamera));
    EXPECT_FALSE(platform::IsPaneVisible(Pane::kParking));

    // Raising changes only the order: the raised pane is the first child, at the same place.
    platform::BringPaneToTop(Pane::kParking);
    EXPECT_EQ(GetWindow(main, GW_CHILD), parking);
    platform::BringPaneToTop(Pane::kCamera);
    EXPECT_EQ(GetWindow(main, GW_CHILD), camera);
    RECT after = OuterRect(camera);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&after), 2);
    EXPECT_EQ(after.left, 10);

    platform::SetPaneSize(Pane::kCamera, 640, 480);
    RECT client{};
    GetClientRect(camera, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);

    platform::FocusPane(Pane::kCamera);
    EXPECT_EQ(GetFocus(), camera);

    // No page loads here: the address asked for is the current one, and there is no document
    // window to hook.
    EXPECT_EQ(platform::CurrentAddress(Pane::kParking), "");
    platform::Navigate(Pane::kParking, "http://127.0.0.1:8080/login");
    EXPECT_EQ(platform::CurrentAddress(Pane::kParking), "http://127.0.0.1:8080/login");
    EXPECT_EQ(platform::CurrentAddress(Pane::kCamera), "");
    EXPECT_FALSE(platform::HookRightClicks(Pane::kParking));
    EXPECT_TRUE(platform::WindowExists(parkingId));
    EXPECT_TRUE(platform::WindowExists(platform::MainWindowId()));
    EXPECT_FALSE(platform::WindowExists(platform::kNoWindow));
    EXPECT_EQ(platform::LookupDocument(parkingId).status, platform::DocumentLookupStatus::kNoBrowser);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_FALSE(platform::WindowExists(parkingId));
  EXPECT_EQ(platform::PaneWindow(Pane::kParking), platform::kNoWindow);
}

// After a notice closes, or after the operator went to another program and back, the keys go to
// the page the focus was in, not to the frame (where Tab, Enter and Backspace do nothing).
TEST(Win32MainWindow, TheFocusComesBackToThePaneThatHadIt) {
  const auto design = TestDesign();
  const int exitCode = RunApplicationOnce(design, {}, [&] {
    const HWND main = MainWindowHandle();
    const HWND parking = win32::WindowOfId(platform::PaneWindow(Pane::kParking));
    // Stands for the page's document window, the control's focus.
    const HWND page = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, parking, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(page, nullptr);
    SetForegroundWindow(main);
    SetActiveWindow(main);
    SetFocus(page);
    ASSERT_EQ(GetFocus(), page);

    // A notice goes up over the window and closes on its own.
    platform::ShowTimedNotice("提示", "通知", 300, 64);
    platform::DelayWithMessages(100);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), page) << "after a notice";

    // Another window of the desktop is activated, then this one again.
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 600, 600, 100, 100, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(other);
    EXPECT_NE(GetFocus(), page);
    SetActiveWindow(main);
    EXPECT_EQ(GetFocus(), page) << "after another window";

    // The window that had it is gone (a new document brought its own): the visible pane gets it.
    SetActiveWindow(other);
    DestroyWindow(page);
    SetActiveWindow(main);
    EXPECT_EQ(GetFocus(), parking);
    DestroyWindow(other);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// Windows takes the focus from a window as it is disabled (a disabled window cannot have it),
// before a box deactivates the window; Wine leaves it there. The tests' subclass of the main
// window does what Windows does.
LRESULT CALLBACK DropFocusWhenDisabled(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_ENABLE && wParam == FALSE) SetFocus(nullptr);
  return DefSubclassProc(window, message, wParam, lParam);
}

// A box over the main window (a notice, the close question, the password window) disables it,
// which takes the focus away before the window is deactivated: after the box the focus goes back
// to the page that had it when the box came, not to one that had it at an earlier deactivation
// (in the other pane) nor to the frame.
TEST(Win32MainWindow, TheFocusComesBackToItsPaneAfterEachBoxOverTheWindow) {
  auto design = TestDesign();
  design.cameraPane = {{400, 0, 300, 200}, true};  // both shown, so that a wrong pane could take it
  const int exitCode = RunApplicationOnce(design, {}, [&] {
    const HWND main = MainWindowHandle();
    const auto makePage = [](Pane pane) {
      return CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20,
                             win32::WindowOfId(platform::PaneWindow(pane)), nullptr, GetModuleHandleW(nullptr), nullptr);
    };
    const HWND parkingPage = makePage(Pane::kParking);
    const HWND cameraPage = makePage(Pane::kCamera);
    ASSERT_NE(parkingPage, nullptr);
    ASSERT_NE(cameraPage, nullptr);
    SetForegroundWindow(main);
    SetActiveWindow(main);
    // The camera page had the focus when the window was last deactivated.
    SetFocus(cameraPage);
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 800, 600, 100, 100, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(other);
    SetActiveWindow(main);
    ASSERT_EQ(GetFocus(), cameraPage);
    DestroyWindow(other);
    ASSERT_TRUE(SetWindowSubclass(main, DropFocusWhenDisabled, 1, 0));

    const auto pressWhenUp = [](const wchar_t* title, bool isBox, UINT message, WPARAM command) {
      win32::test::After(200, [=] {
        const HWND window = isBox ? win32::test::VisibleBox(title) : FindWindowW(nullptr, title);
        if (window != nullptr) PostMessageW(window, message, command, 0);
      });
    };
    struct Case {
      const char* what;
      HWND focusBefore;
      std::function<void()> box;
    };
    const Case cases[] = {
        {"a notice, the parking page focused", parkingPage, [] { platform::ShowTimedNotice("提示", "通知", 300, 64); }},
        {"the close question, the parking page focused", parkingPage,
         [&] {
           pressWhenUp(L"是否关闭", true, WM_COMMAND, IDNO);
           platform::AskYesNo("是否关闭", "问题");
         }},
        {"the password window, the parking page focused", parkingPage,
         [&] {
           pressWhenUp(L"输入密码", false, WM_SYSCOMMAND, SC_CLOSE);
           platform::RunPasswordDialog("输入密码", [](const std::string&) {});
         }},
        {"a notice, the camera page focused", cameraPage, [] { platform::ShowTimedNotice("提示", "通知", 300, 64); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetFocus(c.focusBefore);  // the operator clicked into that page
      ASSERT_EQ(GetFocus(), c.focusBefore);
      c.box();
      platform::DelayWithMessages(100);
      EXPECT_EQ(GetActiveWindow(), main);
      EXPECT_EQ(GetFocus(), c.focusBefore);
    }
    RemoveWindowSubclass(main, DropFocusWhenDisabled, 1);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, HiddenMenuItemsComeBackAtTheirDesignedPlace) {
  const auto design = TestDesign();
  const int exitCode = RunApplicationOnce(design, {}, [&] {
    const HMENU bar = GetMenu(MainWindowHandle());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(MenuText(bar, 0, MF_BYPOSITION), L"主菜单");
    EXPECT_EQ(MenuText(bar, 1, MF_BYPOSITION), L"记录");
    const HMENU main = GetSubMenu(bar, 0);
    EXPECT_EQ(MenuIds(main), (std::vector<int>{101, 103}));
    EXPECT_EQ(MenuIds(GetSubMenu(bar, 1)), (std::vector<int>{201, 202}));
    EXPECT_EQ(MenuText(main, 103, MF_BYCOMMAND), L"第三项");

    struct Step {
      int command;
      bool visible;
      std::vector<int> shown;
    };
    const Step steps[] = {
        {104, true, {101, 103, 104}},       // the last one
        {102, true, {101, 102, 103, 104}},  // between two visible ones
        {102, true, {101, 102, 103, 104}},  // shown twice: still once
        {101, false, {102, 103, 104}},      // the first one hidden
        {103, false, {102, 104}},
        {101, true, {101, 102, 104}},  // the first one back at the top
        {103, true, {101, 102, 103, 104}},
        {999, true, {101, 102, 103, 104}},  // no such item: nothing
    };
    for (const Step& step : steps) {
      platform::SetMenuItemVisible(step.command, step.visible);
      EXPECT_EQ(MenuIds(main), step.shown) << "after " << step.command << (step.visible ? " shown" : " hidden");
    }

    platform::SetMenuCaption(103, "叁");
    EXPECT_EQ(MenuText(main, 103, MF_BYCOMMAND), L"叁");
    EXPECT_EQ(platform::MenuCaption(103), "叁");
    // A caption set while hidden is the one it comes back with.
    platform::SetMenuItemVisible(101, false);
    platform::SetMenuCaption(101, "壹");
    EXPECT_EQ(platform::MenuCaption(101), "壹");
    platform::SetMenuItemVisible(101, true);
    EXPECT_EQ(MenuText(main, 0, MF_BYPOSITION), L"壹");
    EXPECT_EQ(platform::MenuCaption(999), "");
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, MenuChoicesArriveAsMenuCommands) {
  const auto design = TestDesign();
  std::vector<int> commands;
  platform::EventHandlers handlers;
  handlers.menuCommand = [&](int command) { commands.push_back(command); };
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    PostMessageW(MainWindowHandle(), WM_COMMAND, MAKEWPARAM(201, 0), 0);
    platform::DelayWithMessages(50);
    EXPECT_EQ(commands, (std::vector<int>{201}));

    // The tray menu, chosen from by the keyboard: the first item, then Enter. The keys are
    // posted by a thread timer that the menu's own loop dispatches.
    commands.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      const HWND main = MainWindowHandle();
      PostMessageW(main, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(main, WM_KEYDOWN, VK_RETURN, 0);
    });
    ASSERT_NE(timer, 0u);
    platform::PopUpTrayMenu();
    platform::DelayWithMessages(100);
    EXPECT_EQ(commands, (std::vector<int>{101}));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, TrayIconIsAddedAndComesBackWithTheTaskBar) {
  const auto design = TestDesign();
  std::vector<platform::TrayEvent> events;
  int taskbarCreated = 0;
  platform::EventHandlers handlers;
  handlers.trayEvent = [&](platform::TrayEvent event) { events.push_back(event); };
  handlers.taskbarCreated = [&] {
    ++taskbarCreated;
    platform::RemoveTrayIcon();
    platform::AddTrayIcon("翠岭停车 ");
  };
  HWND window = nullptr;
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    window = MainWindowHandle();
    EXPECT_FALSE(TrayIconPresent(window));
    platform::AddTrayIcon("翠岭停车 ");
    EXPECT_TRUE(TrayIconPresent(window));
    platform::AddTrayIcon("翠岭停车 二");  // a second call changes the tip of the one icon
    EXPECT_TRUE(TrayIconPresent(window));

    // The shell restarts: its new task bar has no icon of ours until TaskbarCreated re-adds it.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = win32::kTrayIconId;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(TrayIconPresent(window));
    ASSERT_NE(win32::TaskbarCreatedMessage(), 0u);
    PostMessageW(HWND_BROADCAST, win32::TaskbarCreatedMessage(), 0, 0);
    platform::DelayWithMessages(100);
    EXPECT_EQ(taskbarCreated, 1);
    EXPECT_TRUE(TrayIconPresent(window));

    // The icon's messages, as the shell sends them.
    const UINT messages[] = {WM_RBUTTONUP, WM_CONTEXTMENU, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDOWN};
    for (UINT message : messages) PostMessageW(window, win32::kTrayCallbackMessage, win32::kTrayIconId, message);
    platform::DelayWithMessages(50);
    EXPECT_EQ(events, (std::vector<platform::TrayEvent>{platform::TrayEvent::kRightButtonUp,
                                                        platform::TrayEvent::kContextKey,
                                                        platform::TrayEvent::kLeftDoubleClick,
                                                        platform::TrayEvent::kLeftButtonUp}));

    platform::RemoveTrayIcon();
    EXPECT_FALSE(TrayIconPresent(window));
    platform::RemoveTrayIcon();  // gone already: nothing
    platform::AddTrayIcon("翠岭停车 ");
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  // The window's end took the icon with it.
  EXPECT_FALSE(TrayIconPresent(window));
}

// The shell refuses the first adds (Explorer still starting at log-on): the icon is asked for
// again every few seconds, without a TaskbarCreated, until the shell takes it.
int gRefusedAdds = 0;
BOOL WINAPI BusyShell(DWORD message, NOTIFYICONDATAW* data) {
  if (message == NIM_ADD && gRefusedAdds > 0) {
    --gRefusedAdds;
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return Shell_NotifyIconW(message, data);
}

// The shell's add times out but the icon is there all the same (Explorer slow at log-on); a
// second add of the same icon is refused as the shell refuses a duplicate.
int gAdds = 0;
BOOL WINAPI SlowShell(DWORD message, NOTIFYICONDATAW* data) {
  if (message != NIM_ADD) return Shell_NotifyIconW(message, data);
  ++gAdds;
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof probe;
  probe.hWnd = data->hWnd;
  probe.uID = data->uID;
  const bool already = Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
  if (already) return FALSE;
  Shell_NotifyIconW(NIM_ADD, data);
  SetLastError(ERROR_TIMEOUT);
  return FALSE;
}

TEST(Win32MainWindow, ATrayIconWhoseAddTimedOutIsFoundThereNotAddedTwice) {
  const int exitCode = RunApplicationOnce(TestDesign(), {}, [&] {
    const HWND window = MainWindowHandle();
    const win32::ShellNotifyIconCall real = win32::ShellNotifyIcon();
    win32::ShellNotifyIcon() = SlowShell;
    gAdds = 0;
    platform::AddTrayIcon("翠岭停车 ");
    EXPECT_TRUE(TrayIconPresent(window));
    // The next try (two seconds on) finds the icon there and stops trying.
    platform::DelayWithMessages(4500);
    EXPECT_EQ(gAdds, 1) << "the icon was added again";
    // Known as added: removing it removes it.
    platform::RemoveTrayIcon();
    EXPECT_FALSE(TrayIconPresent(window));
    win32::ShellNotifyIcon() = real;
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, ATrayIconTheShellRefusedIsAskedForAgain) {
  const auto design = TestDesign();
  HWND window = nullptr;
  const int exitCode = RunApplicationOnce(design, {}, [&] {
    window = MainWindowHandle();
    const win32::ShellNotifyIconCall real = win32::ShellNotifyIcon();
    win32::ShellNotifyIcon() = BusyShell;
    gRefusedAdds = 2;
    platform::AddTrayIcon("翠岭停车 ");
    EXPECT_FALSE(TrayIconPresent(window));
    // Asked for again every two seconds: the third try goes through.
    for (int waited = 0; !TrayIconPresent(window) && waited < 8000; waited += 100) platform::DelayWithMessages(100);
    EXPECT_TRUE(TrayIconPresent(window));
    EXPECT_EQ(gRefusedAdds, 0);
    // Removed while it is still being asked for: no later try brings it back.
    platform::RemoveTrayIcon();
    gRefusedAdds = 1;
    platform::AddTrayIcon("翠岭停车 ");
    platform::RemoveTrayIcon();
    platform::DelayWithMessages(2500);
    EXPECT_FALSE(TrayIconPresent(window));
    win32::ShellNotifyIcon() = real;
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, TimersTickInsideWaits) {
  const auto design = TestDesign();
  int ticks[2] = {0, 0};
  platform::EventHandlers handlers;
  handlers.timerTick = [&](platform::Timer timer) { ++ticks[timer == platform::Timer::kGateWatch ? 0 : 1]; };
  // A period set before the window exists starts with the window. Counts are bounded by the time
  // that really passed (never faster than the period); a busy machine dispatches fewer ticks, but
  // some always arrive inside a wait of several periods.
  const ULONGLONG linkStart = GetTickCount64();
  platform::SetTimerPeriod(platform::Timer::kLinkTest, 40);
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    platform::DelayWithMessages(400);
    EXPECT_GE(ticks[1], 1);
    EXPECT_LE(ticks[1], static_cast<int>((GetTickCount64() - linkStart) / 40) + 1);
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 0);
    EXPECT_EQ(platform::TimerPeriod(platform::Timer::kLinkTest), 0);

    const ULONGLONG gateStart = GetTickCount64();
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 50);
    EXPECT_EQ(platform::TimerPeriod(platform::Timer::kGateWatch), 50);
    platform::DelayWithMessages(520);
    EXPECT_GE(ticks[0], 1);
    EXPECT_LE(ticks[0], static_cast<int>((GetTickCount64() - gateStart) / 50) + 1);

    // A stopped timer ticks no more, not even with a tick already due when it stopped.
    Sleep(120);
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 0);
    const int stoppedAt = ticks[0];
    platform::DelayWithMessages(200);
    EXPECT_EQ(ticks[0], stoppedAt);

    // A new period: the first tick comes one period later.
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 1500);
    platform::DelayWithMessages(300);
    EXPECT_EQ(ticks[0], stoppedAt);
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 0);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_EQ(platform::TimerPeriod(platform::Timer::kLinkTest), 0);
}

TEST(Win32MainWindow, WaitsNestAndAQuitEndsThemAll) {
  const auto design = TestDesign();
  int gateTicks = 0;
  int nestedGateTicks = 0;
  std::vector<int> commandsInside;
  bool inside = false;
  int linkTicks = 0;
  platform::EventHandlers handlers;
  handlers.menuCommand = [&](int command) {
    if (inside) commandsInside.push_back(command);
  };
  handlers.timerTick = [&](platform::Timer timer) {
    if (timer == platform::Timer::kGateWatch) {
      ++gateTicks;
      if (inside) ++nestedGateTicks;
      return;
    }
    if (++linkTicks != 1) return;
    // A handler that waits: the other timer and a menu choice run inside its wait.
    inside = true;
    PostMessageW(MainWindowHandle(), WM_COMMAND, MAKEWPARAM(202, 0), 0);
    platform::DelayWithMessages(300);
    inside = false;
    // The program ends inside a nested wait: the wait and the ones around it end at once.
    PostQuitMessage(9);
    platform::DelayWithMessages(3000);
  };
  ULONGLONG outerWait = 0;
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 30);
    platform::SetTimerPeriod(platform::Timer::kLinkTest, 100);
    const ULONGLONG start = GetTickCount64();
    platform::DelayWithMessages(5000);
    outerWait = GetTickCount64() - start;
    // The quit message is waiting again for the loop that owns it.
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);  // the last quit message's code
  EXPECT_GE(linkTicks, 1);
  EXPECT_GE(nestedGateTicks, 1);
  EXPECT_EQ(commandsInside, (std::vector<int>{202}));
  EXPECT_LT(outerWait, 3000u);
}

TEST(Win32MainWindow, HotkeysAreRegisteredAndDelivered) {
  const auto design = TestDesign();
  std::vector<int> hotkeys;
  platform::EventHandlers handlers;
  handlers.hotkey = [&](int id) { hotkeys.push_back(id); };
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    const int f9 = platform::RegisterHotkey(VK_F9);
    EXPECT_EQ(f9, 1);
    EXPECT_EQ(platform::RegisterHotkey(VK_F9), 0);  // held already
    const int f8 = platform::RegisterHotkey(VK_F8);
    EXPECT_EQ(f8, 2);

    // A key typed while one of the program's windows has the focus (Wine's condition for
    // delivering a hot-key at all).
    SetForegroundWindow(MainWindowHandle());
    platform::DelayWithMessages(50);
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_F8;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    EXPECT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
    platform::DelayWithMessages(200);
    EXPECT_EQ(hotkeys, (std::vector<int>{f8}));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, PlacementRules) {
  const auto design = TestDesign();
  std::vector<Placement> reported;
  platform::EventHandlers handlers;
  handlers.placementChanged = [&] {
    reported.push_back(platform::GetPlacement());
    // The program's rule: a minimised window is hidden at once.
    if (platform::GetPlacement() == Placement::kMinimised) platform::HideMainWindow();
  };
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    const HWND window = MainWindowHandle();
    platform::MoveMainWindow({100, 50, 800, 600});
    EXPECT_EQ(platform::GetPlacement(), Placement::kNormal);

    // Reported from inside the call, as WM_SIZE comes from inside ShowWindow.
    platform::SetPlacement(Placement::kMinimised);
    EXPECT_EQ(reported, (std::vector<Placement>{Placement::kMinimised}));
    EXPECT_TRUE(IsIconic(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(platform::GetPlacement(), Placement::kMinimised);  // the state it was hidden in
    const platform::Rect whileMinimised = platform::MainWindowRect();
    EXPECT_EQ(whileMinimised.left, 100);
    EXPECT_EQ(whileMinimised.width, 800);

    // A hidden window drops every request.
    platform::SetPlacement(Placement::kNormal);
    platform::SetPlacement(Placement::kCentred);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(reported.size(), 1u);

    // Shown again it is still minimised; centred restores it and moves it without resizing.
    platform::ShowMainWindow();
    EXPECT_TRUE(IsIconic(window));
    platform::SetPlacement(Placement::kCentred);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(platform::GetPlacement(), Placement::kNormal);
    RECT outer = OuterRect(window);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 800) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 600) / 2);
    EXPECT_EQ(outer.right - outer.left, 800);
    EXPECT_EQ(outer.bottom - outer.top, 600);
    EXPECT_EQ(reported, (std::vector<Placement>{Placement::kMinimised, Placement::kNormal}));

    // Maximised, then centred: restored first.
    platform::SetPlacement(Placement::kMaximised);
    EXPECT_EQ(platform::GetPlacement(), Placement::kMaximised);
    platform::SetPlacement(Placement::kCentred);
    EXPECT_EQ(platform::GetPlacement(), Placement::kNormal);
    outer = OuterRect(window);
    EXPECT_EQ(outer.right - outer.left, 800);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 800) / 2);

    // Hidden while normal: minimising is dropped, and the window stays hidden and not minimised.
    platform::HideMainWindow();
    EXPECT_FALSE(platform::IsMainWindowVisible());
    platform::SetPlacement(Placement::kMinimised);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(platform::GetPlacement(), Placement::kNormal);
    platform::ShowMainWindow();
    EXPECT_TRUE(platform::IsMainWindowVisible());
    EXPECT_EQ(reported, (std::vector<Placement>{Placement::kMinimised, Placement::kNormal, Placement::kMaximised,
                                                Placement::kNormal}));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32MainWindow, CloseRequestsAndTheSessionEndAskTheHandler) {
  const auto design = TestDesign();
  std::vector<platform::CloseReason> asked;
  bool answer = false;
  LRESULT sessionAnswerInside = -1;
  bool askInside = false;
  int destroying = 0;
  platform::EventHandlers handlers;
  // The reason text the shutdown screen shows while the question is up cannot be read back
  // here: Wine 8 does not implement ShutdownBlockReasonQuery.
  handlers.closeRequested = [&](platform::CloseReason reason) {
    asked.push_back(reason);
    if (askInside && reason == platform::CloseReason::kCloseRequest) {
      // While the question is up: a second close request is dropped, the session's query waits.
      askInside = false;
      PostMessageW(MainWindowHandle(), WM_CLOSE, 0, 0);
      platform::DelayWithMessages(50);
      sessionAnswerInside = SendMessageW(MainWindowHandle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    }
    return answer;
  };
  handlers.windowDestroying = [&] { ++destroying; };
  HWND window = nullptr;
  const int exitCode = RunApplicationOnce(design, handlers, [&] {
    window = MainWindowHandle();
    using platform::CloseReason;
    // No: the window stays, the session may not end.
    PostMessageW(window, WM_CLOSE, 0, 0);
    platform::DelayWithMessages(50);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    EXPECT_EQ(asked, (std::vector<CloseReason>{CloseReason::kCloseRequest, CloseReason::kSessionEnding}));
    answer = true;
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_TRUE(IsWindow(window));  // the session's end itself comes later

    asked.clear();
    answer = false;
    askInside = true;
    PostMessageW(window, WM_CLOSE, 0, 0);
    platform::DelayWithMessages(100);
    // The close question up answers the session's query too: not yet, and no second question.
    EXPECT_EQ(asked, (std::vector<CloseReason>{CloseReason::kCloseRequest}));
    EXPECT_EQ(sessionAnswerInside, FALSE);

    // Yes to the close button: the window goes, and says so first.
    asked.clear();
    answer = true;
    PostMessageW(window, WM_CLOSE, 0, 0);
    platform::DelayWithMessages(50);
    EXPECT_EQ(asked, (std::vector<CloseReason>{CloseReason::kCloseRequest}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(destroying, 1);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_EQ(destroying, 1);
}

// One question per shut-down, whenever Windows' queries come: inside a question already up,
// during a blocking call (put off: "not yet" now, the question after the call), twice, or for a
// shut-down cancelled before the question could come. The answer given is the one honoured.
TEST(Win32MainWindow, EachShutDownAsksOneQuestionAndHonoursItsAnswer) {
  using platform::CloseReason;
  const auto query = [](HWND window) { return AskSessionEnd(window, ENDSESSION_LOGOFF); };
  // What happens, from the test's window procedure's side: `act` runs on the GUI thread,
  // `duringQuestion` inside the first question asked, `duringCall` on a worker while a blocking
  // call waits.
  struct Case {
    const char* what;
    bool yes;                                      // the operator's answer
    std::function<std::vector<LRESULT>(HWND)> act;  // the answers of the queries sent
    std::function<std::vector<LRESULT>(HWND)> duringQuestion;
    std::vector<LRESULT> answers;                  // of `act`'s queries, then `duringQuestion`'s
    std::vector<CloseReason> asked;
    bool windowGoes;
  };
  const auto duringCall = [&query](std::vector<std::function<void(HWND, std::vector<LRESULT>&)>> steps) {
    return [&query, steps](HWND window) {
      std::vector<LRESULT> answers;
      win32::RunBlockingCall([&] {
        for (const auto& step : steps) step(window, answers);
      });
      platform::DelayWithMessages(100);  // the put-off question, if any, comes now
      return answers;
    };
  };
  const auto askQuery = [&query](HWND window, std::vector<LRESULT>& answers) { answers.push_back(query(window)); };
  const auto cancel = [](HWND window, std::vector<LRESULT>&) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 1000, &ignored);
  };
  const auto one = [&query](HWND window) { return std::vector<LRESULT>{query(window)}; };
  const auto close = [](HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    platform::DelayWithMessages(100);
    return std::vector<LRESULT>{};
  };
  const Case cases[] = {
      {"a query inside the session's question, no", false, one, one, {FALSE, FALSE}, {CloseReason::kSessionEnding}, false},
      {"a query inside the session's question, yes", true, one, one, {TRUE, FALSE}, {CloseReason::kSessionEnding}, false},
      {"a query inside the close question, yes ends the program", true, close, one, {FALSE},
       {CloseReason::kCloseRequest}, true},
      {"a query inside the close question, no keeps it", false, close, one, {FALSE}, {CloseReason::kCloseRequest}, false},
      {"a query during a blocking call, yes after it", true, duringCall({askQuery}), nullptr, {FALSE},
       {CloseReason::kSessionEnding}, true},
      {"a query during a blocking call, no after it", false, duringCall({askQuery}), nullptr, {FALSE},
       {CloseReason::kSessionEnding}, false},
      {"two queries during a blocking call", true, duringCall({askQuery, askQuery}), nullptr, {FALSE, FALSE},
       {CloseReason::kSessionEnding}, true},
      {"a shut-down cancelled during the call", true, duringCall({askQuery, cancel}), nullptr, {FALSE}, {}, false},
      {"cancelled, then asked again during the call", true, duringCall({askQuery, cancel, askQuery}), nullptr,
       {FALSE, FALSE}, {CloseReason::kSessionEnding}, true},
      {"two queries one after the other are two shut-downs", false,
       [&query](HWND window) { return std::vector<LRESULT>{query(window), query(window)}; }, nullptr, {FALSE, FALSE},
       {CloseReason::kSessionEnding, CloseReason::kSessionEnding}, false},
  };
  for (const Case& c : cases) {
    std::vector<CloseReason> asked;
    std::vector<LRESULT> insideAnswers;
    bool windowWent = false;
    platform::EventHandlers handlers;
    handlers.closeRequested = [&](CloseReason reason) {
      asked.push_back(reason);
      if (asked.size() == 1 && c.duringQuestion) {
        for (LRESULT answer : c.duringQuestion(MainWindowHandle())) insideAnswers.push_back(answer);
      }
      return c.yes;
    };
    handlers.windowDestroying = [&] { windowWent = true; };
    const int exitCode = RunApplicationOnce(TestDesign(), handlers, [&] {
      std::vector<LRESULT> answers = c.act(MainWindowHandle());
      answers.insert(answers.end(), insideAnswers.begin(), insideAnswers.end());
      EXPECT_EQ(answers, c.answers) << c.what;
      EXPECT_EQ(asked, c.asked) << c.what;
      EXPECT_EQ(windowWent, c.windowGoes) << c.what;
    });
    EXPECT_EQ(exitCode, kLoopEndCode) << c.what;
  }
}

// A forced shut-down (ENDSESSION_CRITICAL) and an installer or update closing the program
// (ENDSESSION_CLOSEAPP) are not the operator's to refuse: no question, the session may end.
TEST(Win32MainWindow, AForcedEndOrAnInstallersCloseIsLetThroughWithoutAsking) {
  int asked = 0;
  platform::EventHandlers handlers;
  handlers.closeRequested = [&](platform::CloseReason) {
    ++asked;
    return false;
  };
  const int exitCode = RunApplicationOnce(TestDesign(), handlers, [&] {
    const HWND window = MainWindowHandle();
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CRITICAL), TRUE);
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CRITICAL | ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(asked, 0);
    // An installer's close ends the program when the session's end comes.
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    EXPECT_FALSE(IsWindow(window));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_EQ(asked, 0);
}

TEST(Win32MainWindowDeathTest, AnExceptionInAHandlerEndsTheProgramWithALine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::EventHandlers handlers;
        handlers.menuCommand = [](int) { throw std::runtime_error("boom"); };
        RunApplicationOnce(TestDesign(), handlers, [] {
          PostMessageW(MainWindowHandle(), WM_COMMAND, MAKEWPARAM(101, 0), 0);
          platform::DelayWithMessages(200);
        });
      },
      testing::ExitedWithCode(3), "uncaught exception in the menu handler: boom");
}

}  // namespace

namespace {

TEST(Win32MainWindow, TheSessionsEndTakesTheWindowDown) {
  int destroying = 0;
  platform::EventHandlers handlers;
  handlers.windowDestroying = [&] { ++destroying; };
  const int exitCode = RunApplicationOnce(TestDesign(), handlers, [&] {
    const HWND window = MainWindowHandle();
    SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // another program refused
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(destroying, 0);
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(destroying, 1);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

}  // namespace
