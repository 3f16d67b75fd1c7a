// The queue of pane events: raised by the browser's callbacks, delivered from the message loop,
// never inside a DOM call.
//
// A message-only window of its own carries one "deliver" message per queued event, so delivery
// needs nothing of the main window and happens in whatever loop dispatches next (the main loop,
// a wait, a notice's box).
#include <deque>

#include "platform/win32/gui_backend.h"

namespace win32 {
namespace {

constexpr wchar_t kDeliveryClass[] = L"ExitwatchPaneEvents";
constexpr UINT kDeliverMessage = WM_APP + 20;

struct PaneEventQueue {
  std::deque<std::function<void()>> events;
  HWND delivery = nullptr;
  int domCalls = 0;
  bool deliveryPosted = false;
};
PaneEventQueue gQueue;

void PostDelivery() {
  if (gQueue.deliveryPosted || gQueue.events.empty() || gQueue.delivery == nullptr) return;
  gQueue.deliveryPosted = PostMessageW(gQueue.delivery, kDeliverMessage, 0, 0) != FALSE;
}

LRESULT CALLBACK DeliveryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kDeliverMessage) return DefWindowProcW(window, message, wParam, lParam);
  gQueue.deliveryPosted = false;
  if (gQueue.domCalls > 0 || gQueue.events.empty()) return 0;  // the last scope posts again
  std::function<void()> event = std::move(gQueue.events.front());
  gQueue.events.pop_front();
  PostDelivery();  // the next one runs at the next dispatch, also inside this event's waits
  CallApplication("a pane event", event);
  return 0;
}

HWND DeliveryWindow() {
  if (gQueue.delivery != nullptr) return gQueue.delivery;
  WNDCLASSEXW deliveryClass{};
  deliveryClass.cbSize = sizeof deliveryClass;
  deliveryClass.lpfnWndProc = DeliveryProc;
  deliveryClass.hInstance = GetModuleHandleW(nullptr);
  deliveryClass.lpszClassName = kDeliveryClass;
  if (RegisterClassExW(&deliveryClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    LogLine("pane event window class not registered: " + SystemErrorText(GetLastError()));
    return nullptr;
  }
  gQueue.delivery = CreateWindowExW(0, kDeliveryClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    deliveryClass.hInstance, nullptr);
  if (gQueue.delivery == nullptr) LogLine("pane event window not created: " + SystemErrorText(GetLastError()));
  return gQueue.delivery;
}

}  // namespace

void PostPaneEvent(std::function<void()> event) {
  if (DeliveryWindow() == nullptr) return;  // logged; without a window no event could run
  gQueue.events.push_back(std::move(event));
  if (gQueue.domCalls == 0) PostDelivery();
}

DomCallScope::DomCallScope() { ++gQueue.domCalls; }
DomCallScope::~DomCallScope() {
  if (--gQueue.domCalls == 0) PostDelivery();
}

bool InDomCall() { return gQueue.domCalls > 0; }

}  // namespace win32
