// The two exit lanes of the vendor's exit page: where each lane's fields sit, which case stands
// at a lane, and how the limit field reads as a number.
#pragma once

#include <string>
#include <string_view>

#include "support/site_file.h"

namespace page {
class PageDriver;
}

namespace monitor {

// One exit lane of the exit page. The field identifiers are DIV identifiers for ReadDivText
// (always skip 0); on the vendor's page they name the DIVs at those positions.
struct ExitLane {
  std::string support::Site::*name;         // the site's name of the exit, written into record lines
  std::string_view amountField;             // "应收:" + amount + "元"; "应收:0元" when nothing is due
  std::string_view exitTimeField;           // exit date and time; its first 10 bytes date the event
  std::string_view limitField;              // a fee-due alert needs it to read at most 600
  std::string_view plateField;              // the recognised plate; "无牌车" without one
  std::string_view approximatePlatesField;  // "可选近似车牌" when the page offers look-alike plates
  std::string_view entryField;              // exactly "入场:" without an entry record
  int paymentTable = 0;                     // ReadTableText number; holds mobile payments
  std::string_view freeExitButton;          // the automatic release clicks it
};

inline constexpr ExitLane kSouthGateExit{
    .name = &support::Site::southExitName,
    .amountField = "59",
    .exitTimeField = "42",
    .limitField = "43",
    .plateField = "41",
    .approximatePlatesField = "45",
    .entryField = "53",
    .paymentTable = 3,
    .freeExitButton = "outfreeid_3",
};

inline constexpr ExitLane kEastZoneExit{
    .name = &support::Site::eastExitName,
    .amountField = "35",
    .exitTimeField = "18",
    .limitField = "19",
    .plateField = "17",
    .approximatePlatesField = "21",
    .entryField = "29",
    .paymentTable = 2,
    .freeExitButton = "outfreeid_2",
};

enum class LaneCase {
  kNone,     // nothing to do at this lane
  kFeeDue,   // an amount other than zero is due
  kNoEntry,  // nothing due, look-alike plates offered, a plate, and no entry time
  kNoPlate,  // nothing due, look-alike plates offered, and no readable plate
};

// The lane's name in the site's values in force (site.ini or the build's).
inline const std::string& ExitName(const ExitLane& lane) { return support::CurrentSite().*lane.name; }

// Decides what stands at the lane, reading each field afresh from the driver's document as the
// test needs it (the page may change between two reads).
LaneCase ClassifyLane(page::PageDriver& driver, const ExitLane& lane);

// The limit field as a number: full-width digits, signs and blanks are folded to ASCII first,
// then the leading decimal integer is taken like the C library's strtol does (leading blanks
// and one sign allowed, 0 without digits, clamped instead of overflowing).
long LimitValue(std::string_view limitText);

}  // namespace monitor
