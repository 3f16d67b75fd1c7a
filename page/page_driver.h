// The page driver: finds elements of the vendor's pages by identifier and reads or operates them.
//
// An identifier names an element by comparison with several attributes of each candidate and,
// failing that, by the candidate's position among the elements of its kind: "59" names the 59th
// DIV unless an earlier DIV carries "59" as class name, text, name, id or title. Comparisons are
// exact and case-sensitive over the whole text (GBK bytes). `skip` passes over that many
// attribute matches before one is accepted; it never applies to a match by position.
//
// The driver works on the document of the window it was last attached to. No element operation
// attaches by itself (WaitForPageText is the exception). Handlers run inside each other's waits
// and share the one driver, so each takes it through a BoundDriver, which binds it to the
// handler's pane and binds it back when the handler ends.
//
// Each finder hands its whole rule to the document in one call and acts on the chosen element
// with one more, so a binding where every call is a script evaluation costs two round trips per
// operation, and reading a DIV's text one.
#pragma once

#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/window_id.h"

namespace page {

// The position an identifier names: the value of a text made of ASCII digits only ("59" is 59,
// "007" is 7). Every other text has the value 0, which no position equals: names ("username"),
// the empty text, "0", texts with blanks, signs, decimals or trailing letters (" 12", "+3",
// "12.5", "12a"), and numbers above 2147483647. Reading only the leading digits of a text such
// as "2号" would let a name silently select an element by position.
int PositionValue(std::string_view identifier);

// The kinds of element the finders look among.
enum class ElementKind {
  kTextBox,   // INPUT elements of type text, password, file or email
  kCheckBox,  // INPUT elements of type checkbox
  kButton,    // INPUT elements of type button, submit or reset, then BUTTON elements, numbered
              // after all those INPUT elements
  kLink,      // A elements, compared by href, id, title, text and class name
  kDiv,       // DIV elements, compared by class name, text, name, id and title
};

class PageDriver {
 public:
  // Binds the driver to the document shown in `window`. False, changing nothing, when the window
  // does not exist. A window without a browser below it keeps the document held from an earlier
  // call (the result is then whether one is held). A browser that does not hand over its
  // document leaves the driver without one and gives false, so that later operations never act
  // on another window's page.
  bool Attach(platform::WindowId window);

  // Text boxes are INPUT elements of type text, password, file or email.
  bool SetTextBoxValue(std::string_view identifier, std::string_view value, int skip = 0);
  bool FocusTextBox(std::string_view identifier, int skip = 0);
  // Ticks a check box; with `fireMouseDown` also raises its mouse-down event with its own
  // "onmousedown" handler, as pages that react to the mouse rather than to the tick need.
  bool CheckOption(std::string_view identifier, int skip, bool fireMouseDown);
  // Buttons are INPUT elements of type button, submit or reset, then BUTTON elements, numbered
  // after all those INPUT elements.
  bool ClickButton(std::string_view identifier, int skip = 0);
  // Sets the link's target to "_self" (same window) or "_blank" (the browser asks its host for a
  // new window) and clicks it.
  bool ClickLink(std::string_view identifier, int skip, bool sameWindow);

  // The whole text of the n-th table of the page (from 1); "" when there is none.
  std::string ReadTableText(int tableNumber);

  // The element `identifier` names among those of `kind`; empty when none matched.
  platform::DomElement Find(ElementKind kind, std::string_view identifier, int skip = 0);
  // The matching DIV's "innerText"; "" when none matched.
  std::string ReadDivText(std::string_view identifier, int skip = 0);
  bool ClickDiv(std::string_view identifier, int skip = 0);

  // The text of the whole held document; "" when none is held.
  std::string ReadPageText();

  // Polls every 300 ms (a DelayWithMessages each time), attaching to `window` before each read,
  // until the page text contains `text` (true) or more than `timeoutMs` has passed since the
  // call (false). False at once when the window does not exist (before each poll).
  bool WaitForPageText(platform::WindowId window, std::string_view text, int timeoutMs = 5000);

  platform::WindowId AttachedWindow() const { return attachedWindow_; }
  bool HoldsDocument() const { return !document_.IsEmpty(); }

 private:
  friend class BoundDriver;
  // Attach, as a BoundDriver binding the driver back does it: not a handler's own attach.
  bool Rebind(platform::WindowId window);

  platform::WindowId attachedWindow_ = platform::kNoWindow;
  platform::WindowId lastOwnAttach_ = platform::kNoWindow;  // the window of the last Attach
  platform::DomDocument document_;
};

// The one driver of the program, shared by start-up, the pane events, the automatic login, the
// monitor and the link check.
PageDriver& SharedDriver();

// The shared driver bound to one pane's page for the lifetime of a handler's sequence of page
// operations.
//
// Every wait and notice dispatches events, so another handler may run in the middle of the
// sequence and bind the one driver to its own pane: the camera login inside a release's notice,
// a monitor tick inside the camera login's pause. Left there, the waiting handler's next click
// would land on the other pane's page (the exit page's first button is a lane's free-exit
// button). Handlers nest strictly, so a handler that ends while another one is still waiting
// below it binds the driver back to the window it found (looking up that window's current
// document): after any wait, the driver is on the waiting handler's pane.
//
// Where no handler waits below, nothing is bound back: the driver is left where the last attach
// of a handler put it, so the link check (which never attaches) reads the
// camera page after a camera login, and the exit page after a monitor tick, also one that ran
// inside a camera login's wait.
class BoundDriver {
 public:
  explicit BoundDriver(platform::Pane pane);
  ~BoundDriver();
  BoundDriver(const BoundDriver&) = delete;
  BoundDriver& operator=(const BoundDriver&) = delete;

  PageDriver& operator*() const { return driver_; }
  PageDriver* operator->() const { return &driver_; }

 private:
  PageDriver& driver_;
  platform::WindowId previous_;
  static int depth_;  // BoundDrivers alive: the handlers using the driver, nested
};

}  // namespace page
