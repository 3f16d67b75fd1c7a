// The document model of platform/dom.h over the browser control's document, through IDispatch
// alone (GetIDsOfNames and Invoke), so any automation object shaped as the browser's document
// serves: the real one in a pane, a scripted one in the tests.
//
// Where the browser's answers differ from what the program reads on the other engines:
// - booleans come as VT_BOOL; they read "true"/"false" (VariantChangeType would give "-1"), and
//   a text written onto a boolean property is turned into one first (a string there is refused
//   with DISP_E_TYPEMISMATCH);
// - documents in the newer modes hide attributes their element type does not define (a DIV's
//   "name"): such a property is read, and written, as the attribute;
// - fireEvent is gone in the newest mode: the event is then created and dispatched instead, as
//   it is wherever fireEvent fails.
//
// A document handle keeps the window it was looked up through. Before a read or action on the
// document or one of its elements, the window's document is looked up again and compared with
// the handle's own: after the pane has moved on to another document, the old handle and its
// elements read "" and act on nothing, rather than on a page the operator no longer sees. (An
// old document stays readable through its own pointers after a navigation, so nothing in the
// document itself would tell.) The lookup goes through the window's message and a marshalled
// object, a few milliseconds each time, so its answer is kept while nothing can have replaced
// the document: the browser runs on this thread and moves to another document only in messages
// it is handed, so until the thread takes a message from its queue (in any loop: ours, a message
// box's) or a call of ours runs the page's script, the document found current is still current.
//
// Calls that may run page script (a write, a method, an event) run inside a DomCallScope, so
// pane events the script raises (a new-window request, a completed navigation) wait until the
// call has returned.
#include <windows.h>
// After windows.h: the automation types, left out by WIN32_LEAN_AND_MEAN.
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/element_search.h"
#include "platform/browser_pane.h"
#include "platform/dom.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_browser_host.h"
#include "platform/win32/win_module.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

constexpr UINT kLookupTimeoutMs = 1000;

// One COM reference, released when the holder goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(Interface* adopted) : pointer_(adopted) {}
  ComRef(const ComRef& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  Interface** out() {
    *this = ComRef();
    return &pointer_;
  }

 private:
  Interface* pointer_ = nullptr;
};
using Dispatch = ComRef<IDispatch>;

// One VARIANT, cleared when the holder goes.
struct Variant {
  VARIANT value;
  Variant() { VariantInit(&value); }
  explicit Variant(std::wstring_view text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  explicit Variant(long number) {
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
  }
  static Variant Bool(bool truth) {
    Variant v;
    v.value.vt = VT_BOOL;
    v.value.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }
  Variant(Variant&& other) noexcept {
    value = other.value;
    VariantInit(&other.value);
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      VariantClear(&value);
      value = other.value;
      VariantInit(&other.value);
    }
    return *this;
  }
  ~Variant() { VariantClear(&value); }

  bool IsMissing() const { return value.vt == VT_EMPTY || value.vt == VT_NULL; }
  Dispatch Object() const {
    if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return {};
    value.pdispVal->AddRef();
    return Dispatch(value.pdispVal);
  }
};

bool IdOf(IDispatch* object, std::wstring_view name, DISPID& id) {
  if (object == nullptr) return false;
  std::wstring copy(name);
  LPOLESTR names[1] = {copy.data()};
  return SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
}

// Invokes `id` with `arguments` in their natural order (Invoke takes them last first).
HRESULT InvokeId(IDispatch* object, DISPID id, WORD kind, std::vector<VARIANT> arguments, VARIANT* result) {
  std::reverse(arguments.begin(), arguments.end());
  DISPPARAMS parameters{};
  parameters.rgvarg = arguments.empty() ? nullptr : arguments.data();
  parameters.cArgs = static_cast<UINT>(arguments.size());
  DISPID putId = DISPID_PROPERTYPUT;
  if (kind == DISPATCH_PROPERTYPUT) {
    parameters.rgdispidNamedArgs = &putId;
    parameters.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  const HRESULT result_ = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result, &exception, nullptr);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return result_;
}

// Reads property `name`; false when the object does not know the name or refuses.
bool GetProperty(IDispatch* object, std::wstring_view name, Variant& result) {
  DISPID id = 0;
  if (!IdOf(object, name, id)) return false;
  return SUCCEEDED(InvokeId(object, id, DISPATCH_PROPERTYGET, {}, &result.value));
}

Dispatch GetObjectProperty(IDispatch* object, std::wstring_view name) {
  Variant value;
  if (!GetProperty(object, name, value)) return {};
  return value.Object();
}

// A method with arguments whose answer is an object: tags("div"), item(3), createEvent(...).
// Collections answer item and tags as methods or as indexed properties; both are asked for.
Dispatch CallForObject(IDispatch* object, std::wstring_view name, std::vector<VARIANT> arguments) {
  DISPID id = 0;
  if (!IdOf(object, name, id)) return {};
  Variant result;
  if (FAILED(InvokeId(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(arguments), &result.value))) return {};
  return result.Object();
}

// JavaScript's text of a number: integers without a fraction, others in their shortest form.
std::wstring NumberText(double number) {
  if (std::isnan(number)) return L"NaN";
  if (std::isinf(number)) return number > 0 ? L"Infinity" : L"-Infinity";
  wchar_t text[64];
  if (number == std::floor(number) && std::fabs(number) < 9007199254740992.0) {
    std::swprintf(text, 64, L"%.0f", number);
    return text;
  }
  for (int digits = 15; digits <= 17; ++digits) {
    std::swprintf(text, 64, L"%.*g", digits, number);
    if (std::wcstod(text, nullptr) == number) break;
  }
  return text;
}

// A property's value as the program's text: strings as they are, booleans "true"/"false",
// numbers in decimal, nothing as "".
std::string TextOf(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_BSTR:
      return value.bstrVal == nullptr ? std::string() : WideToGbk(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE ? "true" : "false";
    case VT_R4:
      return WideToGbk(NumberText(value.fltVal));
    case VT_R8:
      return WideToGbk(NumberText(value.dblVal));
    default:
      break;
  }
  // Integers of every width, dates, objects (their default value): the system's text, in the
  // invariant locale so no regional setting changes what the program compares.
  VARIANT text;
  VariantInit(&text);
  std::string out;
  if (SUCCEEDED(VariantChangeTypeEx(&text, const_cast<VARIANT*>(&value), LOCALE_INVARIANT, 0, VT_BSTR)) && text.bstrVal != nullptr) {
    out = WideToGbk(std::wstring_view(text.bstrVal, SysStringLen(text.bstrVal)));
  }
  VariantClear(&text);
  return out;
}

bool IsNumberType(VARTYPE type) {
  switch (type) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8:
      return true;
    default:
      return false;
  }
}

// The text read as a boolean: the empty text, "false" and "0" are false, every other text true
// ("checked", "true"), as the sim reads a write of "checked".
bool Truthy(std::string_view text) { return !(text.empty() || text == "false" || text == "0"); }

// A property text, or else the attribute of that name: a property the element's type does not
// define is hidden in the newer document modes (unknown to GetIDsOfNames, or undefined).
std::string ReadText(IDispatch* element, const std::wstring& name) {
  Variant value;
  if (GetProperty(element, name, value) && !value.IsMissing()) return TextOf(value.value);
  DISPID id = 0;
  if (!IdOf(element, L"getAttribute", id)) return {};
  Variant attribute;
  Variant argument(name);
  if (FAILED(InvokeId(element, id, DISPATCH_METHOD, {argument.value}, &attribute.value))) return {};
  return TextOf(attribute.value);
}

using ObjectFromLresultFunction = HRESULT(WINAPI*)(LRESULT, REFIID, WPARAM, void**);

// oleacc is loaded when first needed (only the document lookup uses it), from the system folder.
ObjectFromLresultFunction ObjectFromLresultEntry() {
  static const ObjectFromLresultFunction entry = [] {
    const HMODULE library = LoadSystemLibrary(L"oleacc.dll");
    if (library == nullptr) {
      LogLine("oleacc.dll not loaded: " + SystemErrorText(GetLastError()));
      return ObjectFromLresultFunction{};
    }
    return reinterpret_cast<ObjectFromLresultFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "ObjectFromLresult")));
  }();
  return entry;
}

struct Lookup {
  platform::DocumentLookupStatus status = platform::DocumentLookupStatus::kNoBrowser;
  Dispatch document;
};

// ---- When a document can have been replaced ----

unsigned gMessagesTaken = 0;  // messages this thread took from its queue, as a hook saw them
unsigned gScriptRuns = 0;     // calls of ours that ran page script

LRESULT CALLBACK CountMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) ++gMessagesTaken;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The moment as far as the documents can tell: it changes whenever one can have been replaced.
// The hook is the GUI thread's, set at the first lookup; without it nothing is kept.
std::uint64_t DocumentEpoch(bool& known) {
  static const HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, CountMessage, nullptr, GetCurrentThreadId());
  known = hook != nullptr;
  return std::uint64_t{gMessagesTaken} << 32 | gScriptRuns;
}

// The document the server window at or below `window` shows now. The document is asked for as
// IDispatch: all the model uses of it, and what any object answering the request offers.
Lookup LookupWindowDocument(HWND window) {
  Lookup lookup;
  if (window == nullptr || !IsWindow(window)) return lookup;
  const HWND server = DocumentWindow(window);
  if (server == nullptr) return lookup;
  lookup.status = platform::DocumentLookupStatus::kFailed;
  // The browser control has set OLE up before a pane holds a document; this covers a lookup
  // that comes first.
  if (!EnsureOle()) return lookup;
  static const UINT request = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
  DWORD_PTR reply = 0;
  if (request == 0 ||
      SendMessageTimeoutW(server, request, 0, 0, SMTO_ABORTIFHUNG, kLookupTimeoutMs, &reply) == 0 || reply == 0) {
    return lookup;
  }
  const ObjectFromLresultFunction objectFromLresult = ObjectFromLresultEntry();
  if (objectFromLresult == nullptr) return lookup;
  IDispatch* document = nullptr;
  if (FAILED(objectFromLresult(static_cast<LRESULT>(reply), IID_IDispatch, 0, reinterpret_cast<void**>(&document))) ||
      document == nullptr) {
    return lookup;
  }
  lookup.document = Dispatch(document);
  lookup.status = platform::DocumentLookupStatus::kFound;
  return lookup;
}

ComRef<IUnknown> Identity(IDispatch* object) {
  ComRef<IUnknown> unknown;
  if (object != nullptr) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.out()));
  return unknown;
}

// Runs `call` and gives its answer, or `fallback` when it throws: no exception leaves the model.
template <typename Result, typename Call>
Result Guarded(Result fallback, Call&& call) {
  try {
    return call();
  } catch (...) {
    return fallback;
  }
}

}  // namespace
}  // namespace win32

namespace platform {

struct DomDocument::Impl {
  HWND window = nullptr;  // the window the document was looked up through
  win32::Dispatch document;
  win32::ComRef<IUnknown> identity;
  mutable std::uint64_t currentAt = 0;  // the epoch at which it was last found current
  mutable bool currentKnown = false;

  // True while `window` still shows this document.
  bool IsCurrent() const {
    bool counted = false;
    const std::uint64_t epoch = win32::DocumentEpoch(counted);
    if (counted && currentKnown && currentAt == epoch) return true;
    const win32::Lookup now = win32::LookupWindowDocument(window);
    const bool current = now.document && win32::Identity(now.document.get()).get() == identity.get();
    currentKnown = current;
    currentAt = epoch;
    return current;
  }

  // body.all.tags(tag), or body.getElementsByTagName(tag) where elements have no "all".
  win32::Dispatch Elements(std::wstring_view tag) const {
    const win32::Dispatch body = win32::GetObjectProperty(document.get(), L"body");
    if (!body) return {};
    win32::Variant name(tag);
    if (const win32::Dispatch all = win32::GetObjectProperty(body.get(), L"all")) {
      if (win32::Dispatch tags = win32::CallForObject(all.get(), L"tags", {name.value})) return tags;
    }
    return win32::CallForObject(body.get(), L"getElementsByTagName", {name.value});
  }
};

struct DomElement::Impl {
  std::shared_ptr<const DomDocument::Impl> document;
  win32::Dispatch element;
};

namespace {

long CollectionLength(IDispatch* collection) {
  win32::Variant length;
  if (!win32::GetProperty(collection, L"length", length)) return 0;
  win32::Variant count;
  if (FAILED(VariantChangeType(&count.value, &length.value, 0, VT_I4))) return 0;
  return count.value.lVal > 0 ? count.value.lVal : 0;
}

win32::Dispatch CollectionItem(IDispatch* collection, long index) {
  win32::Variant position(index);
  return win32::CallForObject(collection, L"item", {position.value});
}

// The element the handle names, when its document is still the window's.
IDispatch* LiveElement(const std::shared_ptr<DomElement::Impl>& impl) {
  if (!impl || !impl->element || !impl->document->IsCurrent()) return nullptr;
  return impl->element.get();
}

// Writes `value` onto property `name`, typed as the property's present value is.
bool PutProperty(IDispatch* element, std::string_view property, std::string_view value) {
  const std::wstring name = win32::GbkToWide(property);
  const std::wstring text = win32::GbkToWide(value);
  DISPID id = 0;
  if (!win32::IdOf(element, name, id)) {
    // Not a property of this element in this document mode: the attribute it stands for.
    DISPID setAttribute = 0;
    if (!win32::IdOf(element, L"setAttribute", setAttribute)) return false;
    win32::Variant attributeName(name);
    win32::Variant attributeValue(text);
    return SUCCEEDED(win32::InvokeId(element, setAttribute, DISPATCH_METHOD,
                                     {attributeName.value, attributeValue.value}, nullptr));
  }
  win32::Variant current;
  const bool known = SUCCEEDED(win32::InvokeId(element, id, DISPATCH_PROPERTYGET, {}, &current.value));
  win32::Variant written(text);
  if (known && current.value.vt == VT_BOOL) {
    written = win32::Variant::Bool(win32::Truthy(value));
  } else if (known && win32::IsNumberType(current.value.vt)) {
    win32::Variant number;
    if (SUCCEEDED(VariantChangeTypeEx(&number.value, &written.value, LOCALE_INVARIANT, 0, current.value.vt))) {
      written = std::move(number);
    }
  }
  return SUCCEEDED(win32::InvokeId(element, id, DISPATCH_PROPERTYPUT, {written.value}, nullptr));
}

}  // namespace

std::string DomElement::Get(std::string_view property) const {
  return win32::Guarded(std::string(), [&] {
    IDispatch* element = LiveElement(impl_);
    return element == nullptr ? std::string() : win32::ReadText(element, win32::GbkToWide(property));
  });
}

bool DomElement::Set(std::string_view property, std::string_view value) const {
  return win32::Guarded(false, [&] {
    IDispatch* element = LiveElement(impl_);
    if (element == nullptr) return false;
    win32::DomCallScope call;
    ++win32::gScriptRuns;  // a write may run the page's handlers
    return PutProperty(element, property, value);
  });
}

bool DomElement::Call(std::string_view method) const {
  return win32::Guarded(false, [&] {
    IDispatch* element = LiveElement(impl_);
    DISPID id = 0;
    if (element == nullptr || !win32::IdOf(element, win32::GbkToWide(method), id)) return false;
    win32::DomCallScope call;
    ++win32::gScriptRuns;
    return SUCCEEDED(win32::InvokeId(element, id, DISPATCH_METHOD, {}, nullptr));
  });
}

bool DomElement::FireEvent(std::string_view eventName) const {
  return win32::Guarded(false, [&] {
    IDispatch* element = LiveElement(impl_);
    if (element == nullptr || eventName.empty()) return false;
    const std::wstring name = win32::GbkToWide(eventName);
    win32::DomCallScope call;
    ++win32::gScriptRuns;
    DISPID fireEvent = 0;
    if (win32::IdOf(element, L"fireEvent", fireEvent)) {
      // fireEvent(name), as documented: the browser makes the event object itself. (Its optional
      // second argument is an event object from createEventObject; anything else, such as the
      // element's handler, makes the call fail.)
      win32::Variant eventArgument(name);
      if (SUCCEEDED(win32::InvokeId(element, fireEvent, DISPATCH_METHOD, {eventArgument.value}, nullptr))) return true;
    }
    // No fireEvent in this document mode (11), or it failed whatever the reason: create the event
    // ("onmousedown" is "mousedown") and dispatch it on the element, which runs its handler and
    // every listener of the page. Modes 9 and 10 have both.
    if (eventName.size() < 3 || eventName.substr(0, 2) != "on") return false;
    const std::wstring type = name.substr(2);
    const bool mouse = type.starts_with(L"mouse") || type == L"click" || type == L"dblclick" || type == L"contextmenu";
    win32::Variant eventKind(std::wstring_view(mouse ? L"MouseEvents" : L"Event"));
    const win32::Dispatch event = win32::CallForObject(impl_->document->document.get(), L"createEvent", {eventKind.value});
    DISPID initEvent = 0;
    DISPID dispatchEvent = 0;
    if (!event || !win32::IdOf(event.get(), L"initEvent", initEvent) ||
        !win32::IdOf(element, L"dispatchEvent", dispatchEvent)) {
      return false;
    }
    win32::Variant eventType(type);
    win32::Variant bubbles = win32::Variant::Bool(true);
    win32::Variant cancelable = win32::Variant::Bool(true);
    if (FAILED(win32::InvokeId(event.get(), initEvent, DISPATCH_METHOD, {eventType.value, bubbles.value, cancelable.value},
                               nullptr))) {
      return false;
    }
    VARIANT eventObject;
    VariantInit(&eventObject);
    eventObject.vt = VT_DISPATCH;
    eventObject.pdispVal = event.get();  // borrowed: `event` holds the reference
    return SUCCEEDED(win32::InvokeId(element, dispatchEvent, DISPATCH_METHOD, {eventObject}, nullptr));
  });
}

DomElement DomDocument::Find(const ElementQuery& query) const {
  return win32::Guarded(DomElement(), [&] {
    if (!impl_ || !impl_->IsCurrent()) return DomElement();
    // The elements read for each tag, so that the chosen one needs no second walk.
    std::vector<std::pair<std::string_view, std::vector<win32::Dispatch>>> read;
    auto reader = [&](std::string_view tag, const std::vector<std::string_view>& properties, std::size_t limit) {
      std::vector<std::vector<std::string>> rows;
      const win32::Dispatch collection = impl_->Elements(win32::GbkToWide(tag));
      if (!collection) return rows;
      const std::size_t length = static_cast<std::size_t>(CollectionLength(collection.get()));
      const std::size_t count = limit == 0 ? length : std::min(limit, length);
      std::vector<std::wstring> names;
      for (std::string_view property : properties) names.push_back(win32::GbkToWide(property));
      std::vector<win32::Dispatch> elements;
      rows.reserve(count);
      elements.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        win32::Dispatch element = CollectionItem(collection.get(), static_cast<long>(i));
        std::vector<std::string> texts;
        texts.reserve(names.size());
        for (const std::wstring& name : names) texts.push_back(win32::ReadText(element.get(), name));
        rows.push_back(std::move(texts));
        elements.push_back(std::move(element));
      }
      read.emplace_back(tag, std::move(elements));
      return rows;
    };
    const std::optional<ElementPosition> found = SearchElements(query, reader);
    if (!found) return DomElement();
    for (auto it = read.rbegin(); it != read.rend(); ++it) {
      if (it->first != found->tag || found->index >= it->second.size()) continue;
      if (!it->second[found->index]) return DomElement();
      return DomElement(std::make_shared<DomElement::Impl>(DomElement::Impl{impl_, it->second[found->index]}));
    }
    return DomElement();
  });
}

DomElement DomDocument::ElementAt(std::string_view tag, std::size_t index) const {
  return win32::Guarded(DomElement(), [&] {
    if (!impl_) return DomElement();
    const win32::Dispatch collection = impl_->Elements(win32::GbkToWide(tag));
    if (!collection || index >= static_cast<std::size_t>(CollectionLength(collection.get()))) return DomElement();
    win32::Dispatch element = CollectionItem(collection.get(), static_cast<long>(index));
    if (!element) return DomElement();
    return DomElement(std::make_shared<DomElement::Impl>(DomElement::Impl{impl_, std::move(element)}));
  });
}

std::string DomDocument::PageText() const {
  return win32::Guarded(std::string(), [&] {
    if (!impl_ || !impl_->IsCurrent()) return std::string();
    const win32::Dispatch root = win32::GetObjectProperty(impl_->document.get(), L"documentElement");
    if (!root) return std::string();
    win32::Variant text;
    if (!win32::GetProperty(root.get(), L"innerText", text)) return std::string();
    return win32::TextOf(text.value);
  });
}

// The document the pane's document window hands over, as the page driver gets it.
int PaneDocumentMode(Pane pane) {
  return win32::Guarded(0, [&] {
    const win32::Lookup found = win32::LookupWindowDocument(win32::PaneHandle(pane));
    return found.document ? win32::DocumentModeOf(found.document.get()) : 0;
  });
}

bool WindowExists(WindowId window) { return window != kNoWindow && IsWindow(win32::WindowOfId(window)) != FALSE; }

DocumentLookup LookupDocument(WindowId window) {
  return win32::Guarded(DocumentLookup{DocumentLookupStatus::kFailed, {}}, [&] {
    const HWND handle = win32::WindowOfId(window);
    win32::Lookup found = win32::LookupWindowDocument(handle);
    if (found.status != DocumentLookupStatus::kFound) return DocumentLookup{found.status, {}};
    auto impl = std::make_shared<DomDocument::Impl>();
    impl->window = handle;
    impl->identity = win32::Identity(found.document.get());
    impl->document = std::move(found.document);
    return DocumentLookup{DocumentLookupStatus::kFound, DomDocument(std::move(impl))};
  });
}

}  // namespace platform
