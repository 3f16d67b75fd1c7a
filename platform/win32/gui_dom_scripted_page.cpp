// The scripted page read from the small HTML subset the tests' pages use, and what is read off
// it: attributes, the rendered text, elements by id and by tag, links, blocks of colour.
#include "platform/win32/gui_dom_scripted_page.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <utility>

namespace win32::test {
namespace scripted {
namespace {

// These are the five whitespace characters HTML collapses.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }
// Block tags get line breaks in InnerText. Table cells are handled separately, by a tab.
bool IsBlock(std::wstring_view tag) {
  return OneOf(tag, {L"div", L"p", L"table", L"tr", L"ul", L"ol", L"li", L"section", L"form", L"h1", L"h2", L"h3",
                     L"header", L"footer"});
}

// Only amp, lt, gt, quot, nbsp and decimal "&#" forms are decoded, and any other name is copied as
// written. For example, "a&amp;b" becomes "a&b".
std::wstring Decode(std::wstring_view raw) {
  std::wstring out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != L'&') {
      out += raw[i];
      continue;
    }
    const std::size_t end = raw.find(L';', i);
    // An '&' with no ';' within the next eight characters is copied as a plain character.
    if (end == std::wstring_view::npos || end - i > 8) {
      out += raw[i];
      continue;
    }
    const std::wstring_view name = raw.substr(i + 1, end - i - 1);
    if (name == L"amp") out += L'&';
    else if (name == L"lt") out += L'<';
    else if (name == L"gt") out += L'>';
    else if (name == L"quot") out += L'"';
    else if (name == L"nbsp") out += L' ';
    else if (name.size() > 1 && name[0] == L'#') out += static_cast<wchar_t>(std::wcstol(std::wstring(name.substr(1)).c_str(), nullptr, 10));
    else out += std::wstring(raw.substr(i, end - i + 1));
    // The loop's increment then steps past the ';'.
    i = end;
  }
  return out;
}

// The rendered text below `index`: blanks collapsed, block edges as one line break, cells apart
// by a tab.
void Collect(const ScriptedPage& page, int index, std::wstring& stream) {
  // Instead of text, markers are written: \x02 at each block edge, \x03 for each br and \x04 after
  // each cell. InnerText turns them into line breaks and tabs.
  for (int child : page.nodes[static_cast<std::size_t>(index)].children) {
    const ScriptedNode& node = page.nodes[static_cast<std::size_t>(child)];
    if (node.tag.empty()) {
      stream += node.text;
      continue;
    }
    const bool block = IsBlock(node.tag);
    if (block) stream += L'\x02';
    if (node.tag == L"br") stream += L'\x03';
    Collect(page, child, stream);
    if (block) stream += L'\x02';
    if (node.tag == L"td" || node.tag == L"th") stream += L'\x04';
  }
}

}  // namespace

// Only ASCII letters are lowered; every other character is kept.
std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

// The first attribute with exactly that name is returned. ReadHtml stores names lower-cased.
const std::wstring* Attribute(const ScriptedNode& node, std::wstring_view name) {
  for (const auto& [key, value] : node.attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::wstring AttributeText(const ScriptedNode& node, std::wstring_view name) {
  const std::wstring* value = Attribute(node, name);
  return value != nullptr ? *value : std::wstring();
}

// An existing attribute is changed in place, keeping attribute order, and a new name is appended.
void SetAttribute(ScriptedNode& node, const std::wstring& name, const std::wstring& value) {
  for (auto& [key, text] : node.attributes) {
    if (key == name) {
      text = value;
      return;
    }
  }
  node.attributes.emplace_back(name, value);
}

// Any earlier nodes are dropped. Node 0 is html and node 1 is body, and open is the stack of open
// elements with the body at its bottom.
void ReadHtml(std::wstring_view html, ScriptedPage& page) {
  page.nodes.assign(2, ScriptedNode{});
  page.nodes[0].tag = L"html";
  page.nodes[1].tag = L"body";
  page.nodes[0].children = {1};
  std::vector<int> open = {1};
  // The node is appended as the last child of the innermost open element, and its index is
  // returned.
  auto add = [&](ScriptedNode node) {
    const int index = static_cast<int>(page.nodes.size());
    page.nodes[static_cast<std::size_t>(open.back())].children.push_back(index);
    page.nodes.push_back(std::move(node));
    return index;
  };
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != L'<') {
      std::size_t next = html.find(L'<', i);
      if (next == std::wstring_view::npos) next = html.size();
      ScriptedNode text;
      text.text = Decode(html.substr(i, next - i));
      add(std::move(text));
      i = next;
      continue;
    }
    // A comment is skipped up to "-->"; an unterminated one runs to the end of the text.
    if (html.compare(i, 4, L"<!--") == 0) {
      const std::size_t end = html.find(L"-->", i);
      i = end == std::wstring_view::npos ? html.size() : end + 3;
      continue;
    }
    const bool closing = i + 1 < html.size() && html[i + 1] == L'/';
    std::size_t p = i + (closing ? 2 : 1);
    const std::size_t nameStart = p;
    while (p < html.size() && (iswalnum(html[p]) != 0 || html[p] == L'-')) ++p;
    const std::wstring name = Lower(html.substr(nameStart, p - nameStart));
    ScriptedNode node;
    node.tag = name;
    bool selfClosing = false;
    while (p < html.size() && html[p] != L'>') {
      if (IsBlank(html[p])) {
        ++p;
        continue;
      }
      if (html[p] == L'/') {
        selfClosing = true;
        ++p;
        continue;
      }
      const std::size_t keyStart = p;
      while (p < html.size() && !IsBlank(html[p]) && html[p] != L'=' && html[p] != L'>') ++p;
      const std::wstring key = Lower(html.substr(keyStart, p - keyStart));
      std::wstring value;
      if (p < html.size() && html[p] == L'=') {
        ++p;
        if (p < html.size() && (html[p] == L'"' || html[p] == L'\'')) {
          const wchar_t quote = html[p];
          const std::size_t close = html.find(quote, p + 1);
          value = Decode(html.substr(p + 1, close - p - 1));
          p = close + 1;
        } else {
          const std::size_t valueStart = p;
          while (p < html.size() && !IsBlank(html[p]) && html[p] != L'>') ++p;
          value = Decode(html.substr(valueStart, p - valueStart));
        }
      }
      // When an attribute repeats, the first occurrence is kept.
      if (Attribute(node, key) == nullptr) node.attributes.emplace_back(key, value);
    }
    i = std::min(p + 1, html.size());
    // Tags such as "<!DOCTYPE html>" and "<?xml ...?>" are dropped, along with any tag whose name
    // is empty.
    if (name.empty() || html[nameStart - 1] == L'!' || html[nameStart - 1] == L'?') continue;  // <!DOCTYPE>
    if (closing) {
      // The stack is cut back to the nearest open element of that name, and a closing tag with no
      // match is ignored. For example, [body, div, span] with "</div>" becomes [body]. The body at
      // the bottom is never popped.
      for (std::size_t depth = open.size(); depth > 1; --depth) {
        if (page.nodes[static_cast<std::size_t>(open[depth - 1])].tag == name) {
          open.resize(depth - 1);
          break;
        }
      }
      continue;
    }
    // These wrappers add no node, so their content lands under the body.
    if (OneOf(name, {L"html", L"head", L"body", L"meta", L"link"})) continue;
    // The content of these elements is skipped up to their closing tag and never becomes nodes.
    if (OneOf(name, {L"script", L"style", L"title"})) {
      const std::size_t end = html.find(L"</" + name, i);
      i = end == std::wstring_view::npos ? html.size() : html.find(L'>', end) + 1;
      continue;
    }
    // Live control state starts from the markup. Later puts then change the state without touching
    // the attributes.
    node.value = AttributeText(node, L"value");
    node.checked = Attribute(node, L"checked") != nullptr;
    node.target = AttributeText(node, L"target");
    const int index = add(std::move(node));
    // Void elements and "/>" tags take no children, so they are not pushed.
    if (!selfClosing && !OneOf(name, {L"input", L"br", L"img", L"hr"})) open.push_back(index);
  }
}

// A separator is emitted only between two visible characters, so edges and blanks at the start and
// end vanish. For example, "<div>a</div> <div>b</div>" gives "a\r\nb".
std::wstring InnerText(const ScriptedPage& page, int index) {
  std::wstring stream;
  Collect(page, index, stream);
  std::wstring out;
  bool blank = false, block = false, cell = false, lineStart = true;
  for (wchar_t c : stream) {
    if (IsBlank(c)) blank = true;
    else if (c == L'\x02') block = true, blank = cell = false;
    else if (c == L'\x04') cell = true, blank = false;
    else if (c == L'\x03') out += L"\r\n", lineStart = true, blank = block = cell = false;
    else {
      if (!out.empty()) {
        if (block) {
          if (!lineStart) out += L"\r\n";
        } else if (cell) {
          out += L'\t';
        } else if (blank && !lineStart) {
          out += L' ';
        }
      }
      blank = block = cell = lineStart = false;
      out += c;
    }
  }
  return out;
}

// The walk is depth-first in document order, and text nodes are never listed. An empty tag lists
// every element.
void Descendants(const ScriptedPage& page, int index, std::wstring_view tag, std::vector<int>& out) {
  for (int child : page.nodes[static_cast<std::size_t>(index)].children) {
    const ScriptedNode& node = page.nodes[static_cast<std::size_t>(child)];
    if (node.tag.empty()) continue;
    if (tag.empty() || node.tag == tag) out.push_back(child);
    Descendants(page, child, tag, out);
  }
}

std::wstring Resolve(const std::wstring& base, const std::wstring& href) {
  if (href.empty() || href.find(L"://") != std::wstring::npos || href.starts_with(L"javascript:")) return href;
  const std::size_t host = base.find(L'/', base.find(L"://") + 3);
  if (href[0] == L'/') return base.substr(0, host) + href;
  return base.substr(0, base.rfind(L'/') + 1) + href;
}

// A block comes from each node whose style has position absolute and a '#' background. The style
// is lower-cased and split on ';' and ':' without trimming, so names and values must be written
// without surrounding spaces.
std::vector<ColourBlock> ColourBlocks(const ScriptedPage& page) {
  std::vector<ColourBlock> blocks;
  for (const ScriptedNode& node : page.nodes) {
    std::map<std::wstring, std::wstring> style;
    const std::wstring text = Lower(AttributeText(node, L"style"));
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find(L';', start);
      if (end == std::wstring::npos) end = text.size();
      const std::wstring part = text.substr(start, end - start);
      const std::size_t colon = part.find(L':');
      if (colon != std::wstring::npos) style[part.substr(0, colon)] = part.substr(colon + 1);
      start = end + 1;
    }
    if (style[L"position"] != L"absolute" || !style[L"background"].starts_with(L"#")) continue;
    const auto pixels = [&](const wchar_t* key) { return static_cast<LONG>(std::wcstol(style[key].c_str(), nullptr, 10)); };
    // The digits are read as RRGGBB; for example, "#ff8000" gives red 255, green 128 and blue 0.
    const unsigned long rgb = std::wcstoul(style[L"background"].c_str() + 1, nullptr, 16);
    ColourBlock block;
    // wcstol stops at "px", so "left:10px;width:30px" gives left 10 and right 40.
    block.place = {pixels(L"left"), pixels(L"top"), pixels(L"left") + pixels(L"width"), pixels(L"top") + pixels(L"height")};
    block.colour = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    blocks.push_back(block);
  }
  return blocks;
}

// The first node in index order with that id is returned, or null if none has it.
ScriptedNode* ById(ScriptedPage& page, std::wstring_view id) {
  for (ScriptedNode& node : page.nodes) {
    const std::wstring* value = Attribute(node, L"id");
    if (value != nullptr && *value == id) return &node;
  }
  return nullptr;
}

}  // namespace scripted
}  // namespace win32::test
