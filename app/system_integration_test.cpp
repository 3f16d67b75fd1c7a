// System integration on the sim: clearing the browser cache (and never anything else), the
// browser emulation value and the task bar's thickness.
#include "app/system_integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "design/menu_items.h"
#include "platform/system.h"

namespace app {
namespace {

class SystemIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override { scenario::ResetMachine(); }
};

// The cache's entries go through the system's cache functions (each backend's own test shows
// they reach nothing else); the result says whether any went, and the notice what went: with the
// system's counts where it keeps them, without a number where it does not, and a warning when the
// cache could not be reached.
TEST_F(SystemIntegrationTest, ClearBrowserCacheDeletesTheEntriesAndSaysWhatWent) {
  struct Case {
    const char* name;
    sim::BrowserCacheKind kind;
    std::vector<std::string> entries;
    std::vector<std::string> inUse;
    bool result;
    std::vector<std::string> left;
    const char* text;
    int style;
  } cases[] = {
      {"counted, one in use", sim::BrowserCacheKind::kCounted,
       {"http://a/x.htm", "http://a/y.gif", "http://a/busy.js"}, {"http://a/busy.js"}, true, {"http://a/busy.js"},
       "已清空浏览器缓存：删除 2 项，1 项正在使用，未删除", 64},
      {"counted, none in use", sim::BrowserCacheKind::kCounted, {"http://a/x.htm"}, {}, true, {},
       "已清空浏览器缓存：删除 1 项", 64},
      {"counted, only entries in use", sim::BrowserCacheKind::kCounted, {"http://a/busy.js"}, {"http://a/busy.js"},
       false, {"http://a/busy.js"}, "已清空浏览器缓存：删除 0 项，1 项正在使用，未删除", 64},
      {"counted, an empty cache", sim::BrowserCacheKind::kCounted, {}, {}, false, {},
       "浏览器缓存已是空的，没有要删除的内容", 64},
      {"uncounted: no number", sim::BrowserCacheKind::kUncounted, {"http://a/x.htm", "http://a/y.gif"}, {}, true, {},
       "已清空浏览器缓存", 64},
      {"uncounted, an empty cache", sim::BrowserCacheKind::kUncounted, {}, {}, false, {},
       "浏览器缓存已是空的，没有要删除的内容", 64},
      {"unreachable: nothing deleted", sim::BrowserCacheKind::kUnreachable, {"http://a/x.htm"}, {}, false,
       {"http://a/x.htm"}, "未能清空浏览器缓存：无法使用系统的缓存功能", 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::PutFile("/sim/run/rez.ini", "keep");
    sim::SetBrowserCacheKind(c.kind);
    sim::SetBrowserCacheEntries(c.entries, c.inUse);
    EXPECT_EQ(ClearBrowserCache(), c.result);
    EXPECT_EQ(sim::BrowserCacheEntries(), c.left);
    EXPECT_TRUE(sim::PeekFile("/sim/run/rez.ini").has_value());
    ASSERT_EQ(sim::Notices().size(), 1u);
    EXPECT_EQ(sim::Notices()[0].title, "清空缓存");
    EXPECT_EQ(sim::Notices()[0].text, c.text);
    EXPECT_EQ(sim::Notices()[0].timeoutMs, 3000);
    EXPECT_EQ(sim::Notices()[0].style, c.style);
  }
}

// From the menu the notice closes by itself and the item keeps its caption.
TEST_F(SystemIntegrationTest, ClearCacheItemTellsAndClosesByItself) {
  sim::SetBrowserCacheEntries({"http://a/x.htm"});
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandClearCache); });
  scenario::RunProgramUntil(9000);
  EXPECT_TRUE(sim::BrowserCacheEntries().empty());
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_EQ(sim::Notices()[0].text, "已清空浏览器缓存：删除 1 项");
  EXPECT_EQ(sim::Notices()[0].closedAt, sim::Notices()[0].openedAt + 3000);
  EXPECT_EQ(sim::Caption(design::kCommandClearCache), "清空缓存(登录出错点击)");
}

TEST_F(SystemIntegrationTest, BrowserEmulationIsWrittenEveryTime) {
  platform::WriteBrowserEmulation("exitwatch.exe", 7000);
  SetBrowserEmulation();
  EXPECT_EQ(sim::BrowserEmulationValue("exitwatch.exe"), 11000u);
}

TEST_F(SystemIntegrationTest, TaskbarThicknessFollowsItsEdge) {
  struct Case {
    int edge;
    int expected;
  } cases[] = {{0, 60}, {1, 30}, {2, 60}, {3, 30}, {4, 0}, {-1, 0}};
  for (const Case& c : cases) {
    sim::SetTaskbar({c.edge, {100, 200, 60, 30}});
    EXPECT_EQ(GetTaskbarThickness(), c.expected) << "edge " << c.edge;
  }
}

}  // namespace
}  // namespace app
