// The finders' identifier rules as a table of small pages, shared by the tests that run the rules
// on the sim (page/page_driver_test.cpp) and in a real WebKit page (platform/linux/gui_dom_test.cpp),
// so both engines are held to the same answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "page/page_driver.h"

namespace page {

struct FinderCase {
  const char* what;
  std::string html;  // the body's content
  ElementKind kind;
  std::string identifier;  // GBK, as the program's texts are
  int skip = 0;
  std::string expected;  // the chosen element's id; "none" when nothing is chosen
};

// `count` DIVs with ids "d1".. and the text "x", except the texts given by position.
inline std::string NumberedDivs(int count, const std::vector<std::pair<int, std::string>>& texts = {}) {
  std::string html;
  for (int i = 1; i <= count; ++i) {
    std::string text = "x";
    for (const auto& [position, given] : texts) {
      if (position == i) text = given;
    }
    html += "<div id=\"d" + std::to_string(i) + "\">" + text + "</div>";
  }
  return html;
}

inline std::vector<FinderCase> FinderCases() {
  using K = ElementKind;
  const std::string link =
      R"(<a id="other" href="/x" class="nav">x</a><a id="ok" href="http://127.0.0.1:8480/webpark/inout.html">确定</a>)";
  return {
      // Text boxes: the type filter, the empty identifier, names, counting.
      {"empty identifier with skip 1: the second text-like input (all lack a name)",
       R"(<input type="hidden" id="h"><input id="a"><input type="submit" id="s"><input type="password" id="b"><input id="c">)",
       K::kTextBox, "", 1, "b"},
      {"a name never matches by position", R"(<input id="a"><input id="b">)", K::kTextBox, "username", 0, "none"},
      {"a name matches name, id or title", R"(<input id="a"><input name="x" id="b"><input title="username" id="c">)",
       K::kTextBox, "username", 0, "c"},
      {"hidden and submit inputs are neither counted nor matched",
       R"(<input type="hidden" id="2"><input type="submit" id="s"><input id="a"><input type="email" id="b">)",
       K::kTextBox, "2", 0, "b"},
      {"file inputs are text boxes, check boxes are not",
       R"(<input type="checkbox" id="c"><input type="file" id="f">)", K::kTextBox, "1", 0, "f"},
      {"a position beyond the text boxes finds nothing", R"(<input id="a"><input type="checkbox" id="c">)",
       K::kTextBox, "2", 0, "none"},
      {"matches are whole and case-sensitive", R"(<input name="User"><input name="username1"><input id="z">)",
       K::kTextBox, "user", 0, "none"},

      // Check boxes.
      {"check box by position among check boxes only",
       R"(<input id="t"><input type="checkbox" id="c1"><input type="checkbox" id="c2"><input type="checkbox" id="c3"><input type="checkbox" id="c4">)",
       K::kCheckBox, "4", 0, "c4"},
      {"check box by name", R"(<input type="checkbox" id="c1"><input type="checkbox" name="chk" id="c2">)",
       K::kCheckBox, "chk", 0, "c2"},

      // Buttons: BUTTON elements are numbered after the accepted INPUT elements.
      {"\"4\" names the first BUTTON after three submit inputs",
       R"(<input type="submit" id="s1"><input type="text" id="t"><input type="submit" id="s2"><input type="reset" id="s3"><button id="go">Go</button><button id="later">L</button>)",
       K::kButton, "4", 0, "go"},
      {"a BUTTON found by name after an INPUT walk that found nothing",
       R"(<input type="button" id="b1"><button name="go" id="b2">Go</button>)", K::kButton, "go", 0, "b2"},
      {"skip passes over the first button whose title matches",
       R"(<input type="button" title="ok" id="b1"><input type="submit" title="ok" id="b2">)", K::kButton, "ok", 1, "b2"},
      {"skip carries on from the INPUT walk into the BUTTON walk",
       R"(<input type="button" name="go" id="b1"><button name="go" id="b2">Go</button>)", K::kButton, "go", 1, "b2"},

      // DIVs: class name, text, name, id, title, then position.
      {"\"59\" by position on a page without a DIV carrying \"59\"", NumberedDivs(70), K::kDiv, "59", 0, "d59"},
      {"\"59\" names an earlier DIV whose whole text is \"59\"", NumberedDivs(70, {{12, "59"}}), K::kDiv, "59", 0, "d12"},
      {"a DIV whose text only contains \"59\" does not match", NumberedDivs(70, {{12, "59元"}}), K::kDiv, "59", 0,
       "d59"},
      {"\"59\" on a page of 58 DIVs finds nothing", NumberedDivs(58), K::kDiv, "59", 0, "none"},
      {"skip passes over an attribute match, and a position reached first wins",
       NumberedDivs(5, {{1, "3"}, {5, "3"}}), K::kDiv, "3", 1, "d3"},
      {"skip passes over the n-th DIV itself when it matches; the next match wins",
       NumberedDivs(5, {{3, "3"}, {5, "3"}}), K::kDiv, "3", 1, "d5"},
      {"DIV matched by class name", R"(<div id="a">x</div><div class="status" id="b">y</div>)", K::kDiv, "status", 0,
       "b"},
      {"DIV matched by its rendered text across inner elements",
       R"(<div id="a">x</div><div id="b">与服务器<span>连接成功</span></div>)", K::kDiv, "与服务器连接成功", 0, "b"},
      {"DIV matched by a name attribute", R"(<div id="a">x</div><div id="b" name="lane">y</div>)", K::kDiv, "lane", 0,
       "b"},
      {"DIV matched by title", R"(<div id="a">x</div><div id="b" title="t">y</div>)", K::kDiv, "t", 0, "b"},
      {"nested DIVs count in document order", R"(<div id="o"><div id="i1">a</div><div id="i2">b</div></div>)", K::kDiv,
       "3", 0, "i2"},

      // Links: href, id, title, text, class name, then position.
      {"a link by id", link, K::kLink, "ok", 0, "ok"},
      {"a link by its whole address", link, K::kLink, "http://127.0.0.1:8480/webpark/inout.html", 0, "ok"},
      {"a link by position", link, K::kLink, "2", 0, "ok"},
      {"a link by its text", link, K::kLink, "确定", 0, "ok"},
      {"a link by class name", link, K::kLink, "nav", 0, "other"},
      {"no link", link, K::kLink, "missing", 0, "none"},
  };
}

}  // namespace page
