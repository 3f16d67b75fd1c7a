// The scripted document's automation objects, and the window of the browser's document window
// class that hands them over and paints the page's blocks of colour.
#include "platform/win32/gui_dom_scripted_document.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gui_dom_scripted_page.h"
#include "platform/win32/win_text.h"

namespace win32::test {
namespace scripted {
namespace {

// DISPIDs: one per member name, the same for every object (its place in the table, from 1).
std::vector<std::wstring>& Names() {
  // The table is shared by every object and only grows, so a DISPID once handed out keeps naming
  // the same member for the rest of the run. An id is a name's index plus one, so 0 is never
  // given.
  static std::vector<std::wstring> names;
  return names;
}
// Names are compared exactly, case included, and a name not seen before is appended and takes the
// next number. For example, the first "body" gets 1, then "length" gets 2, and a later "body" gets
// 1 again.
DISPID NameId(std::wstring_view name) {
  auto& names = Names();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) return static_cast<DISPID>(found - names.begin() + 1);
  names.emplace_back(name);
  return static_cast<DISPID>(names.size());
}
// This is the reverse of NameId. An id outside 1..size, such as the negative DISPID_UNKNOWN, gives
// an empty string, which Invoke answers with DISP_E_MEMBERNOTFOUND.
std::wstring NameOf(DISPID id) {
  const auto& names = Names();
  return id >= 1 && static_cast<std::size_t>(id) <= names.size() ? names[static_cast<std::size_t>(id - 1)] : std::wstring();
}

// The BSTR is allocated with an explicit length, so embedded nulls are kept. The receiver of the
// VARIANT owns the string and must clear it or hand it on.
VARIANT Text(std::wstring_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return v;
}
// Automation's true is VARIANT_TRUE (-1), not 1.
VARIANT Bool(bool truth) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// The conversion goes into a separate VARIANT, so the caller's argument is left as it was. For
// example, VT_I4 42 gives L"42". A failed conversion or a null BSTR gives an empty string.
std::wstring TextArgument(const VARIANT& argument) {
  VARIANT text;
  VariantInit(&text);
  std::wstring out;
  if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&argument), 0, VT_BSTR)) && text.bstrVal != nullptr) {
    out.assign(text.bstrVal, SysStringLen(text.bstrVal));
  }
  VariantClear(&text);
  return out;
}

}  // namespace
}  // namespace scripted

namespace {

// One automation object of a scripted page.
class ScriptedObject : public IDispatch {
 public:
  // Kind decides which names Knows accepts and which branch of Run answers, so one class plays all
  // five shapes.
  enum class Kind { kDocument, kElement, kCollection, kEvent, kFunction };

  // node_ indexes page_->nodes and means something only for kElement. The shared page pointer
  // keeps the page alive for as long as any object refers to it, even after the window shows
  // another page.
  ScriptedObject(Kind kind, std::shared_ptr<ScriptedPage> page, int node = 0) : kind_(kind), page_(std::move(page)), node_(node) {}
  virtual ~ScriptedObject() = default;

  // references_ starts at 1, so the returned pointer already carries the caller's one reference.
  static IDispatch* Make(Kind kind, std::shared_ptr<ScriptedPage> page, int node = 0) {
    return new ScriptedObject(kind, std::move(page), node);
  }
  // The node list is taken at creation, so the collection does not follow later changes to the
  // page.
  static IDispatch* Collection(std::shared_ptr<ScriptedPage> page, std::vector<int> nodes) {
    auto* collection = new ScriptedObject(Kind::kCollection, std::move(page));
    collection->items_ = std::move(nodes);
    return collection;
  }

  // Only IUnknown and IDispatch are offered, and both give the same pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // No type information is offered, so callers must get ids through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Each name is checked against this object's own members before it gets an id. A member name has
  // the same DISPID on every object, but an object without that member answers DISP_E_UNKNOWNNAME
  // while the other names still get their ids.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      if (Knows(names[i])) {
        ids[i] = scripted::NameId(names[i]);
      } else {
        ids[i] = DISPID_UNKNOWN;
        result = DISP_E_UNKNOWNNAME;
      }
    }
    return result;
  }
  // Because ids are shared across objects, an id got from an element may be sent to a collection.
  // So the name is checked again here.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    const std::wstring name = scripted::NameOf(id);
    if (name.empty() || !Knows(name)) return DISP_E_MEMBERNOTFOUND;
    std::vector<VARIANT> arguments;
    if (parameters != nullptr) {
      // DISPPARAMS stores arguments last first; walking backwards puts the first argument at
      // arguments[0]. The VARIANTs are copied bit for bit, so they stay owned by the caller and
      // are never cleared here.
      for (UINT i = parameters->cArgs; i > 0; --i) arguments.push_back(parameters->rgvarg[i - 1]);
    }
    VARIANT answer;
    VariantInit(&answer);
    // A call carrying the DISPATCH_PROPERTYPUT bit goes to Put, whose answer stays VT_EMPTY. Gets
    // and method calls go to Run, which fills the answer.
    const HRESULT outcome = (kind & DISPATCH_PROPERTYPUT) != 0 ? Put(name, arguments) : Run(name, arguments, answer);
    // The answer's string or object reference passes to the caller. Without a result slot it is
    // freed here.
    if (result != nullptr) {
      *result = answer;
    } else {
      VariantClear(&answer);
    }
    return outcome;
  }

  Kind kind() const { return kind_; }

 private:
  // This is valid only for elements, and only while node_ is inside the page's current node list.
  ScriptedNode& Node() const { return page_->nodes[static_cast<std::size_t>(node_)]; }
  bool IsInput() const { return Node().tag == L"input"; }
  bool Legacy() const { return page_->mode == DocumentMode::kLegacy; }

  // "input#id", else "input[name=x]", else "input(n)", n counted from 1 among the page's inputs.
  std::string Label() const {
    const ScriptedNode& node = Node();
    std::wstring label = node.tag;
    if (const std::wstring id = scripted::AttributeText(node, L"id"); !id.empty()) {
      label += L"#" + id;
    } else if (const std::wstring name = scripted::AttributeText(node, L"name"); !name.empty()) {
      label += L"[name=" + name + L"]";
    } else {
      std::vector<int> same;
      // The count runs over the nodes below the body with the same tag, in the depth-first order
      // of Descendants. For example, the third text box on the page with no id or name is labelled
      // "input(3)".
      scripted::Descendants(*page_, 1, node.tag, same);
      label += L"(" + std::to_wstring(std::find(same.begin(), same.end(), node_) - same.begin() + 1) + L")";
    }
    // The label is converted to GBK to match the world's log.
    return WideToGbk(label);
  }
  // The log belongs to the world shared by every page of the window, so entries outlive a page
  // being replaced.
  void Log(const std::string& line) const { page_->world->log.push_back(line); }

  // The answer depends on the kind, then on the element's tag and the page's document mode. Both
  // GetIDsOfNames and Invoke use it, so a name refused here can be neither resolved nor called.
  bool Knows(std::wstring_view name) const {
    switch (kind_) {
      case Kind::kDocument:
        return scripted::OneOf(name, {L"body", L"documentElement", L"createEvent", L"readyState", L"documentMode"});
      case Kind::kCollection:
        return scripted::OneOf(name, {L"length", L"item", L"tags"});
      case Kind::kEvent:
        return scripted::OneOf(name, {L"initEvent", L"type"});
      case Kind::kFunction:
        // Function objects stand only for an event handler that is present, so they offer no
        // members.
        return false;
      case Kind::kElement:
        break;
    }
    const std::wstring& tag = Node().tag;
    if (scripted::OneOf(name, {L"tagName", L"id", L"className", L"title", L"innerText", L"outerText", L"click",
                               L"focus", L"getAttribute", L"setAttribute", L"children", L"getElementsByTagName",
                               L"tabIndex", L"scrollTop", L"onclick", L"onmousedown", L"disabled"})) {
      return true;
    }
    // "all" is offered only in legacy mode. fireEvent is offered in legacy and transitional modes,
    // and dispatchEvent in transitional and standards modes.
    if (name == L"all") return Legacy();
    if (name == L"fireEvent") return page_->mode != DocumentMode::kStandards;
    if (name == L"dispatchEvent") return !Legacy();
    if (scripted::OneOf(name, {L"type", L"name", L"value"}) && (tag == L"input" || tag == L"button")) return true;
    if (name == L"checked") return tag == L"input";
    // "name" on an anchor would also pass the input/button check above only for those tags, so
    // anchors get it here.
    if (scripted::OneOf(name, {L"href", L"target", L"name"}) && tag == L"a") return true;
    // Older modes show every attribute an element carries as a property.
    return Legacy() && scripted::Attribute(Node(), scripted::Lower(name)) != nullptr;
  }

  // Only elements take property puts, and only with exactly one argument. Anything else gets
  // DISP_E_BADPARAMCOUNT.
  HRESULT Put(const std::wstring& name, const std::vector<VARIANT>& arguments) {
    if (kind_ != Kind::kElement || arguments.size() != 1) return DISP_E_BADPARAMCOUNT;
    const VARIANT& value = arguments[0];
    ScriptedNode& node = Node();
    if (name == L"checked" || name == L"disabled") {
      // As the browser: a string onto a boolean property is refused.
      if (value.vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
      const bool truth = value.boolVal != VARIANT_FALSE;
      // "checked" changes the node's live state, not its attribute, so getAttribute("checked")
      // still reports what the markup said.
      if (name == L"checked") node.checked = truth;
      else if (truth) scripted::SetAttribute(node, L"disabled", L"");
      Log("put " + Label() + "." + WideToGbk(name) + "=" + (truth ? "true" : "false"));
      return S_OK;
    }
    // tabIndex takes only VT_I4. It is stored as attribute text, which RunElement reads back with
    // wcstol.
    if (name == L"tabIndex") {
      if (value.vt != VT_I4) return DISP_E_TYPEMISMATCH;
      scripted::SetAttribute(node, L"tabindex", std::to_wstring(value.lVal));
      Log("put " + Label() + ".tabIndex=" + std::to_string(value.lVal) + " (number)");
      return S_OK;
    }
    // Every other name accepts any type that converts to text. value and target go to the node's
    // live state; anything else becomes a lower-cased attribute, with className stored as "class".
    // For example, putting title="Go" sets the attribute title to "Go".
    const std::wstring text = scripted::TextArgument(value);
    if (name == L"value") node.value = text;
    else if (name == L"target") node.target = text;
    else scripted::SetAttribute(node, name == L"className" ? L"class" : scripted::Lower(name), text);
    Log("put " + Label() + "." + WideToGbk(name) + "=" + WideToGbk(text));
    return S_OK;
  }

  // object() answers with a new object whose one reference passes to the caller through Invoke's
  // result. Elements go on to RunElement, and the other kinds are answered here.
  HRESULT Run(const std::wstring& name, const std::vector<VARIANT>& arguments, VARIANT& answer) {
    auto object = [&](IDispatch* made) {
      answer.vt = VT_DISPATCH;
      answer.pdispVal = made;
      return S_OK;
    };
    // A missing argument reads as empty text.
    auto argumentText = [&](std::size_t i) {
      return i < arguments.size() ? scripted::TextArgument(arguments[i]) : std::wstring();
    };
    switch (kind_) {
      case Kind::kDocument:
        // The body is node 1 and documentElement is node 0, as ReadHtml lays out every page. Each
        // read makes a new object, so two reads return different pointers.
        if (name == L"body") return object(Make(Kind::kElement, page_, 1));
        if (name == L"documentElement") return object(Make(Kind::kElement, page_, 0));
        // The comma expression stores the answer and then returns S_OK.
        if (name == L"readyState") return answer = scripted::Text(L"complete"), S_OK;
        if (name == L"documentMode") {
          answer.vt = VT_R4;  // a number of the page's script
          // The page's mode becomes the number its script would read: 8 for legacy, 10 for
          // transitional, otherwise 11.
          answer.fltVal = page_->mode == DocumentMode::kLegacy ? 8.0f : page_->mode == DocumentMode::kTransitional ? 10.0f : 11.0f;
          return S_OK;
        }
        if (name == L"createEvent") {
          auto* event = new ScriptedObject(Kind::kEvent, page_);
          // The interface name is kept as given, and only dispatchEvent's log reports it.
          event->eventInterface_ = argumentText(0);
          return object(event);
        }
        return DISP_E_MEMBERNOTFOUND;
      case Kind::kCollection:
        if (name == L"length") {
          answer.vt = VT_I4;
          answer.lVal = static_cast<LONG>(items_.size());
          return S_OK;
        }
        if (name == L"item") {
          // The index is parsed as base-10 text, so a non-numeric argument reads as 0 and gives
          // the first element. An index out of range answers VT_NULL with S_OK, not an error.
          const long index = std::wcstol(argumentText(0).c_str(), nullptr, 10);
          if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
            answer.vt = VT_NULL;
            return S_OK;
          }
          return object(Make(Kind::kElement, page_, items_[static_cast<std::size_t>(index)]));
        }
        if (name == L"tags") {
          // The result is a new collection with only this collection's nodes of the lower-cased
          // tag. For example, all.tags("INPUT") keeps the input elements in their order.
          const std::wstring tag = scripted::Lower(argumentText(0));
          std::vector<int> chosen;
          for (int item : items_) {
            if (page_->nodes[static_cast<std::size_t>(item)].tag == tag) chosen.push_back(item);
          }
          return object(Collection(page_, std::move(chosen)));
        }
        return DISP_E_MEMBERNOTFOUND;
      case Kind::kEvent:
        if (name == L"initEvent") {
          // Only the type is kept; any further initEvent arguments are ignored.
          eventType_ = argumentText(0);
          return S_OK;
        }
        if (name == L"type") return answer = scripted::Text(eventType_), S_OK;
        return DISP_E_MEMBERNOTFOUND;
      case Kind::kFunction:
        return DISP_E_MEMBERNOTFOUND;
      case Kind::kElement:
        break;
    }
    return RunElement(name, arguments, answer, object, argumentText);
  }

  // Run's lambdas are passed in, so element answers build objects and read text arguments the same
  // way.
  template <typename Object, typename ArgumentText>
  HRESULT RunElement(const std::wstring& name, const std::vector<VARIANT>& arguments, VARIANT& answer, Object object,
                     ArgumentText argumentText) {
    ScriptedNode& node = Node();
    const std::wstring& tag = node.tag;
    if (name == L"tagName") {
      std::wstring upper = tag;
      // For example, "input" is reported as "INPUT".
      for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
      return answer = scripted::Text(upper), S_OK;
    }
    if (name == L"className") return answer = scripted::Text(scripted::AttributeText(node, L"class")), S_OK;
    // innerText and outerText both give the rendered text under this node.
    if (name == L"innerText" || name == L"outerText") return answer = scripted::Text(scripted::InnerText(*page_, node_)), S_OK;
    if (name == L"type") {
      std::wstring type = scripted::Lower(scripted::AttributeText(node, L"type"));
      // The attribute's value is lower-cased, so "CheckBox" reads "checkbox". With no type
      // attribute, an input reads "text" and a button reads "submit".
      if (type.empty()) type = tag == L"input" ? L"text" : L"submit";
      return answer = scripted::Text(type), S_OK;
    }
    if (name == L"value") return answer = scripted::Text(node.value), S_OK;
    if (name == L"checked") return answer = scripted::Bool(node.checked), S_OK;
    if (name == L"disabled") return answer = scripted::Bool(scripted::Attribute(node, L"disabled") != nullptr), S_OK;
    if (name == L"target") return answer = scripted::Text(node.target), S_OK;
    // For example, "next.html" on a page at ".../webpark/test.html" reads ".../webpark/next.html".
    if (name == L"href") return answer = scripted::Text(scripted::Resolve(page_->address, scripted::AttributeText(node, L"href"))), S_OK;
    if (name == L"tabIndex") {
      answer.vt = VT_I4;
      // A missing or non-numeric tabindex reads as 0.
      answer.lVal = std::wcstol(scripted::AttributeText(node, L"tabindex").c_str(), nullptr, 10);
      return S_OK;
    }
    if (name == L"scrollTop") {
      answer.vt = VT_R8;
      // scrollTop comes from the data-scroll attribute as a double, and reads 0 when that
      // attribute is absent.
      answer.dblVal = std::wcstod(scripted::AttributeText(node, L"data-scroll").c_str(), nullptr);
      return S_OK;
    }
    if (name == L"onclick" || name == L"onmousedown") {
      // A handler is a script function object; none is null.
      if (scripted::Attribute(node, name) == nullptr) answer.vt = VT_NULL;
      else return object(Make(Kind::kFunction, page_));
      return S_OK;
    }
    if (name == L"all" || name == L"children" || name == L"getElementsByTagName") {
      std::vector<int> nodes;
      if (name == L"children") {
        for (int child : node.children) {
          // Only direct children are listed, and text nodes (those with an empty tag) are skipped.
          if (!page_->nodes[static_cast<std::size_t>(child)].tag.empty()) nodes.push_back(child);
        }
      } else {
        // "all" passes an empty tag, which Descendants takes as every element. Both "all" and
        // getElementsByTagName list descendants in depth-first document order.
        scripted::Descendants(*page_, node_, name == L"all" ? L"" : scripted::Lower(argumentText(0)), nodes);
      }
      return object(Collection(page_, std::move(nodes)));
    }
    if (name == L"getAttribute") {
      // A missing attribute answers VT_NULL, while an attribute present without a value answers an
      // empty string.
      const std::wstring* value = scripted::Attribute(node, scripted::Lower(argumentText(0)));
      if (value == nullptr) answer.vt = VT_NULL;
      else answer = scripted::Text(*value);
      return S_OK;
    }
    if (name == L"setAttribute") {
      // The stored name is lower-cased, but the log shows the name as the script gave it.
      scripted::SetAttribute(node, scripted::Lower(argumentText(0)), argumentText(1));
      Log("setAttribute " + Label() + " " + WideToGbk(argumentText(0)) + "=" + WideToGbk(argumentText(1)));
      return S_OK;
    }
    if (name == L"focus") {
      Log("focus " + Label());
      return S_OK;
    }
    if (name == L"fireEvent") {
      // fireEvent(name [, eventObject]): the second argument, where given, must be an event
      // object (document.createEventObject's); anything else is an invalid argument.
      if (arguments.size() > 1) {
        const VARIANT& given = arguments[1];
        // An optional argument left out can arrive as VT_ERROR with DISP_E_PARAMNOTFOUND as well
        // as empty or null, and all three count as absent.
        const bool missing = given.vt == VT_EMPTY || given.vt == VT_NULL ||
                             (given.vt == VT_ERROR && given.scode == DISP_E_PARAMNOTFOUND);
        const bool eventObject = given.vt == VT_DISPATCH && given.pdispVal != nullptr &&
                                 static_cast<ScriptedObject*>(given.pdispVal)->kind_ == Kind::kEvent;
        if (!missing && !eventObject) {
          Log("fireEvent " + Label() + " " + WideToGbk(argumentText(0)) + " refused: not an event object");
          return E_INVALIDARG;
        }
      }
      // The argument check comes first, so a wrong second argument is logged as refused even when
      // the world makes fireEvent fail.
      if (page_->world->fireEventFails) {
        Log("fireEvent " + Label() + " " + WideToGbk(argumentText(0)) + " failed");
        return E_FAIL;
      }
      Log("fireEvent " + Label() + " " + WideToGbk(argumentText(0)));
      answer = scripted::Bool(true);
      return S_OK;
    }
    if (name == L"dispatchEvent") {
      std::wstring type;
      std::wstring kind;
      // The type and interface come from the event's createEvent and initEvent calls. A call
      // without an object argument logs both as empty.
      if (!arguments.empty() && arguments[0].vt == VT_DISPATCH) {
        auto* event = static_cast<ScriptedObject*>(arguments[0].pdispVal);
        type = event->eventType_;
        kind = event->eventInterface_;
      }
      Log("dispatchEvent " + Label() + " " + WideToGbk(type) + " (" + WideToGbk(kind) + ")");
      answer = scripted::Bool(true);
      return S_OK;
    }
    if (name == L"click") return Click();
    // An attribute shown as a property (older modes).
    return answer = scripted::Text(scripted::AttributeText(node, scripted::Lower(name))), S_OK;
  }

  // The browser's own part of a click, around the page's script for the element.
  HRESULT Click() {
    // The page may be replaced by the script: keep what is needed of this element first.
    const std::shared_ptr<ScriptedPage> page = page_;
    // The node reference points into the page's node vector, which a click script can rebuild
    // through ReadHtml. So href, target and whether it is a link are copied before the script
    // runs, and the local page pointer keeps the page alive.
    ScriptedNode& node = Node();
    Log("click " + Label());
    const std::wstring type = scripted::Lower(scripted::AttributeText(node, L"type"));
    // The checkbox toggles before the page's script runs, so the script already sees the new
    // state.
    if (node.tag == L"input" && type == L"checkbox") node.checked = !node.checked;
    const std::wstring href = scripted::Resolve(page->address, scripted::AttributeText(node, L"href"));
    const std::wstring target = node.target;
    const bool link = node.tag == L"a";
    auto& clicks = page->world->clicks;
    // A script registered under the element's id takes precedence over one registered under its
    // onclick text.
    auto script = clicks.find(scripted::AttributeText(node, L"id"));
    if (script == clicks.end()) script = clicks.find(scripted::AttributeText(node, L"onclick"));
    if (script != clicks.end()) script->second(*page);
    // Only anchors navigate, and not for an empty or "javascript:" href. "_blank" goes to the
    // new-window callback, any other target to navigate, and an unset callback does nothing.
    if (link && !href.empty() && !href.starts_with(L"javascript:")) {
      if (target == L"_blank") {
        if (page->world->newWindow) page->world->newWindow(href);
      } else if (page->world->navigate) {
        page->world->navigate(href);
      }
    }
    return S_OK;
  }

  LONG references_ = 1;
  Kind kind_;
  std::shared_ptr<ScriptedPage> page_;
  int node_ = 0;
  std::vector<int> items_;       // a collection's elements
  std::wstring eventType_;       // an event's type, once initialised
  std::wstring eventInterface_;  // the interface createEvent was asked for
};

// The class name is that of the browser's document window, so anything finding windows by class
// treats this window as a browser document.
constexpr wchar_t kClass[] = L"Internet Explorer_Server";
// This property points from the window to its ScriptedBrowserWindow, and Procedure looks it up on
// every message.
constexpr wchar_t kSelfProperty[] = L"ScriptedBrowserWindow";
// Whether the class is registered by windows of ours (and so theirs to unregister).
bool gClassRegisteredHere = false;

}  // namespace

IDispatch* MakeScriptedDocument(std::shared_ptr<ScriptedPage> page) {
  return ScriptedObject::Make(ScriptedObject::Kind::kDocument, std::move(page));
}

// If another test has already registered the class, RegisterClassExW fails and the flag stays
// false. The window is still made with that class's procedure and is then subclassed, so Procedure
// runs whichever procedure the class carries.
ScriptedBrowserWindow::ScriptedBrowserWindow(HWND parent, Answer answer) : answer_(answer) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClass;
  if (RegisterClassExW(&windowClass) != 0) gClassRegisteredHere = true;
  // The window is a child when a parent is given and a popup otherwise, 100 by 100 at the origin.
  window_ = CreateWindowExW(0, kClass, L"", parent != nullptr ? WS_CHILD : WS_POPUP, 0, 0, 100, 100, parent,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_ != nullptr) {
    // The property is set before subclassing, so Procedure finds the object on the first message
    // it handles.
    SetPropW(window_, kSelfProperty, reinterpret_cast<HANDLE>(this));
    // The procedure that was in place is kept for every message Procedure does not handle.
    classProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ScriptedBrowserWindow::Procedure)));
  }
  // Links and scripts in any page of this window navigate through this, loading pages registered
  // with Serve.
  world_->navigate = [this](const std::wstring& address) { Navigate(address); };
}

ScriptedBrowserWindow::~ScriptedBrowserWindow() {
  // The window is destroyed before UnregisterClassW is tried, because a class cannot be
  // unregistered while windows of it exist.
  if (window_ != nullptr) DestroyWindow(window_);  // its property goes with it
  // Unregistering fails while other windows of the class remain. The flag then stays true, so a
  // later destructor tries again.
  if (gClassRegisteredHere && UnregisterClassW(kClass, GetModuleHandleW(nullptr))) gClassRegisteredHere = false;
  // Only the window's reference is dropped. A client still holding the document keeps it, and its
  // page, alive.
  if (document_ != nullptr) document_->Release();
}

void ScriptedBrowserWindow::Serve(const std::wstring& address, std::string gbkHtml, DocumentMode mode) {
  // A later Serve for the same address replaces the earlier page.
  served_[address] = {std::move(gbkHtml), mode};
}

// The new page shares the window's world, so the log and click scripts carry over from page to
// page.
void ScriptedBrowserWindow::Show(const std::string& gbkHtml, DocumentMode mode, const std::wstring& address) {
  auto page = std::make_shared<ScriptedPage>();
  page->mode = mode;
  page->address = address;
  page->world = world_;
  scripted::ReadHtml(GbkToWide(gbkHtml), *page);
  // Clients still holding the old document keep reaching the old page, not the new one.
  if (document_ != nullptr) document_->Release();
  document_ = MakeScriptedDocument(page);
  page_ = page;
  // The window is repainted so the new page's colour blocks show.
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
  world_->log.push_back("show " + WideToGbk(address));
}

void ScriptedBrowserWindow::WriteValueAsBodyOnClick(const std::wstring& buttonId, const std::wstring& inputId) {
  // The script is keyed by the button's id and replaces any script already registered for it.
  world_->clicks[buttonId] = [this, inputId](ScriptedPage& page) {
    const ScriptedNode* input = scripted::ById(page, inputId);
    const std::wstring html = input != nullptr ? input->value : std::wstring();
    // The input's value is copied before ReadHtml clears the nodes. The page is then rebuilt in
    // place, with that text as the whole body, so element objects of this page now index the new
    // nodes.
    scripted::ReadHtml(html, page);
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
  };
}

void ScriptedBrowserWindow::Navigate(const std::wstring& address) {
  const auto found = served_.find(address);
  // An address that was never served shows an empty legacy page at that address.
  Show(found != served_.end() ? found->second.first : std::string(), found != served_.end() ? found->second.second : DocumentMode::kLegacy,
       address);
}

LRESULT CALLBACK ScriptedBrowserWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The registered message number is looked up once; the same name gives the same number in every
  // process.
  static const UINT request = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
  auto* self = static_cast<ScriptedBrowserWindow*>(GetPropW(window, kSelfProperty));
  // Messages arriving without the property go to DefWindowProcW.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == request) {
    // Answer::kZero lets a test play a browser that does not hand over its document.
    if (self->answer_ == Answer::kZero || self->document_ == nullptr) return 0;
    using LresultFromObjectFunction = LRESULT(WINAPI*)(REFIID, WPARAM, IUnknown*);
    // oleacc.dll is loaded once and stays loaded. LresultFromObject wraps a reference to the
    // document for the process that sent the request, using the request's wParam.
    static const auto lresultFromObject = reinterpret_cast<LresultFromObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"oleacc.dll"), "LresultFromObject")));
    if (lresultFromObject == nullptr) return 0;
    const LRESULT answer = lresultFromObject(IID_IDispatch, wParam, self->document_);
    // A negative LRESULT is a failed HRESULT, so it is answered with 0.
    return answer < 0 ? 0 : answer;  // a failure's HRESULT is no answer
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    // White is painted first and then the blocks in node order, so a later node paints over an
    // earlier one.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (self->page_ != nullptr) {
      for (const scripted::ColourBlock& block : scripted::ColourBlocks(*self->page_)) {
        // Each block gets its own brush, which is deleted right after use.
        const HBRUSH brush = CreateSolidBrush(block.colour);
        FillRect(dc, &block.place, brush);
        DeleteObject(brush);
      }
    }
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;  // painted whole in WM_PAINT
  // Anything else goes to the procedure that was in place before subclassing.
  return CallWindowProcW(self->classProcedure_, window, message, wParam, lParam);
}

}  // namespace win32::test
