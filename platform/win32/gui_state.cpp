// The Win32 desktop backend's shared state and the message step of every loop.
#include <windows.h>

#include <cstdio>

#include "platform/win32/gui_backend.h"

namespace win32 {

GuiState& Gui() {
  static GuiState state;
  return state;
}

HWND DialogOwner() {
  const HWND main = Gui().mainWindow;
  return main != nullptr && IsWindowVisible(main) ? main : nullptr;
}

bool HandleMessage(MSG& message) {
  if (message.message == WM_QUIT) return false;
  if (CatchPaneInput(message)) return true;
  if (HandKeyToPane(message)) return true;
  // A dialog box of the program (the password window) handles its own Tab and Enter.
  const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root != nullptr && root != Gui().mainWindow && IsDialogMessageW(root, &message)) return true;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

[[noreturn]] void EndAfterUncaught(const char* what, const char* why) {
  LogLine(std::string("uncaught exception in ") + what + ": " + why);
  std::fflush(nullptr);
  ExitProcess(3);
}

}  // namespace win32
