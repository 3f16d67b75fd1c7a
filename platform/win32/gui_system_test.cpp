// The vendor's monitoring client taken out of the always-on-top band, on real windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/win32/gui_test_windows.h"

namespace {

constexpr wchar_t kClientClass[] = L"TSSJK_Frm";

HWND MakeTopmostWindow(const wchar_t* title, int left) {
  if (!win32::test::RegisterTestClass(kClientClass, DefWindowProcW)) return nullptr;
  return CreateWindowExW(WS_EX_TOPMOST, kClientClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, left, 120, 400, 300,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

bool IsTopmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(Win32System, TheMonitoringClientLeavesTheTopBandInItsPlace) {
  // Nothing happens when the client is not running.
  platform::ReleaseMonitoringClientWindow();

  const HWND client = MakeTopmostWindow(L"实时监控", 100);
  const HWND otherWindowOfItsClass = MakeTopmostWindow(L"录像回放", 600);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(otherWindowOfItsClass, nullptr);
  ASSERT_TRUE(IsTopmost(client));
  RECT before{};
  GetWindowRect(client, &before);

  platform::ReleaseMonitoringClientWindow();

  EXPECT_FALSE(IsTopmost(client));
  RECT after{};
  GetWindowRect(client, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  // Only the window with the client's title is the client.
  EXPECT_TRUE(IsTopmost(otherWindowOfItsClass));

  DestroyWindow(client);
  DestroyWindow(otherWindowOfItsClass);
}

}  // namespace
