// Which case stands at a lane, read off a realistic exit page, and how the limit field reads as
// a number.
#include "monitor/exit_lane.h"

#include <gtest/gtest.h>

#include <climits>

#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"

namespace monitor {
namespace {

using exit_page_fixture::Lane;

// Maps each case to a short name so that a failed comparison prints words rather than enum
// integers; "?" only for a value outside the four enumerators.
const char* CaseName(LaneCase c) {
  switch (c) {
    case LaneCase::kNone: return "none";
    case LaneCase::kFeeDue: return "fee due";
    case LaneCase::kNoEntry: return "no entry";
    case LaneCase::kNoPlate: return "no plate";
  }
  return "?";
}

// Starts from the fixture's no-entry lane, so exit time, limit "0" and the empty payment list come
// from there, and overrides the three texts that decide the case plus the plate.
Lane Shown(std::string amount, std::string heading, std::string plate, std::string entry) {
  Lane lane = exit_page_fixture::NoEntryLane(std::move(plate));
  lane.amount = std::move(amount);
  lane.approximateHeading = std::move(heading);
  lane.entry = std::move(entry);
  return lane;
}

// The cases follow ClassifyLane's order of reads: the "应收:" prefix, then a non-zero amount, then
// the look-alike heading, then "无牌车", then the bare entry label; a later field only matters when
// every earlier one passed.
TEST(ClassifyLane, DecidesInTheOrderOfItsTests) {
  struct Case {
    const char* what;
    Lane lane;
    LaneCase expected;
  };
  const Case cases[] = {
      {"anything due is fee due, whatever else shows",
       Shown("应收:5元", "可选近似车牌", "无牌车", "入场:"), LaneCase::kFeeDue},
      {"fee due without heading or entry time", Shown("应收:12元", "", "粤B12345", "入场:2024-03-08 09:12:00"),
       LaneCase::kFeeDue},
      {"an amount the page cannot parse is still not zero", Shown("应收:元", "", "粤B12345", ""), LaneCase::kFeeDue},
      {"nothing due, look-alikes offered, no entry time", Shown("应收:0元", "可选近似车牌", "粤B12345", "入场:"),
       LaneCase::kNoEntry},
      {"an entry time after the label", Shown("应收:0元", "可选近似车牌", "粤B12345", "入场:2024-03-08 09:12:00"),
       LaneCase::kNone},
      {"entry label with a trailing blank is not exactly the label",
       Shown("应收:0元", "可选近似车牌", "粤B12345", "入场: "), LaneCase::kNone},
      {"no plate, whatever the entry field says", Shown("应收:0元", "可选近似车牌", "无牌车", "入场:2024-03-08 09:12:00"),
       LaneCase::kNoPlate},
      {"no look-alike heading, even for 无牌车", Shown("应收:0元", "", "无牌车", "入场:"), LaneCase::kNone},
      {"another heading", Shown("应收:0元", "近似车牌", "无牌车", "入场:"), LaneCase::kNone},
      {"应收 without the colon", Shown("应收5元", "可选近似车牌", "无牌车", "入场:"), LaneCase::kNone},
      {"only 应收", Shown("应收", "可选近似车牌", "无牌车", "入场:"), LaneCase::kNone},
      {"a blank before 应收:", Shown(" 应收:5元", "可选近似车牌", "无牌车", "入场:"), LaneCase::kNone},
      {"a blank before 应收:0元", Shown(" 应收:0元", "可选近似车牌", "无牌车", "入场:"), LaneCase::kNone},
      {"full-width colon", Shown("应收：5元", "", "粤B12345", ""), LaneCase::kNone},
      {"empty lane", exit_page_fixture::EmptyLane(), LaneCase::kNone},
  };
  // Reset once for the whole table; each case builds a fresh page anyway.
  monitor_scene::Reset();
  for (const Case& c : cases) {
    // Every case runs on both lanes, so a field identifier swapped between kSouthGateExit and
    // kEastZoneExit would fail on one of the two runs.
    for (bool south : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (south ? " (south)" : " (east)"));
      exit_page_fixture::Page page;
      // The other lane shows a case of its own: the fields must not be mixed up.
      (south ? page.south : page.east) = c.lane;
      (south ? page.east : page.south) = exit_page_fixture::FeeDueLane("粤A00001");
      // Stays kNone if the lambda stops early: ASSERT_TRUE inside the lambda returns from the
      // lambda only, not from the test.
      LaneCase found = LaneCase::kNone;
      // The driver is attached to the parking pane inside the callback, where the built page is
      // shown.
      monitor_scene::InsideWindow(exit_page_fixture::ExitPageHtml(page), [&] {
        page::PageDriver driver;
        ASSERT_TRUE(driver.Attach(platform::PaneWindow(platform::Pane::kParking)));
        found = ClassifyLane(driver, south ? kSouthGateExit : kEastZoneExit);
      });
      EXPECT_STREQ(CaseName(found), CaseName(c.expected));
    }
  }
}

// The third page carries "应收:5元" but not at DIV 59 or 35, so both lanes still read kNone: the
// lanes go by DIV position, not by any text on the page.
TEST(ClassifyLane, APageOtherThanTheExitPageHasNoCase) {
  monitor_scene::Reset();
  for (const char* html : {"", "<div>北京蓝卡科技股份有限公司</div><form><input name=username></form>",
                           "<div>应收:5元</div>"}) {
    monitor_scene::InsideWindow(html, [&] {
      page::PageDriver driver;
      driver.Attach(platform::PaneWindow(platform::Pane::kParking));
      EXPECT_EQ(ClassifyLane(driver, kSouthGateExit), LaneCase::kNone) << html;
      EXPECT_EQ(ClassifyLane(driver, kEastZoneExit), LaneCase::kNone) << html;
    });
  }
}

TEST(ExitLane, FieldMapOfBothLanes) {
  // The exit page fixture puts every field at its number; read back through the driver, each
  // lane's fields give that lane's texts.
  monitor_scene::Reset();
  exit_page_fixture::Page page;
  // Aggregate order is plate, exit time, limit, heading, entry, amount, payments.
  page.east = {"粤E11111", "2024-03-08 14:00:01", "17", "可选近似车牌", "入场:", "应收:3元", {"粤E11111移动支付:3元"}};
  page.south = {"粤S22222", "2024-03-07 09:00:02", "25", "", "入场:2024-03-07 08:00:00", "应收:8元", {"x"}};
  monitor_scene::InsideWindow(exit_page_fixture::ExitPageHtml(page), [&] {
    page::PageDriver driver;
    driver.Attach(platform::PaneWindow(platform::Pane::kParking));
    for (const auto& [lane, shown] : {std::pair{kEastZoneExit, page.east}, std::pair{kSouthGateExit, page.south}}) {
      SCOPED_TRACE(ExitName(lane));
      EXPECT_EQ(driver.ReadDivText(lane.plateField), shown.plate);
      EXPECT_EQ(driver.ReadDivText(lane.exitTimeField), shown.exitTime);
      EXPECT_EQ(driver.ReadDivText(lane.limitField), shown.limit);
      EXPECT_EQ(driver.ReadDivText(lane.approximatePlatesField), shown.approximateHeading);
      EXPECT_EQ(driver.ReadDivText(lane.entryField), shown.entry);
      EXPECT_EQ(driver.ReadDivText(lane.amountField), shown.amount);
      // Only a search, since the table also holds the exit-time column and header cells.
      EXPECT_NE(driver.ReadTableText(lane.paymentTable).find(shown.payments[0]), std::string::npos);
    }
    // DIV 400 is the status DIV; the fixture's default status text lands there.
    EXPECT_EQ(driver.ReadDivText("400"), "服务器连接正常");
  });
  // These names come from the site values in force, not from the page.
  EXPECT_EQ(ExitName(kSouthGateExit), "南门出口");
  EXPECT_EQ(ExitName(kEastZoneExit), "东区出口");
  EXPECT_EQ(kSouthGateExit.freeExitButton, "outfreeid_3");
  EXPECT_EQ(kEastZoneExit.freeExitButton, "outfreeid_2");
}

// Folding runs before parsing: "６０１" becomes "601" and reads 601; "+ 7" consumes the sign, meets a
// blank and reads 0; "-99999999999999999999" clamps to LONG_MIN once the next digit would pass it.
TEST(LimitValue, ReadsTheLeadingIntegerAfterFoldingFullWidthForms) {
  struct Case {
    const char* text;
    long value;
  };
  const Case cases[] = {
      {"600", 600},
      {"601", 601},
      {"12分钟", 12},
      {"６００", 600},           // full-width digits
      {"６０１", 601},
      {"１２分钟", 12},
      {"　６０１", 601},         // ideographic blank before
      {"  \t42", 42},            // C blanks before
      {"－５", -5},              // full-width minus
      {"＋７", 7},
      {"-700", -700},
      {"+ 7", 0},                // nothing may stand between sign and digits
      {"--7", 0},
      {"", 0},
      {"分钟", 0},
      {"abc", 0},
      {"15.9", 15},
      {"1 2", 1},
      {"007", 7},
      {"99999999999999999999", LONG_MAX},
      {"-99999999999999999999", LONG_MIN},
      {"\xA3", 0},               // a lone lead byte
  };
  // The text is streamed on failure so that the failing case shows.
  for (const Case& c : cases) EXPECT_EQ(LimitValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace monitor
