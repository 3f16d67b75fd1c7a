// Small helpers the monitor's scenario tests share: the record files' paths and headers, and
// notices and files in a form that reads well in a failed expectation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"

namespace monitor_test {

// Gives the monitor's scenario tests one readable form to compare against: the record files' paths
// with their expected header and separator lines, file contents read from the simulated file
// store, and notices flattened into "title | text | timeout | style | @opened" strings. Notice
// builds the same string that Describe makes from a shown notice, so an expected list built with
// Notice or FeeDueNotice compares directly with NoticesShown.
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

// Returns "<missing>" when the simulated file does not exist, so an absent file fails an equality
// check with a visible value instead of an empty string.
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
// Keeps the order that sim::Notices gives, so an expected vector also checks the order in which
// notices appeared.
inline std::vector<std::string> NoticesShown() {
  std::vector<std::string> shown;
  for (const auto& notice : sim::Notices()) shown.push_back(Describe(notice));
  return shown;
}

inline const std::string kEventTitle = "发现不开闸事件！";

inline std::string FeeDueText(const std::string& plate, const std::string& amount) {
  return "发现疑似应收费车辆！车牌号：" + plate + "\r\n\r\n" + amount + "\r\n\r\n系统已自动记录，请确认并处理！";
}
// Fixes the timeout at 3000 and the style at 64; for example, FeeDueNotice(plate, amount, 10000)
// ends in " | 3000 | 64 | @10000".
inline std::string FeeDueNotice(const std::string& plate, const std::string& amount, std::uint64_t at) {
  return Notice(kEventTitle, FeeDueText(plate, amount), 3000, 64, at);
}

}  // namespace monitor_test
