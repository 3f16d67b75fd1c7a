// A scripted document for the tests of the document model: automation objects shaped as the
// browser's document (document, body, "all" and its tags(), elements, events), read from a small
// HTML subset, shown by a window of the browser's document window class that hands it over as
// the browser does and paints the page's absolutely placed blocks of colour. Clicks run scripts
// of the test's own; every call that acts is logged. The objects themselves are in
// gui_dom_scripted_document.cpp.
#pragma once

#include <windows.h>
// After windows.h: the automation types, left out by WIN32_LEAN_AND_MEAN.
#include <ole2.h>
#include <oleauto.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win32::test {

// What the browser's document offers depends on the page's document mode.
enum class DocumentMode {
  kLegacy,        // modes 5 to 8: fireEvent only, elements' "all", every attribute readable as a
                  // property
  kTransitional,  // modes 9 and 10: fireEvent and dispatchEvent both; attributes as in standards
  kStandards,     // mode 11: no fireEvent (dispatchEvent instead), no elements' "all", only the
                  // properties the element's type defines (a DIV's "name" is an attribute only)
};

struct ScriptedNode {
  std::wstring tag;   // lower case; empty for a text node
  std::wstring text;  // a text node's text
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::vector<int> children;
  // What a control holds while the page is shown.
  std::wstring value;
  bool checked = false;
  std::wstring target;
};

struct ScriptedPage;

// What the documents shown in one window share: the log, the click scripts, the browser's
// answers to a navigation and to a new-window request.
struct ScriptedWorld {
  std::vector<std::string> log;  // GBK: "click input#go", "put input#c.checked=true", ...
  // The page's scripts run inside click(), by the element's id or else its onclick text.
  std::map<std::wstring, std::function<void(ScriptedPage& page)>> clicks;
  std::function<void(const std::wstring& address)> navigate;
  std::function<void(const std::wstring& address)> newWindow;
  // fireEvent fails whatever it is given (as it does for an event its mode does not offer).
  bool fireEventFails = false;
};

struct ScriptedPage {
  DocumentMode mode = DocumentMode::kLegacy;
  std::wstring address;
  std::vector<ScriptedNode> nodes;  // 0 the root (html), 1 the body, then the elements
  std::shared_ptr<ScriptedWorld> world;
};

// The document object of `page`, with one reference for the caller.
IDispatch* MakeScriptedDocument(std::shared_ptr<ScriptedPage> page);

namespace scripted {
// The element with that id, or null.
ScriptedNode* ById(ScriptedPage& page, std::wstring_view id);
}  // namespace scripted

// A window of the browser's document window class that hands over the document it shows, as
// the browser answers the registered "WM_HTML_GETOBJECT" message.
class ScriptedBrowserWindow {
 public:
  enum class Answer { kDocument, kZero };

  // Below `parent` (a pane) or on its own. Other tests of the program make windows of the same
  // class with procedures of their own, so the class is registered only while windows of ours
  // need it, and ours carry their procedure themselves.
  explicit ScriptedBrowserWindow(HWND parent, Answer answer = Answer::kDocument);
  ~ScriptedBrowserWindow();
  ScriptedBrowserWindow(const ScriptedBrowserWindow&) = delete;
  ScriptedBrowserWindow& operator=(const ScriptedBrowserWindow&) = delete;

  HWND window() const { return window_; }
  ScriptedWorld& world() const { return *world_; }

  // Pages the window loads when a link or a script navigates to their address.
  void Serve(const std::wstring& address, std::string gbkHtml, DocumentMode mode = DocumentMode::kLegacy);
  // Shows a new document made of `gbkHtml`: the earlier one is replaced.
  void Show(const std::string& gbkHtml, DocumentMode mode = DocumentMode::kLegacy,
            const std::wstring& address = L"http://127.0.0.1:8480/webpark/test.html");
  // The page's script behind the button `buttonId`: the value of the input `inputId` becomes the
  // whole body.
  void WriteValueAsBodyOnClick(const std::wstring& buttonId, const std::wstring& inputId);
  void Navigate(const std::wstring& address);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Answer answer_;
  HWND window_ = nullptr;
  WNDPROC classProcedure_ = DefWindowProcW;
  IDispatch* document_ = nullptr;
  std::shared_ptr<ScriptedPage> page_;
  std::shared_ptr<ScriptedWorld> world_ = std::make_shared<ScriptedWorld>();
  std::map<std::wstring, std::pair<std::string, DocumentMode>> served_;
};

}  // namespace win32::test
