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

TEST_F(SystemIntegrationTest, ClearBrowserCacheDeletesOnlyTheFilesDirectlyInTheCacheFolder) {
  const std::string cache = "/sim/cache";
  // Files the cache must never reach: the program's own, and some beside the cache folder.
  const std::vector<std::string> outside = {"/sim/run/rez.ini", "/sim/run/应收费车牌信息.txt", "/sim/other.txt", "/boot.ini",
                                            "/sim/cache/sub/deep.dat"};
  struct Case {
    const char* name;
    std::string folder;  // the "Cache" value; "" when it is empty or missing
    std::vector<std::string> inCache;
    std::vector<std::string> survivors;  // of inCache
    bool result;
  } cases[] = {
      {"files, a subfolder and a read-only file", cache,
       {"/sim/cache/a.htm", "/sim/cache/b.gif", "/sim/cache/locked.dat"}, {"/sim/cache/locked.dat"}, true},
      {"only a subfolder", cache, {}, {}, false},
      {"empty or missing value", "", {"/sim/cache/a.htm"}, {"/sim/cache/a.htm"}, false},
      {"a folder that does not exist", "/sim/nowhere", {"/sim/cache/a.htm"}, {"/sim/cache/a.htm"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    for (const auto& path : outside) sim::PutFile(path, "keep");
    for (const auto& path : c.inCache) {
      sim::PutFile(path, "cached", path.find("locked") != std::string::npos ? 1u : 0u);
    }
    sim::SetBrowserCacheFolder(c.folder);

    EXPECT_EQ(ClearBrowserCache(), c.result);

    for (const auto& path : outside) EXPECT_TRUE(sim::PeekFile(path).has_value()) << path;
    for (const auto& path : c.inCache) {
      const bool survives = std::find(c.survivors.begin(), c.survivors.end(), path) != c.survivors.end();
      EXPECT_EQ(sim::PeekFile(path).has_value(), survives) << path;
    }
  }
}

TEST_F(SystemIntegrationTest, ClearCacheItemShowsNothing) {
  sim::PutFile("/sim/cache/a.htm", "cached");
  sim::SetBrowserCacheFolder("/sim/cache");
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandClearCache); });
  scenario::RunProgramUntil(6000);
  EXPECT_FALSE(sim::PeekFile("/sim/cache/a.htm").has_value());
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
