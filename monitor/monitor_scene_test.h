// The program's event handlers on the simulated desktop, started in the state the automatic
// login leaves behind, for the monitor's scenario tests and benchmarks; and what the tests
// share to read back notices and record files.
//
// The start-up sequence and the login are left out on purpose: they have their own tests, and a
// monitor scenario should not hang on them. Everything else is the program's own table: menu
// commands, tray, hot-keys, placement, pane events (the new-window rule included) and both timers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/menu_commands.h"
#include "app/program.h"
#include "app/window_presence.h"
#include "design/main_window_design.h"
#include "monitor/blind_watch.h"
#include "monitor/exit_event_monitor.h"
#include "monitor/lane_cases.h"
#include "page/browser_panes.h"
#include "page/login_pictures.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_reset.h"
#include "support/posted_notices.h"
#include "support/site_file.h"

namespace monitor_scene {

inline std::string ExitPageAddress() {
  return page::ParkingAddress(page::Network::kIntranet, "/webpark/view/inandoutpark/channelmonitor.jsp");
}
// Where the parking pane goes when the confirming link asks for a new window.
inline std::string ChoicePageAddress() {
  return page::ParkingAddress(page::Network::kIntranet, "/webpark/view/inandoutpark/choiceinandout2.jsp");
}

// A new machine and a process that has just started (no-plate count 0, no hot-keys).
inline void Reset() {
  sim::ResetAll();
  app::ResetWindowPresence();
  monitor::ResetNoPlateAutoCount();
  monitor::ResetBlindWatch();
  support::UseSite(support::BuiltInSite());
  page::UseBuiltInLoginPictures();
  support::TakePostedNotices();  // none left over from an earlier test
}

struct Start {
  std::string exitPage;     // served at the exit page's address; the parking pane loads it at 0
  bool linkTimer = false;   // LinkTestTimer every 60 s, as the program runs it
  bool windowShown = false; // else hidden and not minimised, as the login leaves it
  std::function<void()> then = nullptr;  // runs once the scene stands (at virtual time 0)
};

// Runs until `endAtMs` (virtual); returns what RunApplication returns (sim::kStillRunning when
// the program was still running then). GateWatchTimer ticks at 10000, 20000, ... The window
// and page logs start empty.
inline int Run(const Start& start, std::uint64_t endAtMs) {
  sim::ServePage(ExitPageAddress(), start.exitPage);
  platform::EventHandlers handlers;
  handlers.windowCreated = [&start] {
    if (start.linkTimer) platform::SetTimerPeriod(platform::Timer::kLinkTest, design::kLinkTestPeriodMs);
    platform::Navigate(platform::Pane::kParking, ExitPageAddress());
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 10000);
    monitor::StartupLoginFinished();
    if (!start.windowShown) platform::HideMainWindow();
    sim::ClearWindowLog();
    sim::ClearPageActions();
    if (start.then) start.then();
  };
  handlers.menuCommand = app::OnMenuCommand;
  handlers.trayEvent = app::OnTrayEvent;
  handlers.hotkey = app::OnHotkey;
  handlers.timerTick = app::OnTimerTick;
  handlers.documentCompleted = page::OnDocumentCompleted;
  handlers.newWindowRequested = page::OnNewWindowRequested;
  handlers.closeRequested = app::OnCloseRequested;
  handlers.placementChanged = app::OnPlacementChanged;
  handlers.taskbarCreated = app::OnTaskbarCreated;
  handlers.windowDestroying = app::OnWindowDestroying;
  handlers.paneCloseRefused = monitor::OnPaneCloseRefused;
  sim::EndRunAt(endAtMs);
  return platform::RunApplication(design::MakeMainWindowDesign(platform::ScreenWidth(), platform::ScreenHeight()),
                                  handlers);
}

// Runs `body` once inside a created main window (for tests and benchmarks of one operation);
// the parking pane shows `html` without any load.
inline void InsideWindow(const std::string& html, const std::function<void()>& body) {
  platform::EventHandlers handlers;
  handlers.windowCreated = [&] {
    sim::ShowPage(platform::Pane::kParking, html);
    body();
  };
  sim::EndRunAt(sim::NowMs());
  platform::RunApplication(design::MakeMainWindowDesign(platform::ScreenWidth(), platform::ScreenHeight()), handlers);
}

}  // namespace monitor_scene

namespace monitor_test {

inline const std::string kFeeDuePath = "/sim/run/应收费车牌信息.txt";
inline const std::string kNoEntryPath = "/sim/run/无入场记录车牌信息.txt";
inline const std::string kFeeDueHeader =
    "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
    "以下是应收费车牌信息，系统已自动记录，请确认是否已收费！！\r\n";
inline const std::string kNoEntryHeader =
    "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
    "以下是停车场无入场记录车牌信息，重复出现次数过多则表示有可能存在恶意逃费，请重视！！\r\n";
inline const std::string kFeeDueSeparatorToday = "===================2024年03月08日=====================\r\n";
inline const std::string kNoEntrySeparatorToday = "==============2024年03月08日================\r\n";

inline std::string FileBytes(const std::string& path) {
  auto file = sim::PeekFile(path);
  return file ? file->bytes : "<missing>";
}

// "title | text | timeout | style | @opened"
inline std::string Describe(const sim::Notice& notice) {
  return notice.title + " | " + notice.text + " | " + std::to_string(notice.timeoutMs) + " | " +
         std::to_string(notice.style) + " | @" + std::to_string(notice.openedAt);
}
inline std::string Notice(const std::string& title, const std::string& text, int timeoutMs, int style,
                          std::uint64_t openedAt) {
  return title + " | " + text + " | " + std::to_string(timeoutMs) + " | " + std::to_string(style) + " | @" +
         std::to_string(openedAt);
}
inline std::vector<std::string> NoticesShown() {
  std::vector<std::string> shown;
  for (const auto& notice : sim::Notices()) shown.push_back(Describe(notice));
  return shown;
}

inline const std::string kEventTitle = "发现不开闸事件！";

inline std::string FeeDueText(const std::string& plate, const std::string& amount) {
  return "发现疑似应收费车辆！车牌号：" + plate + "\r\n\r\n" + amount + "\r\n\r\n系统已自动记录，请确认并处理！";
}
inline std::string FeeDueNotice(const std::string& plate, const std::string& amount, std::uint64_t at) {
  return Notice(kEventTitle, FeeDueText(plate, amount), 3000, 64, at);
}

}  // namespace monitor_test
