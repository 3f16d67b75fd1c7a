// The document model of platform/dom.h over a pane's WebKitWebView, one JavaScript evaluation
// per call.
//
// Scripts run in an isolated script world of their own, so nothing of ours is visible to the
// page's scripts. A document handle carries a token that the world's global object keeps for
// one document: after the pane has moved on to another document, calls on the old handle and
// its elements read as empty and act on nothing, rather than on whatever the new page has at
// the same position.
//
// Evaluation is asynchronous; each call iterates the main loop until the reply arrives, with
// app events held back (DomWaitScope), and gives up after kReplyTimeoutMs. A pane whose page
// let a reply time out answers nothing more until that late reply has come in, so a hung page
// costs one time-out, not one per call.
//
// A finder's whole search runs in the page (Find), so finding an element is one evaluation, and
// caches keep reading texts and repeating searches free:
// - In the page, the texts a search compares ("innerText", the costly one: a walk over the
//   rendered text; and the attribute texts "className", "id", "title", "name", "type", "href")
//   are kept per element, and each search's answer is kept, until the document changes: any DOM
//   mutation, a new base address (which "href" is resolved against), any input, focus, animation
//   or resize event, and any action of ours clears them. Each script first takes the mutations
//   not yet delivered to the observer, so a change the observer has not been told of yet clears
//   them all the same.
// - Here, the element Find returns carries the texts the search compared, and answers Get of
//   those until the program dispatches events again (DispatchEpoch) or acts on the page. Between
//   two dispatches a page on Windows cannot change, so this reads what the Windows program reads.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dom.h"
#include "platform/linux/gui_backend.h"

namespace platform {

struct DomDocument::Impl {
  Pane pane = Pane::kParking;
  std::string token;  // JavaScript string literal, quotes included
};

struct DomElement::Impl {
  std::shared_ptr<const DomDocument::Impl> document;
  std::string tag;  // JavaScript string literal
  std::size_t index = 0;
  // Texts the search that found the element read (property, GBK text), good while `epoch` and
  // `actions` are those of now.
  std::vector<std::pair<std::string, std::string>> known;
  unsigned epoch = 0;
  unsigned actions = 0;
};

namespace gui {
namespace {

constexpr int kReplyTimeoutMs = 1000;
constexpr const char* kScriptWorld = "exitwatch";
constexpr const char* kLateRepliesKey = "exitwatch-late-replies";

// ---- Evaluation ----

struct Evaluation {
  bool done = false;
  bool abandoned = false;  // the caller gave up waiting; the reply only clears the count
  JSCValue* value = nullptr;
};

int LateReplies(WebKitWebView* view) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kLateRepliesKey));
}
void AddLateReplies(WebKitWebView* view, int delta) {
  g_object_set_data(G_OBJECT(view), kLateRepliesKey, GINT_TO_POINTER(LateReplies(view) + delta));
}

void OnEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* evaluation = static_cast<Evaluation*>(data);
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  if (error != nullptr) g_error_free(error);
  if (evaluation->abandoned) {
    if (value != nullptr) g_object_unref(value);
    AddLateReplies(view, -1);
    delete evaluation;
    return;
  }
  evaluation->value = value;
  evaluation->done = true;
}

// Owns a JSCValue reference.
struct Reply {
  JSCValue* value = nullptr;
  Reply() = default;
  explicit Reply(JSCValue* v) : value(v) {}
  Reply(Reply&& other) noexcept : value(other.value) { other.value = nullptr; }
  Reply& operator=(Reply&&) = delete;
  ~Reply() {
    if (value != nullptr) g_object_unref(value);
  }
  bool IsString() const { return value != nullptr && jsc_value_is_string(value); }
  bool IsTrue() const { return value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value); }
  std::string Utf8() const {
    if (!IsString()) return {};
    char* text = jsc_value_to_string(value);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
  }
};

// Runs `script` in the pane's page and waits for its value. Empty on any failure: no view, a
// pane still hung from an earlier call, a script error, or no reply within the time-out.
gint64 gDomCallMicroseconds = 0;

// Adds the time from its creation to its end to the DOM calls' total.
struct DomCallTimer {
  gint64 start = g_get_monotonic_time();
  ~DomCallTimer() { gDomCallMicroseconds += g_get_monotonic_time() - start; }
};

Reply Evaluate(Pane pane, const std::string& script) {
  const DomCallTimer timer;
  WebKitWebView* view = PaneView(pane);
  if (view == nullptr || LateReplies(view) > 0) return {};
  auto* evaluation = new Evaluation;
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), kScriptWorld,
                                      nullptr, nullptr, OnEvaluated, evaluation);
  bool answered = false;
  {
    DomWaitScope holdEvents;
    answered = IterateUntil(evaluation->done, kReplyTimeoutMs);
  }
  if (!answered) {
    evaluation->abandoned = true;
    if (PaneView(pane) == view) AddLateReplies(view, 1);
    return {};
  }
  Reply reply(evaluation->value);
  delete evaluation;
  return reply;
}

// ---- Script text ----

// A JavaScript string literal holding `utf8`.
std::string JsString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 || static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";  // line separators
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

// The helpers every script starts with: the document check, the change check and the property
// reader. A property the element's interface lacks ("name" of a DIV) is read as the attribute,
// as the Windows browser exposes unknown attributes as properties. Of the properties, only those
// that follow from the element's attributes, its rendered text and the base address are kept;
// "value" or "checked" change without a mutation and are read afresh every time.
constexpr const char* kPrelude =
    "var g=globalThis;"
    "if(g.__exitwatchDocument!==document||g.__exitwatchToken!==TOKEN)return null;"
    "var pending=g.__exitwatchObserver.takeRecords();"
    "if(pending.length>0||g.__exitwatchBase!==document.baseURI)g.__exitwatchChanged(pending);"
    "function read(e,p){"
    "if(p==='innerText'||p==='outerText')return e.innerText;"
    "var v=e[p];"
    "if(v===undefined||v===null)v=e.getAttribute(p);"
    "if(v&&typeof v==='object'&&typeof v.baseVal==='string')v=v.baseVal;"
    "return v==null?'':(typeof v==='string'?v:String(v));}"
    "function text(e,p){"
    "var c;switch(p){case 'outerText':p='innerText';case 'innerText':c=g.__exitwatchTexts;"
    "var t=c.get(e);if(t===undefined){t=read(e,p);c.set(e,t);}return t;"
    "case 'className':case 'id':case 'title':case 'name':case 'type':case 'href':c=g.__exitwatchAttributes;break;"
    "default:return read(e,p);}"
    "var o=c.get(e);if(o===undefined){o=Object.create(null);c.set(e,o);}"
    "var v=o[p];if(v===undefined){v=read(e,p);o[p]=v;}return v;}"
    "function at(tag,i){var b=document.body;return b?b.getElementsByTagName(tag)[i]||null:null;}";

std::string Script(const DomDocument::Impl& document, const std::string& body) {
  std::string prelude = kPrelude;
  const std::size_t token = prelude.find("TOKEN");
  prelude.replace(token, 5, document.token);
  return "(function(){" + prelude + body + "})()";
}

std::string ElementScript(const DomElement::Impl& element, const std::string& body) {
  return Script(*element.document, "var e=at(" + element.tag + "," + std::to_string(element.index) +
                                       ");if(!e)return null;" + body);
}

// ---- Texts known from a search, good until the program dispatches or acts ----

unsigned gActions = 0;  // actions on any page so far

std::optional<std::string> KnownText(const DomElement::Impl& element, std::string_view property) {
  if (element.epoch != DispatchEpoch() || element.actions != gActions) return std::nullopt;
  for (const auto& [name, text] : element.known) {
    if (name == property) return text;
  }
  return std::nullopt;
}

// An action on the page: it may change what any element reads.
std::string ActionScript(const DomElement::Impl& element, const std::string& body) {
  ++gActions;
  return ElementScript(element, "var r=(function(){" + body + "})();g.__exitwatchChanged();return r;");
}

// A JavaScript array literal of the strings in `texts`.
std::string JsStrings(const std::vector<std::string_view>& texts) {
  std::string out = "[";
  for (std::string_view text : texts) {
    if (out.size() > 1) out.push_back(',');
    out += JsString(ToUtf8(text));
  }
  out.push_back(']');
  return out;
}

// The search of an ElementQuery: the same walk as platform/common/element_search.cpp, in the
// page. Answers [tag number, index, compared texts...] for the chosen element, or null. The
// answer is kept for the same query until the document changes.
constexpr const char* kSearchScript =
    "var key=JSON.stringify([T,F,P,I,position,skip]),finds=g.__exitwatchFinds;"
    "if(finds.has(key))return finds.get(key);"
    "var answer=(function(){"
    "var b=document.body;if(!b)return null;var count=0;"
    "for(var t=0;t<T.length;t++){var es=b.getElementsByTagName(T[t]);"
    "for(var i=0;i<es.length;i++){var e=es[i];"
    "if(F&&F.indexOf(text(e,'type'))<0)continue;"
    "++count;var texts=new Array(P.length),match=false;"
    "for(var j=0;j<P.length;j++){texts[j]=text(e,P[j]);if(texts[j]===I){match=true;break;}}"
    "if(match){if(skip>0){--skip;continue;}}else if(count!==position)continue;"
    "for(j=0;j<P.length;j++)if(texts[j]===undefined)texts[j]=text(e,P[j]);"
    "return [t,i].concat(texts);}}"
    "return null;})();"
    "finds.set(key,answer);return answer;";

}  // namespace

double DomCallMilliseconds() { return static_cast<double>(gDomCallMicroseconds) / 1000.0; }

}  // namespace gui

// ---- DomElement ----

std::string DomElement::Get(std::string_view property) const {
  if (!impl_) return {};
  if (auto text = gui::KnownText(*impl_, property)) return *text;
  gui::Reply reply = gui::Evaluate(
      impl_->document->pane, gui::ElementScript(*impl_, "return text(e," + gui::JsString(gui::ToUtf8(property)) + ");"));
  return gui::ToGbk(reply.Utf8());
}

bool DomElement::Set(std::string_view property, std::string_view value) const {
  if (!impl_) return false;
  const std::string name = gui::JsString(gui::ToUtf8(property));
  const std::string text = gui::JsString(gui::ToUtf8(value));
  gui::Reply reply = gui::Evaluate(
      impl_->document->pane,
      gui::ActionScript(*impl_, "var p=" + name + ",v=" + text +
                                    ";if(p in e)e[p]=v;else e.setAttribute(p,v);return true;"));
  return reply.IsTrue();
}

bool DomElement::Call(std::string_view method) const {
  if (!impl_) return false;
  gui::Reply reply = gui::Evaluate(
      impl_->document->pane,
      gui::ActionScript(*impl_, "var m=" + gui::JsString(gui::ToUtf8(method)) +
                                    ";if(typeof e[m]!=='function')return false;e[m]();return true;"));
  return reply.IsTrue();
}

bool DomElement::FireEvent(std::string_view eventName) const {
  if (!impl_) return false;
  // "onmousedown" names the event "mousedown". Dispatching a real event runs the element's
  // handler, and every listener of the page, as the browser itself would.
  if (eventName.size() < 3 || eventName.substr(0, 2) != "on") return false;
  const std::string type = gui::JsString(gui::ToUtf8(eventName.substr(2)));
  gui::Reply reply = gui::Evaluate(
      impl_->document->pane,
      gui::ActionScript(*impl_,
                        "var t=" + type + ",o={bubbles:true,cancelable:true,view:window},ev;"
                         "if(/^(mouse|click$|dblclick$|contextmenu$)/.test(t))ev=new MouseEvent(t,o);"
                         "else if(/^key/.test(t))ev=new KeyboardEvent(t,o);"
                         "else ev=new Event(t,{bubbles:true,cancelable:true});"
                         "e.dispatchEvent(ev);return true;"));
  return reply.IsTrue();
}

// ---- DomDocument ----

DomElement DomDocument::Find(const ElementQuery& query) const {
  if (!impl_ || query.tags.empty()) return {};
  const std::string script = "var T=" + gui::JsStrings(query.tags) +
                             ",F=" + gui::JsString(gui::ToUtf8(query.typeFilter)) +
                             ",P=" + gui::JsStrings(query.compared) +
                             ",I=" + gui::JsString(gui::ToUtf8(query.identifier)) +
                             ",position=" + std::to_string(query.position) + ",skip=" + std::to_string(query.skip) +
                             ";" + gui::kSearchScript;
  gui::Reply reply = gui::Evaluate(impl_->pane, gui::Script(*impl_, script));
  if (reply.value == nullptr || !jsc_value_is_array(reply.value)) return {};
  auto item = [&](unsigned i) { return gui::Reply(jsc_value_object_get_property_at_index(reply.value, i)); };
  const gui::Reply tagNumber = item(0);
  const gui::Reply index = item(1);
  if (!jsc_value_is_number(tagNumber.value) || !jsc_value_is_number(index.value)) return {};
  const int tag = jsc_value_to_int32(tagNumber.value);
  const int position = jsc_value_to_int32(index.value);
  if (tag < 0 || static_cast<std::size_t>(tag) >= query.tags.size() || position < 0) return {};

  auto element = std::make_shared<DomElement::Impl>();
  element->document = impl_;
  element->tag = gui::JsString(gui::ToUtf8(query.tags[static_cast<std::size_t>(tag)]));
  element->index = static_cast<std::size_t>(position);
  for (std::size_t j = 0; j < query.compared.size(); ++j) {
    const gui::Reply text = item(static_cast<unsigned>(j + 2));
    if (!text.IsString()) break;
    element->known.emplace_back(query.compared[j], gui::ToGbk(text.Utf8()));
  }
  element->epoch = gui::DispatchEpoch();
  element->actions = gui::gActions;
  return DomElement(std::move(element));
}

DomElement DomDocument::ElementAt(std::string_view tag, std::size_t index) const {
  // No round trip here: the element is looked up by its tag and position when it is used, so
  // that finding and clicking an element costs one evaluation. An index past the page's last
  // element reads as "" and acts on nothing.
  if (!impl_) return {};
  auto element = std::make_shared<DomElement::Impl>();
  element->document = impl_;
  element->tag = gui::JsString(gui::ToUtf8(tag));
  element->index = index;
  return DomElement(std::move(element));
}

std::string DomDocument::PageText() const {
  if (!impl_) return {};
  gui::Reply reply = gui::Evaluate(
      impl_->pane, gui::Script(*impl_, "var d=document.documentElement;return d?String(d.innerText):'';"));
  return gui::ToGbk(reply.Utf8());
}

// ---- Lookup ----

bool WindowExists(WindowId window) {
  if (window == kNoWindow) return false;
  if (window == gui::kMainWindowId) return gui::MainGtkWindow() != nullptr;
  if (auto pane = gui::PaneOfWindow(window)) return gui::PaneView(*pane) != nullptr;
  // Another program's window: ask the X server.
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  XWindowAttributes attributes;
  gdk_x11_display_error_trap_push(display);
  const Status status = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), static_cast<Window>(window), &attributes);
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
  return status != 0 && !failed;
}

DocumentLookup LookupDocument(WindowId window) {
  DocumentLookup lookup;
  const std::optional<Pane> pane = gui::PaneOfWindow(window);
  if (!pane || gui::PaneView(*pane) == nullptr) return lookup;  // kNoBrowser
  // The token names the document the pane shows now; it lives in our script world's global
  // object together with the document it belongs to.
  gui::Reply reply = gui::Evaluate(
      *pane,
      "(function(){var g=globalThis;"
      "if(g.__exitwatchDocument!==document){g.__exitwatchDocument=document;"
      "g.__exitwatchToken=Date.now().toString(36)+'.'+Math.random().toString(36).slice(2);"
      // Any change may change any rendered text (style rules reach across the page) and any
      // search's answer. An element's attribute texts change only with its own attributes, and
      // with the base address for "href"; an element added may have had its attributes changed
      // while it was out of the document, unseen.
      "var changed=function(records){g.__exitwatchTexts=new WeakMap();g.__exitwatchFinds=new Map();"
      "var all=g.__exitwatchBase!==document.baseURI;"
      "if(records)for(var i=0;i<records.length&&!all;i++){var r=records[i];"
      "if(r.type==='attributes')g.__exitwatchAttributes.delete(r.target);"
      "else if(r.type==='childList')for(var k=0;k<r.addedNodes.length;k++)"
      "if(r.addedNodes[k].nodeType===Node.ELEMENT_NODE)all=true;}"
      "if(all){g.__exitwatchAttributes=new WeakMap();g.__exitwatchBase=document.baseURI;}};"
      "g.__exitwatchAttributes=new WeakMap();g.__exitwatchBase=document.baseURI;changed();"
      "g.__exitwatchChanged=changed;"
      "g.__exitwatchObserver=new MutationObserver(changed);g.__exitwatchObserver.observe(document,"
      "{subtree:true,childList:true,characterData:true,attributes:true});"
      "['mouseover','mouseout','mousedown','mouseup','click','keydown','keyup','input','change',"
      "'focusin','focusout','load','animationstart','animationiteration','animationend',"
      "'transitionrun','transitionstart','transitionend','transitioncancel']"
      ".forEach(function(t){document.addEventListener(t,function(){changed();},true);});"
      "['resize','hashchange','pageshow'].forEach(function(t){window.addEventListener(t,function(){changed();},true);});}"
      "return g.__exitwatchToken;})()");
  if (!reply.IsString()) {
    lookup.status = DocumentLookupStatus::kFailed;
    return lookup;
  }
  auto document = std::make_shared<DomDocument::Impl>();
  document->pane = *pane;
  document->token = gui::JsString(reply.Utf8());
  lookup.status = DocumentLookupStatus::kFound;
  lookup.document = DomDocument(std::move(document));
  return lookup;
}

}  // namespace platform
