// The record files byte for byte: headers, separators, sighting and payment lines, repeat
// counts across days, and files that cannot be used.
#include "records/record_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_files.h"

namespace records {
namespace {

const std::string kFeeDuePath = "/sim/run/应收费车牌信息.txt";
const std::string kNoEntryPath = "/sim/run/无入场记录车牌信息.txt";
const std::string kFeeDueHeader =
    "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
    "以下是应收费车牌信息，系统已自动记录，请确认是否已收费！！\r\n";
const std::string kNoEntryHeader =
    "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
    "以下是停车场无入场记录车牌信息，重复出现次数过多则表示有可能存在恶意逃费，请重视！！\r\n";
constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000;

const Sighting kSouthFeeDue{"粤B12345", "应收:5元", "南门出口"};

class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetFiles();
    sim::ResetClock();  // 8 March 2024 14:05:09, 24-hour clock
  }
  void TearDown() override {
    // Every operation closes its file: the clearing command could not delete one left open.
    EXPECT_EQ(sim::OpenSharedFileCount(), 0u);
    EXPECT_FALSE(RecordHandleSlotHolds());
  }
  static std::string Bytes(const std::string& path) {
    auto file = sim::PeekFile(path);
    return file ? file->bytes : "<missing>";
  }
  static void NextDay() { sim::AdvanceClockTo(sim::NowMs() + kDayMs); }
};

TEST_F(RecordFilesTest, FeeDueDayWritesTheExampleLines) {
  PrepareRecordFile(RecordFile::kFeeDue);
  ASSERT_EQ(Bytes(kFeeDuePath), kFeeDueHeader);
  EXPECT_EQ(sim::PeekFile(kFeeDuePath)->attributes, 34u);

  EXPECT_EQ(EnsureDaySeparator(RecordFile::kFeeDue), AppendResult::kAppended);
  const SightingOutcome outcome = RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);
  EXPECT_EQ(outcome.kind, SightingOutcome::kFirstSighting);
  EXPECT_EQ(RecordMobilePayment({"粤B12345", "5", "南门出口", true}), AppendResult::kAppended);

  EXPECT_EQ(Bytes(kFeeDuePath), kFeeDueHeader +
                                    "===================2024年03月08日=====================\r\n"
                                    "粤B12345发现时间：2024年03月08日 14时05分09秒应收:5元 南门出口\r\n"
                                    "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日\r\n");
}

TEST_F(RecordFilesTest, RepeatLineCarriesTheEarlierCount) {
  sim::PutFile(kFeeDuePath,
               kFeeDueHeader + "粤B12345发现时间：2024年03月01日 09时00分00秒应收:5元 东区出口\r\n"
                               "粤B12345发现时间：2024年03月05日 09时00分00秒应收:5元重复出现1次。 东区出口\r\n",
               34);
  const SightingOutcome outcome = RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);
  EXPECT_EQ(outcome.kind, SightingOutcome::kRepeatSighting);
  EXPECT_EQ(outcome.count, 2);
  const std::string bytes = Bytes(kFeeDuePath);
  EXPECT_EQ(bytes.substr(bytes.rfind("\r\n", bytes.size() - 3) + 2),
            "粤B12345发现时间：2024年03月08日 14时05分09秒应收:5元重复出现2次。 南门出口\r\n");
}

TEST_F(RecordFilesTest, NoEntryDayWritesTheExampleLines) {
  PrepareRecordFile(RecordFile::kNoEntry);
  EnsureDaySeparator(RecordFile::kNoEntry);
  // The amount text is not part of a no-entry line.
  EXPECT_EQ(RecordSighting(RecordFile::kNoEntry, kSouthFeeDue).kind, SightingOutcome::kFirstSighting);
  EXPECT_EQ(Bytes(kNoEntryPath), kNoEntryHeader +
                                     "==============2024年03月08日================\r\n"
                                     "粤B12345发现时间：2024年03月08日 14时05分09秒 南门出口\r\n");
  EXPECT_EQ(sim::PeekFile(kNoEntryPath)->attributes, 34u);
}

TEST_F(RecordFilesTest, TwelveHourClockWritesTheHourFromOneToTwelve) {
  sim::Set24HourClock(false);
  PrepareRecordFile(RecordFile::kNoEntry);
  RecordSighting(RecordFile::kNoEntry, kSouthFeeDue);
  EXPECT_EQ(Bytes(kNoEntryPath), kNoEntryHeader + "粤B12345发现时间：2024年03月08日 02时05分09秒 南门出口\r\n");
}

TEST_F(RecordFilesTest, OneLinePerPlateAndDayAcrossLanesAndCountsAcrossDays) {
  PrepareRecordFile(RecordFile::kNoEntry);
  const Sighting south{"粤B12345", "", "南门出口"};
  const Sighting east{"粤B12345", "", "东区出口"};
  struct Step {
    bool nextDay;
    const Sighting* sighting;
    SightingOutcome::Kind kind;
    int count;
  } steps[] = {
      {false, &south, SightingOutcome::kFirstSighting, 0},
      {false, &east, SightingOutcome::kSeenToday, 0},
      {false, &south, SightingOutcome::kSeenToday, 0},
      {true, &east, SightingOutcome::kRepeatSighting, 1},
      {false, &south, SightingOutcome::kSeenToday, 0},
      {true, &south, SightingOutcome::kRepeatSighting, 2},
  };
  int stepNumber = 0;
  for (const Step& step : steps) {
    if (step.nextDay) NextDay();
    const SightingOutcome outcome = RecordSighting(RecordFile::kNoEntry, *step.sighting);
    EXPECT_EQ(outcome.kind, step.kind) << "step " << stepNumber;
    EXPECT_EQ(outcome.count, step.count) << "step " << stepNumber;
    ++stepNumber;
  }
  EXPECT_EQ(Bytes(kNoEntryPath), kNoEntryHeader +
                                     "粤B12345发现时间：2024年03月08日 14时05分09秒 南门出口\r\n"
                                     "粤B12345发现时间：2024年03月09日 14时05分09秒重复出现1次。 东区出口\r\n"
                                     "粤B12345发现时间：2024年03月10日 14时05分09秒重复出现2次。 南门出口\r\n");
}

TEST_F(RecordFilesTest, SeparatorOnlyWhenTodaysDateIsNowhereInTheFile) {
  // A sighting written before the day's separator already carries today's date.
  const std::string withTodaysLine =
      kFeeDueHeader + "粤B12345发现时间：2024年03月08日 10时00分00秒应收:5元 南门出口\r\n";
  sim::PutFile(kFeeDuePath, withTodaysLine, 34);
  EXPECT_EQ(EnsureDaySeparator(RecordFile::kFeeDue), AppendResult::kNothingToDo);
  EXPECT_EQ(Bytes(kFeeDuePath), withTodaysLine);

  NextDay();
  EXPECT_EQ(EnsureDaySeparator(RecordFile::kFeeDue), AppendResult::kAppended);
  EXPECT_EQ(EnsureDaySeparator(RecordFile::kFeeDue), AppendResult::kNothingToDo);
  EXPECT_EQ(Bytes(kFeeDuePath), withTodaysLine + "===================2024年03月09日=====================\r\n");
}

TEST_F(RecordFilesTest, MobilePaymentOncePerPlateAmountLaneAndDayAndNeverASighting) {
  PrepareRecordFile(RecordFile::kFeeDue);
  struct Step {
    bool nextDay;
    MobilePayment payment;
    AppendResult result;
  } steps[] = {
      {false, {"粤B12345", "5", "南门出口", true}, AppendResult::kAppended},
      {false, {"粤B12345", "5", "南门出口", true}, AppendResult::kNothingToDo},
      {false, {"粤B12345", "8", "南门出口", true}, AppendResult::kAppended},
      {false, {"粤B12345", "5", "东区出口", true}, AppendResult::kAppended},
      {false, {"粤C99999", "5", "南门出口", false}, AppendResult::kNothingToDo},
      {true, {"粤B12345", "5", "南门出口", true}, AppendResult::kAppended},
  };
  for (const Step& step : steps) {
    if (step.nextDay) NextDay();
    EXPECT_EQ(RecordMobilePayment(step.payment), step.result) << step.payment.amount << step.payment.exitName;
  }
  EXPECT_EQ(Bytes(kFeeDuePath), kFeeDueHeader +
                                    "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日\r\n"
                                    "B12345粤移动支付已收费:8元 南门出口 收费时间2024年03月08日\r\n"
                                    "B12345粤移动支付已收费:5元 东区出口 收费时间2024年03月08日\r\n"
                                    "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月09日\r\n");
  // Payment lines are neither a first sighting nor counted as repeats.
  EXPECT_EQ(RecordSighting(RecordFile::kFeeDue, kSouthFeeDue).kind, SightingOutcome::kFirstSighting);
  NextDay();
  const SightingOutcome repeat = RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);
  EXPECT_EQ(repeat.kind, SightingOutcome::kRepeatSighting);
  EXPECT_EQ(repeat.count, 1);
}

TEST_F(RecordFilesTest, EmptyPlateIsRecordedAgainEveryTime) {
  PrepareRecordFile(RecordFile::kNoEntry);
  const Sighting noPlate{"", "", "东区出口"};
  EXPECT_EQ(RecordSighting(RecordFile::kNoEntry, noPlate).kind, SightingOutcome::kFirstSighting);
  EXPECT_EQ(RecordSighting(RecordFile::kNoEntry, noPlate).kind, SightingOutcome::kFirstSighting);
  EXPECT_EQ(Bytes(kNoEntryPath), kNoEntryHeader + "发现时间：2024年03月08日 14时05分09秒 东区出口\r\n"
                                                  "发现时间：2024年03月08日 14时05分09秒 东区出口\r\n");
}

// A busy file: the plate's lines lie far from its end, under a hundred thousand bytes of other
// plates' lines, some of them the plate in lower case or its bytes across two characters.
TEST_F(RecordFilesTest, SightingsFarFromTheEndOfALargeFile) {
  std::string others;
  for (int i = 0; others.size() < 100000; ++i) {
    others += "粤C" + std::to_string(10000 + i % 90000) + "发现时间：2024年03月08日 08时00分00秒应收:5元 东区出口\r\n";
  }
  const std::string earlierLine = "粤B12345发现时间：2024年03月01日 09时00分00秒应收:5元 南门出口\r\n";
  const std::string todayLine = "粤B12345发现时间：2024年03月08日 07时00分00秒应收:5元 南门出口\r\n";
  const std::string lowerCase = "粤b12345发现时间：2024年03月02日 09时00分00秒应收:5元 南门出口\r\n";
  struct Case {
    const char* name;
    std::string file;
    SightingOutcome::Kind kind;
    int count;
  } cases[] = {
      {"seen early today", kFeeDueHeader + earlierLine + todayLine + others, SightingOutcome::kSeenToday, 0},
      {"seen on earlier days only", kFeeDueHeader + earlierLine + others + lowerCase + others + earlierLine,
       SightingOutcome::kRepeatSighting, 3},
      {"never seen", kFeeDueHeader + others, SightingOutcome::kFirstSighting, 0},
      // Behind a lone lead byte the plate's bytes straddle two characters: found, not counted.
      {"only across characters", kFeeDueHeader + others + "\xB0" + earlierLine + others,
       SightingOutcome::kRepeatSighting, 1},
  };
  for (const Case& c : cases) {
    sim::PutFile(kFeeDuePath, c.file, 34);
    const SightingOutcome outcome = RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    EXPECT_EQ(outcome.count, c.count) << c.name;
    const std::string written = Bytes(kFeeDuePath).substr(c.file.size());
    EXPECT_EQ(written.empty(), c.kind == SightingOutcome::kSeenToday) << c.name;
  }
}

// A writer that died in the middle of a line (or an editor) left the file without a line end:
// the new line starts on a line of its own and the part-line stays as it was.
TEST_F(RecordFilesTest, LineAfterAPartLineStartsOnItsOwn) {
  const std::string line = "粤B12345发现时间：2024年03月08日 14时05分09秒 南门出口\r\n";
  struct Case {
    std::string tail;
    std::string written;
  } cases[] = {
      {"粤C99", "\r\n" + line},
      {"粤C99999发现时间：2024年03月08日 14时05分09秒 南门出口\r", "\n" + line},
      {"粤C99999发现时间：2024年03月08日 14时05分09秒 南门出口\n", line},  // a Unix line end ends a line too
      {"", line},
  };
  for (const Case& c : cases) {
    sim::PutFile(kNoEntryPath, kNoEntryHeader + c.tail, 34);
    EXPECT_EQ(RecordSighting(RecordFile::kNoEntry, kSouthFeeDue).kind, SightingOutcome::kFirstSighting) << c.tail;
    EXPECT_EQ(Bytes(kNoEntryPath), kNoEntryHeader + c.tail + c.written) << c.tail;
  }
}

TEST_F(RecordFilesTest, UnusableFileWritesNothingAndSaysSo) {
  const std::string earlier = kFeeDueHeader + "粤B12345发现时间：2024年03月01日 09时00分00秒应收:5元 南门出口\r\n";
  struct Case {
    const char* name;
    std::function<void()> setUp;
  } cases[] = {
      // Left read-only by viewing, and not prepared since.
      {"read-only", [&] { sim::PutFile(kFeeDuePath, earlier, 3); }},
      {"held by another program", [&] { sim::PutFile(kFeeDuePath, earlier, 34); sim::HoldExclusively(kFeeDuePath); }},
      {"writes fail", [&] { sim::PutFile(kFeeDuePath, earlier, 34); sim::FailWrites(kFeeDuePath); }},
      {"missing", [] {}},
  };
  for (const Case& c : cases) {
    sim::ResetFiles();
    c.setUp();
    const std::string before = Bytes(kFeeDuePath);
    // One plate that would be a repeat, one that would be a first sighting.
    EXPECT_EQ(RecordSighting(RecordFile::kFeeDue, kSouthFeeDue).kind, SightingOutcome::kNotWritten) << c.name;
    EXPECT_EQ(RecordSighting(RecordFile::kFeeDue, {"粤C99999", "应收:5元", "南门出口"}).kind,
              SightingOutcome::kNotWritten)
        << c.name;
    EXPECT_EQ(EnsureDaySeparator(RecordFile::kFeeDue), AppendResult::kFailed) << c.name;
    EXPECT_EQ(RecordMobilePayment({"粤B12345", "5", "南门出口", true}), AppendResult::kFailed) << c.name;
    EXPECT_EQ(Bytes(kFeeDuePath), before) << c.name;
  }
}

TEST_F(RecordFilesTest, PrepareKeepsContentClearsReadOnlyAndCreatesOnlyWhereItCan) {
  // A file the operator viewed (read-only + hidden) is usable again after preparation.
  const std::string viewed = kFeeDueHeader + "粤B12345发现时间：2024年03月01日 09时00分00秒应收:5元 南门出口\r\n";
  sim::PutFile(kFeeDuePath, viewed, 3);
  PrepareRecordFile(RecordFile::kFeeDue);
  EXPECT_EQ(Bytes(kFeeDuePath), viewed);
  EXPECT_EQ(sim::PeekFile(kFeeDuePath)->attributes, 34u);
  EXPECT_EQ(RecordSighting(RecordFile::kFeeDue, kSouthFeeDue).kind, SightingOutcome::kRepeatSighting);

  // An unwritable run directory: the file stays missing, and nothing claims it was written.
  sim::RefuseNewFiles("/sim/run");
  PrepareRecordFile(RecordFile::kNoEntry);
  EXPECT_FALSE(sim::PeekFile(kNoEntryPath));
  EXPECT_EQ(RecordSighting(RecordFile::kNoEntry, kSouthFeeDue).kind, SightingOutcome::kNotWritten);
}

// What the record files' listener received, for the test below.
std::vector<std::string> gHeardLines;
void HearLine(const WrittenLine& line) {
  gHeardLines.push_back(std::string(line.kind) + "|" + std::string(line.plate) + "|" + std::to_string(line.seenAt.hour) +
                        ":" + std::to_string(line.seenAt.minute) + "|" + std::string(line.amount) + "|" +
                        std::string(line.exitName));
}

TEST_F(RecordFilesTest, TheFilesAreByteIdenticalWithAListenerAndItHearsEveryLineWritten) {
  // The same day twice, without and with the evader list's listener: the files must not differ
  // by a byte, and the listener hears exactly the lines written (not the ones left out).
  auto day = [] {
    sim::ResetFiles();
    sim::ResetClock();  // 8 March 2024 14:05:09
    PrepareRecordFile(RecordFile::kFeeDue);
    PrepareRecordFile(RecordFile::kNoEntry);
    EnsureDaySeparator(RecordFile::kFeeDue);
    RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);
    RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);  // seen today: nothing written, nothing heard
    RecordSighting(RecordFile::kNoEntry, {"", "", "东区出口"});
    RecordMobilePayment({"粤B12345", "5", "南门出口", true});
    NextDay();
    RecordSighting(RecordFile::kFeeDue, kSouthFeeDue);  // a repeat on the next day
    return std::make_pair(Bytes(kFeeDuePath), Bytes(RecordFilePath(RecordFile::kNoEntry)));
  };
  const auto without = day();
  gHeardLines.clear();
  SetLineWrittenListener(HearLine);
  const auto with = day();
  SetLineWrittenListener(nullptr);
  EXPECT_EQ(with, without);
  const std::vector<std::string> expected = {
      std::string("fee_due|") + std::string(kSouthFeeDue.plate) + "|14:5|应收:5元|南门出口",
      "no_entry||14:5||东区出口",
      "mobile_payment|粤B12345|14:5|5|南门出口",
      std::string("fee_due|") + std::string(kSouthFeeDue.plate) + "|14:5|应收:5元|南门出口",
  };
  EXPECT_EQ(gHeardLines, expected);
}

TEST(RotatedPlate, LastSixBytesThenFirstTwo) {
  struct Case {
    std::string plate;
    std::string rotated;
  } cases[] = {
      {"粤B12345", "B12345粤"},
      {"粤B123456", "123456粤"},  // longer plates keep only their last six bytes
      {"B1234", "B1234B1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RotatedPlate(c.plate), c.rotated) << c.plate;
}

}  // namespace
}  // namespace records
