// What the scripted document's objects and window use of the scripted page: reading it from
// HTML, its attributes, text, elements and blocks of colour.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/gui_dom_scripted_document.h"

namespace win32::test::scripted {

std::wstring Lower(std::wstring_view text);
inline bool OneOf(std::wstring_view tag, std::initializer_list<std::wstring_view> names) {
  return std::find(names.begin(), names.end(), tag) != names.end();
}

const std::wstring* Attribute(const ScriptedNode& node, std::wstring_view name);
std::wstring AttributeText(const ScriptedNode& node, std::wstring_view name);
void SetAttribute(ScriptedNode& node, const std::wstring& name, const std::wstring& value);

// Reads the subset the tests' pages use: elements with quoted, bare or empty attributes, void
// elements, text, comments; head, script, style and title content is left out.
void ReadHtml(std::wstring_view html, ScriptedPage& page);
// The rendered text below `index`: blanks collapsed, block edges as one line break, cells apart
// by a tab.
std::wstring InnerText(const ScriptedPage& page, int index);
// Elements below `index` in document order, of `tag` when it is given.
void Descendants(const ScriptedPage& page, int index, std::wstring_view tag, std::vector<int>& out);
// `href` as an address, relative to the page's `base`.
std::wstring Resolve(const std::wstring& base, const std::wstring& href);

// A block of colour the page places itself: an element whose style says "position:absolute" with
// left, top, width and height in pixels and a "background:#RRGGBB".
struct ColourBlock {
  RECT place{};
  COLORREF colour = 0;
};
std::vector<ColourBlock> ColourBlocks(const ScriptedPage& page);

}  // namespace win32::test::scripted
