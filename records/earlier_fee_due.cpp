// The evader list's hook and the text of the notice about a plate's earlier fee-due sightings.
#include "records/earlier_fee_due.h"

namespace records {

namespace {

EarlierFeeDueLookup gLookup = nullptr;

// "2026-12-10 14:05" as the record files write a time: "2026年12月10日 14时05分". Text of any
// other shape (the server is outside the booth) is shown as it came.
std::string CnMinute(std::string_view seenAt) {
  constexpr std::string_view kShape = "0000-00-00 00:00";
  if (seenAt.size() != kShape.size()) return std::string(seenAt);
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digitWanted = kShape[i] == '0';
    const bool digit = seenAt[i] >= '0' && seenAt[i] <= '9';
    if (digitWanted ? !digit : seenAt[i] != kShape[i]) return std::string(seenAt);
  }
  return std::string(seenAt.substr(0, 4)) + "年" + std::string(seenAt.substr(5, 2)) + "月" +
         std::string(seenAt.substr(8, 2)) + "日 " + std::string(seenAt.substr(11, 2)) + "时" +
         std::string(seenAt.substr(14, 2)) + "分";
}

}  // namespace

void SetEarlierFeeDueLookup(EarlierFeeDueLookup lookup) { gLookup = lookup; }
EarlierFeeDueLookup CurrentEarlierFeeDueLookup() { return gLookup; }

std::string EarlierFeeDueNoticeText(const std::vector<EarlierFeeDue>& sightings) {
  std::string text;
  for (const EarlierFeeDue& sighting : sightings) {
    if (!text.empty()) text += "\r\n";
    text += "此车曾在" + sighting.carPark + "欠费：" + CnMinute(sighting.seenAt);
  }
  return text;
}

}  // namespace records
