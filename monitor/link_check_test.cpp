// The link check once a minute: the duplicate-run warning from the status DIV, otherwise a ping
// of the current network's gate server and the warning when it does not answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_network.h"
#include "support/build_configuration.h"

namespace {

using namespace monitor_test;

const std::string kIntranetGate(config::kIntranetGate);
const std::string kExtranetGate(config::kExtranetGate);
const std::string kDuplicateRun = Notice("停车管理系统重复运行",
                                         "停车管理系统已在其他电脑运行，重复运行可能会导致自动处理失效！\r\n"
                                         "建议退出其他电脑（或本机软件）以保证程序正常运行！！",
                                         20000, 48, 60000);

TEST(LinkCheck, StatusTextAndNetworkTypeDecideWhatIsChecked) {
  ASSERT_NE(kIntranetGate, kExtranetGate);  // the network cases below could not tell them apart
  struct Case {
    const char* what;
    std::string status;
    std::optional<std::string> networkType;  // nullopt: no settings file
    std::string pinged;                      // "" for no ping
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"running elsewhere", "与服务器连接成功", "外网", "", {kDuplicateRun}},
      {"the same with a trailing blank", "与服务器连接成功 ", "内网", kIntranetGate, {}},
      {"another status text", "服务器连接正常", "内网", kIntranetGate, {}},
      {"no status text", "", "内网", kIntranetGate, {}},
      {"extranet", "服务器连接正常", "外网", kExtranetGate, {}},
      {"empty network type", "服务器连接正常", "", kIntranetGate, {}},
      {"another network type", "服务器连接正常", "外网版本", kIntranetGate, {}},
      {"no settings file", "服务器连接正常", std::nullopt, kIntranetGate, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    monitor_scene::Reset();
    if (c.networkType) sim::PutFile("/sim/run/rez.ini", "[配置]\r\n窗口热键=否\r\n网络类型=" + *c.networkType + "\r\n", 2);
    exit_page_fixture::Page page;
    page.status = c.status;
    monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(page), .linkTimer = true}, 61000);
    ASSERT_EQ(sim::PingLog().size(), c.pinged.empty() ? 0u : 1u);
    if (!c.pinged.empty()) {
      EXPECT_EQ(sim::PingLog()[0].host, c.pinged);
      EXPECT_EQ(sim::PingLog()[0].timeoutMs, 10000);
      EXPECT_EQ(sim::PingLog()[0].atMs, 60000u);
    }
    EXPECT_EQ(NoticesShown(), c.notices);
  }
}

TEST(LinkCheck, AGateThatDoesNotAnswerIsReportedAfterThePingTimesOut) {
  monitor_scene::Reset();
  sim::SetPingAnswer(kIntranetGate, -1);
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml({}), .linkTimer = true}, 131000);
  ASSERT_EQ(sim::PingLog().size(), 2u);
  const std::string text = "道闸系统已掉线，请检查网络或电源是否正常，并及时处理！";
  // The ping blocks for its 10 s, then the notice stays up to 20 s; a minute after the first
  // tick the next one repeats both.
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice("停车管理系统掉线", text, 20000, 48, 70000),
                                                      Notice("停车管理系统掉线", text, 20000, 48, 130000)}));
  EXPECT_EQ(sim::Notices()[0].closedAt, 90000u);
  EXPECT_EQ(sim::PingLog()[1].atMs, 120000u);
}

TEST(LinkCheck, AGateThatAnswersShowsNothing) {
  monitor_scene::Reset();
  sim::SetPingAnswer(kIntranetGate, 9000);  // slow, but within the time-out
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml({}), .linkTimer = true}, 121000);
  EXPECT_EQ(sim::PingLog().size(), 2u);
  EXPECT_TRUE(sim::Notices().empty());
}

}  // namespace
