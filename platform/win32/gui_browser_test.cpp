// The WebBrowser control hosted in the panes, under Wine: created at each pane's first navigation,
// its event sink connected and released, its events turned into pane events (top document only;
// new windows and a page's window.close() refused at once and reported later), the right-click
// hook on document windows and the keys handed to the pane's control. Wine's control loads no
// document, so the events are raised by calling the sink as the control would, and the document
// windows are the tests' own.
#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/screen.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_browser_host.h"
#include "platform/win32/gui_test_windows.h"
#include "platform/win32/win_text.h"

namespace {

using platform::Pane;
using namespace win32::test;

// Nothing listens there: a navigation that tries to load fails at once, on this machine.
constexpr char kParkingAddress[] = "http://127.0.0.1:9/webpark/";
constexpr char kCameraAddress[] = "http://127.0.0.1:9/camera";

// Runs the application with both panes on one rectangle; `body` runs as the creation handler,
// then the loop ends (and the panes with their controls go).
int RunPanes(platform::EventHandlers handlers, const std::function<void()>& body) {
  platform::MainWindowDesign design;
  design.title = "窗格测试";
  design.width = 700;
  design.height = 500;
  design.left = 50;
  design.top = 50;
  design.parkingPane = {{0, 0, 600, 400}, true};
  design.cameraPane = {{0, 0, 600, 400}, false};
  return RunApplicationOnce(design, std::move(handlers), body);
}

HWND PaneWindowOf(Pane pane) { return win32::WindowOfId(platform::PaneWindow(pane)); }

// The reference count an object has now.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Calls the sink as the control raises an event: arguments in reverse order.
HRESULT Raise(IDispatch* sink, DISPID event, std::vector<VARIANT> reversedArguments) {
  DISPPARAMS parameters{};
  parameters.rgvarg = reversedArguments.data();
  parameters.cArgs = static_cast<UINT>(reversedArguments.size());
  return sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
}

// DocumentComplete(pDisp, URL), the address passed by reference as the control passes it.
HRESULT RaiseDocumentComplete(IDispatch* sink, IDispatch* document, VARIANT& address) {
  VARIANT source{};
  source.vt = VT_DISPATCH;
  source.pdispVal = document;
  VARIANT url{};
  url.vt = VT_BYREF | VT_VARIANT;
  url.pvarVal = &address;
  return Raise(sink, DISPID_DOCUMENTCOMPLETE, {url, source});
}

struct PaneEventLog {
  std::vector<std::pair<Pane, std::string>> completed;
  std::vector<std::pair<Pane, std::string>> newWindows;
  bool duringDomCall = false;
};

platform::EventHandlers RecordingHandlers(PaneEventLog& log) {
  platform::EventHandlers handlers;
  handlers.documentCompleted = [&log](Pane pane, const std::string& address) {
    log.completed.emplace_back(pane, address);
    log.duringDomCall = log.duringDomCall || win32::InDomCall();
  };
  handlers.newWindowRequested = [&log](Pane pane, const std::string& address, bool& cancel) {
    log.newWindows.emplace_back(pane, address);
    log.duringDomCall = log.duringDomCall || win32::InDomCall();
    cancel = true;  // never hand an address to the machine's default browser from a test
  };
  return handlers;
}

TEST(Win32BrowserPanes, EachPaneGetsItsControlAtItsFirstNavigationAndGivesItBackAtTheEnd) {
  IDispatch* sinks[2] = {nullptr, nullptr};
  IOleClientSite* sites[2] = {nullptr, nullptr};
  const int exitCode = RunPanes({}, [&] {
    EXPECT_EQ(win32::PaneBrowser(Pane::kParking).browser, nullptr);
    EXPECT_EQ(platform::CurrentAddress(Pane::kCamera), "");

    platform::Navigate(Pane::kParking, kParkingAddress);
    const win32::HostedBrowser& parking = win32::PaneBrowser(Pane::kParking);
    ASSERT_NE(parking.browser, nullptr) << "the control was not created";
    EXPECT_EQ(win32::PaneBrowser(Pane::kCamera).browser, nullptr) << "the camera pane was not navigated yet";
    platform::Navigate(Pane::kCamera, kCameraAddress);
    const win32::HostedBrowser& camera = win32::PaneBrowser(Pane::kCamera);
    ASSERT_NE(camera.browser, nullptr);
    EXPECT_NE(camera.browser, parking.browser);

    // A second navigation keeps the pane's control.
    IWebBrowser2* first = parking.browser;
    platform::Navigate(Pane::kParking, kCameraAddress);
    EXPECT_EQ(parking.browser, first);

    VARIANT target{};
    target.vt = VT_BSTR;
    target.bstrVal = SysAllocString(L"about:blank");
    VARIANT none{};
    EXPECT_EQ(camera.browser->Navigate2(&target, &none, &none, &none, &none), S_OK);
    VariantClear(&target);

    // No document ever loads here: the address is the one asked for last (Wine's control already
    // reports the first one as its location).
    EXPECT_EQ(platform::CurrentAddress(Pane::kParking), kCameraAddress);

    // The control fills its pane and follows the pane's size.
    HWND control = GetWindow(PaneWindowOf(Pane::kParking), GW_CHILD);
    ASSERT_NE(control, nullptr) << "the control has no window in the pane";
    platform::SetPaneSize(Pane::kParking, 500, 300);
    RECT place{};
    GetClientRect(control, &place);
    EXPECT_EQ(place.right, 500);
    EXPECT_EQ(place.bottom, 300);

    for (int i = 0; i < 2; ++i) {
      const win32::HostedBrowser& host = win32::PaneBrowser(i == 0 ? Pane::kParking : Pane::kCamera);
      EXPECT_NE(host.eventsCookie, 0u) << "the event sink is not connected";
      sinks[i] = win32::BrowserEventSink(host);
      ASSERT_NE(sinks[i], nullptr);
      // The host's reference, the control's and the one taken here.
      sinks[i]->AddRef();
      EXPECT_GE(References(sinks[i]), 3u);
      ASSERT_EQ(host.object->GetClientSite(&sites[i]), S_OK);
    }
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_EQ(win32::PaneBrowser(Pane::kParking).browser, nullptr);
  // OLE stays initialised on the thread after the panes went: a control may let go of its last
  // objects later, and uninitialising under it crashes some machines at exit.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE) << "OLE was uninitialised with the panes";
  CoUninitialize();
  // Once the panes are gone, the references taken here are the last ones: the control let go
  // of the sink and of the site.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(sinks[i], nullptr);
    ASSERT_NE(sites[i], nullptr);
    EXPECT_EQ(sinks[i]->Release(), 0u) << "pane " << i << ": the sink leaks";
    EXPECT_EQ(sites[i]->Release(), 0u) << "pane " << i << ": the site leaks";
  }
}

TEST(Win32BrowserPanes, OnlyTheTopDocumentCompletesAndNewWindowsAreRefusedAtOnceAndReportedLater) {
  PaneEventLog log;
  const int exitCode = RunPanes(RecordingHandlers(log), [&] {
    platform::Navigate(Pane::kParking, kParkingAddress);
    platform::Navigate(Pane::kCamera, kCameraAddress);
    PumpFor(100);
    log = {};  // whatever Wine's control raised by itself (nothing, so far)
    const win32::HostedBrowser& parking = win32::PaneBrowser(Pane::kParking);
    IDispatch* sink = win32::BrowserEventSink(parking);
    ASSERT_NE(sink, nullptr);

    VARIANT address{};
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(L"http://127.0.0.1:9/webpark/登录.jsp");
    // A frame's document: another object than the control.
    EXPECT_EQ(RaiseDocumentComplete(sink, win32::PaneBrowser(Pane::kCamera).browser, address), S_OK);
    // The top document: the control itself, reached through another of its interfaces.
    IDispatch* top = nullptr;
    ASSERT_EQ(parking.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&top)), S_OK);
    EXPECT_EQ(RaiseDocumentComplete(sink, top, address), S_OK);
    top->Release();
    EXPECT_TRUE(log.completed.empty()) << "delivered inside the control's call";
    PumpFor(150);
    ASSERT_EQ(log.completed.size(), 1u);
    EXPECT_EQ(log.completed[0].first, Pane::kParking);
    EXPECT_EQ(log.completed[0].second, "http://127.0.0.1:9/webpark/登录.jsp");
    // Once a document was shown, the address is the control's location.
    BSTR location = nullptr;
    ASSERT_EQ(parking.browser->get_LocationURL(&location), S_OK);
    EXPECT_EQ(platform::CurrentAddress(Pane::kParking),
              win32::WideToGbk(location != nullptr ? std::wstring(location) : std::wstring()));
    SysFreeString(location);
    VariantClear(&address);

    // A page asks for a window while the application is inside a DOM call.
    IDispatch* newWindow = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT arguments[5] = {};
    arguments[4].vt = VT_BYREF | VT_DISPATCH;
    arguments[4].ppdispVal = &newWindow;
    arguments[3].vt = VT_BYREF | VT_BOOL;
    arguments[3].pboolVal = &cancel;
    arguments[2].vt = VT_I4;
    arguments[2].lVal = 0;
    arguments[1].vt = VT_BSTR;
    arguments[1].bstrVal = SysAllocString(L"http://127.0.0.1:9/webpark/main.jsp");
    arguments[0].vt = VT_BSTR;
    arguments[0].bstrVal = SysAllocString(L"http://127.0.0.1:9/webpark/出场.jsp");
    {
      win32::DomCallScope inDomCall;
      EXPECT_EQ(Raise(sink, DISPID_NEWWINDOW3, {arguments, arguments + 5}), S_OK);
      EXPECT_EQ(cancel, VARIANT_TRUE) << "the control must be refused before the sink returns";
      EXPECT_EQ(newWindow, nullptr);
      PumpFor(150);
      EXPECT_TRUE(log.newWindows.empty()) << "delivered inside a DOM call";
    }
    PumpFor(150);
    ASSERT_EQ(log.newWindows.size(), 1u);
    EXPECT_EQ(log.newWindows[0].first, Pane::kParking);
    EXPECT_EQ(log.newWindows[0].second, "http://127.0.0.1:9/webpark/出场.jsp");
    EXPECT_FALSE(log.duringDomCall);
    for (VARIANT& argument : arguments) VariantClear(&argument);

    // The camera pane's sink reports for the camera pane.
    VARIANT cameraAddress{};
    cameraAddress.vt = VT_BSTR;
    cameraAddress.bstrVal = SysAllocString(L"http://127.0.0.1:9/camera");
    EXPECT_EQ(RaiseDocumentComplete(win32::BrowserEventSink(win32::PaneBrowser(Pane::kCamera)),
                                    win32::PaneBrowser(Pane::kCamera).browser, cameraAddress),
              S_OK);
    VariantClear(&cameraAddress);
    PumpFor(150);
    ASSERT_EQ(log.completed.size(), 2u);
    EXPECT_EQ(log.completed[1].first, Pane::kCamera);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// WindowClosing(IsChildWindow, Cancel), as the control raises it when the page runs
// window.close(); returns what the sink left in Cancel.
VARIANT_BOOL RaiseWindowClosing(IDispatch* sink) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT isChild{};
  isChild.vt = VT_BOOL;
  isChild.boolVal = VARIANT_FALSE;
  VARIANT cancelArgument{};
  cancelArgument.vt = VT_BYREF | VT_BOOL;
  cancelArgument.pboolVal = &cancel;
  EXPECT_EQ(Raise(sink, DISPID_WINDOWCLOSING, {cancelArgument, isChild}), S_OK);
  return cancel;
}

TEST(Win32BrowserPanes, APageClosingItsWindowIsRefusedAtOnceAndTheApplicationToldLater) {
  std::vector<Pane> refused;
  bool duringDomCall = false;
  platform::EventHandlers handlers;
  handlers.paneCloseRefused = [&](Pane pane) {
    refused.push_back(pane);
    duringDomCall = duringDomCall || win32::InDomCall();
  };
  const int exitCode = RunPanes(handlers, [&] {
    platform::Navigate(Pane::kParking, kParkingAddress);
    platform::Navigate(Pane::kCamera, kCameraAddress);
    PumpFor(100);
    for (Pane pane : {Pane::kParking, Pane::kCamera}) {
      SCOPED_TRACE(win32::PaneName(pane));
      refused.clear();
      const win32::HostedBrowser& host = win32::PaneBrowser(pane);
      IWebBrowser2* control = host.browser;
      const bool wasVisible = platform::IsPaneVisible(pane);
      {
        win32::DomCallScope inDomCall;  // the page's script runs inside a click of the page driver
        EXPECT_EQ(RaiseWindowClosing(win32::BrowserEventSink(host)), VARIANT_TRUE)
            << "the control must be refused before the sink returns";
        PumpFor(150);
        EXPECT_TRUE(refused.empty()) << "delivered inside a DOM call";
      }
      PumpFor(150);
      EXPECT_EQ(refused, std::vector<Pane>{pane});
      // The pane keeps its window, its control and its page.
      EXPECT_EQ(host.browser, control);
      ASSERT_NE(PaneWindowOf(pane), nullptr);
      EXPECT_TRUE(IsWindow(PaneWindowOf(pane)));
      EXPECT_NE(GetWindow(PaneWindowOf(pane), GW_CHILD), nullptr) << "the control's window went";
      EXPECT_EQ(platform::IsPaneVisible(pane), wasVisible);
      EXPECT_EQ(platform::CurrentAddress(pane), pane == Pane::kParking ? kParkingAddress : kCameraAddress);
    }
    // A call without its Cancel argument is left alone.
    refused.clear();
    EXPECT_EQ(Raise(win32::BrowserEventSink(win32::PaneBrowser(Pane::kParking)), DISPID_WINDOWCLOSING, {}), S_OK);
    PumpFor(150);
    EXPECT_TRUE(refused.empty());
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
  EXPECT_FALSE(duringDomCall);
}

// The document host's interfaces of a pane's site, as the control's engine asks for them.
constexpr IID kIidDocHostShowUI = {0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};

TEST(Win32BrowserPanes, ThePageGetsNoBoxAndNoBorderFromTheSite) {
  const int exitCode = RunPanes({}, [&] {
    platform::Navigate(Pane::kCamera, kCameraAddress);
    const win32::HostedBrowser& camera = win32::PaneBrowser(Pane::kCamera);
    ASSERT_NE(camera.object, nullptr);
    IOleClientSite* site = nullptr;
    ASSERT_EQ(camera.object->GetClientSite(&site), S_OK);
    IDocHostShowUI* showUi = nullptr;
    IDocHostUIHandler* uiHandler = nullptr;
    ASSERT_EQ(site->QueryInterface(kIidDocHostShowUI, reinterpret_cast<void**>(&showUi)), S_OK);
    ASSERT_EQ(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&uiHandler)), S_OK);
    site->Release();

    // alert() and confirm() are answered at once by the policy (OK); the engine shows no box.
    wchar_t text[] = L"确定放行吗？";
    wchar_t caption[] = L"来自网页的消息";
    struct {
      DWORD type;
      LRESULT answer;
    } const cases[] = {{MB_OK | MB_ICONWARNING, IDOK}, {MB_OKCANCEL | MB_ICONQUESTION, IDOK}, {MB_YESNO, IDYES}};
    for (const auto& item : cases) {
      LRESULT answer = 0;
      win32::DomCallScope inDomCall;  // else the text is shown to the operator afterwards
      EXPECT_EQ(showUi->ShowMessage(nullptr, text, caption, item.type, nullptr, 0, &answer), S_OK);
      EXPECT_EQ(answer, item.answer) << "type " << item.type;
    }
    POINT where{};
    EXPECT_EQ(showUi->ShowHelp(nullptr, nullptr, 0, 0, where, nullptr), S_OK) << "handled: no help window";

    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(uiHandler->GetHostInfo(&info), S_OK);
    EXPECT_NE(info.dwFlags & DOCHOSTUIFLAG_NO3DBORDER, 0u);
    EXPECT_EQ(info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO, 0u);
    showUi->Release();
    uiHandler->Release();
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// ---- Document windows of the tests' own, in the control's class ----

struct DocumentWindowLog {
  int rightButtons = 0;
  int leftButtons = 0;
  int destroys = 0;
  bool hookPropertyAtDestroy = true;
};
DocumentWindowLog gDocumentLog;

LRESULT CALLBACK DocumentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU: ++gDocumentLog.rightButtons; return 0;
    case WM_LBUTTONDOWN: ++gDocumentLog.leftButtons; return 0;
    case WM_DESTROY:
      ++gDocumentLog.destroys;
      gDocumentLog.hookPropertyAtDestroy = GetPropW(window, L"GWL_WNDPROC") != nullptr;  // the old way's mark
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A window of the document window's class, a level below `pane` as the control's would be.
HWND MakeDocumentWindow(HWND pane) {
  if (!RegisterTestClass(L"Internet Explorer_Server", DocumentProcedure)) return nullptr;
  const HWND shell = MakeChildOfClass(L"STATIC", pane, {0, 0, 200, 100});
  return MakeChildOfClass(L"Internet Explorer_Server", shell, {0, 0, 200, 100});
}

TEST(Win32BrowserPanes, RightClicksNeverReachTheDocumentWindowAndEachWindowCarriesOneHook) {
  const int exitCode = RunPanes({}, [&] {
    const HWND pane = PaneWindowOf(Pane::kCamera);
    EXPECT_FALSE(platform::HookRightClicks(Pane::kCamera)) << "no document window yet";

    gDocumentLog = {};
    const HWND document = MakeDocumentWindow(pane);
    ASSERT_NE(document, nullptr);
    const LONG_PTR own = GetWindowLongPtrW(document, GWLP_WNDPROC);
    ASSERT_TRUE(platform::HookRightClicks(Pane::kCamera));
    const LONG_PTR hooked = GetWindowLongPtrW(document, GWLP_WNDPROC);
    EXPECT_NE(hooked, own);
    for (const UINT message : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_CONTEXTMENU}) {
      SendMessageW(document, message, 0, MAKELPARAM(10, 10));
    }
    SendMessageW(document, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(gDocumentLog.rightButtons, 0);
    EXPECT_EQ(gDocumentLog.leftButtons, 1);

    // Five completed documents in the same window: still one hook, over the window's own procedure.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform::HookRightClicks(Pane::kCamera));
    EXPECT_EQ(GetWindowLongPtrW(document, GWLP_WNDPROC), hooked);
    // Hooked in the system's chain of subclasses, not by replacing the window's procedure.
    EXPECT_EQ(GetPropW(document, L"GWL_WNDPROC"), nullptr);
    // Another subclass put on after ours (the control subclasses its own windows) keeps both
    // working: right clicks still never arrive, left clicks go through both.
    static int laterSeen = 0;
    laterSeen = 0;
    const SUBCLASSPROC later = [](HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) -> LRESULT {
      ++laterSeen;
      return DefSubclassProc(w, m, wp, lp);
    };
    ASSERT_TRUE(SetWindowSubclass(document, later, 7, 0));
    EXPECT_TRUE(platform::HookRightClicks(Pane::kCamera));
    SendMessageW(document, WM_RBUTTONDOWN, 0, 0);
    SendMessageW(document, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(gDocumentLog.rightButtons, 0);
    EXPECT_EQ(gDocumentLog.leftButtons, 2);
    EXPECT_GE(laterSeen, 2);

    // The window goes: its own procedure sees WM_DESTROY, and the hook goes with its last message.
    DestroyWindow(GetParent(document));
    EXPECT_EQ(gDocumentLog.destroys, 1);
    EXPECT_FALSE(gDocumentLog.hookPropertyAtDestroy);
    EXPECT_FALSE(platform::HookRightClicks(Pane::kCamera));

    // The next document's window gets a hook of its own; the other pane is not touched.
    const HWND next = MakeDocumentWindow(pane);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(platform::HookRightClicks(Pane::kParking));
    ASSERT_TRUE(platform::HookRightClicks(Pane::kCamera));
    SendMessageW(next, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(gDocumentLog.rightButtons, 0);
    EXPECT_EQ(GetWindowLongPtrW(next, GWLP_WNDPROC), hooked);

    // Focus goes to the document's window when there is one.
    platform::FocusPane(Pane::kCamera);
    EXPECT_EQ(GetFocus(), next);
    platform::FocusPane(Pane::kParking);
    EXPECT_EQ(GetFocus(), PaneWindowOf(Pane::kParking));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// ---- Keys handed to the pane's control ----

struct KeyOffer {
  Pane pane;
  WPARAM key;
};
std::vector<KeyOffer> gOffers;

// Stands in for the control's TranslateAccelerator: it takes Tab and leaves the rest.
HRESULT RecordingTranslator(Pane pane, IOleInPlaceActiveObject*, MSG& message) {
  if (message.message == WM_KEYDOWN) gOffers.push_back({pane, message.wParam});
  return message.wParam == VK_TAB ? S_OK : S_FALSE;
}

TEST(Win32BrowserPanes, KeysInsideAPaneGoToItsControlFirst) {
  const int exitCode = RunPanes({}, [&] {
    platform::Navigate(Pane::kParking, kParkingAddress);
    ASSERT_NE(win32::PaneBrowser(Pane::kParking).object, nullptr);
    // Text boxes of the tests' own below each pane and outside both: what reaches them is typed
    // (a Tab as well).
    const auto makeChild = [](HWND parent) {
      return CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 20, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    };
    const HWND windows[3] = {makeChild(PaneWindowOf(Pane::kParking)), makeChild(PaneWindowOf(Pane::kCamera)),
                             makeChild(MainWindowHandle())};
    for (const HWND window : windows) ASSERT_NE(window, nullptr);

    gOffers.clear();
    const win32::BrowserKeyTranslator real = win32::BrowserKeyTranslation();
    win32::BrowserKeyTranslation() = RecordingTranslator;
    for (const HWND window : windows) {
      PostMessageW(window, WM_KEYDOWN, VK_TAB, 0);
      PostMessageW(window, WM_KEYDOWN, 'A', 0);
    }
    PumpFor(150);
    win32::BrowserKeyTranslation() = real;

    // Only the navigated pane has a control: its window's keys were offered, Tab was taken.
    ASSERT_EQ(gOffers.size(), 2u);
    EXPECT_EQ(gOffers[0].pane, Pane::kParking);
    EXPECT_EQ(gOffers[0].key, static_cast<WPARAM>(VK_TAB));
    EXPECT_EQ(gOffers[1].key, static_cast<WPARAM>('A'));
    EXPECT_EQ(GetWindowTextLengthW(windows[0]), 1) << "the key the control left must reach the page";
    EXPECT_EQ(GetWindowTextLengthW(windows[1]), 2) << "a pane without a control keeps its keys";
    EXPECT_EQ(GetWindowTextLengthW(windows[2]), 2);

    // Wine's own control, with no document, takes no key; it must not fail on one either.
    MSG key{windows[0], WM_KEYDOWN, VK_BACK, 0, 0, {}};
    EXPECT_FALSE(win32::HandKeyToPane(key));
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// A window of the tests' own standing for a page's document window: it counts what reaches it.
int gPageClicks = 0;
int gPageEscapes = 0;
int gPagePointerMessages = 0;  // a touch screen's WM_POINTERUPDATE, WM_POINTERDOWN, WM_POINTERUP
LRESULT CALLBACK CountingPage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) ++gPageClicks;
  if (message >= 0x0245 && message <= 0x0247) ++gPagePointerMessages;
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) ++gPageEscapes;
  return DefWindowProcW(window, message, wParam, lParam);
}

// While the parking pane catches clicks a left press inside it goes to the application at its
// screen point and never to the window below it; the camera pane and a pane that stopped catching
// pass clicks on. Esc goes to the application's cancel handler when it has one.
TEST(Win32BrowserPanes, CaughtClicksAndEscGoToTheApplicationNotThePage) {
  ASSERT_TRUE(RegisterTestClass(L"ExitwatchCountingPage", CountingPage));

  std::vector<std::pair<Pane, platform::Point>> caught;
  int cancels = 0;
  platform::EventHandlers handlers;
  handlers.paneClickCaught = [&](Pane pane, platform::Point at) { caught.push_back({pane, at}); };
  handlers.cancelKey = [&] { ++cancels; };
  const int exitCode = RunPanes(handlers, [&] {
    const HWND parkingPage = MakeChildOfClass(L"ExitwatchCountingPage", PaneWindowOf(Pane::kParking), {20, 30, 200, 100});
    const HWND cameraPage = MakeChildOfClass(L"ExitwatchCountingPage", PaneWindowOf(Pane::kCamera), {20, 30, 200, 100});
    ASSERT_NE(parkingPage, nullptr);
    ASSERT_NE(cameraPage, nullptr);
    POINT expected{15, 25};
    ClientToScreen(parkingPage, &expected);

    struct Round {
      const char* what;
      bool catching;
      HWND target;
      int callsCaught;
      int clicksOnPage;
    };
    const Round rounds[] = {
        {"catching: two clicks kept from the page", true, parkingPage, 2, 0},
        {"the camera pane does not catch", true, cameraPage, 0, 2},
        {"catching turned off", false, parkingPage, 0, 2},
    };
    for (const Round& round : rounds) {
      SCOPED_TRACE(round.what);
      caught.clear();
      gPageClicks = 0;
      platform::CatchPaneClicks(Pane::kParking, round.catching);
      PostMessageW(round.target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 25));
      PostMessageW(round.target, WM_LBUTTONUP, 0, MAKELPARAM(15, 25));
      PostMessageW(round.target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 25));
      PostMessageW(round.target, WM_LBUTTONUP, 0, MAKELPARAM(15, 25));
      PumpFor(100);
      EXPECT_EQ(static_cast<int>(caught.size()), round.callsCaught);
      EXPECT_EQ(gPageClicks, round.clicksOnPage);
      for (const auto& [pane, at] : caught) {
        EXPECT_EQ(pane, Pane::kParking);
        EXPECT_EQ(at.x, expected.x);
        EXPECT_EQ(at.y, expected.y);
      }
    }

    gPageEscapes = 0;
    PostMessageW(parkingPage, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(parkingPage, WM_KEYDOWN, 'A', 0);
    PumpFor(100);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(gPageEscapes, 0);
    win32::Gui().handlers.cancelKey = nullptr;  // a program without the handler: Esc is the page's
    PostMessageW(parkingPage, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpFor(100);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(gPageEscapes, 1);
    platform::CatchPaneClicks(Pane::kParking, false);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// On a touch booth a tap comes as pointer messages: the first finger's press is the click, at its
// screen point, and nothing of the tap reaches the page; a mouse press the system makes from the
// same tap is not a second click, while a real mouse's press still is one.
TEST(Win32BrowserPanes, TapsAreCaughtOnceAndNeverReachThePage) {
  ASSERT_TRUE(RegisterTestClass(L"ExitwatchCountingPage", CountingPage));
  std::vector<std::pair<Pane, platform::Point>> caught;
  platform::EventHandlers handlers;
  handlers.paneClickCaught = [&](Pane pane, platform::Point at) { caught.push_back({pane, at}); };
  const int exitCode = RunPanes(handlers, [&] {
    const HWND main = MainWindowHandle();
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    const HWND parkingPage = MakeChildOfClass(L"ExitwatchCountingPage", PaneWindowOf(Pane::kParking), {20, 30, 200, 100});
    const HWND cameraPage = MakeChildOfClass(L"ExitwatchCountingPage", PaneWindowOf(Pane::kCamera), {20, 30, 200, 100});
    ASSERT_NE(parkingPage, nullptr);
    ASSERT_NE(cameraPage, nullptr);
    platform::CatchPaneClicks(Pane::kParking, true);
    POINT tap{60, 70};
    ClientToScreen(parkingPage, &tap);

    // Pointer id in the low word; in contact, first button, and primary for the first finger.
    constexpr WPARAM kFirstFinger = MAKEWPARAM(1, 0x2000 | 0x0004 | 0x0010);
    constexpr WPARAM kSecondFinger = MAKEWPARAM(2, 0x0004 | 0x0010);
    struct Round {
      const char* what;
      HWND target;
      WPARAM finger;
      int clicksCaught;
      int pointerMessagesOnPage;
    };
    const Round rounds[] = {
        {"the first finger's tap is one click", parkingPage, kFirstFinger, 1, 0},
        {"a second finger presses nothing", parkingPage, kSecondFinger, 0, 0},
        {"the camera pane does not catch: the page has the tap", cameraPage, kFirstFinger, 0, 3},
    };
    for (const Round& round : rounds) {
      SCOPED_TRACE(round.what);
      caught.clear();
      gPagePointerMessages = 0;
      for (const UINT message : {0x0245u, 0x0246u, 0x0247u}) {
        PostMessageW(round.target, message, round.finger, MAKELPARAM(tap.x, tap.y));
      }
      PumpFor(100);
      ASSERT_EQ(static_cast<int>(caught.size()), round.clicksCaught);
      if (!caught.empty()) {
        EXPECT_EQ(caught[0].first, Pane::kParking);
        EXPECT_EQ(caught[0].second.x, tap.x);
        EXPECT_EQ(caught[0].second.y, tap.y);
      }
      EXPECT_EQ(gPagePointerMessages, round.pointerMessagesOnPage);
    }

    // Mouse input at the tap's point: made from a tap (the system's mark in the extra
    // information), then from a real mouse.
    struct MouseRound {
      const char* what;
      ULONG_PTR extraInformation;
      int clicksCaught;
    };
    const MouseRound mouseRounds[] = {
        {"a press made from the tap again", 0xFF515780, 0},
        {"a real mouse's press", 0, 1},
    };
    for (const MouseRound& round : mouseRounds) {
      SCOPED_TRACE(round.what);
      caught.clear();
      gPageClicks = 0;
      SetCursorPos(tap.x, tap.y);
      INPUT inputs[2] = {};
      for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dwExtraInfo = round.extraInformation;
      }
      inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
      PumpFor(300);
      EXPECT_EQ(static_cast<int>(caught.size()), round.clicksCaught);
      EXPECT_EQ(gPageClicks, 0);
    }
    platform::CatchPaneClicks(Pane::kParking, false);
    SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// ---- The browser's own shortcuts, zoom and menu ----

// A window below a pane standing for the document window: what reaches it is logged.
struct ReachedLog {
  std::vector<WPARAM> keys;
  int wheels = 0;
};
ReachedLog gReached;

LRESULT CALLBACK LoggingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) gReached.keys.push_back(wParam);
  if (message == WM_MOUSEWHEEL) ++gReached.wheels;
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeLoggingChild(HWND parent) {
  if (!RegisterTestClass(L"ExitwatchTestLoggingChild", LoggingProcedure)) return nullptr;
  return MakeChildOfClass(L"ExitwatchTestLoggingChild", parent, {0, 0, 100, 100});
}

// Sets the thread's key state as the keyboard would (what GetKeyState reads for the next messages).
void HoldControl(bool held) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = held ? 0x80 : 0;
  SetKeyboardState(keys);
}

TEST(Win32BrowserPanes, TheBrowsersOwnShortcutsAndZoomNeverActInAPane) {
  const int exitCode = RunPanes({}, [&] {
    platform::Navigate(Pane::kParking, kParkingAddress);
    ASSERT_NE(win32::PaneBrowser(Pane::kParking).object, nullptr);
    const HWND inParking = MakeLoggingChild(PaneWindowOf(Pane::kParking));
    const HWND inCamera = MakeLoggingChild(PaneWindowOf(Pane::kCamera));  // a pane without a control
    const HWND outside = MakeLoggingChild(MainWindowHandle());
    gOffers.clear();
    gReached = {};
    const win32::BrowserKeyTranslator real = win32::BrowserKeyTranslation();
    win32::BrowserKeyTranslation() = RecordingTranslator;

    // With Ctrl held: new window, open, print, find, reload and the zoom keys, and the wheel.
    HoldControl(true);
    for (const HWND window : {inParking, inCamera}) {
      for (const WPARAM key : {WPARAM{'N'}, WPARAM{'O'}, WPARAM{'P'}, WPARAM{'F'}, WPARAM{'R'}, WPARAM{'L'},
                               WPARAM{VK_OEM_PLUS}, WPARAM{VK_OEM_MINUS}, WPARAM{'0'}, WPARAM{VK_ADD},
                               WPARAM{VK_SUBTRACT}, WPARAM{VK_NUMPAD0}}) {
        PostMessageW(window, WM_KEYDOWN, key, 0);
      }
      PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
    }
    PostMessageW(outside, WM_KEYDOWN, 'N', 0);  // outside the panes the program's keys are its own
    PostMessageW(outside, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
    // Ctrl+C (copy) is the page's.
    PostMessageW(inParking, WM_KEYDOWN, 'C', 0);
    PumpFor(150);
    HoldControl(false);
    // Without Ctrl: F5 and F3 are refused; letters, Backspace (back), Tab, Enter and the plain
    // wheel are the page's.
    for (const WPARAM key : {WPARAM{VK_F5}, WPARAM{VK_F3}, WPARAM{'N'}, WPARAM{VK_BACK}, WPARAM{VK_TAB}, WPARAM{VK_RETURN}}) {
      PostMessageW(inParking, WM_KEYDOWN, key, 0);
    }
    PostMessageW(inParking, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    PumpFor(150);
    win32::BrowserKeyTranslation() = real;

    std::vector<WPARAM> offered;
    for (const KeyOffer& offer : gOffers) offered.push_back(offer.key);
    EXPECT_EQ(offered, (std::vector<WPARAM>{'C', 'N', VK_BACK, VK_TAB, VK_RETURN}));
    // Tab the recording control took; the rest reached the window, the refused keys never did.
    EXPECT_EQ(gReached.keys, (std::vector<WPARAM>{'N', 'C', 'N', VK_BACK, VK_RETURN}));
    EXPECT_EQ(gReached.wheels, 2) << "the Ctrl+wheel outside the panes and the plain wheel inside";
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

// Keys that reach a pane while a loop of the system's own runs (a message box of the program
// or of a page, the tray menu) go the same way as in the program's loops.
TEST(Win32BrowserPanes, KeysInsideTheSystemsOwnLoopsAreFilteredToo) {
  const int exitCode = RunPanes({}, [&] {
    platform::Navigate(Pane::kParking, kParkingAddress);
    ASSERT_NE(win32::PaneBrowser(Pane::kParking).object, nullptr);
    const HWND inParking = MakeLoggingChild(PaneWindowOf(Pane::kParking));
    gOffers.clear();
    gReached = {};
    const win32::BrowserKeyTranslator real = win32::BrowserKeyTranslation();
    win32::BrowserKeyTranslation() = RecordingTranslator;

    // The keys wait in the queue; the message box's loop is the one that takes them.
    for (const WPARAM key : {WPARAM{VK_F5}, WPARAM{'N'}, WPARAM{VK_F3}, WPARAM{VK_TAB}}) {
      PostMessageW(inParking, WM_KEYDOWN, key, 0);
    }
    PostMessageW(inParking, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
    std::thread answer([] {
      if (const HWND box = WaitForBox(L"循环测试")) {
        Sleep(200);  // the box's loop has taken the queued keys by now
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    });
    MessageBoxW(nullptr, L"按键", L"循环测试", MB_OK);
    answer.join();
    win32::BrowserKeyTranslation() = real;

    std::vector<WPARAM> offered;
    for (const KeyOffer& offer : gOffers) offered.push_back(offer.key);
    EXPECT_EQ(offered, (std::vector<WPARAM>{'N', VK_TAB})) << "the control is offered its keys in the box's loop";
    EXPECT_EQ(gReached.keys, (std::vector<WPARAM>{'N'})) << "F5 and F3 must not reach the page";
    EXPECT_EQ(gReached.wheels, 0) << "Ctrl+wheel must not zoom the page";
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

TEST(Win32BrowserPanes, TheSiteRefusesTheBrowsersShortcutsAndMenu) {
  const int exitCode = RunPanes({}, [&] {
    platform::Navigate(Pane::kCamera, kCameraAddress);
    IOleObject* object = win32::PaneBrowser(Pane::kCamera).object;
    ASSERT_NE(object, nullptr);
    IOleClientSite* site = nullptr;
    ASSERT_TRUE(SUCCEEDED(object->GetClientSite(&site)) && site != nullptr);
    IDocHostUIHandler* handler = nullptr;
    ASSERT_TRUE(SUCCEEDED(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler))));
    site->Release();
    // The browser's context menu never opens, however it is asked for (the Apps key, Shift+F10, a
    // right click before the hook is on the document's window).
    POINT at{10, 10};
    EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr), S_OK);
    // The shortcuts the control would act on are handled, by nothing.
    MSG reload{nullptr, WM_KEYDOWN, VK_F5, 0, 0, {}};
    EXPECT_EQ(handler->TranslateAccelerator(&reload, nullptr, 0), S_OK);
    HoldControl(true);
    MSG newWindow{nullptr, WM_KEYDOWN, 'N', 0, 0, {}};
    MSG zoomIn{nullptr, WM_KEYDOWN, VK_OEM_PLUS, 0, 0, {}};
    EXPECT_EQ(handler->TranslateAccelerator(&newWindow, nullptr, 0), S_OK);
    EXPECT_EQ(handler->TranslateAccelerator(&zoomIn, nullptr, 0), S_OK);
    HoldControl(false);
    MSG letter{nullptr, WM_KEYDOWN, 'N', 0, 0, {}};
    MSG back{nullptr, WM_KEYDOWN, VK_BACK, 0, 0, {}};
    EXPECT_EQ(handler->TranslateAccelerator(&letter, nullptr, 0), S_FALSE);
    EXPECT_EQ(handler->TranslateAccelerator(&back, nullptr, 0), S_FALSE) << "Backspace goes back, as designed";
    handler->Release();
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

struct ZoomLog {
  std::vector<std::tuple<Pane, OLECMDID, long>> set;
  long zoom[2] = {125, 100};
  long textSize[2] = {2, 4};  // medium in the parking pane, the largest in the camera pane
};
ZoomLog gZoom;

HRESULT RecordingZoom(Pane pane, IWebBrowser2*, OLECMDID command, VARIANT* in, VARIANT* out) {
  const int index = pane == Pane::kParking ? 0 : 1;
  long& current = command == OLECMDID_OPTICAL_ZOOM ? gZoom.zoom[index] : gZoom.textSize[index];
  if (in == nullptr && out != nullptr) {
    out->vt = VT_I4;
    out->lVal = current;
    return S_OK;
  }
  if (in != nullptr && in->vt == VT_I4) {
    gZoom.set.emplace_back(pane, command, in->lVal);
    current = in->lVal;
    return S_OK;
  }
  return E_INVALIDARG;
}

// A pane zoomed by the operator, or with a larger text size, would never match the login's
// pictures (drawn at 100% with medium text).
TEST(Win32BrowserPanes, EveryCaptureFindsThePanesAtAHundredPercent) {
  const int exitCode = RunPanes({}, [&] {
    platform::Navigate(Pane::kParking, kParkingAddress);
    platform::Navigate(Pane::kCamera, kCameraAddress);
    const win32::ZoomCommand real = win32::Zoom();
    win32::Zoom() = RecordingZoom;
    gZoom = {};
    platform::PixelView pixels;
    EXPECT_TRUE(platform::CaptureScreenRgb({0, 0, 16, 16}, pixels));
    EXPECT_EQ(gZoom.set, (std::vector<std::tuple<Pane, OLECMDID, long>>{{Pane::kParking, OLECMDID_OPTICAL_ZOOM, 100},
                                                                        {Pane::kCamera, OLECMDID_ZOOM, 2}}));
    EXPECT_TRUE(platform::CaptureScreenRgb({0, 0, 16, 16}, pixels));
    EXPECT_EQ(gZoom.set.size(), 2u) << "a pane at 100% with medium text is left alone";
    EXPECT_FALSE(win32::ResetPaneZoom()) << "nothing changed, so no frame to wait for";
    gZoom.zoom[1] = 90;
    EXPECT_TRUE(win32::ResetPaneZoom());
    win32::Zoom() = real;
  });
  EXPECT_EQ(exitCode, kLoopEndCode);
}

}  // namespace
