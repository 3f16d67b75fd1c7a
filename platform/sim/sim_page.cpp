// The sim's document model: pages parsed from a small HTML subset, the state their elements
// carry for one load, and the log of what the system did to them.
#include "platform/sim/sim_page.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <utility>

#include "platform/browser_pane.h"
#include "platform/common/element_search.h"
#include "platform/dom.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/text_encoding.h"

namespace sim {
namespace {

// Markers in a page's text stream, between the texts they separate. Markup text never carries
// these control bytes (the parser drops them), so they cannot be confused with text.
constexpr char kHardBlank = '\x01';  // &nbsp;: a blank that is neither collapsed nor trimmed
constexpr char kBlockBreak = '\x02';  // edge of a block element: at most one line break
constexpr char kLineBreak = '\x03';   // <br>: always a line break
constexpr char kCellBreak = '\x04';   // end of a table cell: a tab before the next cell

// One element or one of the three fixed nodes; its text is the stream between textBegin and
// textEnd. value, checked and target start from the attributes and then change through Set and
// clicks, so a new parse loses those changes.
struct Node {
  std::string tag;  // lower-case
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower-case
  bool inBody = false;  // below the body: part of "all" and of the page text
  std::size_t textBegin = 0;
  std::size_t textEnd = 0;
  // What the page's controls hold during the load.
  std::string value;
  bool checked = false;
  std::string target;
};

// These three nodes exist in every parse, even of empty markup.
constexpr int kRootNode = 0;
constexpr int kHeadNode = 1;
constexpr int kBodyNode = 2;

// Shared by the page and every element handle taken from it; byTag lists node indices in document
// order, so byTag["input"][n] is the body's input number n, counting from 0.
struct PageContent {
  std::vector<Node> nodes;  // kRootNode, kHeadNode, kBodyNode, then the elements in order
  std::string stream;       // the rendered texts with markers, in document order
  std::map<std::string, std::vector<int>, std::less<>> byTag;  // elements below the body
};

struct SimPage {
  platform::Pane pane = platform::Pane::kParking;
  // Once the pane completes another load this no longer matches, and IsLive turns false.
  int loadKey = 0;  // the pane's completedLoads this document belongs to
  std::string address;
  std::shared_ptr<PageContent> content;
};

struct PaneDocument {
  // -1 so an empty slot never matches a load count.
  int loadKey = -1;
  std::shared_ptr<SimPage> page;
};

struct Pages {
  std::map<std::string, std::string, std::less<>> served;
  PaneDocument panes[2];
  std::vector<PageAction> actions;
  std::uint64_t domCalls = 0;
  ClickScript clickScript;
};

Pages gPages;

// Parking uses slot 0 and any other pane slot 1.
PaneDocument& SlotOf(platform::Pane pane) { return gPages.panes[pane == platform::Pane::kParking ? 0 : 1]; }

const char* PaneName(platform::Pane pane) { return pane == platform::Pane::kParking ? "parking" : "camera"; }

// ASCII only, so GBK bytes of 0x80 and above pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsMarker(char c) { return c >= '\x01' && c <= '\x04'; }

bool OneOf(std::string_view tag, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), tag) != names.end();
}
// Elements that never take content; Markup closes them right after Start.
bool IsVoid(std::string_view tag) {
  return OneOf(tag, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                     "track", "wbr"});
}
// These get a block break both before and after their content; td and th are handled as cells
// instead.
bool IsBlock(std::string_view tag) {
  return OneOf(tag, {"address", "article", "aside", "blockquote", "caption", "center", "dd", "details", "dir", "div",
                     "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4",
                     "h5", "h6", "header", "hr", "li", "main", "menu", "nav", "ol", "p", "pre", "section", "table",
                     "tbody", "tfoot", "thead", "tr", "ul"});
}
bool IsCell(std::string_view tag) { return tag == "td" || tag == "th"; }
// Elements whose content is raw text that is not rendered (textarea's becomes its value).
bool IsRawText(std::string_view tag) { return tag == "script" || tag == "style" || tag == "textarea"; }

// The first match; the parser keeps only the first of duplicate names anyway.
const std::string* FindAttribute(const Node& node, std::string_view name) {
  for (const auto& [key, value] : node.attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}
std::string AttributeOf(const Node& node, std::string_view name) {
  const std::string* value = FindAttribute(node, name);
  return value ? *value : std::string();
}

// A code point from a numeric entity, as GBK bytes.
void AppendCodePoint(unsigned long code, std::string& out, bool inText) {
  // In attribute values 0xA0 becomes a plain space, in text a hard blank that Render never
  // collapses.
  if (code == 0xA0) {
    out += inText ? kHardBlank : ' ';
    return;
  }
  // &#65; gives 'A' and &#10; a space, while controls such as &#7; and &#127; are dropped.
  if (code < 0x80) {
    char c = static_cast<char>(code);
    if (IsBlank(c)) out += ' ';
    else if (code >= 0x20 && code != 0x7F) out += c;
    return;
  }
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    out += '?';
    return;
  }
  // Encodes UTF-8 by hand for Utf8ToGbk: 0x4E2D gives E4 B8 AD, as 0x4E2D >> 12 is 4, (0x4E2D >>
  // 6) & 0x3F is 0x38 and 0x4E2D & 0x3F is 0x2D.
  std::string utf8;
  if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (code >> 12));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (code >> 18));
    utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (code & 0x3F));
  out += platform::Utf8ToGbk(utf8);
}

// Decodes entities. In text, blank runs become one blank and &nbsp; a hard blank; in attribute
// values blanks are kept as written.
std::string Decode(std::string_view raw, bool inText) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // Marker bytes in the markup are dropped, so text can never forge a break in the stream.
    if (IsMarker(c)) continue;
    if (inText && IsBlank(c)) {
      // "a \t\n b" becomes "a b"; a leading blank stays as one blank for Render to trim.
      if (out.empty() || out.back() != ' ') out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    std::size_t end = raw.find(';', i + 1);
    // The ';' must come within 10 bytes of the '&', so names up to 9 bytes long, enough for
    // "#x10FFFF".
    if (end == std::string_view::npos || end - i > 10) {
      out += c;
      continue;
    }
    std::string_view name = raw.substr(i + 1, end - i - 1);
    static const std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool decoded = false;
    for (const auto& [entity, ch] : kNamed) {
      if (name == entity) {
        out += ch;
        decoded = true;
      }
    }
    if (name == "nbsp") {
      out += inText ? kHardBlank : ' ';
      decoded = true;
    } else if (name.size() >= 2 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      unsigned long code = 0;
      bool valid = !digits.empty();
      for (char d : digits) {
        int v = d >= '0' && d <= '9' ? d - '0'
                : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                              : -1;
        // The bound is checked before each digit is added, which keeps the arithmetic from
        // overflowing; a value that passes 0x10FFFF only with its last digit stays valid and
        // becomes '?', while a further digit leaves the entity as literal text.
        if (v < 0 || code > 0x10FFFF) {
          valid = false;
          break;
        }
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
      }
      if (valid) {
        AppendCodePoint(code, out, inText);
        decoded = true;
      }
    }
    // When nothing matched, only the '&' is written and the name after it is copied as ordinary
    // text on the next rounds, so "&copy;" stays as written.
    if (decoded) {
      i = end;
    } else {
      out += c;
    }
  }
  return out;
}

// Builds the document while the markup is read.
class Parser {
 public:
  // The open stack starts as root then body, so text before any <body> tag already renders as body
  // content.
  explicit Parser(std::string_view html) : html_(html), content_(std::make_shared<PageContent>()) {
    content_->nodes.resize(3);
    content_->nodes[kRootNode].tag = "html";
    content_->nodes[kHeadNode].tag = "head";
    content_->nodes[kBodyNode].tag = "body";
    open_ = {kRootNode, kBodyNode};
  }

  std::shared_ptr<PageContent> Run() {
    std::size_t i = 0;
    while (i < html_.size()) {
      if (html_[i] != '<') {
        std::size_t next = html_.find('<', i);
        if (next == std::string_view::npos) next = html_.size();
        Text(html_.substr(i, next - i));
        i = next;
        continue;
      }
      i = Markup(i);
    }
    while (open_.size() > 2) Close();
    auto& nodes = content_->nodes;
    // Root and body both span the whole stream, so PageText covers all body text; the head's span
    // stays empty.
    nodes[kBodyNode].textEnd = nodes[kRootNode].textEnd = content_->stream.size();
    return std::move(content_);
  }

 private:
  // Reads the markup at `i` ('<'); returns where reading goes on.
  std::size_t Markup(std::size_t i) {
    // An unterminated comment swallows the rest of the document.
    if (html_.compare(i, 4, "<!--") == 0) {
      std::size_t end = html_.find("-->", i + 4);
      return end == std::string_view::npos ? html_.size() : end + 3;
    }
    // Doctype and processing instructions are skipped up to the next '>'.
    if (html_.compare(i, 2, "<!") == 0 || html_.compare(i, 2, "<?") == 0) {
      std::size_t end = html_.find('>', i);
      return end == std::string_view::npos ? html_.size() : end + 1;
    }
    bool endTag = i + 1 < html_.size() && html_[i + 1] == '/';
    std::size_t p = i + (endTag ? 2 : 1);
    std::size_t nameStart = p;
    while (p < html_.size() && (std::isalnum(static_cast<unsigned char>(html_[p])) || html_[p] == '-')) ++p;
    // "< b" or "<3" is not a tag: only the '<' becomes text and reading goes on after it.
    if (p == nameStart || !std::isalpha(static_cast<unsigned char>(html_[nameStart]))) {
      Text(html_.substr(i, 1));  // a lone '<' is text
      return i + 1;
    }
    std::string name = Lower(html_.substr(nameStart, p - nameStart));
    std::vector<std::pair<std::string, std::string>> attributes;
    bool selfClosing = false;
    while (p < html_.size() && html_[p] != '>') {
      char c = html_[p];
      if (IsBlank(c)) {
        ++p;
        continue;
      }
      if (c == '/') {
        // A '/' makes the tag self-closing only directly before '>'; anywhere else it is skipped.
        selfClosing = p + 1 < html_.size() && html_[p + 1] == '>';
        ++p;
        continue;
      }
      std::size_t keyStart = p;
      while (p < html_.size() && !IsBlank(html_[p]) && html_[p] != '=' && html_[p] != '>' && html_[p] != '/') ++p;
      std::string key = Lower(html_.substr(keyStart, p - keyStart));
      while (p < html_.size() && IsBlank(html_[p])) ++p;
      std::string value;
      if (p < html_.size() && html_[p] == '=') {
        ++p;
        while (p < html_.size() && IsBlank(html_[p])) ++p;
        if (p < html_.size() && (html_[p] == '"' || html_[p] == '\'')) {
          char quote = html_[p];
          std::size_t close = html_.find(quote, p + 1);
          if (close == std::string_view::npos) close = html_.size();
          value = Decode(html_.substr(p + 1, close - p - 1), false);
          p = std::min(close + 1, html_.size());
        } else {
          std::size_t valueStart = p;
          while (p < html_.size() && !IsBlank(html_[p]) && html_[p] != '>') ++p;
          value = Decode(html_.substr(valueStart, p - valueStart), false);
        }
      }
      // The first of duplicate attributes wins, and a value with no name, as from "=x", is
      // dropped.
      if (!key.empty() && std::none_of(attributes.begin(), attributes.end(),
                                       [&](const auto& attribute) { return attribute.first == key; })) {
        attributes.emplace_back(std::move(key), std::move(value));
      }
    }
    std::size_t after = std::min(p + 1, html_.size());
    // An end tag's attributes are read past and ignored.
    if (endTag) {
      End(name);
      return after;
    }
    Start(name, std::move(attributes));
    // Raw text runs to the next "</" followed by the tag name in any case; it is not rendered, so
    // the element is closed at once with an empty span, and an unterminated one consumes the rest
    // of the markup.
    if (IsRawText(name)) {
      std::size_t close = after;
      while (true) {
        close = html_.find("</", close);
        if (close == std::string_view::npos) break;
        if (Lower(html_.substr(close + 2, name.size())) == name) break;
        close += 2;
      }
      std::size_t contentEnd = close == std::string_view::npos ? html_.size() : close;
      if (name == "textarea") content_->nodes[open_.back()].value = Decode(html_.substr(after, contentEnd - after), false);
      Close();
      if (close == std::string_view::npos) return html_.size();
      std::size_t tagEnd = html_.find('>', close);
      return tagEnd == std::string_view::npos ? html_.size() : tagEnd + 1;
    }
    // Closed at once so these never become parents of what follows.
    if (selfClosing || IsVoid(name)) Close();
    return after;
  }

  // True inside body and below any element that is itself below body; head content is outside.
  bool Rendering() const {
    int parent = open_.back();
    return parent == kBodyNode || content_->nodes[parent].inBody;
  }

  void Text(std::string_view raw) {
    // Text in the head, such as a title, never reaches the stream.
    if (!Rendering()) return;
    content_->stream += Decode(raw, true);
  }

  void Start(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes) {
    auto& nodes = content_->nodes;
    if (name == "html") return;
    if (name == "head") {
      // A <head> tag restarts the open stack as root then head, so anything after it is outside
      // the body until </head> or <body>.
      open_ = {kRootNode, kHeadNode};
      return;
    }
    if (name == "body") {
      // Only the first body tag's attributes are kept.
      if (nodes[kBodyNode].attributes.empty()) nodes[kBodyNode].attributes = std::move(attributes);
      open_ = {kRootNode, kBodyNode};
      return;
    }
    Node node;
    node.tag = name;
    node.attributes = std::move(attributes);
    node.inBody = Rendering();
    node.value = AttributeOf(node, "value");
    node.checked = FindAttribute(node, "checked") != nullptr;
    node.target = AttributeOf(node, "target");
    if (node.inBody) {
      // The break is written before textBegin, so the element's own span excludes it.
      if (IsBlock(name)) content_->stream += kBlockBreak;
      if (name == "br") content_->stream += kLineBreak;
    }
    node.textBegin = content_->stream.size();
    int index = static_cast<int>(nodes.size());
    // Only body elements are indexed, so head elements cannot be found or labelled.
    if (node.inBody) content_->byTag[name].push_back(index);
    nodes.push_back(std::move(node));
    open_.push_back(index);
  }

  // Closes the innermost open element.
  void Close() {
    Node& node = content_->nodes[open_.back()];
    // textEnd is taken before the trailing break, so the span holds only the content.
    node.textEnd = content_->stream.size();
    if (node.inBody) {
      if (IsBlock(node.tag)) content_->stream += kBlockBreak;
      if (IsCell(node.tag)) content_->stream += kCellBreak;
    }
    open_.pop_back();
  }

  void End(const std::string& name) {
    if (name == "head") {
      // </head> returns to the body, which is where text went before any head.
      open_ = {kRootNode, kBodyNode};
      return;
    }
    // The nearest open element of that name, never the root, head or body themselves.
    for (std::size_t depth = open_.size(); depth > 2; --depth) {
      if (content_->nodes[open_[depth - 1]].tag == name) {
        while (open_.size() >= depth) Close();
        return;
      }
    }
  }

  // A view into the markup, which must outlive Run.
  std::string_view html_;
  // Moved out by Run, so a Parser runs once.
  std::shared_ptr<PageContent> content_;
  // Indices of open nodes, always root then head or body at the bottom.
  std::vector<int> open_;
};

// The rendered text of a stretch of the stream: blanks collapsed and trimmed at line and
// element edges, block edges as one "\r\n" between texts, cells separated by "\t".
std::string Render(std::string_view stream) {
  std::string out;
  // A separator is written only before the next real character, so separators at the start or end
  // of a span vanish; a block break beats a cell break, which beats a blank.
  bool pendingBlank = false;
  bool pendingBlock = false;
  bool pendingCell = false;
  bool atLineStart = true;
  for (char c : stream) {
    switch (c) {
      case ' ':
        pendingBlank = true;
        break;
      case kBlockBreak:
        pendingBlock = true;
        pendingBlank = pendingCell = false;
        break;
      case kCellBreak:
        pendingCell = true;
        pendingBlank = false;
        break;
      case kLineBreak:
        // A following block break adds no second line break, since atLineStart stays set until
        // text arrives.
        out += "\r\n";
        atLineStart = true;
        pendingBlank = pendingBlock = pendingCell = false;
        break;
      default:
        if (!out.empty()) {
          // "<p>a</p><p>b</p>" streams as break, a, two breaks, b, break and renders "a\r\nb";
          // "<td>a</td><td>b</td>" renders "a\tb".
          if (pendingBlock) {
            if (!atLineStart) out += "\r\n";
          } else if (pendingCell) {
            out += '\t';
          } else if (pendingBlank && !atLineStart) {
            out += ' ';
          }
        }
        pendingBlank = pendingBlock = pendingCell = atLineStart = false;
        // A hard blank is a real character here, so runs of them are kept.
        out += c == kHardBlank ? ' ' : c;
        break;
    }
  }
  return out;
}

std::string RenderedText(const PageContent& content, const Node& node) {
  // Each element is rendered on its own, so its edges are trimmed even where the page's text would
  // not be.
  return Render(std::string_view(content.stream).substr(node.textBegin, node.textEnd - node.textBegin));
}

// "scheme://host[:port]/dir/page?query" and a link's href give the address it leads to.
std::string ResolveAddress(std::string_view base, std::string_view href) {
  // Empty, absolute, javascript: and mailto: hrefs come back unchanged.
  if (href.empty() || href.find("://") != std::string_view::npos || href.starts_with("javascript:") ||
      href.starts_with("mailto:")) {
    return std::string(href);
  }
  std::size_t scheme = base.find("://");
  // A base without "://" cannot resolve anything, so href is returned unchanged.
  if (scheme == std::string_view::npos) return std::string(href);
  std::size_t hostEnd = base.find_first_of("/?#", scheme + 3);
  if (hostEnd == std::string_view::npos) hostEnd = base.size();
  if (href.starts_with("//")) return std::string(base.substr(0, scheme + 1)) + std::string(href);
  if (href[0] == '/') return std::string(base.substr(0, hostEnd)) + std::string(href);
  std::string_view path = base.substr(0, base.find_first_of("?#", hostEnd));
  if (href[0] == '?') return std::string(path) + std::string(href);
  if (href[0] == '#') return std::string(base.substr(0, base.find('#', hostEnd))) + std::string(href);
  std::size_t lastSlash = path.rfind('/');
  std::string directory = lastSlash == std::string_view::npos || lastSlash < hostEnd ? std::string(path) + "/"
                                                                                     : std::string(path.substr(0, lastSlash + 1));
  return directory + std::string(href);
}

std::shared_ptr<PageContent> Parse(std::string_view html) { return Parser(html).Run(); }

// The document the pane shows now; a completed load since the last call brings a fresh parse
// of the page served for the pane's address. Null before the pane's first document.
std::shared_ptr<SimPage> CurrentPage(platform::Pane pane) {
  PaneDocument& slot = SlotOf(pane);
  const PaneState& state = PaneOf(pane);
  // The cached page is used while no further load has completed.
  if (slot.page && slot.loadKey == state.completedLoads) return slot.page;
  if (state.completedLoads == 0) return nullptr;
  auto served = gPages.served.find(state.address);
  auto page = std::make_shared<SimPage>();
  page->pane = pane;
  page->loadKey = state.completedLoads;
  page->address = state.address;
  // An address with nothing served parses as empty markup: only html, head and body.
  page->content = Parse(served == gPages.served.end() ? std::string_view() : std::string_view(served->second));
  // Replacing the slot makes every handle into the old page stale.
  slot = {state.completedLoads, page};
  return page;
}

bool IsLive(const SimPage& page) {
  const PaneDocument& slot = SlotOf(page.pane);
  // Both this exact page still sits in its pane's slot and no load has completed since; a page
  // whose content ShowPage replaced stays live.
  return slot.page.get() == &page && slot.loadKey == PaneOf(page.pane).completedLoads;
}

std::string ReadProperty(const SimPage& page, const PageContent& content, const Node& node,
                         std::string_view property) {
  if (property == "type") {
    std::string type = Lower(AttributeOf(node, "type"));
    // An input without a type reads "text" and a button "submit"; other tags give "".
    if (type.empty() && node.tag == "input") return "text";
    if (type.empty() && node.tag == "button") return "submit";
    return type;
  }
  if (property == "className") return AttributeOf(node, "class");
  if (property == "innerText" || property == "outerText") return RenderedText(content, node);
  if (property == "value") return node.value;
  // Only inputs report "true" or "false"; other tags give "".
  if (property == "checked") return node.tag == "input" ? (node.checked ? "true" : "false") : "";
  if (property == "target") return node.target;
  // Resolved against the page address; a missing href stays "" because ResolveAddress returns an
  // empty href unchanged.
  if (property == "href") return ResolveAddress(page.address, AttributeOf(node, "href"));
  if (property == "tagName") {
    std::string tag = node.tag;
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tag;
  }
  // Any other property reads the attribute of its lower-cased name, "" when missing.
  return AttributeOf(node, Lower(property));
}

// Only "", "false" and "0" are false; "FALSE" and "no" are true.
bool Truthy(std::string_view text) { return !(text.empty() || text == "false" || text == "0"); }

}  // namespace
}  // namespace sim

namespace platform {

struct DomDocument::Impl {
  // Liveness is checked at each call, so a document handle goes stale when its pane completes a
  // new load.
  std::shared_ptr<sim::SimPage> page;
};

struct DomElement::Impl {
  std::shared_ptr<sim::SimPage> page;
  std::shared_ptr<sim::PageContent> content;
  // An index into `content`, meaningful only while that content is still the page's.
  int node = 0;

  // The content test catches ShowPage, which keeps the page but swaps its content; NodeRef is used
  // only after this passes, as another content's node list may be shorter.
  bool Live() const { return page && sim::IsLive(*page) && page->content == content; }
  sim::Node& NodeRef() const { return content->nodes[static_cast<std::size_t>(node)]; }

  // "tag#id", else "tag[name=x]", else "tag(n)".
  std::string Label() const {
    const sim::Node& n = NodeRef();
    if (std::string id = sim::AttributeOf(n, "id"); !id.empty()) return n.tag + "#" + id;
    if (std::string name = sim::AttributeOf(n, "name"); !name.empty()) return n.tag + "[name=" + name + "]";
    long position = 0;
    if (auto list = content->byTag.find(n.tag); list != content->byTag.end()) {
      // Position counts from 1 among the body elements of that tag, so a third input with no id or
      // name is "input(3)".
      position = std::find(list->second.begin(), list->second.end(), node) - list->second.begin() + 1;
    }
    return n.tag + "(" + std::to_string(position) + ")";
  }

  void Log(const std::string& action) const {
    // Entries carry the virtual time and the pane's name, as in "parking: click a#go".
    sim::gPages.actions.push_back(
        {sim::NowMs(), std::string(sim::PaneName(page->pane)) + ": " + action});
  }
};

}  // namespace platform

namespace sim {

namespace {

// What a click does by itself: a check box toggles, a radio button ticks, a link navigates or asks
// for a new window.
void ClickEffect(const platform::DomElement::Impl& element, Node& node) {
  if (node.tag == "input") {
    std::string type = Lower(AttributeOf(node, "type"));
    // A check box toggles; a radio button only becomes checked.
    if (type == "checkbox") node.checked = !node.checked;
    if (type == "radio") node.checked = true;
    return;
  }
  if (node.tag != "a") return;
  std::string href = AttributeOf(node, "href");
  // A fragment-only or javascript: href does nothing.
  if (href.empty() || href[0] == '#' || href.starts_with("javascript:")) return;
  std::string address = ResolveAddress(element.page->address, href);
  platform::Pane pane = element.page->pane;
  // node.target can be changed through Set, so setting it to "_blank" before a click turns
  // navigation into a new-window request.
  if (node.target == "_blank") {
    // The browser asks its host for the new window once the click has returned.
    After(0, [pane, address] { RequestNewWindow(pane, address); });
  } else {
    platform::Navigate(pane, address);
  }
}

}  // namespace

// Replaces any earlier script; an empty one runs nothing.
void SetClickScript(ClickScript script) { gPages.clickScript = std::move(script); }

// Used at the next completed load of that address; the page already shown is not touched.
void ServePage(const std::string& address, std::string html) { gPages.served[address] = std::move(html); }

// Swaps the current page's content without a load, so document handles stay live while element
// handles go stale. Before any load it creates a page keyed to the current load count, and the
// next completed load reparses from ServePage, discarding this markup.
void ShowPage(platform::Pane pane, std::string html) {
  auto page = CurrentPage(pane);
  const PaneState& state = PaneOf(pane);
  if (!page) {
    page = std::make_shared<SimPage>();
    page->pane = pane;
    page->loadKey = state.completedLoads;
    page->address = state.address;
    SlotOf(pane) = {state.completedLoads, page};
  }
  page->content = Parse(html);
}

const std::vector<PageAction>& PageActions() { return gPages.actions; }
std::vector<std::string> PageActionTexts() {
  std::vector<std::string> texts;
  for (const auto& action : gPages.actions) texts.push_back(action.text);
  return texts;
}
void ClearPageActions() { gPages.actions.clear(); }

// For tests: does not count as a DOM call; tag is case-insensitive and index counts from 0 among
// body elements of that tag.
std::string PageElementProperty(platform::Pane pane, std::string_view tag, std::size_t index,
                                std::string_view property) {
  auto page = CurrentPage(pane);
  if (!page) return {};
  const PageContent& content = *page->content;
  auto list = content.byTag.find(Lower(tag));
  if (list == content.byTag.end() || index >= list->second.size()) return {};
  return ReadProperty(*page, content, content.nodes[static_cast<std::size_t>(list->second[index])], property);
}

// Counts Get, Set, Call, FireEvent, Find and PageText on handles with an Impl, stale ones
// included; ElementAt does not count.
std::uint64_t DomCallCount() { return gPages.domCalls; }

void ResetPages() { gPages = Pages{}; }

}  // namespace sim

// ---- The document model on the sim ----

namespace platform {

std::string DomElement::Get(std::string_view property) const {
  if (!impl_) return {};
  ++sim::gPages.domCalls;
  // A stale handle still counts as a call but reads "".
  if (!impl_->Live()) return {};
  return sim::ReadProperty(*impl_->page, *impl_->content, impl_->NodeRef(), property);
}

bool DomElement::Set(std::string_view property, std::string_view value) const {
  if (!impl_) return false;
  ++sim::gPages.domCalls;
  if (!impl_->Live()) return false;
  sim::Node& node = impl_->NodeRef();
  // The label is taken before the change, so setting an element's id logs it under its old id.
  std::string label = impl_->Label();
  if (property == "value") {
    // value, checked and target change the element's state, not its attributes; everything else
    // writes an attribute, so Set("type", ...) changes what Get("type") answers.
    node.value = value;
    impl_->Log("write " + label + " = " + std::string(value));
  } else if (property == "checked") {
    node.checked = sim::Truthy(value);
    impl_->Log((node.checked ? "tick " : "untick ") + label);
  } else if (property == "target") {
    node.target = value;
    impl_->Log("target " + label + " = " + std::string(value));
  } else {
    // "className" writes the class attribute, as ReadProperty reads it.
    std::string name = sim::Lower(property == "className" ? "class" : property);
    bool replaced = false;
    for (auto& [key, text] : node.attributes) {
      if (key == name) {
        text = value;
        replaced = true;
      }
    }
    if (!replaced) node.attributes.emplace_back(name, std::string(value));
    impl_->Log("set " + label + " " + std::string(property) + " = " + std::string(value));
  }
  return true;
}

bool DomElement::Call(std::string_view method) const {
  if (!impl_) return false;
  ++sim::gPages.domCalls;
  if (!impl_->Live()) return false;
  sim::Node& node = impl_->NodeRef();
  if (method == "focus") {
    impl_->Log("focus " + impl_->Label());
    return true;
  }
  // Only focus and click are known; anything else returns false without logging.
  if (method != "click") return false;
  const std::string label = impl_->Label();
  // Logged before the default effect, which may navigate, and the page's handler still runs after
  // that with the label taken beforehand.
  impl_->Log("click " + label);
  sim::ClickEffect(*impl_, node);
  // The page's own handler runs once the click's default effect is done.
  if (sim::gPages.clickScript) sim::gPages.clickScript(impl_->page->pane, label);
  return true;
}

bool DomElement::FireEvent(std::string_view eventName) const {
  if (!impl_) return false;
  ++sim::gPages.domCalls;
  if (!impl_->Live()) return false;
  // Only logs; no handler runs, and any event name is accepted.
  impl_->Log("fire " + impl_->Label() + " " + std::string(eventName));
  return true;
}

DomElement DomDocument::Find(const ElementQuery& query) const {
  if (!impl_) return {};
  ++sim::gPages.domCalls;
  const sim::SimPage& page = *impl_->page;
  if (!sim::IsLive(page)) return {};
  const sim::PageContent& content = *page.content;
  // Gives SearchElements, for one tag, rows of the asked property values per element in document
  // order, the first `limit` elements or all when limit is 0; its chosen tag and index then become
  // a handle through ElementAt.
  auto read = [&](std::string_view tag, const std::vector<std::string_view>& properties, std::size_t limit) {
    std::vector<std::vector<std::string>> rows;
    auto list = content.byTag.find(sim::Lower(tag));
    if (list == content.byTag.end()) return rows;
    const std::size_t count = limit == 0 ? list->second.size() : std::min(limit, list->second.size());
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const sim::Node& node = content.nodes[static_cast<std::size_t>(list->second[i])];
      std::vector<std::string> texts;
      texts.reserve(properties.size());
      for (std::string_view property : properties) texts.push_back(sim::ReadProperty(page, content, node, property));
      rows.push_back(std::move(texts));
    }
    return rows;
  };
  const std::optional<ElementPosition> found = SearchElements(query, read);
  return found ? ElementAt(found->tag, found->index) : DomElement{};
}

DomElement DomDocument::ElementAt(std::string_view tag, std::size_t index) const {
  // Counts no DOM call and gives an empty element when stale or out of range.
  if (!impl_ || !sim::IsLive(*impl_->page)) return {};
  const auto& content = impl_->page->content;
  auto list = content->byTag.find(sim::Lower(tag));
  if (list == content->byTag.end() || index >= list->second.size()) return {};
  return DomElement(std::make_shared<DomElement::Impl>(DomElement::Impl{impl_->page, content, list->second[index]}));
}

std::string DomDocument::PageText() const {
  if (!impl_) return {};
  ++sim::gPages.domCalls;
  if (!sim::IsLive(*impl_->page)) return {};
  const sim::PageContent& content = *impl_->page->content;
  // The root's span is the whole stream, so this is all body text.
  return sim::RenderedText(content, content.nodes[sim::kRootNode]);
}

// No escaping: the name is appended as given.
std::string ProgramPageAddress(const std::string& name) { return "res://exitwatch.exe/" + name; }

DocumentLookup LookupDocument(WindowId window) {
  // Windows other than the two pane windows give an empty lookup; a pane window with no document
  // yet gives kFailed.
  if (window != sim::kParkingPaneWindow && window != sim::kCameraPaneWindow) return {};
  auto page = sim::CurrentPage(sim::PaneOfWindow(window));
  if (!page) return {DocumentLookupStatus::kFailed, {}};
  // Each call wraps the same current page in a fresh Impl, so two lookups within one load see the
  // same document.
  return {DocumentLookupStatus::kFound, DomDocument(std::make_shared<DomDocument::Impl>(DomDocument::Impl{page}))};
}

}  // namespace platform
