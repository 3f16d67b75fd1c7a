// Lane classification of the exit page and the numeric reading of the limit field.
#include "monitor/exit_lane.h"

#include <climits>
#include <string>

#include "page/page_driver.h"

namespace monitor {

namespace {

// GBK bytes of the full-width characters the limit field may carry.
constexpr unsigned char kFullWidthLead = 0xA3;       // ０-９ are A3B0-A3B9, ＋ A3AB, － A3AD
constexpr unsigned char kIdeographicSpaceLead = 0xA1;  // 　 is A1A1

std::string FoldFullWidth(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      folded += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {  // a lone lead byte at the end: keep it, it stops the number
      folded += text[i];
      break;
    }
    auto trail = static_cast<unsigned char>(text[i + 1]);
    if (lead == kFullWidthLead && trail >= 0xB0 && trail <= 0xB9) {
      folded += static_cast<char>('0' + (trail - 0xB0));
    } else if (lead == kFullWidthLead && trail == 0xAB) {
      folded += '+';
    } else if (lead == kFullWidthLead && trail == 0xAD) {
      folded += '-';
    } else if (lead == kIdeographicSpaceLead && trail == 0xA1) {
      folded += ' ';
    } else {
      folded += text[i];
      folded += text[i + 1];
    }
    ++i;  // both bytes of the character are consumed
  }
  return folded;
}

bool IsCBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

LaneCase ClassifyLane(page::PageDriver& driver, const ExitLane& lane) {
  // "应收:" is five GBK bytes: two characters and the colon. A blank before it, a missing colon
  // or an empty field (no vehicle, another page) means there is nothing to look at.
  if (!std::string_view(driver.ReadDivText(lane.amountField)).starts_with("应收:")) return LaneCase::kNone;
  if (driver.ReadDivText(lane.amountField) != "应收:0元") return LaneCase::kFeeDue;
  if (driver.ReadDivText(lane.approximatePlatesField) != "可选近似车牌") return LaneCase::kNone;
  if (driver.ReadDivText(lane.plateField) == "无牌车") return LaneCase::kNoPlate;
  return driver.ReadDivText(lane.entryField) == "入场:" ? LaneCase::kNoEntry : LaneCase::kNone;
}

long LimitValue(std::string_view limitText) {
  std::string text = FoldFullWidth(limitText);
  std::size_t i = 0;
  while (i < text.size() && IsCBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate towards the sign so that LONG_MIN is reachable; clamp like strtol on overflow.
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (negative) {
      if (value < (LONG_MIN + digit) / 10) return LONG_MIN;
      value = value * 10 - digit;
    } else {
      if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
      value = value * 10 + digit;
    }
  }
  return value;
}

}  // namespace monitor
