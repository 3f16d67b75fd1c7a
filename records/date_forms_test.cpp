// The date and time texts of the record files, on both clocks.
#include "records/date_forms.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_clock.h"

namespace records {
namespace {

TEST(DateForms, FormatsTheLocalClock) {
  sim::ResetClock();  // 8 March 2024 14:05:09, 24-hour clock
  EXPECT_EQ(DashedDate(), "2024-03-08");
  EXPECT_EQ(CnDate(), "2024年03月08日");
  EXPECT_EQ(CnDateTime(), "2024年03月08日 14时05分09秒");

  sim::Set24HourClock(false);
  EXPECT_EQ(CnDateTime(), "2024年03月08日 02时05分09秒");

  // Ten hours later it is the next day, just after midnight.
  sim::AdvanceClockTo(10 * 3600 * 1000);
  EXPECT_EQ(DashedDate(), "2024-03-09");
  EXPECT_EQ(CnDateTime(), "2024年03月09日 12时05分09秒");
  sim::ResetClock();
}

TEST(DateForms, HourOnEitherClock) {
  struct Case {
    int hour;
    const char* twentyFour;
    const char* twelve;
  } cases[] = {
      {0, "00", "12"}, {1, "01", "01"}, {11, "11", "11"},
      {12, "12", "12"}, {13, "13", "01"}, {14, "14", "02"}, {23, "23", "11"},
  };
  for (const Case& c : cases) {
    const platform::LocalDateTime moment{987, 1, 2, c.hour, 3, 4};
    EXPECT_EQ(FormatCnDateTime(moment, true), std::string("0987年01月02日 ") + c.twentyFour + "时03分04秒")
        << c.hour;
    EXPECT_EQ(FormatCnDateTime(moment, false), std::string("0987年01月02日 ") + c.twelve + "时03分04秒")
        << c.hour;
  }
  EXPECT_EQ(FormatDashedDate({987, 1, 2, 0, 0, 0}), "0987-01-02");
}

}  // namespace
}  // namespace records
