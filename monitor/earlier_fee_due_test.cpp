// The chain's evader list asked about a fee-due car on the simulated desktop: the notice that
// follows the fee-due notice when the list answers within the bound, and only a log line when it
// answers late or not at all.
#include "records/earlier_fee_due.h"

#include <gtest/gtest.h>

#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "platform/sim/sim_clock.h"

namespace {

using exit_page_fixture::FeeDueLane;
using namespace monitor_test;

// What the list's stand-in answers and how long it takes (virtual time), and what it was asked.
struct ListBehaviour {
  std::uint64_t takesMs = 0;
  records::EarlierFeeDueAnswer answer;
};
ListBehaviour gList;
std::vector<std::string> gQuestions;

records::EarlierFeeDueAnswer AskTheList(std::string_view plate, std::string_view today, int waitMs) {
  gQuestions.push_back(std::string(plate) + " " + std::string(today) + " " + std::to_string(waitMs));
  sim::AdvanceClockTo(sim::NowMs() + gList.takesMs);
  return gList.answer;
}

std::string BoothLog() {
  auto file = sim::PeekFile("/sim/run/exitwatch.log");
  return file ? file->bytes : "";
}

class EarlierFeeDue : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor_scene::Reset();
    gQuestions.clear();
    records::SetEarlierFeeDueLookup(AskTheList);
  }
  void TearDown() override { records::SetEarlierFeeDueLookup(nullptr); }

  // The fee-due car stands at the south lane from 0 until 15000; one tick (10000) sees it.
  static void RunOneFeeDueCar() {
    exit_page_fixture::Page page;
    page.south = FeeDueLane("粤B12345", "应收:5元", "15");
    sim::At(15000, [] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml({})); });
    monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(page)}, 29000);
  }
};

using Answer = records::EarlierFeeDueAnswer;
const records::EarlierFeeDue kAtB{"乙停车场", "2026-12-10 14:05"};
const records::EarlierFeeDue kAtC{"丙停车场", "2026-12-09 09:30"};

TEST_F(EarlierFeeDue, TheNoticeFollowsOnlyAnAnswerWithinTheBound) {
  struct Case {
    const char* what;
    ListBehaviour list;
    std::vector<std::string> extraNotices;
    const char* logged;  // a piece of the booth log's line, or nullptr for no line
  };
  const Case cases[] = {
      {"one sighting, in time", {40, {Answer::kAnswered, {kAtB}, ""}},
       {Notice("发现曾欠费车辆", "此车曾在乙停车场欠费：2026年12月10日 14时05分", 3000, 64, 13040)}, nullptr},
      {"two sightings, newest first", {1000, {Answer::kAnswered, {kAtB, kAtC}, ""}},
       {Notice("发现曾欠费车辆",
               "此车曾在乙停车场欠费：2026年12月10日 14时05分\r\n此车曾在丙停车场欠费：2026年12月09日 09时30分", 3000,
               64, 14000)},
       nullptr},
      {"nothing elsewhere", {40, {Answer::kAnswered, {}, ""}}, {}, nullptr},
      {"an answer after the bound is not shown", {1500, {Answer::kAnswered, {kAtB}, ""}}, {},
       "evader list: no answer within 1000 ms about "},
      {"no answer at all", {1000, {Answer::kNoAnswer, {}, "server unreachable"}}, {},
       ": server unreachable"},
      {"the list is off", {0, {Answer::kNotAsked, {}, ""}}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    gList = c.list;
    RunOneFeeDueCar();
    std::vector<std::string> expected{FeeDueNotice("粤B12345", "应收:5元", 10000)};
    expected.insert(expected.end(), c.extraNotices.begin(), c.extraNotices.end());
    EXPECT_EQ(NoticesShown(), expected);
    EXPECT_EQ(gQuestions, (std::vector<std::string>{"粤B12345 2024-03-08 1000"}));
    const std::string log = BoothLog();
    if (c.logged == nullptr) {
      EXPECT_EQ(log.find("evader list"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
  // The late answer's line says how late it came.
  SetUp();
  gList = {1500, {Answer::kAnswered, {kAtB}, ""}};
  RunOneFeeDueCar();
  EXPECT_NE(BoothLog().find("the answer came after 1500 ms"), std::string::npos) << BoothLog();
}

TEST_F(EarlierFeeDue, WithoutTheListTheFeeDueCaseIsAsBefore) {
  records::SetEarlierFeeDueLookup(nullptr);
  RunOneFeeDueCar();
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{FeeDueNotice("粤B12345", "应收:5元", 10000)}));
  EXPECT_TRUE(gQuestions.empty());
  EXPECT_EQ(BoothLog().find("evader list"), std::string::npos);
}

TEST(EarlierFeeDueNoticeText, ServerTextOfAnotherShapeIsShownAsItCame) {
  EXPECT_EQ(records::EarlierFeeDueNoticeText({{"乙停车场", "2026-12-10T14:05"}}), "此车曾在乙停车场欠费：2026-12-10T14:05");
  EXPECT_EQ(records::EarlierFeeDueNoticeText({{"乙停车场", "2026-12-1 14:05"}}), "此车曾在乙停车场欠费：2026-12-1 14:05");
}

}  // namespace
