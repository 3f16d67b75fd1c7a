// The link check: warns when the parking system also runs on another computer, otherwise pings
// the gate server of the current network and warns when it does not answer.
#include <string>

#include "monitor/exit_event_monitor.h"
#include "page/page_driver.h"
#include "platform/desktop.h"
#include "platform/network.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/site_file.h"

namespace monitor {

namespace {
constexpr int kPingTimeoutMs = 10000;
constexpr int kLinkNoticeMs = 20000;
constexpr int kExclamation = 48;
}  // namespace

void LinkCheck() {
  // The page shows this status text when another computer runs the parking system as well. The
  // check reads whichever document the shared driver holds; monitor ticks bind it to the parking
  // page.
  if (page::SharedDriver().ReadDivText("400", 0) == "与服务器连接成功") {
    platform::ShowTimedNotice("停车管理系统重复运行",
                              "停车管理系统已在其他电脑运行，重复运行可能会导致自动处理失效！\r\n"
                              "建议退出其他电脑（或本机软件）以保证程序正常运行！！",
                              kLinkNoticeMs, kExclamation);
    return;
  }
  bool extranet = settings::ReadSetting(settings::kSettingNetworkType) == settings::kNetworkTypeExtranet;
  const std::string& gate = extranet ? support::CurrentSite().extranetGate : support::CurrentSite().intranetGate;
  if (platform::Ping(gate, kPingTimeoutMs) < 0) {
    platform::ShowTimedNotice("停车管理系统掉线", "道闸系统已掉线，请检查网络或电源是否正常，并及时处理！",
                              kLinkNoticeMs, kExclamation);
  }
}

}  // namespace monitor
