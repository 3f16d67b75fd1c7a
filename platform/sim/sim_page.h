// Test control of the sim's pages: the documents the panes show, described in a small HTML
// subset, and a log of what the system did to them (clicks, ticks, focus, writes).
//
// A pane's document is the page served for its current address (sim::PaneOf(pane).address),
// parsed afresh for every completed load, so values, ticks and focus live for one load:
//
//   sim::ServePage("http://127.0.0.1:8480/webpark/", R"(<div id="a">应收:5元</div>)");
//   ... the pane navigates there and the load completes ...
//   sim::ShowPage(platform::Pane::kParking, "<div>...</div>");  // the page changes by script
//   EXPECT_EQ(sim::PageActionTexts()[0], "parking: click input#outfreeid_3");
//
// The HTML subset: elements with attributes (quoted, unquoted or bare) and text, nested; void
// elements (input, br, img, meta, link, hr, ...) and "<x/>" need no end tag; an end tag closes
// back to its open element and a stray one is ignored; comments, <!DOCTYPE>, <script> and
// <style> are skipped; <head> content is not part of the page; the entities &amp; &lt; &gt;
// &quot; &apos; &#39; &nbsp; and numeric ones are decoded. Write well-formed markup: there is
// no implied closing of <p>, <td> or <tr>.
//
// Texts ("innerText", "outerText", the page text) are what a browser renders: blank runs
// collapse to one blank and are trimmed at the edges of the element and of lines; block
// elements (div, p, table, tr, li, h1-h6, form, ...) stand on lines of their own, separated by
// "\r\n"; <br> is "\r\n"; table cells of one row are separated by "\t". &nbsp; is a blank that
// is never collapsed or trimmed (" 应收" is written "&nbsp;应收").
//
// Element properties: "type" is the lower-cased attribute ("text" for an INPUT and "submit"
// for a BUTTON without one; other types are kept as written, not normalised); "className" is
// the class attribute; "href" is the address the link leads to (relative ones resolved against
// the page's address); "value", "checked" ("true"/"false") and "target" start from the
// attributes and change when written; any other property reads the attribute of that name.
// Clicking a link with target "_blank" asks the pane for a new window with the link's address
// (sim::RequestNewWindow, posted to run at the current virtual time); any other target
// navigates the pane. Clicking a check box toggles it. Elements of a document that a later load
// replaced read as empty and act on nothing; so do elements that ShowPage replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace sim {

// The page a pane gets when it loads `address` (exact match). An address with no page served
// loads an empty page.
void ServePage(const std::string& address, std::string html);

// Replaces what the pane's current document shows, as a page script would: no load, no
// completed-document event; a driver attached to the document reads the new content. Before the
// pane's first completed load this gives it a document.
void ShowPage(platform::Pane pane, std::string html);

// What the system did to the pages, in order. Entries read "<pane>: <action> <element>", the
// pane "parking" or "camera", the element "tag#id", else "tag[name=x]", else "tag(n)" (the n-th
// element of its tag, from 1):
//   "parking: click input#outfreeid_3"        "camera: focus input(2)"
//   "parking: tick input(4)" / "untick ..."   "parking: fire input(4) onmousedown"
//   "camera: write input[name=user] = admin"  "parking: target a#free_inputOK = _blank"
//   "parking: set div(3) style = x"           (any other property written)
struct PageAction {
  std::uint64_t atMs = 0;  // virtual time
  std::string text;
};
const std::vector<PageAction>& PageActions();
std::vector<std::string> PageActionTexts();
void ClearPageActions();

// A page's own click handler: runs inside every click the system makes on a page, after the
// click's own effect, with the pane and the clicked element's label as PageActions gives it
// ("button#show"). It may change the page (ShowPage) as a script would. Empty removes it.
using ClickScript = std::function<void(platform::Pane pane, const std::string& element)>;
void SetClickScript(ClickScript script);

// platform::ProgramPageAddress on the sim is "res://exitwatch.exe/" + name; serve a page there.

// A property of element `index` of `tag` in the pane's current document, as the page has it
// now (for example the "value" written into a text box); "" when there is no such element.
std::string PageElementProperty(platform::Pane pane, std::string_view tag, std::size_t index,
                                std::string_view property);

// Calls into the document model so far (bulk reads, page texts, element reads, writes and
// method calls; finding an element by index is not a call). On a browser engine reached by
// script evaluation each of these is one round trip.
std::uint64_t DomCallCount();

// No pages served or shown, an empty log, the call count at 0. sim::ResetDesktop calls it.
void ResetPages();

}  // namespace sim
