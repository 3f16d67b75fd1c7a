// The question a booth asks the chain's evader list when a fee-due car stands at its lane: was
// the plate recorded fee-due elsewhere on an earlier day? The list is a library the program
// links; it answers through the hook the program installs, and the notice is made here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace records {

// A fee-due sighting of the plate at another car park, or by the other booth here.
struct EarlierFeeDue {
  std::string carPark;  // GBK
  std::string seenAt;   // "YYYY-MM-DD HH:MM"
};

struct EarlierFeeDueAnswer {
  enum Kind {
    kNotAsked,  // no list is in use (site.ini's evader_list is empty): nothing to tell or log
    kAnswered,  // `sightings` holds the list's answer, newest first (maybe none)
    kNoAnswer,  // no answer within the bound; `whyNot` says why (GBK)
  };
  Kind kind = kNotAsked;
  std::vector<EarlierFeeDue> sightings;
  std::string whyNot;
};

// How long the tick waits for the list's answer.
inline constexpr int kEarlierFeeDueWaitMs = 1000;

// Asks about `plate` (GBK) before the day `today` ("YYYY-MM-DD"), returning within `waitMs`.
// None by default; the program sets one when it links the evader list.
using EarlierFeeDueLookup = EarlierFeeDueAnswer (*)(std::string_view plate, std::string_view today, int waitMs);
void SetEarlierFeeDueLookup(EarlierFeeDueLookup lookup);
EarlierFeeDueLookup CurrentEarlierFeeDueLookup();

// The notice's text: one line per sighting, "此车曾在甲停车场欠费：2026年12月10日 14时05分".
std::string EarlierFeeDueNoticeText(const std::vector<EarlierFeeDue>& sightings);

}  // namespace records
