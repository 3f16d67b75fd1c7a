// What the files of the Win32 desktop backend share with each other: the one GUI state, the
// message step every loop of the backend uses and the guarded calls into the application.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/win32/win_log.h"
#include "platform/window_id.h"

namespace win32 {

// A window id is the window's handle; 0 is no window.
inline platform::WindowId IdOfWindow(HWND window) {
  return static_cast<platform::WindowId>(reinterpret_cast<std::uintptr_t>(window));
}
inline HWND WindowOfId(platform::WindowId id) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

// The backend's state on the one GUI thread (gui_state.cpp).
struct GuiState {
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;         // null before RunApplication created it, after it is gone
  platform::EventHandlers handlers;  // empty functions before RunApplication
};
GuiState& Gui();

// The window notices and questions are owned by: the main window while it is visible, else
// none (an owner that is hidden would keep the box off the task bar and out of sight).
HWND DialogOwner();

// One message taken from the queue by any loop of the backend (the main loop, waits, the
// password window): keys go to the active pane first, so Tab, Enter and Backspace work in the
// page inside every wait; a dialog's own keys go to that dialog; the rest is translated and
// dispatched. False when the message was WM_QUIT, which the caller must leave its loop for
// (and post again when it is nested, so the outer loops end too).
bool HandleMessage(MSG& message);

// Runs an application handler at a window-procedure or callback edge. 64-bit Windows swallows
// exceptions that cross a window procedure; here one is logged and the program ends with a clear
// line instead of running on in an unknown state.
[[noreturn]] void EndAfterUncaught(const char* what, const char* why);
template <typename Call>
void CallApplication(const char* what, Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    EndAfterUncaught(what, error.what());
  } catch (...) {
    EndAfterUncaught(what, "unknown exception");
  }
}

}  // namespace win32
