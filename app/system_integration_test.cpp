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
// they reach nothing else); the result says whether any went.
TEST_F(SystemIntegrationTest, ClearBrowserCacheDeletesTheCachesEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> inUse;
    bool result;
  } cases[] = {
      {"entries, one in use", {"http://a/x.htm", "http://a/y.gif", "http://a/busy.js"}, {"http://a/busy.js"}, true},
      {"an empty cache", {}, {}, false},
      {"only entries in use", {"http://a/busy.js"}, {"http://a/busy.js"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::PutFile("/sim/run/rez.ini", "keep");
    sim::SetBrowserCacheEntries(c.entries, c.inUse);
    EXPECT_EQ(ClearBrowserCache(), c.result);
    EXPECT_EQ(sim::BrowserCacheEntries(), c.inUse);
    EXPECT_TRUE(sim::PeekFile("/sim/run/rez.ini").has_value());
  }
}

TEST_F(SystemIntegrationTest, ClearCacheItemShowsNothing) {
  sim::SetBrowserCacheEntries({"http://a/x.htm"});
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandClearCache); });
  scenario::RunProgramUntil(6000);
  EXPECT_TRUE(sim::BrowserCacheEntries().empty());
  EXPECT_TRUE(sim::Notices().empty());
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
