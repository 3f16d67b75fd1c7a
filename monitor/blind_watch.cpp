// Blind spells of the gate watch: what the pane shows instead of the exit page, the paused and
// back notices, the login run again after the vendor ended the session, and their log.
#include "monitor/blind_watch.h"

#include <cstdint>
#include <vector>

#include "design/menu_items.h"
#include "monitor/exit_lane.h"
#include "monitor/lane_cases.h"
#include "monitor/window_sequences.h"
#include "page/auto_login.h"
#include "page/page_driver.h"
#include "platform/booth_log.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "records/date_forms.h"
#include "records/text_operations.h"
#include "support/site_file.h"

namespace monitor {

namespace {

constexpr std::uint64_t kPausedAfterMs = 60'000;          // blind this long before the operator is told
constexpr std::uint64_t kPausedRepeatMs = 10 * 60'000;    // the paused notice again, at the soonest
constexpr std::uint64_t kReloginSpacingMs = 5 * 60'000;   // between two logins the watch starts
// Many vendors lock an account after a few failed logins: two in a row, and the watch stops.
constexpr int kFailedReloginsBeforeStop = 2;
// Sessions that end this often after the watch's own logins are most likely taken by another
// login to the same account (a second booth), which each login of ours takes back in turn.
constexpr std::size_t kSessionEndsBeforeStop = 3;
constexpr std::uint64_t kSessionEndWindowMs = 60 * 60'000;
// Each wait of a login by picture the watch starts: for a picture, for the platform's page after
// the login button, for the exit page's welcome.
constexpr int kReloginWaitLimitMs = 2 * 60'000;

constexpr int kExclamation = 48;
constexpr int kInformation = 64;
constexpr int kPausedNoticeMs = 30'000;
constexpr int kNoticeMs = 10'000;

constexpr std::size_t kHeadingBytes = 60;
constexpr const char* kWatchLogName = "监视日志.txt";
constexpr const char* kWatchLogHeader = "翠岭商城停车管理系统不开闸事件监视日志：监视暂停、恢复和自动重新登录\r\n";

// One blind spell: from the first tick without the exit page to the first tick that reads it.
struct BlindSpell {
  bool blind = false;
  std::uint64_t sinceMs = 0;
  std::string since;         // the local time of its first tick
  std::string sessionEnded;  // when the login page was first seen in it; "" before
  bool pausedNoticeShown = false;
  std::uint64_t pausedNoticeMs = 0;
  std::string reloginFailure;  // why the last login in it did not bring the exit page back
};

BlindSpell gSpell;
bool gReloginRunning = false;
bool gReloginTried = false;
std::uint64_t gLastReloginMs = 0;
bool gStartupLoginFinished = false;
int gFailedReloginsInRow = 0;
bool gSessionFromRelogin = false;                 // the session now open is one the watch logged in
std::vector<std::uint64_t> gSessionEndsAfterRelogin;  // when those sessions ended, the last hour's
std::string gReloginStopped;                      // why the watch no longer logs in; "" while it may
bool gStopNoticeDue = false;

std::uint64_t Now() { return platform::MonotonicMilliseconds(); }

// A line of GBK text cut to at most `bytes` bytes without splitting a character.
std::string Shortened(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t step = static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
    if (end + step > bytes || end + step > text.size()) break;
    end += step;
  }
  return std::string(text.substr(0, end));
}

// The first line of the page text with anything in it, blanks trimmed.
std::string FirstLine(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first != std::string_view::npos) {
      line = line.substr(first);
      return std::string(line.substr(0, line.find_last_not_of(kBlanks) + 1));
    }
    start = end + 1;
  }
  return "";
}

std::string Describe(const PaneView& view) {
  switch (view.shows) {
    case PaneShows::kExitPage: return "出口页面";
    case PaneShows::kLoginPage: return "停车管理系统的登录页面（登录已被结束）";
    case PaneShows::kOtherPage: return "页面“" + view.heading + "”";
    case PaneShows::kNoPage: return "空白（没有页面）";
  }
  return "";
}

// Appends one line with the local time. A log that cannot be written is left: it only records.
void LogWatch(const std::string& what) {
  platform::WriteBoothLogGbk("watch " + what);
  const std::string path = WatchLogPath();
  if (!platform::FileExists(path) && platform::CreateFileWithContent(path, kWatchLogHeader)) {
    platform::SetFileAttributeBits(path, platform::kAttributeHidden);
  }
  platform::SharedFile log = platform::OpenSharedExisting(path);
  if (!log) return;
  platform::AppendLineShared(log, records::CnDateTime() + " " + what);
  platform::CloseShared(log);
}

// Back to a watch that logs in by itself, with nothing counted against it.
void ResumeLoggingInAgain() {
  if (!gReloginStopped.empty()) LogWatch("已手动登录，自动重新登录恢复");
  gReloginStopped.clear();
  gStopNoticeDue = false;
  gFailedReloginsInRow = 0;
  gSessionFromRelogin = false;
  gSessionEndsAfterRelogin.clear();
}

struct ReloginRunningScope {
  ReloginRunningScope() { gReloginRunning = true; }
  ~ReloginRunningScope() { gReloginRunning = false; }
  ReloginRunningScope(const ReloginRunningScope&) = delete;
  ReloginRunningScope& operator=(const ReloginRunningScope&) = delete;
};

// The operator is answering a notice or a question, or works in the shown window: a login that
// takes the window and the mouse now would pull them from under the operator's hands.
bool OperatorBusy() { return platform::IsDialogUp() || platform::IsMainWindowActive(); }

bool MayLogInAgain() {
  if (!ReloginOn() || gReloginRunning || !gStartupLoginFinished || !gReloginStopped.empty()) return false;
  // A login now would take the pane from under a release: it could confirm on a fresh page.
  if (ReleaseInProgress()) return false;
  if (platform::TimerPeriod(platform::Timer::kGateWatch) == 0) return false;
  if (gReloginTried && Now() - gLastReloginMs < kReloginSpacingMs) return false;
  return !OperatorBusy();
}

// The parking page in front, on the window laid out as start-up lays it out for the login: the
// picture search reads what the screen shows over the pane.
void PrepareWindowForLogin() {
  RestoreIfMinimised();
  BackToParkingPage();
  page::LayOutWindowForLogin();
}

// A login that gave up leaves the window as a finished one does: minimisable, hidden, on top
// only when the operator keeps it so.
void RestoreWindowAfterLogin(page::LoginOutcome outcome) {
  if (outcome != page::LoginOutcome::kDone) {
    platform::SetMinimiseButton(true);
    platform::SetAlwaysOnTop(false);
    platform::HideMainWindow();
    platform::SetPlacement(platform::Placement::kMinimised);
  }
  if (platform::MenuCaption(design::kCommandWindowOnTop) == design::kWindowOnTopOn) platform::SetAlwaysOnTop(true);
}

// Logging in again stops until the operator logs in by hand or restarts the program: the watch
// log now, and one notice that stays until answered once the login has ended (the ticks inside
// it must tell of the pause as usual).
void StopLoggingInAgain(const std::string& why) {
  gReloginStopped = why;
  gStopNoticeDue = true;
  LogWatch(why);
}

void ShowStopNoticeIfDue() {
  if (!gStopNoticeDue) return;
  gStopNoticeDue = false;
  platform::ShowTimedNotice("自动登录已停止", gReloginStopped, 0, kExclamation);
}

// A session that the watch's own login opened has ended; the third within an hour stops it.
void CountSessionEnd() {
  if (!gSessionFromRelogin) return;
  gSessionFromRelogin = false;
  const std::uint64_t now = Now();
  std::erase_if(gSessionEndsAfterRelogin, [now](std::uint64_t at) { return now - at >= kSessionEndWindowMs; });
  gSessionEndsAfterRelogin.push_back(now);
  if (gSessionEndsAfterRelogin.size() < kSessionEndsBeforeStop || !gReloginStopped.empty()) return;
  StopLoggingInAgain("停车管理系统一小时内" + std::to_string(gSessionEndsAfterRelogin.size()) +
                     "次在自动重新登录后结束了登录，很可能另有一处用同一账号登录了停车管理系统，已停止自动登录：请确认"
                     "别处没有使用这个账号，或手动登录");
}

void LogInAgain() {
  ReloginRunningScope running;
  gReloginTried = true;
  gLastReloginMs = Now();
  const std::string startedAt = records::CnDateTime();
  LogWatch("自动重新登录开始");
  PrepareWindowForLogin();
  // Where the operator is asked to log in by hand, the login waits for the operator as at
  // start-up; hiding the window after a limit would pull it from under the operator's hands.
  const int waitLimitMs = page::LoginSearchesPictures() ? kReloginWaitLimitMs : 0;
  const page::LoginOutcome outcome = page::LogIn({.waitLimitMs = waitLimitMs, .armGateWatch = false});
  if (outcome == page::LoginOutcome::kWindowGone) return;
  RestoreWindowAfterLogin(outcome);

  PaneView after;
  {
    page::BoundDriver driver(platform::Pane::kParking);
    after = LookAtParkingPane(*driver);
  }
  // A login that went through proves the password; one that left the login page shown did not.
  const bool failed = outcome != page::LoginOutcome::kDone && after.shows == PaneShows::kLoginPage;
  gFailedReloginsInRow = failed ? gFailedReloginsInRow + 1 : 0;
  if (outcome == page::LoginOutcome::kDone) gSessionFromRelogin = true;
  if (after.shows == PaneShows::kExitPage) {
    const std::string loggedInAt = records::CnDateTime();
    LogWatch("自动重新登录成功，出口页面恢复，监视恢复");
    std::string text = "停车管理系统于" + gSpell.sessionEnded + "结束了登录，已于" + loggedInAt +
                       "自动重新登录，不开闸事件监视照常进行。";
    if (gSpell.pausedNoticeShown) text += "\r\n（监视自" + gSpell.since + "起暂停，现已恢复。）";
    gSpell = {};
    platform::ShowTimedNotice("停车管理系统已重新登录", text, kNoticeMs, kInformation);
    return;
  }
  if (outcome == page::LoginOutcome::kGaveUp) {
    gSpell.reloginFailure = startedAt + "的自动重新登录未能打开出口页面";
  } else if (after.shows == PaneShows::kLoginPage) {
    gSpell.reloginFailure = startedAt + "自动重新登录后，停车管理系统随即又结束了登录";
  } else {
    gSpell.reloginFailure = startedAt + "自动重新登录后，停车管理页面又变为" + Describe(after);
  }
  LogWatch(gSpell.reloginFailure);
  if (gFailedReloginsInRow >= kFailedReloginsBeforeStop) {
    StopLoggingInAgain("自动登录两次未成功，已停止自动登录：请检查 site.ini 的 password，或手动登录");
  } else if (outcome == page::LoginOutcome::kDone && after.shows == PaneShows::kLoginPage) {
    CountSessionEnd();
  }
}

// Why the pause lasts and what the watch does about it, for the paused notice.
std::string WhatNext(const PaneView& view) {
  std::string text;
  if (!gSpell.reloginFailure.empty()) {
    text += gSpell.reloginFailure + (gReloginStopped.empty() ? "，每5分钟再试一次。\r\n" : "。\r\n");
  }
  if (view.shows == PaneShows::kLoginPage) {
    if (!gReloginStopped.empty()) {
      text += "自动登录已停止，请打开窗口登录并打开通道监控页面。\r\n";
    } else if (gReloginRunning) {
      text += "登录表单已填好，请在窗口中点击登录按钮登录，并打开通道监控页面。\r\n";
    } else if (!ReloginOn()) {
      text += "自动重新登录已关闭，请打开窗口登录并打开通道监控页面。\r\n";
    } else if (OperatorBusy()) {
      text += "窗口或提示框正在使用，用完后将自动重新登录。\r\n";
    }
  } else {
    text += "请检查网络和停车管理系统。\r\n";
  }
  return text;
}

void TellPaused(const PaneView& view) {
  gSpell.pausedNoticeShown = true;
  gSpell.pausedNoticeMs = Now();
  LogWatch("已提醒监视暂停：" + Describe(view));
  platform::ShowTimedNotice("不开闸事件监视已暂停！",
                            "自" + gSpell.since + "起读不到出口页面，不开闸事件监视已暂停！\r\n停车管理页面现在显示：" +
                                Describe(view) + "。\r\n" + WhatNext(view) +
                                "暂停期间不记录、不放行、不提醒任何车辆，请及时处理！",
                            kPausedNoticeMs, kExclamation);
}

}  // namespace

PaneView LookAtParkingPane(page::PageDriver& driver) {
  const std::string text = driver.ReadPageText();
  const auto hasDiv = [&driver](std::string_view identifier) {
    return !driver.Find(page::ElementKind::kDiv, identifier).IsEmpty();
  };
  // The lanes' DIVs are counted by position, so any long page has them: the exit page is a page
  // with both that shows one of its own marks as well. The greeting is one such mark, never the
  // only one: vendors word it differently, or move it.
  const auto amountDue = [&driver](const ExitLane& lane) {
    return driver.ReadDivText(lane.amountField, 0).starts_with("应收");
  };
  const auto hasFreeExitButton = [&driver](const ExitLane& lane) {
    return !driver.Find(page::ElementKind::kButton, lane.freeExitButton).IsEmpty();
  };
  if (hasDiv(kSouthGateExit.amountField) && hasDiv(kEastZoneExit.amountField) &&
      (records::ContainsText(text, support::CurrentSite().welcomeText) || hasFreeExitButton(kSouthGateExit) ||
       hasFreeExitButton(kEastZoneExit) || amountDue(kSouthGateExit) || amountDue(kEastZoneExit))) {
    return {PaneShows::kExitPage, ""};
  }
  const std::string heading = Shortened(FirstLine(text), kHeadingBytes);
  if (heading.empty()) return {PaneShows::kNoPage, ""};
  // The login page's fifth text input without name, id or title is the password the login types.
  if (records::ContainsText(text, support::CurrentSite().loginPageText) && !driver.Find(page::ElementKind::kTextBox, "", 4).IsEmpty()) {
    return {PaneShows::kLoginPage, ""};
  }
  return {PaneShows::kOtherPage, heading};
}

void WatchBlindTick(const PaneView& view) {
  if (!gSpell.blind) {
    gSpell.blind = true;
    gSpell.sinceMs = Now();
    gSpell.since = records::CnDateTime();
    LogWatch("读不到出口页面，停车管理页面显示：" + Describe(view));
  }
  if (view.shows == PaneShows::kLoginPage) {
    if (gSpell.sessionEnded.empty()) {
      gSpell.sessionEnded = records::CnDateTime();
      CountSessionEnd();
    }
    if (MayLogInAgain()) LogInAgain();
    ShowStopNoticeIfDue();
    if (!gSpell.blind) return;  // the login brought the exit page back
  }
  // The ticks inside a login's waits see its pages, and a notice over the screen could hide the
  // picture it searches for: its end decides. A login that asks the operator to log in by hand
  // searches nothing and may wait long; the operator is told of the pause meanwhile.
  if (gReloginRunning && page::LoginSearchesPictures()) return;
  const std::uint64_t now = Now();
  if (now - gSpell.sinceMs < kPausedAfterMs) return;
  if (gSpell.pausedNoticeShown && now - gSpell.pausedNoticeMs < kPausedRepeatMs) return;
  TellPaused(view);
}

std::optional<std::string> EndBlindSpell() {
  // Ticks inside a login's last pause read the exit page before the login has ended; the login
  // ends the spell itself, with its own notice.
  if (!gSpell.blind || gReloginRunning) return std::nullopt;
  // The session had ended and no login of the watch brought the page back: the operator logged
  // in by hand, and the watch may log in by itself again.
  if (!gSpell.sessionEnded.empty()) ResumeLoggingInAgain();
  std::optional<std::string> back;
  if (gSpell.pausedNoticeShown) back = "出口页面已恢复，不开闸事件监视自" + gSpell.since + "起暂停，现已恢复正常。";
  LogWatch("出口页面恢复，监视恢复");
  gSpell = {};
  return back;
}

void ShowMonitoringBackNotice(const std::string& text) {
  platform::ShowTimedNotice("不开闸事件监视已恢复", text, kNoticeMs, kInformation);
}

void ForgetBlindSpell() { gSpell = {}; }

bool ReloginOn() { return support::CurrentSite().relogin; }

void ResetBlindWatch() {
  gSpell = {};
  gReloginTried = false;
  gLastReloginMs = 0;
  gStartupLoginFinished = false;
  gReloginStopped.clear();
  ResumeLoggingInAgain();
}

void StartupLoginFinished() { gStartupLoginFinished = true; }

std::string WatchLogPath() { return platform::JoinPath(platform::RunDirectory(), kWatchLogName); }
void WriteWatchLog(const std::string& what) { LogWatch(what); }

void OnPaneCloseRefused(platform::Pane pane) {
  // The pane stays on its page; the line tells a technician why a vendor page that meant to close
  // itself (a logout page, say) is still shown.
  LogWatch(std::string(pane == platform::Pane::kParking ? "停车管理页面" : "摄像头页面") +
           "的网页要求关闭窗口（window.close），已拒绝，窗格仍显示原页面");
}

}  // namespace monitor
