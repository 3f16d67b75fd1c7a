// The page driver's finders and operations over the document model.
#include "page/page_driver.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace page {
namespace {

using platform::DomDocument;
using platform::DomElement;

constexpr int kPollMs = 300;

constexpr std::string_view kTextBoxTypes = "text|password|file|email";
constexpr std::string_view kCheckBoxTypes = "checkbox";
constexpr std::string_view kButtonTypes = "button|submit|reset";

struct ElementRef {
  std::string_view tag;
  std::size_t index = 0;
};

DomElement Resolve(const DomDocument& document, const std::optional<ElementRef>& found) {
  if (!found) return {};
  return document.ElementAt(found->tag, found->index);
}

// The walk over candidates shared by every finder: attribute matches (with skip) and the
// position count, carried across the INPUT and BUTTON walks of the button finder.
struct Walk {
  std::string_view identifier;
  int position = 0;  // PositionValue(identifier)
  int skip = 0;
  long count = 0;

  // One counted candidate; true when it is the one.
  bool Accept(bool attributeMatch) {
    ++count;
    if (attributeMatch) {
      if (skip > 0) {
        --skip;
        return false;
      }
      return true;
    }
    return count == position;
  }
};

// INPUT elements whose "type" occurs in `typeFilter` (a substring test, as the filter is a
// "|"-separated text) are counted and compared by name, id and title. `tag` is "input", or
// "button" for the BUTTON walk that follows the INPUT walk.
std::optional<ElementRef> WalkInputs(const DomDocument& document, std::string_view tag, std::string_view typeFilter,
                                     Walk& walk) {
  auto rows = document.ReadElements(tag, {"type", "name", "id", "title"});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& texts = rows[i];
    if (texts.size() < 4) continue;
    if (typeFilter.find(texts[0]) == std::string_view::npos) continue;
    bool attributeMatch = texts[1] == walk.identifier || texts[2] == walk.identifier || texts[3] == walk.identifier;
    if (walk.Accept(attributeMatch)) return ElementRef{tag, i};
  }
  return std::nullopt;
}

std::optional<ElementRef> FindInput(const DomDocument& document, std::string_view typeFilter,
                                    std::string_view identifier, int skip) {
  if (document.IsEmpty()) return std::nullopt;
  Walk walk{identifier, PositionValue(identifier), skip};
  if (auto found = WalkInputs(document, "input", typeFilter, walk)) return found;
  if (typeFilter.find("button") != std::string_view::npos) return WalkInputs(document, "button", typeFilter, walk);
  return std::nullopt;
}

// The DIV and link finders: every element of `tag` is counted; `properties` are compared in
// order. A numeric identifier n is decided within the first n elements unless the n-th is an
// attribute match passed over by skip, so those are read first and the rest only then.
std::optional<ElementRef> FindByAttributes(const DomDocument& document, std::string_view tag,
                                           std::initializer_list<std::string_view> properties,
                                           std::string_view identifier, int skip) {
  if (document.IsEmpty()) return std::nullopt;
  Walk walk{identifier, PositionValue(identifier), skip};
  std::size_t limit = walk.position > 0 ? static_cast<std::size_t>(walk.position) : 0;
  auto rows = document.ReadElements(tag, properties, limit);
  std::size_t next = 0;
  while (true) {
    for (; next < rows.size(); ++next) {
      bool attributeMatch = false;
      for (const auto& text : rows[next]) {
        if (text == identifier) {
          attributeMatch = true;
          break;
        }
      }
      if (walk.Accept(attributeMatch)) return ElementRef{tag, next};
    }
    if (limit == 0 || rows.size() < limit) return std::nullopt;
    limit = 0;
    rows = document.ReadElements(tag, properties);
  }
}

std::optional<ElementRef> FindDivRef(const DomDocument& document, std::string_view identifier, int skip) {
  return FindByAttributes(document, "div", {"className", "innerText", "name", "id", "title"}, identifier, skip);
}

}  // namespace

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

bool PageDriver::Attach(platform::WindowId window) {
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

bool PageDriver::SetTextBoxValue(std::string_view identifier, std::string_view value, int skip) {
  DomElement box = Resolve(document_, FindInput(document_, kTextBoxTypes, identifier, skip));
  return box.Set("value", value);
}

bool PageDriver::FocusTextBox(std::string_view identifier, int skip) {
  DomElement box = Resolve(document_, FindInput(document_, kTextBoxTypes, identifier, skip));
  return box.Call("focus");
}

bool PageDriver::CheckOption(std::string_view identifier, int skip, bool fireMouseDown) {
  DomElement box = Resolve(document_, FindInput(document_, kCheckBoxTypes, identifier, skip));
  if (!box.Set("checked", "checked")) return false;
  if (fireMouseDown) box.FireEvent("onmousedown");
  return true;
}

bool PageDriver::ClickButton(std::string_view identifier, int skip) {
  DomElement button = Resolve(document_, FindInput(document_, kButtonTypes, identifier, skip));
  return button.Call("click");
}

bool PageDriver::ClickLink(std::string_view identifier, int skip, bool sameWindow) {
  auto found = FindByAttributes(document_, "a", {"href", "id", "title", "innerText", "className"}, identifier, skip);
  DomElement link = Resolve(document_, found);
  if (!link.Set("target", sameWindow ? "_self" : "_blank")) return false;
  return link.Call("click");
}

std::string PageDriver::ReadTableText(int tableNumber) {
  if (tableNumber < 1) return {};
  return document_.ElementAt("table", static_cast<std::size_t>(tableNumber - 1)).Get("outerText");
}

DomElement PageDriver::FindDiv(std::string_view identifier, int skip) {
  return Resolve(document_, FindDivRef(document_, identifier, skip));
}

std::string PageDriver::ReadDivText(std::string_view identifier, int skip) {
  return FindDiv(identifier, skip).Get("innerText");
}

bool PageDriver::ClickDiv(std::string_view identifier, int skip) { return FindDiv(identifier, skip).Call("click"); }

std::string PageDriver::ReadPageText() { return document_.PageText(); }

bool PageDriver::WaitForPageText(platform::WindowId window, std::string_view text, int timeoutMs) {
  const std::uint64_t start = platform::MonotonicMilliseconds();
  while (true) {
    if (!platform::WindowExists(window)) return false;
    platform::DelayWithMessages(kPollMs);
    Attach(window);
    if (ReadPageText().find(text) != std::string::npos) return true;
    if (platform::MonotonicMilliseconds() - start > static_cast<std::uint64_t>(std::max(timeoutMs, 0))) return false;
  }
}

PageDriver& SharedDriver() {
  static PageDriver driver;
  return driver;
}

}  // namespace page
