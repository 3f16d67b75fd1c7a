// What the Win32 GUI tests share: the application's loop run once, acting from another thread
// while the GUI thread waits, windows of their own (some painting known colours and counting what
// they receive), calls made later from inside whatever loop is dispatching, and the diagnostic
// lines the backend wrote meanwhile.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/gui_backend.h"

namespace win32::test {

// Milliseconds on a steady clock.
inline double NowMs() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Dispatches messages until `ready` answers true or `timeoutMs` passed; the last answer.
inline bool PumpUntil(const std::function<bool()>& ready, int timeoutMs) {
  const double end = NowMs() + timeoutMs;
  while (!ready()) {
    const double left = end - NowMs();
    if (left <= 0) return ready();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 10 ? left + 1 : 10), QS_ALLINPUT);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!HandleMessage(message)) return ready();
    }
  }
  return true;
}
inline void PumpFor(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

// ---- Calls made later, from the loop that dispatches at the time (a box's own loop) ----

inline std::map<UINT_PTR, std::function<bool()>>& TimedCalls() {
  static std::map<UINT_PTR, std::function<bool()>> calls;
  return calls;
}

inline void CALLBACK RunTimedCall(HWND, UINT, UINT_PTR timer, DWORD) {
  auto found = TimedCalls().find(timer);
  if (found == TimedCalls().end()) {
    KillTimer(nullptr, timer);
    return;
  }
  if (!found->second()) {
    KillTimer(nullptr, timer);
    TimedCalls().erase(timer);
  }
}

// Calls `call` every `periodMs` until it answers false; the timer's id. The call must not wait.
inline UINT_PTR Every(int periodMs, std::function<bool()> call) {
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(periodMs), RunTimedCall);
  TimedCalls()[timer] = std::move(call);
  return timer;
}
inline void StopCalls(UINT_PTR timer) {
  KillTimer(nullptr, timer);
  TimedCalls().erase(timer);
}

inline std::map<UINT_PTR, std::function<void()>>& LaterCalls() {
  static std::map<UINT_PTR, std::function<void()>> calls;
  return calls;
}

// The timer is gone before the call runs, so a call that waits (shows a notice) runs once.
inline void CALLBACK RunLaterCall(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto found = LaterCalls().find(timer);
  if (found == LaterCalls().end()) return;
  std::function<void()> call = std::move(found->second);
  LaterCalls().erase(found);
  call();
}

// Calls `call` once, `delayMs` from now.
inline void After(int delayMs, std::function<void()> call) {
  LaterCalls()[SetTimer(nullptr, 0, static_cast<UINT>(delayMs), RunLaterCall)] = std::move(call);
}

// ---- The application's loop, run once by a test ----

// What RunApplicationOnce's loop ends with.
inline constexpr int kLoopEndCode = 7;

// Runs the application with `design` and `handlers`; `body` runs as the creation handler, then
// the loop ends (the main window, the panes and their controls go) and answers kLoopEndCode.
inline int RunApplicationOnce(const platform::MainWindowDesign& design, platform::EventHandlers handlers,
                              const std::function<void()>& body) {
  handlers.windowCreated = [&body] {
    body();
    EndApplicationLoop(kLoopEndCode);
  };
  return platform::RunApplication(design, handlers);
}

inline HWND MainWindowHandle() { return WindowOfId(platform::MainWindowId()); }

// ---- Acting from another thread while the GUI thread waits (a blocking call, a box's loop) ----

// The session's question as the system asks it (`flags`: ENDSESSION_LOGOFF, _CRITICAL, ...),
// given a second to be answered; the answer, or -1 when none came.
inline LRESULT AskSessionEnd(HWND window, LPARAM flags) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, flags, SMTO_ABORTIFHUNG, 1000, &answer)) return -1;
  return static_cast<LRESULT>(answer);
}

// The visible message box titled `title` (a notice, a question, a box of the system's), or null.
inline HWND VisibleBox(const wchar_t* title) {
  const HWND box = FindWindowW(L"#32770", title);
  return box != nullptr && IsWindowVisible(box) ? box : nullptr;
}

// Waits on the calling thread (not the GUI thread) for that box to come up; null after `timeoutMs`.
inline HWND WaitForBox(const wchar_t* title, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (const HWND box = VisibleBox(title)) return box;
    Sleep(20);
  }
  return nullptr;
}

// ---- Windows of the tests ----

// Registers a window class of the tests' own; a second call finds it there. False when it cannot be.
inline bool RegisterTestClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A visible child window of the class `name` in `parent`, at `place` in its client area.
inline HWND MakeChildOfClass(const wchar_t* name, HWND parent, platform::Rect place) {
  return CreateWindowExW(0, name, L"", WS_CHILD | WS_VISIBLE, place.left, place.top, place.width, place.height, parent,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

// What a test window paints and what it received.
struct TestWindow {
  HWND window = nullptr;
  COLORREF quadrants[4] = {0, 0, 0, 0};  // top left, top right, bottom left, bottom right
  int timerTicks = 0;
  int buttonClicks = 0;                   // BN_CLICKED from its children
  std::vector<POINT> presses;             // left button presses, in client coordinates
};

inline LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      state = static_cast<TestWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      state->window = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = BeginPaint(window, &paint);
      RECT client{};
      GetClientRect(window, &client);
      const int midX = client.right / 2;
      const int midY = client.bottom / 2;
      const RECT parts[4] = {{0, 0, midX, midY}, {midX, 0, client.right, midY},
                             {0, midY, midX, client.bottom}, {midX, midY, client.right, client.bottom}};
      for (int i = 0; i < 4; ++i) {
        const HBRUSH brush = CreateSolidBrush(state->quadrants[i]);
        FillRect(dc, &parts[i], brush);
        DeleteObject(brush);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER:
      if (state != nullptr) ++state->timerTicks;
      return 0;
    case WM_COMMAND:
      if (state != nullptr && HIWORD(wParam) == BN_CLICKED) ++state->buttonClicks;
      return 0;
    case WM_LBUTTONDOWN:
      if (state != nullptr) {
        state->presses.push_back({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Creates and shows a test window (its outer rectangle at `left`, `top`, `width` x `height`)
// and lets it paint.
inline HWND ShowTestWindow(TestWindow& state, DWORD style, DWORD exStyle, int left, int top, int width,
                           int height) {
  if (!RegisterTestClass(L"exitwatch_test_window", TestWindowProc)) return nullptr;
  CreateWindowExW(exStyle, L"exitwatch_test_window", L"exitwatch test", style, left, top, width, height, nullptr,
                  nullptr, GetModuleHandleW(nullptr), &state);
  if (state.window == nullptr) return nullptr;
  ShowWindow(state.window, SW_SHOWNORMAL);
  UpdateWindow(state.window);
  PumpFor(50);
  return state.window;
}

// ---- The backend's diagnostic lines ----

// Sends the standard error handle, where the backend writes its lines, to a file while it
// lives, and reads back what was written.
class LogCapture {
 public:
  LogCapture() : saved_(GetStdHandle(STD_ERROR_HANDLE)) {
    wchar_t folder[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"ewl", 0, path);
    file_ = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, file_);
  }
  ~LogCapture() {
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines written so far, without their line ends.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    LARGE_INTEGER size{};
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) return lines;
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    OVERLAPPED from{};  // offset 0; the file pointer ends at the end, where writing goes on
    DWORD read = 0;
    if (!text.empty() && !ReadFile(file_, text.data(), static_cast<DWORD>(text.size()), &read, &from)) return lines;
    text.resize(read);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

 private:
  HANDLE saved_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// UTF-8 bytes of a u8"" literal (the tests' plain literals are GBK).
inline std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace win32::test
