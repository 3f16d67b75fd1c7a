// The page driver's finders and operations over the document model.
#include "page/page_driver.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace page {
namespace {

using platform::DomElement;

// Delay before each read in WaitForPageText; a wait thus lasts at least one poll, even with a
// timeout of 0.
constexpr int kPollMs = 300;

// The INPUT types each kind accepts, as "|"-separated lists handed to the document as the query's
// type filter.
constexpr std::string_view kTextBoxTypes = "text|password|file|email";
constexpr std::string_view kCheckBoxTypes = "checkbox";
constexpr std::string_view kButtonTypes = "button|submit|reset";

// The candidates and compared texts of each kind of element.
platform::ElementQuery QueryFor(ElementKind kind, std::string_view identifier, int skip) {
  platform::ElementQuery query;
  query.identifier = identifier;
  // Computed once per query: a name such as "username" gives 0, which no position equals, so only
  // attribute matches can choose its element.
  query.position = PositionValue(identifier);
  query.skip = skip;
  switch (kind) {
    case ElementKind::kTextBox:
      query.tags = {"input"};
      query.typeFilter = kTextBoxTypes;
      query.compared = {"name", "id", "title"};
      break;
    case ElementKind::kCheckBox:
      query.tags = {"input"};
      query.typeFilter = kCheckBoxTypes;
      query.compared = {"name", "id", "title"};
      break;
    case ElementKind::kButton:
      // BUTTON elements are numbered after all the INPUT buttons.
      query.tags = {"input", "button"};
      query.typeFilter = kButtonTypes;
      query.compared = {"name", "id", "title"};
      break;
    // No type filter: every A element is a candidate.
    case ElementKind::kLink:
      query.tags = {"a"};
      query.compared = {"href", "id", "title", "innerText", "className"};
      break;
    case ElementKind::kDiv:
      query.tags = {"div"};
      query.compared = {"className", "innerText", "name", "id", "title"};
      break;
  }
  return query;
}

}  // namespace

// Worked example: "59" gives 5, then 59. "2号" returns 0 at its first non-digit byte. "2147483648"
// exceeds the int maximum on its last digit and returns 0. The long long holds value * 10 because
// value never exceeds the int maximum before the multiply.
int PositionValue(std::string_view identifier) {
  if (identifier.empty()) return 0;
  long long value = 0;
  for (char c : identifier) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return 0;
  }
  return static_cast<int>(value);
}

// Recorded before Rebind and kept even when Rebind finds no document; the outermost BoundDriver's
// destructor binds back to this window.
bool PageDriver::Attach(platform::WindowId window) {
  if (!platform::WindowExists(window)) return false;
  lastOwnAttach_ = window;
  return Rebind(window);
}

// attachedWindow_ changes even when the result is false. Only kNoBrowser keeps the document held
// before, so AttachedWindow may then name a window whose page is not the one held.
bool PageDriver::Rebind(platform::WindowId window) {
  if (!platform::WindowExists(window)) return false;
  attachedWindow_ = window;
  platform::DocumentLookup lookup = platform::LookupDocument(window);
  switch (lookup.status) {
    case platform::DocumentLookupStatus::kFound:
      document_ = std::move(lookup.document);
      break;
    case platform::DocumentLookupStatus::kFailed:
      document_ = {};
      break;
    case platform::DocumentLookupStatus::kNoBrowser:
      break;
  }
  return !document_.IsEmpty();
}

// Without a document no query is built and the element is empty.
DomElement PageDriver::Find(ElementKind kind, std::string_view identifier, int skip) {
  if (document_.IsEmpty()) return {};
  return document_.Find(QueryFor(kind, identifier, skip));
}

bool PageDriver::SetTextBoxValue(std::string_view identifier, std::string_view value, int skip) {
  return Find(ElementKind::kTextBox, identifier, skip).Set("value", value);
}

bool PageDriver::FocusTextBox(std::string_view identifier, int skip) {
  return Find(ElementKind::kTextBox, identifier, skip).Call("focus");
}

bool PageDriver::CheckOption(std::string_view identifier, int skip, bool fireMouseDown) {
  DomElement box = Find(ElementKind::kCheckBox, identifier, skip);
  // The mouse-down event is raised only after the tick took; its own outcome does not change the
  // result.
  if (!box.Set("checked", "checked")) return false;
  if (fireMouseDown) box.FireEvent("onmousedown");
  return true;
}

bool PageDriver::ClickButton(std::string_view identifier, int skip) {
  return Find(ElementKind::kButton, identifier, skip).Call("click");
}

bool PageDriver::ClickLink(std::string_view identifier, int skip, bool sameWindow) {
  DomElement link = Find(ElementKind::kLink, identifier, skip);
  // The target is set before the click, so a link that cannot take it is never clicked.
  if (!link.Set("target", sameWindow ? "_self" : "_blank")) return false;
  return link.Call("click");
}

std::string PageDriver::ReadTableText(int tableNumber) {
  // Checked before the subtraction, so 0 or a negative number never becomes a huge size_t index.
  if (tableNumber < 1) return {};
  return document_.ElementAt("table", static_cast<std::size_t>(tableNumber - 1)).Get("outerText");
}

std::string PageDriver::ReadDivText(std::string_view identifier, int skip) {
  return Find(ElementKind::kDiv, identifier, skip).Get("innerText");
}

bool PageDriver::ClickDiv(std::string_view identifier, int skip) {
  return Find(ElementKind::kDiv, identifier, skip).Call("click");
}

std::string PageDriver::ReadPageText() { return document_.PageText(); }

bool PageDriver::WaitForPageText(platform::WindowId window, std::string_view text, int timeoutMs) {
  const std::uint64_t start = platform::MonotonicMilliseconds();
  while (true) {
    // Checked before every delay, so a window closed during the wait ends it at the next poll.
    if (!platform::WindowExists(window)) return false;
    platform::DelayWithMessages(kPollMs);
    Attach(window);
    if (ReadPageText().find(text) != std::string::npos) return true;
    // The timeout is checked after each read, so a match on the last poll still counts. A negative
    // timeout acts as 0. With 5000 ms and instant reads, 17 delays of 300 ms (5100 ms) pass before
    // it runs out.
    if (platform::MonotonicMilliseconds() - start > static_cast<std::uint64_t>(std::max(timeoutMs, 0))) return false;
  }
}

PageDriver& SharedDriver() {
  static PageDriver driver;
  return driver;
}

// Shared by every BoundDriver: the outermost one sees it return to 0.
int BoundDriver::depth_ = 0;

// previous_ is read before this attach: it is the window the handler below left the driver on.
BoundDriver::BoundDriver(platform::Pane pane) : driver_(SharedDriver()), previous_(driver_.AttachedWindow()) {
  ++depth_;
  driver_.Attach(platform::PaneWindow(pane));
}

BoundDriver::~BoundDriver() {
  // Decremented first, so only the outermost destructor takes the second branch.
  if (--depth_ > 0) {
    // A handler below waits in the middle of its sequence: its pane again.
    if (previous_ != platform::kNoWindow) driver_.Rebind(previous_);
  } else if (driver_.lastOwnAttach_ != platform::kNoWindow && driver_.lastOwnAttach_ != driver_.AttachedWindow()) {
    // The last handler's attach, where a binding back (of a handler that ran inside this one's
    // waits) moved the driver since.
    driver_.Rebind(driver_.lastOwnAttach_);
  }
}

}  // namespace page
