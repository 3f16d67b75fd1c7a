// The page driver's identifier rules and operations on sim pages: one table of pages and calls.
#include "page/page_driver.h"

#include "page/finder_cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_page.h"

namespace {

using platform::Pane;

using page::NumberedDivs;

std::string Describe(bool result) { return result ? "true" : "false"; }
std::string ElementId(const platform::DomElement& element) { return element.IsEmpty() ? "none" : element.Get("id"); }

struct DriverCase {
  const char* what;
  std::string html;
  std::function<std::string(page::PageDriver&)> call;
  std::string expected;  // "<result> | <page actions and requests, '; '-separated>"
};

class PageDriverOnSim : public ::testing::Test {
 protected:
  void SetUp() override { sim::ResetDesktop(); }

  // Runs `body` on a created desktop, with the parking pane showing `html` and a fresh driver
  // attached to it. New-window requests are recorded and cancelled.
  std::string Run(const std::string& html, const std::function<std::string(page::PageDriver&)>& body) {
    std::vector<std::string> requests;
    std::string result;
    platform::MainWindowDesign design;
    design.width = 1000;
    design.height = 700;
    design.parkingPane.place = {0, 0, 990, 640};
    platform::EventHandlers handlers;
    handlers.newWindowRequested = [&](Pane, const std::string& address, bool& cancel) {
      requests.push_back("new window " + address);
      cancel = true;
    };
    handlers.windowCreated = [&] {
      sim::ShowPage(Pane::kParking, html);
      page::PageDriver driver;
      if (!driver.Attach(platform::PaneWindow(Pane::kParking))) {
        result = "not attached";
        return;
      }
      result = body(driver);
      platform::DelayWithMessages(0);  // lets posted requests arrive
    };
    platform::RunApplication(design, handlers);
    std::string line = result + " |";
    std::string separator = " ";
    for (const auto& action : sim::PageActionTexts()) {
      line += separator + action.substr(action.find(": ") + 2);
      separator = "; ";
    }
    for (const auto& request : requests) {
      line += separator + request;
      separator = "; ";
    }
    for (const auto& navigation : sim::PaneOf(Pane::kParking).navigations) {
      line += separator + "navigate " + navigation;
      separator = "; ";
    }
    return line;
  }
};

TEST_F(PageDriverOnSim, IdentifierRulesAndOperations) {
  const std::string threeTables =
      "<table><tr><td>1</td></tr></table>"
      "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
      "<table><tr><td>3</td></tr></table>";
  const std::string inout = "http://127.0.0.1:8480/webpark/inout.html";
  const std::string link = "<a id=\"other\" href=\"/x\">x</a><a id=\"free_inputOK\" href=\"" + inout + "\">确定</a>";
  auto elapsed = [](std::uint64_t start) { return " at " + std::to_string(sim::NowMs() - start) + " ms"; };

  const DriverCase cases[] = {
      // Text boxes: the type filter, the empty identifier, names, counting.
      {"empty identifier with skip 1: the second text-like input (all lack a name)",
       R"(<input type="hidden" id="h"><input id="a"><input type="submit" id="s"><input type="password" id="b"><input id="c">)",
       [](auto& d) { return Describe(d.FocusTextBox("", 1)); }, "true | focus input#b"},
      {"empty identifier matches an input whose name is missing even when it has an id",
       R"(<input name="u" id="" title="t"><input name="p" id="pw">)",
       [](auto& d) { return Describe(d.FocusTextBox("", 0)); }, "true | focus input[name=u]"},
      {"a name never matches by position",
       R"(<input id="a"><input id="b">)",
       [](auto& d) { return Describe(d.FocusTextBox("username", 0)); }, "false |"},
      {"a name matches name, id or title",
       R"(<input id="a"><input name="x"><input title="username">)",
       [](auto& d) { return Describe(d.FocusTextBox("username", 0)); }, "true | focus input(3)"},
      {"hidden and submit inputs are neither counted nor matched",
       R"(<input type="hidden" id="2"><input type="submit" id="s"><input id="a"><input type="email" id="b">)",
       [](auto& d) { return Describe(d.SetTextBoxValue("2", "abc", 0)); }, "true | write input#b = abc"},
      {"the type filter is a substring test over \"text|password|file|email\"",
       R"(<input type="checkbox" id="c"><input type="ext" id="odd">)",
       [](auto& d) { return Describe(d.FocusTextBox("1", 0)); }, "true | focus input#odd"},
      {"a position beyond the text boxes finds nothing",
       R"(<input id="a"><input type="checkbox" id="c">)",
       [](auto& d) { return Describe(d.SetTextBoxValue("2", "v", 0)); }, "false |"},

      // Check boxes.
      {"check box by position, with the mouse-down event",
       R"(<input id="t"><input type="checkbox" id="c1"><input type="checkbox" id="c2"><input type="checkbox" id="c3"><input type="checkbox" id="c4">)",
       [](auto& d) { return Describe(d.CheckOption("4", 0, true)); }, "true | tick input#c4; fire input#c4 onmousedown"},
      {"check box without the mouse-down event",
       R"(<input type="checkbox" name="chk">)",
       [](auto& d) { return Describe(d.CheckOption("chk", 0, false)); }, "true | tick input[name=chk]"},

      // Buttons: BUTTON elements are numbered after the accepted INPUT elements.
      {"\"4\" names the first BUTTON after three submit inputs",
       R"(<input type="submit" id="s1"><input type="text" id="t"><input type="submit" id="s2"><input type="reset" id="s3"><button id="go">Go</button><button id="later">L</button>)",
       [](auto& d) { return Describe(d.ClickButton("4", 0)); }, "true | click button#go"},
      {"a BUTTON found by id after an INPUT walk that found nothing",
       R"(<input type="button" id="b1"><button name="go">Go</button>)",
       [](auto& d) { return Describe(d.ClickButton("go", 0)); }, "true | click button[name=go]"},
      {"skip passes over the first button whose title matches",
       R"(<input type="button" title="ok" id="b1"><input type="submit" title="ok" id="b2">)",
       [](auto& d) { return Describe(d.ClickButton("ok", 1)); }, "true | click input#b2"},

      // DIVs (the finders' rules are in page/finder_cases.h).
      {"ReadDivText gives the DIV's rendered text",
       "<div>outer <span>与服务器</span>连接成功</div>",
       [](auto& d) { return d.ReadDivText("1", 0); }, "outer 与服务器连接成功 |"},
      {"ClickDiv clicks the DIV named by position",
       NumberedDivs(20), [](auto& d) { return Describe(d.ClickDiv("14", 0)); }, "true | click div#d14"},
      {"ReadDivText of a DIV that is not there is empty",
       NumberedDivs(3), [](auto& d) { return "[" + d.ReadDivText("400", 0) + "]"; }, "[] |"},

      // Links: href, id, title, text, class name, then position; target then click.
      {"ClickLink with same window false asks for a new window",
       link, [](auto& d) { return Describe(d.ClickLink("free_inputOK", 0, false)); },
       "true | target a#free_inputOK = _blank; click a#free_inputOK; new window " + inout},
      {"ClickLink with same window true navigates the pane",
       link, [](auto& d) { return Describe(d.ClickLink("2", 0, true)); },
       "true | target a#free_inputOK = _self; click a#free_inputOK; navigate " + inout},
      {"a link matched by its text",
       link, [](auto& d) { return Describe(d.ClickLink("确定", 0, true)); },
       "true | target a#free_inputOK = _self; click a#free_inputOK; navigate " + inout},
      {"no link, no click",
       link, [](auto& d) { return Describe(d.ClickLink("missing", 0, false)); }, "false |"},

      // Tables.
      {"table 5 of 3 is empty", threeTables, [](auto& d) { return "[" + d.ReadTableText(5) + "]"; }, "[] |"},
      {"table 2 is its whole text", threeTables, [](auto& d) { return d.ReadTableText(2); }, "a\tb\r\nc\td |"},
      {"table 0 is empty", threeTables, [](auto& d) { return "[" + d.ReadTableText(0) + "]"; }, "[] |"},

      // Attach.
      {"Attach to a dead window answers false and keeps the document",
       "<div>kept</div>",
       [](auto& d) {
         bool attached = d.Attach(99);
         return Describe(attached) + " " + d.ReadDivText("1", 0);
       }, "false kept |"},
      {"Attach to a window without a browser keeps the document and answers true",
       "<div>kept</div>",
       [](auto& d) {
         bool attached = d.Attach(sim::kMainWindow);
         return Describe(attached) + " " + d.ReadDivText("1", 0);
       }, "true kept |"},
      {"Attach to a pane without a document yet drops the held one",
       "<div>kept</div>",
       [](auto& d) {
         bool attached = d.Attach(platform::PaneWindow(Pane::kCamera));
         return Describe(attached) + " [" + d.ReadPageText() + "]";
       },
       "false [] |"},

      // WaitForPageText: attach and read every 300 ms.
      {"WaitForPageText answers after one 300 ms wait when the text is shown",
       "<p>欢迎您</p>",
       [&](auto& d) {
         auto start = sim::NowMs();
         bool found = d.WaitForPageText(platform::PaneWindow(Pane::kParking), "欢迎", 500);
         return Describe(found) + elapsed(start);
       },
       "true at 300 ms |"},
      {"WaitForPageText with 500 ms polls twice and gives up",
       "<p>登录</p>",
       [&](auto& d) {
         auto start = sim::NowMs();
         bool found = d.WaitForPageText(platform::PaneWindow(Pane::kParking), "欢迎", 500);
         return Describe(found) + elapsed(start);
       },
       "false at 600 ms |"},
      {"WaitForPageText sees a page that changes while it waits",
       "<p>登录</p>",
       [&](auto& d) {
         auto start = sim::NowMs();
         sim::After(700, [] { sim::ShowPage(Pane::kParking, "<p>欢迎您</p>"); });
         bool found = d.WaitForPageText(platform::PaneWindow(Pane::kParking), "欢迎", 5000);
         return Describe(found) + elapsed(start);
       },
       "true at 900 ms |"},
      {"WaitForPageText on a dead window answers false at once",
       "<p>欢迎您</p>",
       [&](auto& d) {
         auto start = sim::NowMs();
         bool found = d.WaitForPageText(99, "欢迎", 5000);
         return Describe(found) + elapsed(start);
       },
       "false at 0 ms |"},
      {"WaitForPageText attaches the driver to the window it watches",
       "<p>欢迎您</p>",
       [](auto& d) {
         d.Attach(sim::kMainWindow);
         d.WaitForPageText(platform::PaneWindow(Pane::kParking), "欢迎", 500);
         return std::to_string(d.AttachedWindow());
       },
       "2 |"},
  };

  for (const auto& c : cases) {
    sim::ResetDesktop();
    EXPECT_EQ(Run(c.html, c.call), c.expected) << c.what;
  }
}

TEST_F(PageDriverOnSim, FinderRules) {
  for (const auto& c : page::FinderCases()) {
    sim::ResetDesktop();
    EXPECT_EQ(Run(c.html, [&](page::PageDriver& d) { return ElementId(d.Find(c.kind, c.identifier, c.skip)); }),
              c.expected + " |")
        << c.what;
  }
}

TEST_F(PageDriverOnSim, EachOperationIsOneSearchAndOneAction) {
  // On an engine reached by script evaluation every model call is a round trip (WebKit answers
  // the DIV text read after a search from the search's own answer).
  struct CallCase {
    const char* what;
    std::function<void(page::PageDriver&)> call;
    std::uint64_t expectedCalls;
  };
  const std::string html = NumberedDivs(500) +
                           R"(<input id="a"><input type="checkbox" id="c"><button id="b">B</button>)"
                           R"(<a id="l" href="#x">l</a><table><tr><td>t</td></tr></table>)";
  const CallCase cases[] = {
      {"ReadDivText: the search, then the DIV's text", [](auto& d) { d.ReadDivText("400", 0); }, 2},
      {"ClickDiv", [](auto& d) { d.ClickDiv("d7", 0); }, 2},
      {"SetTextBoxValue", [](auto& d) { d.SetTextBoxValue("a", "v", 0); }, 2},
      {"CheckOption with mouse-down: tick and event", [](auto& d) { d.CheckOption("c", 0, true); }, 3},
      {"ClickButton: one search over INPUTs and BUTTONs, then the click", [](auto& d) { d.ClickButton("b", 0); }, 2},
      {"ClickLink: target and click", [](auto& d) { d.ClickLink("l", 0, true); }, 3},
      {"ReadTableText", [](auto& d) { d.ReadTableText(1); }, 1},
  };
  for (const auto& c : cases) {
    sim::ResetDesktop();
    std::uint64_t calls = 0;
    Run(html, [&](page::PageDriver& driver) {
      std::uint64_t before = sim::DomCallCount();
      c.call(driver);
      calls = sim::DomCallCount() - before;
      return std::string();
    });
    EXPECT_EQ(calls, c.expectedCalls) << c.what;
  }
}

// The shared driver through BoundDriver: bound back for a handler still waiting below (the
// wrong-pane mend), and otherwise left where the last handler's attach put it, which the link
// check reads (after a camera login the camera page, after a monitor tick the exit page).
TEST_F(PageDriverOnSim, TheSharedDriverIsBoundBackOnlyForAHandlerStillWaiting) {
  struct Seen {
    std::string camera;   // what a handler's steps read while it runs
    std::string parking;
    std::vector<std::string> afterEnd;  // what the link check reads after each outer handler ended
  } seen;
  platform::MainWindowDesign design;
  design.width = 1000;
  design.height = 700;
  design.parkingPane.place = {0, 0, 990, 640};
  design.cameraPane.place = {0, 0, 990, 640};
  platform::EventHandlers handlers;
  handlers.windowCreated = [&] {
    sim::ShowPage(Pane::kParking, R"(<div id="s">exit page</div>)");
    sim::ShowPage(Pane::kCamera, R"(<div id="s">camera page</div>)");
    page::PageDriver& shared = page::SharedDriver();
    const auto linkCheckReads = [&] { return shared.ReadDivText("s"); };
    shared.Attach(platform::PaneWindow(Pane::kParking));  // a monitor tick was the last

    // A camera login at the top (no handler waits below it).
    { page::BoundDriver login(Pane::kCamera); }
    seen.afterEnd.push_back(linkCheckReads());

    // A monitor tick inside a camera login's wait: the login goes on on its own page; after it,
    // the tick's attach was the last.
    {
      page::BoundDriver login(Pane::kCamera);
      { page::BoundDriver tick(Pane::kParking); seen.parking = tick->ReadDivText("s"); }
      seen.camera = login->ReadDivText("s");
    }
    seen.afterEnd.push_back(linkCheckReads());

    // A camera login inside the automatic login's wait, which then attaches again (as
    // WaitForPageText does before each poll): that attach is the last.
    {
      page::BoundDriver autoLogin(Pane::kParking);
      { page::BoundDriver login(Pane::kCamera); }
      autoLogin->Attach(platform::PaneWindow(Pane::kParking));
      seen.parking += " / " + autoLogin->ReadDivText("s");
    }
    seen.afterEnd.push_back(linkCheckReads());

    // A camera login inside a tick, and the tick ending right after: the login's attach was the last.
    {
      page::BoundDriver tick(Pane::kParking);
      { page::BoundDriver login(Pane::kCamera); }
      // the tick's steps after the wait act on the exit page
      seen.parking += " / " + tick->ReadDivText("s");
    }
    seen.afterEnd.push_back(linkCheckReads());
  };
  platform::RunApplication(design, handlers);
  EXPECT_EQ(seen.camera, "camera page");
  EXPECT_EQ(seen.parking, "exit page / exit page / exit page");
  // After each outer handler: the last handler's own attach decides.
  EXPECT_EQ(seen.afterEnd, (std::vector<std::string>{"camera page", "exit page", "exit page", "camera page"}));
}

TEST(PositionValue, OnlyPlainDigitTextsNameAPosition) {
  const std::pair<const char*, int> cases[] = {
      {"59", 59}, {"4", 4}, {"007", 7}, {"2147483647", 2147483647},
      {"", 0}, {"0", 0}, {"username", 0}, {" 12", 0}, {"12 ", 0}, {"12a", 0}, {"+3", 0}, {"-1", 0},
      {"12.5", 0}, {"2147483648", 0}, {"99999999999999999999", 0}, {"２", 0},
  };
  for (const auto& [identifier, value] : cases) EXPECT_EQ(page::PositionValue(identifier), value) << identifier;
}

}  // namespace
