// Fuzzes the sim's HTML reader with any markup served at any address: the page loads, every
// element of every tag named in the markup can be read, written and clicked, its texts never
// carry the reader's internal markers, an element's text is part of the page's text, and the
// element search runs over it. Markup without '<' or '&' reads as its words joined by blanks.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness_checks.h"
#include "platform/browser_pane.h"
#include "platform/dom.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_page.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("sim page", what); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsMarker(char c) { return c >= '\x01' && c <= '\x04'; }

void CheckNoMarkers(const std::string& text) {
  if (std::any_of(text.begin(), text.end(), IsMarker)) Fail("a text carries an internal marker");
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

// Text without markup as a browser shows it: words joined by one blank.
std::string Words(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (IsMarker(c)) continue;
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The tag names the markup opens, lower-cased, each once.
std::vector<std::string> TagNames(std::string_view html) {
  std::vector<std::string> tags;
  for (std::size_t at = html.find('<'); at != std::string_view::npos && tags.size() < 12; at = html.find('<', at + 1)) {
    std::size_t end = at + 1;
    std::string name;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '-')) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[end++])));
    }
    if (!name.empty() && std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
  }
  return tags;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::ResetDesktop();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool textOnly = input.ConsumeBool();
  // An address is never markup: its control bytes would pass into "href" texts as they are.
  std::string address = input.ConsumeRandomLengthString(48);
  std::erase_if(address, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  const std::string identifier = input.ConsumeRandomLengthString(12);
  const int position = input.ConsumeIntegralInRange(0, 8);
  std::string html = input.ConsumeRemainingBytesAsString();
  if (textOnly) std::erase_if(html, [](char c) { return c == '<' || c == '&'; });

  sim::ResetDesktop();
  sim::ServePage(address, html);
  platform::Navigate(platform::Pane::kParking, address);
  sim::RunEventsUntil(sim::NowMs() + 1000);
  const platform::DocumentLookup lookup = platform::LookupDocument(sim::kParkingPaneWindow);
  if (lookup.status != platform::DocumentLookupStatus::kFound) Fail("the page did not load");
  const platform::DomDocument& document = lookup.document;

  const std::string pageText = document.PageText();
  CheckNoMarkers(pageText);
  if (textOnly && pageText != Words(html)) Fail("text without markup does not read as its words");
  const std::string pageWords = WithoutBlanks(pageText);

  constexpr std::string_view kProperties[] = {"innerText", "outerText", "value",   "type", "href",
                                              "className", "checked",   "target",  "tagName", "id"};
  int elements = 0;
  for (const std::string& tag : TagNames(html)) {
    for (std::size_t index = 0; elements < 64; ++index, ++elements) {
      const platform::DomElement element = document.ElementAt(tag, index);
      if (element.IsEmpty()) break;
      for (std::string_view property : kProperties) CheckNoMarkers(element.Get(property));
      if (pageWords.find(WithoutBlanks(element.Get("innerText"))) == std::string::npos) {
        Fail("an element's text is not part of the page's text");
      }
      if (!element.Set("value", identifier) || element.Get("value") != identifier) Fail("a written value reads otherwise");
      if (tag == "input") element.Call("click");
      element.Call("focus");
    }
  }

  platform::ElementQuery query;
  query.tags = {"div", "input", "a", "td"};
  query.compared = {"innerText", "id", "name", "className"};
  query.identifier = identifier;
  query.position = position;
  const platform::DomElement found = document.Find(query);
  if (!found.IsEmpty()) CheckNoMarkers(found.Get("innerText"));
  return 0;
}
