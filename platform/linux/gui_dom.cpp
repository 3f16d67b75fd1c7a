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
// Two caches keep a finder to one evaluation:
// - In the page, "innerText" (the costly property: a walk over the rendered text) is kept per
//   element until the document changes: any DOM mutation, any input, focus, animation or
//   resize event, and any action of ours clears it.
// - Here, the rows of the last ReadElements answer Get on those elements and properties until
//   the program dispatches events again (DispatchEpoch) or acts on the page. Between two
//   dispatches a page on Windows cannot change, so this reads what the Windows program reads.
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
Reply Evaluate(Pane pane, const std::string& script) {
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

// The helpers every script starts with: the document check and the property reader. A property
// the element's interface lacks ("name" of a DIV) is read as the attribute, as the Windows
// browser exposes unknown attributes as properties.
constexpr const char* kPrelude =
    "var g=globalThis;"
    "if(g.__exitwatchDocument!==document||g.__exitwatchToken!==TOKEN)return null;"
    "function text(e,p){"
    "if(p==='innerText'||p==='outerText'){var c=g.__exitwatchTexts,t=c.get(e);"
    "if(t===undefined){t=e.innerText;c.set(e,t);}return t;}"
    "var v=e[p];"
    "if(v===undefined||v===null)v=e.getAttribute(p);"
    "if(v&&typeof v==='object'&&typeof v.baseVal==='string')v=v.baseVal;"
    "return v==null?'':(typeof v==='string'?v:String(v));}"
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

// ---- The last bulk read, answering reads until the program dispatches or acts ----

struct Snapshot {
  bool valid = false;
  unsigned epoch = 0;
  std::string token;
  std::string tag;
  std::vector<std::string> properties;
  std::vector<std::vector<std::string>> rows;
};

Snapshot gSnapshot;

void ForgetSnapshot() {
  gSnapshot.valid = false;
  gSnapshot.rows.clear();
}

std::optional<std::string> FromSnapshot(const DomElement::Impl& element, std::string_view property) {
  const Snapshot& shot = gSnapshot;
  if (!shot.valid || shot.epoch != DispatchEpoch() || shot.token != element.document->token || shot.tag != element.tag ||
      element.index >= shot.rows.size()) {
    return std::nullopt;
  }
  for (std::size_t j = 0; j < shot.properties.size(); ++j) {
    if (shot.properties[j] == property && j < shot.rows[element.index].size()) return shot.rows[element.index][j];
  }
  return std::nullopt;
}

// An action on the page: it may change what any element reads.
std::string ActionScript(const DomElement::Impl& element, const std::string& body) {
  ForgetSnapshot();
  return ElementScript(element, "var r=(function(){" + body + "})();g.__exitwatchTexts=new WeakMap();return r;");
}

// ---- The reply of ReadElements: a JSON array of arrays of strings ----

class JsonRows {
 public:
  explicit JsonRows(std::string_view text) : text_(text) {}

  std::optional<std::vector<std::vector<std::string>>> Parse() {
    std::vector<std::vector<std::string>> rows;
    if (!Take('[')) return std::nullopt;
    if (Take(']')) return rows;
    do {
      if (!Take('[')) return std::nullopt;
      std::vector<std::string> row;
      if (!Take(']')) {
        do {
          std::string cell;
          if (!String(cell)) return std::nullopt;
          row.push_back(ToGbk(cell));
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
      }
      rows.push_back(std::move(row));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return rows;
  }

 private:
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Hex4(unsigned& out) {
    if (pos_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char escape = text_[pos_++];
      switch (escape) {
        case '"': case '\\': case '/': out.push_back(escape); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && pos_ + 6 <= text_.size() && text_[pos_] == '\\' &&
              text_[pos_ + 1] == 'u') {
            const std::size_t mark = pos_;
            pos_ += 2;
            unsigned low = 0;
            if (Hex4(low) && low >= 0xDC00 && low < 0xE000) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = mark;
            }
          }
          if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // a lone surrogate
          AppendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace
}  // namespace gui

// ---- DomElement ----

std::string DomElement::Get(std::string_view property) const {
  if (!impl_) return {};
  if (auto text = gui::FromSnapshot(*impl_, property)) return *text;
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

std::vector<std::vector<std::string>> DomDocument::ReadElements(std::string_view tag,
                                                                std::initializer_list<std::string_view> properties,
                                                                std::size_t limit) const {
  if (!impl_) return {};
  std::string names;
  for (std::string_view property : properties) {
    if (!names.empty()) names.push_back(',');
    names += gui::JsString(gui::ToUtf8(property));
  }
  const std::string body =
      "var b=document.body;if(!b)return '[]';"
      "var es=b.getElementsByTagName(" + gui::JsString(gui::ToUtf8(tag)) + "),n=es.length,lim=" +
      std::to_string(limit) + ";if(lim>0&&lim<n)n=lim;"
      "var P=[" + names + "],k=P.length,r=new Array(n);"
      "for(var i=0;i<n;i++){var e=es[i],row=new Array(k);for(var j=0;j<k;j++)row[j]=text(e,P[j]);r[i]=row;}"
      "return JSON.stringify(r);";
  gui::Reply reply = gui::Evaluate(impl_->pane, gui::Script(*impl_, body));
  if (!reply.IsString()) return {};
  const std::string json = reply.Utf8();
  auto rows = gui::JsonRows(json).Parse();
  if (!rows) return {};
  gui::Snapshot& shot = gui::gSnapshot;
  shot.valid = true;
  shot.epoch = gui::DispatchEpoch();
  shot.token = impl_->token;
  shot.tag = gui::JsString(gui::ToUtf8(tag));
  shot.properties.assign(properties.begin(), properties.end());
  shot.rows = *rows;
  return std::move(*rows);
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
      "var clear=function(){g.__exitwatchTexts=new WeakMap();};clear();"
      "new MutationObserver(clear).observe(document,"
      "{subtree:true,childList:true,characterData:true,attributes:true});"
      "['mouseover','mouseout','mousedown','mouseup','click','keydown','keyup','input','change',"
      "'focusin','focusout','load','animationstart','animationiteration','animationend',"
      "'transitionrun','transitionstart','transitionend','transitioncancel']"
      ".forEach(function(t){document.addEventListener(t,clear,true);});"
      "['resize','hashchange','pageshow'].forEach(function(t){window.addEventListener(t,clear,true);});}"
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
