// The least OLE container the WebBrowser control needs, without ATL: a client site that is also
// the in-place site and frame and the document host's UI handler, and an event sink for the
// control's DWebBrowserEvents2. The COM interfaces are what the control calls; the classes derive
// from them only because a COM object's table of functions is laid out that way.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <olectl.h>

#include <string>

#include "platform/browser_pane.h"
#include "platform/system.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_browser_host.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

// Not in mingw-w64's uuid library.
constexpr IID kIidDocHostShowUI = {0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};

// A COM callback's edge: 64-bit Windows would swallow an exception that crosses into the
// control, so one is logged here and the control gets a failure.
template <typename Call>
HRESULT Guarded(const char* what, Call&& call) {
  try {
    return call();
  } catch (const std::exception& error) {
    LogLine(std::string("exception in the browser's ") + what + ": " + error.what());
  } catch (...) {
    LogLine(std::string("exception in the browser's ") + what);
  }
  return E_UNEXPECTED;
}

// The text of a BSTR argument, or of a VARIANT reference to one, as the control passes them.
std::wstring TextArgument(const VARIANT& argument) {
  const VARIANT* value = &argument;
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal != nullptr) value = value->pvarVal;
  if (value->vt == VT_BSTR && value->bstrVal != nullptr) return std::wstring(value->bstrVal, SysStringLen(value->bstrVal));
  if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr && *value->pbstrVal != nullptr) {
    return std::wstring(*value->pbstrVal, SysStringLen(*value->pbstrVal));
  }
  return {};
}

// Whether two interface pointers are the same COM object (their IUnknown is).
bool SameObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return false;
  IUnknown* identityA = nullptr;
  IUnknown* identityB = nullptr;
  const bool same = SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityA))) &&
                    SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityB))) &&
                    identityA == identityB;
  if (identityA != nullptr) identityA->Release();
  if (identityB != nullptr) identityB->Release();
  return same;
}

// A COM object of ours deletes itself when its last reference goes.
template <typename Object>
ULONG DropReference(Object* object, ULONG& references) {
  const ULONG left = --references;
  if (left == 0) delete object;
  return left;
}

HRESULT TranslateWithControl(platform::Pane, IOleInPlaceActiveObject* control, MSG& message) {
  return control->TranslateAccelerator(&message);
}

HRESULT ExecZoom(platform::Pane, IWebBrowser2* browser, OLECMDID command, VARIANT* in, VARIANT* out) {
  return browser->ExecWB(command, OLECMDEXECOPT_DONTPROMPTUSER, in, out);
}

// The button a page's message box is answered with: the box's first button for yes, its last
// for no.
LRESULT ButtonAnswer(DWORD type, bool yes) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return yes ? IDOK : IDCANCEL;
    case MB_YESNO: return yes ? IDYES : IDNO;
    case MB_YESNOCANCEL: return yes ? IDYES : IDCANCEL;
    case MB_RETRYCANCEL: return yes ? IDRETRY : IDCANCEL;
    case MB_ABORTRETRYIGNORE: return yes ? IDABORT : IDIGNORE;
    default: return IDOK;
  }
}

}  // namespace

class BrowserSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame,
                          public IDocHostUIHandler, public IDocHostShowUI {
 public:
  BrowserSite(platform::Pane pane, HWND window) : pane_(pane), window_(window) {}
  void Know(IOleObject* object) { object_ = object; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == IID_IDocHostUIHandler) {
      *out = static_cast<IDocHostUIHandler*>(this);
    } else if (iid == kIidDocHostShowUI) {
      *out = static_cast<IDocHostShowUI*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return DropReference(this, references_); }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker != nullptr) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for the site and the frame alike: the pane window holds the control.
  STDMETHODIMP GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                RECT* clip, OLEINPLACEFRAMEINFO* frameInfo) override {
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || frameInfo == nullptr) {
      return E_POINTER;
    }
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;  // no document window of the container's own
    GetClientRect(window_, position);
    *clip = *position;
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = GetAncestor(window_, GA_ROOT);
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT position) override {
    IOleInPlaceObject* inPlace = nullptr;
    if (position == nullptr || object_ == nullptr ||
        FAILED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      return E_UNEXPECTED;
    }
    inPlace->SetObjectRects(position, position);
    inPlace->Release();
    return S_OK;
  }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool bars, menus or status line of the host.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }  // the frame's and the UI handler's
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  // The page's own context menu: whether right clicks reach the document at all is the right-click
  // hook's decision, taken on the document window.
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return S_OK;  // shown by us, that is: none (the Apps key, Shift+F10, a click before the hook)
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (info == nullptr || info->cbSize < sizeof(DOCHOSTUIINFO)) return E_INVALIDARG;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;  // scroll bars stay
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    info->pchHostCss = nullptr;
    info->pchHostNS = nullptr;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_OK;  // the host has no UI to add
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  // The browser's own shortcuts end here, handled by nothing; every other key is the page's.
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID*, DWORD) override {
    return message != nullptr && IsRefusedBrowserKey(*message) ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key != nullptr) *key = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
    if (target != nullptr) *target = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    if (external != nullptr) *external = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) override {
    if (translated != nullptr) *translated = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** filtered) override {
    if (filtered != nullptr) *filtered = nullptr;
    return S_FALSE;
  }

  // IDocHostShowUI
  // A page's alert() and confirm() (and the engine's own questions such as leaving a page) are
  // answered by the backend's policy without a box. A prompt() never comes here: the engine asks
  // it with a dialog of its own.
  STDMETHODIMP ShowMessage(HWND, LPOLESTR text, LPOLESTR, DWORD type, LPOLESTR, DWORD, LRESULT* result) override {
    return Guarded("message box", [&] {
      const UINT buttons = type & MB_TYPEMASK;
      const ScriptDialog kind = buttons == MB_OK ? ScriptDialog::kAlert : ScriptDialog::kConfirm;
      const bool yes = AnswerScriptDialog(pane_, kind, text != nullptr ? std::wstring(text) : std::wstring());
      if (result != nullptr) *result = ButtonAnswer(type, yes);
      return S_OK;
    });
  }
  STDMETHODIMP ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override {
    return S_OK;  // handled: no help window opens over the booth's screen
  }

 private:
  ULONG references_ = 1;
  platform::Pane pane_;
  HWND window_;
  IOleObject* object_ = nullptr;  // not held: the host holds it, and the control holds this site
};

class BrowserEvents final : public IDispatch {
 public:
  BrowserEvents(platform::Pane pane, IWebBrowser2* browser) : pane_(pane), browser_(browser) {}
  // The control is going: events that still arrive are dropped.
  void Forget() { browser_ = nullptr; }
  bool TopDocumentCompleted() const { return topCompleted_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return DropReference(this, references_); }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  STDMETHODIMP Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    if (parameters == nullptr || browser_ == nullptr) return S_OK;
    return Guarded("event", [&] {
      if (event == DISPID_DOCUMENTCOMPLETE) OnDocumentComplete(*parameters);
      if (event == DISPID_NEWWINDOW3) OnNewWindow3(*parameters);
      if (event == DISPID_WINDOWCLOSING) OnWindowClosing(*parameters);
      return S_OK;
    });
  }

 private:
  // DocumentComplete(pDisp, URL): raised for every frame, then for the top document, whose pDisp
  // is the control itself. Only the top document is the pane's.
  void OnDocumentComplete(const DISPPARAMS& parameters) {
    if (parameters.cArgs < 2 || parameters.rgvarg[1].vt != VT_DISPATCH) return;
    if (!SameObject(parameters.rgvarg[1].pdispVal, browser_)) return;
    topCompleted_ = true;
    const platform::Pane pane = pane_;
    // Every page's document mode goes to the log: the vendor's pages choose theirs (a page
    // without a DOCTYPE runs in mode 5), and the older modes offer the page driver other calls.
    IDispatch* document = nullptr;
    if (SUCCEEDED(browser_->get_Document(&document)) && document != nullptr) {
      LogLine(std::string("document mode ") + std::to_string(DocumentModeOf(document)) + " of the " + PaneName(pane) +
              " page " + WideToUtf8(TextArgument(parameters.rgvarg[0])));
      document->Release();
    }
    PostPaneEvent([pane, address = WideToGbk(TextArgument(parameters.rgvarg[0]))] {
      if (Gui().handlers.documentCompleted) Gui().handlers.documentCompleted(pane, address);
    });
  }

  // NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl). The answer to the control
  // cannot wait for the application (its handler may be held back by a DOM call in progress), so
  // the control is always told "no window", at once. The Linux panes then open a window of their
  // own when the handler lets the request through; a cancelled request here cannot be given a
  // window later, so such a request opens in the user's default browser instead.
  // NewWindow2 (no address) is left alone: the control raises NewWindow3 as well whenever
  // NewWindow2 is not cancelled, and cancelling NewWindow2 would lose the address.
  void OnNewWindow3(const DISPPARAMS& parameters) {
    if (parameters.cArgs < 5 || parameters.rgvarg[3].vt != (VT_BYREF | VT_BOOL) ||
        parameters.rgvarg[3].pboolVal == nullptr) {
      return;
    }
    *parameters.rgvarg[3].pboolVal = VARIANT_TRUE;
    const platform::Pane pane = pane_;
    PostPaneEvent([pane, address = WideToGbk(TextArgument(parameters.rgvarg[0]))] {
      bool cancel = false;
      if (Gui().handlers.newWindowRequested) Gui().handlers.newWindowRequested(pane, address, cancel);
      if (!cancel && !address.empty()) platform::OpenInDefaultBrowser(address);
    });
  }

  // WindowClosing(IsChildWindow, Cancel): the page ran window.close(). A pane is never closed:
  // the control is told so before the sink returns (else it asks the operator, then closes and
  // leaves an empty pane), and the application hears of it later.
  void OnWindowClosing(const DISPPARAMS& parameters) {
    if (parameters.cArgs < 2 || parameters.rgvarg[0].vt != (VT_BYREF | VT_BOOL) ||
        parameters.rgvarg[0].pboolVal == nullptr) {
      return;
    }
    *parameters.rgvarg[0].pboolVal = VARIANT_TRUE;
    const platform::Pane pane = pane_;
    LogLine(std::string("the ") + PaneName(pane) + " page's window.close() refused");
    PostPaneEvent([pane] {
      if (Gui().handlers.paneCloseRefused) Gui().handlers.paneCloseRefused(pane);
    });
  }

  ULONG references_ = 1;
  platform::Pane pane_;
  IWebBrowser2* browser_;  // not held: the host holds the control
  bool topCompleted_ = false;
};

namespace {

void ConnectEvents(HostedBrowser& host) {
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  HRESULT result = host.browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (SUCCEEDED(result)) result = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
  if (SUCCEEDED(result)) result = point->Advise(static_cast<IDispatch*>(host.events), &host.eventsCookie);
  if (FAILED(result)) {
    host.eventsCookie = 0;
    LogLine("browser events not connected: " + SystemErrorText(static_cast<DWORD>(result)));
  }
  if (point != nullptr) point->Release();
  if (container != nullptr) container->Release();
}

void DisconnectEvents(HostedBrowser& host) {
  if (host.eventsCookie == 0 || host.browser == nullptr) return;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  if (SUCCEEDED(host.browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
      SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
    point->Unadvise(host.eventsCookie);
  }
  host.eventsCookie = 0;
  if (point != nullptr) point->Release();
  if (container != nullptr) container->Release();
}

}  // namespace

bool HostBrowser(HostedBrowser& host, platform::Pane pane, HWND paneWindow) {
  UnhostBrowser(host);
  host.pane = pane;
  HRESULT result = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    reinterpret_cast<void**>(&host.object));
  if (FAILED(result)) {
    LogLine("browser control not created: " + SystemErrorText(static_cast<DWORD>(result)));
    host.object = nullptr;
    return false;
  }
  host.site = new BrowserSite(pane, paneWindow);
  host.site->Know(host.object);
  result = host.object->SetClientSite(static_cast<IOleClientSite*>(host.site));
  RECT place{};
  GetClientRect(paneWindow, &place);
  if (SUCCEEDED(result)) {
    result = host.object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(host.site), 0,
                                 paneWindow, &place);
  }
  if (SUCCEEDED(result)) {
    result = host.object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&host.browser));
  }
  if (FAILED(result)) {
    LogLine("browser control not placed in its pane: " + SystemErrorText(static_cast<DWORD>(result)));
    UnhostBrowser(host);
    return false;
  }
  // A page's script errors are the vendor's; a box for each would stop the booth.
  host.browser->put_Silent(VARIANT_TRUE);
  host.events = new BrowserEvents(pane, host.browser);
  ConnectEvents(host);
  return true;
}

void UnhostBrowser(HostedBrowser& host) {
  DisconnectEvents(host);
  if (host.events != nullptr) {
    host.events->Forget();
    host.events->Release();
    host.events = nullptr;
  }
  // The order the control expects of its container: out of its place in the window, closed,
  // cut from its site, and only then released.
  if (host.object != nullptr) {
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(host.object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    host.object->Close(OLECLOSE_NOSAVE);
    host.object->SetClientSite(nullptr);
  }
  if (host.browser != nullptr) {
    host.browser->Release();
    host.browser = nullptr;
  }
  if (host.object != nullptr) {
    host.object->Release();
    host.object = nullptr;
  }
  if (host.site != nullptr) {
    host.site->Know(nullptr);
    host.site->Release();
    host.site = nullptr;
  }
}

void PlaceBrowser(const HostedBrowser& host, int width, int height) {
  IOleInPlaceObject* inPlace = nullptr;
  if (host.object == nullptr ||
      FAILED(host.object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    return;
  }
  const RECT place{0, 0, width, height};
  inPlace->SetObjectRects(&place, &place);
  inPlace->Release();
}

bool TranslateBrowserKey(const HostedBrowser& host, MSG& message) {
  IOleInPlaceActiveObject* active = nullptr;
  if (host.object == nullptr ||
      FAILED(host.object->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active)))) {
    return false;
  }
  const HRESULT result = BrowserKeyTranslation()(host.pane, active, message);
  active->Release();
  return result == S_OK;
}

bool IsRefusedBrowserKey(UINT message, WPARAM key, bool control, bool alt) {
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
  if (key == VK_F5 || key == VK_F3) return true;
  if (!control || alt) return false;
  switch (key) {
    case 'R': case 'N': case 'O': case 'L': case 'P': case 'F': case 'S':
    case VK_OEM_PLUS: case VK_ADD: case VK_OEM_MINUS: case VK_SUBTRACT: case '0': case VK_NUMPAD0:
      return true;
    default:
      return false;
  }
}

bool IsRefusedBrowserKey(const MSG& message) {
  return IsRefusedBrowserKey(message.message, message.wParam, (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                             (GetKeyState(VK_MENU) & 0x8000) != 0);
}

ZoomCommand& Zoom() {
  static ZoomCommand command = ExecZoom;
  return command;
}

int DocumentModeOf(IDispatch* document) {
  if (document == nullptr) return 0;
  wchar_t name[] = L"documentMode";
  LPOLESTR names[1] = {name};
  DISPID id = 0;
  if (FAILED(document->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return 0;
  DISPPARAMS none{};
  VARIANT value;
  VariantInit(&value);
  if (FAILED(document->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                              nullptr))) {
    return 0;
  }
  VARIANT number;
  VariantInit(&number);
  const bool read = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4));
  VariantClear(&value);
  return read && number.lVal > 0 ? static_cast<int>(number.lVal) : 0;
}

bool ShowsDocument(const HostedBrowser& host) { return host.events != nullptr && host.events->TopDocumentCompleted(); }

IDispatch* BrowserEventSink(const HostedBrowser& host) { return host.events; }

BrowserKeyTranslator& BrowserKeyTranslation() {
  static BrowserKeyTranslator translator = TranslateWithControl;
  return translator;
}

}  // namespace win32
