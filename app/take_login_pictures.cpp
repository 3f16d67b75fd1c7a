// exitwatch --take-login-pictures: the vendor's login page in the login's window, three clicks
// held back from the page, a picture cut around each and proven by the login's own search, the
// login's step taken by the program, and the three pictures written whole into "pictures".
#include "app/take_login_pictures.h"

#include <functional>
#include <optional>
#include <string>

#include "app/system_integration.h"
#include "design/main_window_design.h"
#include "page/auto_login.h"
#include "page/browser_panes.h"
#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/os_name.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"

namespace app {
namespace {

constexpr platform::Pane kPane = platform::Pane::kParking;
constexpr int kPictureScreenWidth = 1920;  // the only width at which the login uses pictures
constexpr int kClickPollMs = 50;
constexpr int kLoginPagePollMs = 500;
// Long enough for a page's hover colours, and their transitions, to go once the cursor has left.
constexpr int kHoverClearMs = 1000;
constexpr int kSettleMs = 500;
constexpr int kNoticeTimeoutMs = 30000;
constexpr int kCancelNoticeMs = 3000;
constexpr int kStopSign = 16;
constexpr int kInformation = 64;

constexpr const char* kNoticeTitle = "拍摄登录图片";

struct PictureSize {
  int width;
  int height;
};

// The three pictures in the order of the login's steps; the sizes the login's sets have.
enum Step { kLoginButton, kRunStatus, kChannelMonitor, kStepCount };
constexpr PictureSize kWin7Sizes[kStepCount] = {{79, 25}, {72, 29}, {61, 22}};
constexpr PictureSize kOtherSizes[kStepCount] = {{73, 30}, {75, 31}, {61, 20}};
constexpr const char* kStepGuides[kStepCount] = {
    "请点击登录按钮“登 录”两字的正中",
    "请点击菜单“运行状态”四字的正中",
    "请把鼠标移到“运行状态”上打开菜单，再点击其中“通道监控”四字的正中",
};

// The last click the pane caught, until the flow takes it.
bool gClickCaught = false;
platform::Point gClick;

const char* FileNameOf(const page::LoginPictureFileNames& names, int step) {
  return step == kLoginButton ? names.loginButton : step == kRunStatus ? names.runStatus : names.channelMonitor;
}

// The guide stands in the window's title: a notice would be modal and keep the pane from clicks.
void Guide(const std::string& text) {
  platform::SetMainWindowTitle(std::string("exitwatch 拍摄登录图片：") + text + "（按 Esc 或关闭窗口取消，不保存任何图片）");
}

[[noreturn]] void Cancel() {
  platform::CatchPaneClicks(kPane, false);
  platform::ShowTimedNotice(kNoticeTitle, "已取消，没有保存任何图片。", kCancelNoticeMs, kInformation);
  platform::EndProgram(kPicturesCancelled);
}

[[noreturn]] void Refuse(const std::string& text, int exitCode) {
  platform::ShowTimedNotice(kNoticeTitle, text, kNoticeTimeoutMs, kStopSign);
  platform::EndProgram(exitCode);
}

// The rectangle whose centre, as the picture search computes it (half the width right of the
// left column, half the height up from the bottom row), is `click`.
platform::Rect CutAround(platform::Point click, PictureSize size) {
  return {click.x - size.width / 2, click.y + size.height / 2 - (size.height - 1), size.width, size.height};
}

// Waits for the technician's click on the pane. The pane's window going away ends the run as a
// cancel (the close box normally gets there first).
platform::Point AwaitClick() {
  gClickCaught = false;
  const platform::WindowId pane = platform::PaneWindow(kPane);
  while (!gClickCaught) {
    platform::DelayWithMessages(kClickPollMs);
    if (!platform::WindowExists(pane)) Cancel();
  }
  return gClick;
}

// Cuts the picture around `click` with the cursor at `cursorAt`, once the page's hover state has
// had time to go, and keeps it only when the login's own search over the pane finds it first at
// that very place. Empty otherwise (a blank part of the page, a caption shown twice, the edge).
std::string CutProvenPicture(support::TemplateImageLocator& locator, platform::Point click, PictureSize size,
                             platform::Point cursorAt) {
  platform::SetCursorPosition(cursorAt);
  platform::DelayWithMessages(kHoverClearMs);
  platform::PixelView pixels;
  if (!platform::CaptureScreenRgb(CutAround(click, size), pixels)) return {};
  std::string bmp = support::EncodePictureBmp(pixels);
  const platform::Point found = page::FindOnParkingPane(locator, bmp);
  if (found.x != click.x || found.y != click.y) return {};
  return bmp;
}

// One step: the guide, the technician's click, the proven picture (repeating until there is
// one), then the login's own step at that place, with the page taking clicks again meanwhile.
// The cursor rests off the pane while the picture is cut, or on `cursorOnTab` when given.
std::string TakeStep(support::TemplateImageLocator& locator, int step, PictureSize size,
                     std::optional<platform::Point> cursorOnTab, const std::function<void(platform::Point)>& loginStep) {
  const std::string title = "第" + std::to_string(step + 1) + "步（共3步）：" + kStepGuides[step];
  Guide(title);
  for (;;) {
    platform::CatchPaneClicks(kPane, true);
    const platform::Point click = AwaitClick();
    Guide("正在截取图片……");
    std::string bmp = CutProvenPicture(locator, click, size, cursorOnTab.value_or(page::PointOffParkingPane()));
    if (!bmp.empty()) {
      Guide("正在执行这一步……");
      platform::CatchPaneClicks(kPane, false);
      loginStep(click);
      // The program's own clicks reach the page before the pane catches clicks again.
      platform::DelayWithMessages(kSettleMs);
      return bmp;
    }
    Guide("没有认准，请点得离文字正中更近一些。" + title);
  }
}

void WaitForLoginPage(const std::string& address) {
  Guide("正在打开登录页 " + address + " ……");
  page::PageDriver& driver = page::SharedDriver();
  const platform::WindowId pane = platform::PaneWindow(kPane);
  while (!driver.WaitForPageText(pane, support::CurrentSite().loginPageText, kLoginPagePollMs)) {
    if (!platform::WindowExists(pane)) Cancel();
  }
}

// Writes the three pictures into the folder, each whole or not at all; a notice sums up.
[[noreturn]] void WritePictures(const std::string (&pictures)[kStepCount], bool win7Set,
                                const PictureSize (&sizes)[kStepCount]) {
  const std::string folder = platform::JoinPath(platform::RunDirectory(), page::kPictureFolderName);
  if (!platform::EnsureDirectory(folder)) {
    Refuse("无法建立文件夹 " + folder + "，图片没有保存。\r\n请确认程序所在的文件夹可以写入后重新拍摄。",
           kPicturesNotWritten);
  }
  const page::LoginPictureFileNames& names = page::LoginPictureFilesFor(win7Set);
  std::string written, failed;
  for (int step = 0; step < kStepCount; ++step) {
    const std::string path = platform::JoinPath(folder, FileNameOf(names, step));
    const std::string line = "\r\n  " + std::string(FileNameOf(names, step)) + "（" +
                             std::to_string(sizes[step].width) + "x" + std::to_string(sizes[step].height) + "）";
    (platform::ReplaceFileAtomically(path, pictures[step]) ? written : failed) += line;
  }
  const char* setName = win7Set ? "Windows 7 用的一套" : "Windows 7 以外系统用的一套";
  if (!failed.empty()) {
    Refuse(std::string("登录图片（") + setName + "）没有全部保存到 " + folder + "。\r\n无法写入：" + failed +
               (written.empty() ? std::string() : "\r\n已写入：" + written) +
               "\r\n请确认这些文件没有只读或被占用后重新拍摄。",
           kPicturesNotWritten);
  }
  platform::ShowTimedNotice(kNoticeTitle,
                            std::string("登录图片（") + setName + "）已保存到 " + folder + "：" + written +
                                "\r\n下次启动时自动登录就用它们。请再运行 --self-check 检查。",
                            kNoticeTimeoutMs, kInformation);
  platform::EndProgram(kPicturesTaken);
}

void OnPicturesWindowCreated() {
  const int width = platform::ScreenWidth();
  if (width != kPictureScreenWidth) {
    Refuse("登录图片只在宽 1920 像素的屏幕上使用，也只能在这样的屏幕上拍摄。\r\n本机屏幕宽 " + std::to_string(width) +
               " 像素：请把分辨率设为 1920*1080 后重新运行。",
           kPicturesWrongScreen);
  }
  // The user, the password and the parking server are the site's. The pictures folder is not
  // read: its files are what this run replaces, and a damaged one must not keep it from doing so.
  const support::SiteReading site = support::LoadSiteFile();
  if (!site.refusal.empty()) Refuse(site.refusal + "\r\n改正后请重新运行。", kPicturesSiteFileRefused);

  // rez.ini is read, never created: the network type decides which login page the booth uses.
  const page::Network network = settings::ReadSetting(settings::kSettingNetworkType) == settings::kNetworkTypeExtranet
                                    ? page::Network::kExtranet
                                    : page::Network::kIntranet;
  const std::string address = page::ParkingAddress(network, "/webpark/");
  // The engine draws the pages in the document mode a start-up asks for, or the pictures would
  // show another rendering than the one the login searches.
  SetBrowserEmulation();
  platform::Navigate(kPane, address);
  // As the start-up shows the window for the login: in front, and not to be minimised.
  platform::ShowMainWindow();
  platform::SetAlwaysOnTop(true);
  platform::SetMinimiseButton(false);
  platform::FocusPane(kPane);
  WaitForLoginPage(address);
  {
    page::BoundDriver driver(kPane);
    page::FillLoginForm(*driver);
  }

  const bool win7Set = page::UsesWin7Pictures(support::GetOsName());
  const PictureSize(&sizes)[kStepCount] = win7Set ? kWin7Sizes : kOtherSizes;
  support::TemplateImageLocator locator;
  std::string pictures[kStepCount];
  pictures[kLoginButton] = TakeStep(locator, kLoginButton, sizes[kLoginButton], std::nullopt, [](platform::Point at) {
    if (!page::PressLoginButton(at)) Cancel();
  });
  platform::Point tab;
  pictures[kRunStatus] = TakeStep(locator, kRunStatus, sizes[kRunStatus], std::nullopt, [&](platform::Point at) {
    tab = at;
    page::OpenRunStatusMenu(at, win7Set);
  });
  // The login searches the entry with the cursor resting on the tab, so a menu that opens on
  // hover stays open for the picture too.
  pictures[kChannelMonitor] =
      TakeStep(locator, kChannelMonitor, sizes[kChannelMonitor], tab, [](platform::Point at) {
        page::ChooseChannelMonitorEntry(at);
      });
  WritePictures(pictures, win7Set, sizes);
}

}  // namespace

int RunTakeLoginPictures() {
  gClickCaught = false;
  platform::MainWindowDesign design = design::MakeMainWindowDesign(platform::ScreenWidth(), platform::ScreenHeight());
  // Shown once the screen has been found fit; the menus do nothing in this run.
  design.visible = false;
  design.title = "exitwatch 拍摄登录图片";
  platform::EventHandlers handlers;
  handlers.windowCreated = OnPicturesWindowCreated;
  handlers.paneClickCaught = [](platform::Pane pane, platform::Point at) {
    if (pane != kPane) return;
    gClick = at;
    gClickCaught = true;
  };
  handlers.cancelKey = [] { Cancel(); };
  handlers.closeRequested = [](platform::CloseReason) -> bool { Cancel(); };
  handlers.newWindowRequested = [](platform::Pane, const std::string&, bool& cancel) { cancel = true; };
  return platform::RunApplication(design, handlers);
}

}  // namespace app
