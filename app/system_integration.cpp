// System integration: auto-start, browser emulation, network switch, cache clearing.
#include "app/system_integration.h"

#include <string>

#include "app/menu_commands.h"
#include "design/menu_items.h"
#include "page/browser_panes.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"

namespace app {
namespace {

// The browser engine version the panes must emulate (IE 11 edge mode on Windows).
constexpr unsigned kBrowserEmulationVersion = 11000;

}  // namespace

bool IsAutoStartRegistered() { return platform::IsAutoStartRegistered(); }

void ToggleAutoStart() {
  if (IsAutoStartRegistered()) {
    platform::SetMenuCaption(design::kCommandAutoStart, design::kAutoStartOff);
    platform::DeleteAutoStart();
    return;
  }
  platform::SetMenuCaption(design::kCommandAutoStart, design::kAutoStartOn);
  platform::ShowTimedNotice("提示信息",
                            "加入开机启动项可能会导致360等安全软件的误报\r\n"
                            "请知悉并勾选（不再提醒）选择（允许本程序所有操作）！\r\n"
                            "按确定后开始写入启动信息，如有弹窗请按提示操作！",
                            5000, 64);
  platform::WriteAutoStart(platform::JoinPath(platform::RunDirectory(), platform::ExecutableFileName()));
  // Writing the machine-wide value needs admin rights: read it back to know whether it took.
  if (IsAutoStartRegistered()) {
    platform::SetMenuCaption(design::kCommandAutoStart, design::kAutoStartOn);
    return;
  }
  platform::SetMenuCaption(design::kCommandAutoStart, design::kAutoStartOff);
  platform::ShowTimedNotice("提示信息", "写入启动信息失败！\r\n如有安全提示请信任或者暂时退出安全软件", 5000, 64);
}

void SetBrowserEmulation() {
  platform::WriteBrowserEmulation(platform::ExecutableFileName(), kBrowserEmulationVersion);
}

void SwitchNetworkType() {
  if (platform::MenuCaption(design::kCommandNetworkType) == design::kNetworkExtranet) {
    platform::SetMenuItemVisible(design::kCommandBackToExtranetLogin, false);
    platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kIntranet, "/webpark"));
    platform::Navigate(platform::Pane::kCamera, page::CameraAddress("/"));
    platform::SetMenuCaption(design::kCommandNetworkType, design::kNetworkIntranet);
    platform::SetMenuItemVisible(design::kCommandBackToLogin, true);
    // One notice: the switch made, or that it will not hold after a restart.
    if (KeepSwitchChoice(settings::kSettingNetworkType, settings::kNetworkTypeIntranet)) {
      platform::ShowTimedNotice("已返回内网版本！", "已返回内网版本！", 5000, 64);
    }
    return;
  }
  platform::SetMenuItemVisible(design::kCommandBackToExtranetLogin, true);
  platform::SetMenuItemVisible(design::kCommandBackToLogin, false);
  platform::SetMenuCaption(design::kCommandNetworkType, design::kNetworkExtranet);
  SetBrowserEmulation();
  platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kExtranet, "/webpark"));
  KeepSwitchChoice(settings::kSettingNetworkType, settings::kNetworkTypeExtranet);
}

// Through the system's cache functions, not by deleting the files of a folder: the browser keeps
// its cache in subfolders, which a search of the folder's own files never reaches (it deleted
// nothing), and a folder search could reach files that are not the cache's. The operator pressed
// the item because the login went wrong, so the notice says what happened; a number only where
// the system counted (WebKit removes the cache's data without a count of entries).
bool ClearBrowserCache() {
  const platform::CacheClearing cleared = platform::ClearBrowserCacheEntries();
  std::string text;
  int style = 64;
  if (!cleared.reached) {
    text = "未能清空浏览器缓存：无法使用系统的缓存功能";
    style = 48;
  } else if (cleared.deleted == 0 && cleared.kept == 0) {
    text = "浏览器缓存已是空的，没有要删除的内容";
  } else if (!cleared.counted) {
    text = "已清空浏览器缓存";
  } else {
    text = "已清空浏览器缓存：删除 " + std::to_string(cleared.deleted) + " 项";
    if (cleared.kept > 0) text += "，" + std::to_string(cleared.kept) + " 项正在使用，未删除";
  }
  platform::ShowTimedNotice("清空缓存", text, 3000, style);
  return cleared.deleted > 0;
}

int GetTaskbarThickness() {
  const platform::TaskbarPosition taskbar = platform::QueryTaskbarPosition();
  switch (taskbar.edge) {
    case 0:  // left
    case 2:  // right
      return taskbar.rect.width;
    case 1:  // top
    case 3:  // bottom
      return taskbar.rect.height;
    default:
      return 0;
  }
}

}  // namespace app
