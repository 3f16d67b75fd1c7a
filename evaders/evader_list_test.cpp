// The evader list against a real PostgreSQL 15 started by the test: delivery and its
// idempotence, the booth role's limits, the faults a booth must survive (server stopped and
// started, wrong password, table missing, no driver, nobody listening), and the plate lookup.
#include "evaders/evader_list.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "evaders/booth_feed.h"
#include "evaders/delivery_worker.h"
#include "evaders/evader_list_check.h"
#include "evaders/outbox.h"
#include "evaders/plate_lookup.h"
#include "evaders/postgres_server_test.h"
#include "evaders/upload_records.h"
#include "platform/common/loopback_server_test.h"
#include "platform/files.h"
#include "platform/linux/linux_files_seams.h"
#include "platform/text_encoding.h"
#include "records/record_files.h"
#include "support/posted_notices.h"

namespace evaders {
namespace {

using testing::PostgresServer;

class EvaderListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PostgresServer;
    server_->Create(EXITWATCH_EVADER_LIST_SQL);
  }
  static void TearDownTestSuite() {
    server_->Destroy();
    delete server_;
  }

  void SetUp() override {
    if (!server_->running) server_->Start();
    server_->Sql("TRUNCATE evader_sighting");
    char name[] = "/tmp/exitwatch-outbox-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
  }
  void TearDown() override { testing::RunCommand("rm -rf " + directory_); }

  static EvaderLine Line(std::string plate, std::string seenAt, std::string kind = "fee_due",
                         std::string carPark = "甲停车场") {
    return {carPark, kind, plate, seenAt, "应收:5元", "南门出口"};
  }
  static long Rows(const std::string& where = "true") {
    return std::atol(server_->Sql("SELECT count(*) FROM evader_sighting WHERE " + where).c_str());
  }
  // Waits (at most `seconds`) until `done` holds.
  template <typename Done>
  static bool WaitFor(Done done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  static PostgresServer* server_;
  std::string directory_;
};
PostgresServer* EvaderListTest::server_ = nullptr;

TEST_F(EvaderListTest, EachOutboxLineBecomesOneRowHoweverOftenItIsSent) {
  ASSERT_TRUE(AppendToOutbox(directory_, Line("粤B12345", "2026-12-10 14:05:00")));
  ASSERT_TRUE(AppendToOutbox(directory_, Line("粤B12345", "2026-12-11 09:00:00")));
  ASSERT_TRUE(AppendToOutbox(directory_, Line("", "2026-12-11 09:01:00", "no_entry")));
  Connection connection;
  ASSERT_TRUE(Connect(connection, server_->ConnectionString()).ok());
  DeliveryCounts counts;
  ASSERT_TRUE(DeliverPending(connection, directory_, counts).ok());
  EXPECT_EQ(counts.added, 3u);
  EXPECT_TRUE(PendingOutboxLines(directory_).empty());
  // The text arrives as the booth read it, and the server names the booth by its login.
  EXPECT_EQ(server_->Sql("SELECT car_park || '|' || booth || '|' || plate || '|' || amount || '|' || exit_name "
                         "FROM evader_sighting ORDER BY seen_at LIMIT 1"),
            platform::GbkToUtf8("甲停车场|booth_a|粤B12345|应收:5元|南门出口"));

  // A booth that died before it could mark the lines delivered sends them all again.
  ASSERT_TRUE(platform::DeleteFileAt(platform::JoinPath(directory_, kOutboxPositionFileName)));
  counts = {};
  ASSERT_TRUE(DeliverPending(connection, directory_, counts).ok());
  EXPECT_EQ(counts.added, 0u);
  EXPECT_EQ(counts.alreadyThere, 3u);
  EXPECT_EQ(Rows(), 3);
  Disconnect(connection);
}

TEST_F(EvaderListTest, TheBoothsRoleMayOnlyAddAndRead) {
  server_->Sql("INSERT INTO evader_sighting (car_park, booth, kind, plate, seen_at) "
               "VALUES ('B', 'booth_z', 'fee_due', 'A1', '2026-12-01 08:00')");
  Connection connection;
  ASSERT_TRUE(Connect(connection, server_->ConnectionString()).ok());
  EXPECT_TRUE(RunStatement(connection, "SELECT count(*) FROM evader_sighting").ok());
  EXPECT_TRUE(RunStatement(connection, "SELECT * FROM evader_plates_at_several_car_parks").ok());
  for (const char* sql : {"UPDATE evader_sighting SET plate = 'X'", "DELETE FROM evader_sighting",
                          "TRUNCATE evader_sighting", "DROP TABLE evader_sighting",
                          "ALTER TABLE evader_sighting ADD COLUMN x int", "CREATE TABLE mine (x int)"}) {
    SCOPED_TRACE(sql);
    const ServerResult result = RunStatement(connection, sql);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.message.starts_with("[42501]")) << result.message;  // insufficient privilege
  }
  EXPECT_EQ(server_->Sql("SELECT plate FROM evader_sighting"), "A1");
  Disconnect(connection);
}

TEST_F(EvaderListTest, ConnectionFailuresAreSortedByWhatTheBoothDoes) {
  const struct {
    std::string connectionString;
    ServerFailure failure;
  } cases[] = {
      {server_->ConnectionString("booth_a", "wrong"), ServerFailure::kLoginRefused},
      {server_->ConnectionString("nobody", "pw-a"), ServerFailure::kLoginRefused},
      {"Driver={No Such Driver};Server=127.0.0.1;Port=1", ServerFailure::kDriverMissing},
      {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(testing::FreeLoopbackPort()) +
           ";Database=parking;Uid=booth_a;Pwd=pw-a",
       ServerFailure::kUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connectionString);
    Connection connection;
    const ServerResult result = Connect(connection, c.connectionString);
    EXPECT_EQ(result.failure, c.failure) << result.message;
    EXPECT_FALSE(connection.open());
  }
  // The table missing is found at the first insert; the notice names the file that makes it.
  Connection connection;
  server_->Sql("GRANT CONNECT ON DATABASE empty TO exitwatch_booth", "postgres");
  ASSERT_TRUE(Connect(connection, server_->ConnectionString("booth_a", "pw-a", "empty")).ok());
  bool added = true;
  const ServerResult result = AddSighting(connection, Line("A1", "2026-12-10 14:05:00"), added);
  EXPECT_EQ(result.failure, ServerFailure::kTableMissing) << result.message;
  EXPECT_NE(FailureNotice(result.failure).find("evader_list.sql"), std::string::npos);
  Disconnect(connection);
}

// A fault a person must mend, met by the delivery thread as the program runs it: one notice
// posted for the GUI thread (none shown from the thread itself), one connection attempt per
// backoff step however often it is woken, and the line kept for when it is mended.
TEST_F(EvaderListTest, AFaultToMendIsPostedOnceAndTriedOncePerBackoffStep) {
  server_->Sql("GRANT CONNECT ON DATABASE empty TO exitwatch_booth", "postgres");
  const struct {
    const char* what;
    std::string connectionString;
    const char* named;  // what the notice names
  } cases[] = {
      {"a wrong password", server_->ConnectionString("booth_a", "wrong"), "evader_list"},
      {"the table missing", server_->ConnectionString("booth_a", "pw-a", "empty"), "evader_list.sql"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RunCommand("rm -f " + directory_ + "/*");
    support::TakePostedNotices();
    ASSERT_TRUE(AppendToOutbox(directory_, Line("A1", "2026-12-10 14:05:00")));
    DeliveryOptions options;
    options.directory = directory_;
    options.connectionString = c.connectionString;
    options.notify = TellOperator;
    options.firstBackoffMs = 100;
    options.longestBackoffMs = 400;
    DeliveryWorker worker(options);
    worker.Start();
    // Steps 100, 200, 400, 400, ...: within 1.5 s at most six attempts, however often woken. The
    // posted notices are taken as often as a GUI thread would, so that each post counts.
    std::vector<support::PostedNotice> notices;
    for (int i = 0; i < 30; ++i) {
      worker.Wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (support::PostedNotice& notice : support::TakePostedNotices()) notices.push_back(std::move(notice));
    }
    worker.Stop();
    const DeliveryCounts counts = worker.Counts();
    EXPECT_GE(counts.connectAttempts, 2u);
    EXPECT_LE(counts.connectAttempts, 6u);
    for (support::PostedNotice& notice : support::TakePostedNotices()) notices.push_back(std::move(notice));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, kEvaderListNoticeTitle);
    EXPECT_NE(notices[0].text.find(c.named), std::string::npos) << notices[0].text;
    EXPECT_EQ(notices[0].text.find("pw-a"), std::string::npos);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(PendingOutboxLines(directory_).size(), 1u);  // kept for when the fault is mended
  }
}

TEST_F(EvaderListTest, LinesWrittenWhileTheServerIsDownArriveOnceWhenItIsBack) {
  DeliveryOptions options;
  options.directory = directory_;
  options.connectionString = server_->ConnectionString();
  options.firstBackoffMs = 100;
  options.longestBackoffMs = 800;
  DeliveryWorker worker(options);
  worker.Start();
  int lines = 0;
  auto append = [&](int count) {
    for (int i = 0; i < count; ++i, ++lines) {
      char seenAt[32];
      std::snprintf(seenAt, sizeof seenAt, "2026-12-10 %02d:%02d:00", lines / 60, lines % 60);
      ASSERT_TRUE(AppendToOutbox(directory_, Line("粤B" + std::to_string(10000 + lines), seenAt)));
      worker.Wake();
    }
  };
  append(20);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 20; }, 20));
  server_->Stop();  // the server goes away mid-day: the connection the worker holds breaks
  append(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_GT(worker.CurrentBackoffMs(), 0u);
  server_->Start();
  append(10);
  ASSERT_TRUE(WaitFor([&] { return Rows() == lines; }, 30)) << Rows() << " rows for " << lines << " lines";
  worker.Stop();
  EXPECT_EQ(Rows(), 60);
  EXPECT_EQ(server_->Sql("SELECT count(*) FROM (SELECT plate FROM evader_sighting GROUP BY plate, seen_at "
                         "HAVING count(*) > 1) d"),
            "0");
  EXPECT_TRUE(PendingOutboxLines(directory_).empty());
}

// A full disk for the outbox, made by a file size limit just above the outbox's size (the kernel
// then refuses the write as a full disk does): the record file takes every line, the operator is
// told once, and once there is room the held lines reach the list, each record line one row.
TEST_F(EvaderListTest, AFullDiskForTheOutboxLosesNothingAndCatchesUpWhenThereIsRoom) {
  // The outbox is the largest file in the folder: lines of an earlier day, still to deliver.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(AppendToOutbox(directory_, Line("粤A" + std::to_string(10000 + i), "2026-11-01 08:00:00")));
  }
  platform::seams::SetRunDirectory(directory_);
  records::SetLineWrittenListener(+[](const records::WrittenLine& written) {
    AppendForDelivery(platform::RunDirectory(), LineFor(written, "甲停车场"));
  });
  records::PrepareRecordFile(records::RecordFile::kFeeDue);
  support::TakePostedNotices();
  const std::string outboxPath = platform::JoinPath(directory_, kOutboxFileName);
  const std::size_t outboxSize = platform::ReadWholeFile(outboxPath).value_or("").size();
  struct FileSizeLimit {
    rlimit before{};
    void (*handler)(int) = SIG_DFL;
    bool lifted = false;
    explicit FileSizeLimit(rlim_t bytes) {
      handler = signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
      getrlimit(RLIMIT_FSIZE, &before);
      const rlimit limit{bytes, before.rlim_max};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { Lift(); }
    void Lift() {
      if (lifted) return;
      lifted = true;
      setrlimit(RLIMIT_FSIZE, &before);
      signal(SIGXFSZ, handler);
    }
  };
  FileSizeLimit full(outboxSize + 10);

  const char* plates[] = {"粤B10001", "粤B10002", "粤B10003", "粤B10004"};
  for (const char* plate : plates) {
    EXPECT_EQ(records::RecordSighting(records::RecordFile::kFeeDue, {plate, "应收:5元", "南门出口"}).kind,
              records::SightingOutcome::kFirstSighting);
  }
  EXPECT_EQ(platform::ReadWholeFile(outboxPath).value_or("").size(), outboxSize);
  EXPECT_EQ(HeldLineCount(directory_), 4u);
  const std::vector<support::PostedNotice> notices = support::TakePostedNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].text.find("evader_outbox.txt"), std::string::npos);

  // Delivery goes on with what the outbox has while the disk stays full.
  DeliveryOptions options;
  options.directory = directory_;
  options.connectionString = server_->ConnectionString();
  options.firstBackoffMs = 100;
  DeliveryWorker worker(options);
  worker.Start();
  ASSERT_TRUE(WaitFor([] { return Rows() == 300; }, 20)) << Rows();
  EXPECT_EQ(HeldLineCount(directory_), 4u);
  // Room again: the thread's next look at the outbox appends the held lines, with no new sighting.
  full.Lift();
  ASSERT_TRUE(WaitFor([] { return Rows() == 304; }, 20)) << Rows();
  worker.Stop();
  records::SetLineWrittenListener(nullptr);
  platform::seams::SetRunDirectory("");
  EXPECT_EQ(HeldLineCount(directory_), 0u);
  EXPECT_TRUE(support::TakePostedNotices().empty());
  // Every line of the record file is in the list once.
  const std::string records = platform::ReadWholeFile(platform::JoinPath(directory_, "应收费车牌信息.txt")).value_or("");
  int sightings = 0;
  for (std::size_t start = 0, end; (end = records.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::optional<EvaderLine> line = ParseRecordLine(records.substr(start, end - start), true, "甲停车场");
    if (!line) continue;
    ++sightings;
    EXPECT_EQ(Rows("plate = '" + platform::GbkToUtf8(line->plate) + "' AND seen_at = '" + line->seenAt + "'"), 1)
        << line->plate;
  }
  EXPECT_EQ(sightings, 4);
}

TEST(RecordLines, EachKindOfLineGivesItsSighting) {
  const struct {
    const char* line;
    bool feeDue;
    const char* expected;  // kind|plate|seen at|amount|exit, or "" for no sighting
  } cases[] = {
      {"粤B12345发现时间：2024年03月08日 14时05分09秒应收:5元 南门出口", true,
       "fee_due|粤B12345|2024-03-08 14:05:09|应收:5元|南门出口"},
      {"粤B12345发现时间：2024年03月09日 08时00分00秒应收:5元重复出现2次。 东区出口", true,
       "fee_due|粤B12345|2024-03-09 08:00:00|应收:5元|东区出口"},
      {"粤B12345发现时间：2024年03月08日 14时05分09秒 南门出口", false, "no_entry|粤B12345|2024-03-08 14:05:09||南门出口"},
      {"发现时间：2024年03月08日 14时05分09秒 南门出口", false, "no_entry||2024-03-08 14:05:09||南门出口"},
      {"粤B12345发现时间：2024年03月09日 08时00分00秒重复出现3次。 南门出口", false,
       "no_entry|粤B12345|2024-03-09 08:00:00||南门出口"},
      {"B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日", true,
       "mobile_payment|粤B12345|2024-03-08 00:00:00|5|南门出口"},
      {"翠岭商城停车管理系统软件记录文本，技术支持：阿岚", true, ""},
      {"===================2024年03月08日=====================", true, ""},
      {"粤B12345发现时间：2024年03月08日 14时0", true, ""},  // cut short by a writer that died
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<EvaderLine> line = ParseRecordLine(c.line, c.feeDue, "甲");
    const std::string got = line ? line->kind + "|" + line->plate + "|" + line->seenAt + "|" + line->amount + "|" +
                                       line->exitName
                                 : "";
    EXPECT_EQ(got, c.expected);
    if (line) {
      EXPECT_EQ(line->carPark, "甲");
    }
  }
}

TEST_F(EvaderListTest, UploadingTheRecordFilesSendsEachSightingOnceAndCountsTheRest) {
  const std::string feeDue =
      "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
      "===================2024年03月08日=====================\r\n"
      "粤B12345发现时间：2024年03月08日 14时05分09秒应收:5元 南门出口\r\n"
      "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日\r\n"
      "粤B22222发现时间：2024年02月30日 09时00分00秒应收:8元 东区出口\r\n"  // no such day: refused
      "粤B12345发现时间：2024年03月09日 08时00分00秒应收:5元重复出现1次。 东区出口\r\n";
  const std::string noEntry = "粤C33333发现时间：2024年03月08日 10时00分00秒 南门出口\r\n";
  // One of them went to the list already through the outbox.
  ASSERT_TRUE(AppendToOutbox(directory_, *ParseRecordLine("粤C33333发现时间：2024年03月08日 10时00分00秒 南门出口",
                                                          false, "甲停车场")));
  Connection connection;
  ASSERT_TRUE(Connect(connection, server_->ConnectionString()).ok());
  DeliveryCounts delivered;
  ASSERT_TRUE(DeliverPending(connection, directory_, delivered).ok());
  Disconnect(connection);

  UploadCounts counts;
  int progressCalls = 0;
  ASSERT_TRUE(UploadRecords(server_->ConnectionString(), "甲停车场", {{feeDue, true}, {noEntry, false}}, counts,
                            [&](const UploadCounts&) { ++progressCalls; })
                  .ok());
  EXPECT_EQ(counts.lines, 5u);
  EXPECT_EQ(counts.sent, 3u);
  EXPECT_EQ(counts.alreadyThere, 1u);
  EXPECT_EQ(counts.refused, 1u);
  EXPECT_GE(progressCalls, 1);
  EXPECT_EQ(Rows(), 4);
  // Again: everything is there.
  counts = {};
  ASSERT_TRUE(UploadRecords(server_->ConnectionString(), "甲停车场", {{feeDue, true}, {noEntry, false}}, counts, {}).ok());
  EXPECT_EQ(counts.sent, 0u);
  EXPECT_EQ(counts.alreadyThere, 4u);
  EXPECT_EQ(Rows(), 4);
}

// Starts the delivery program on the outbox and returns its process id.
pid_t StartDelivery(const std::string& directory, const std::string& connectionString) {
  const pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(EXITWATCH_EVADER_DELIVER, EXITWATCH_EVADER_DELIVER, directory.c_str(), connectionString.c_str(), nullptr);
    _exit(127);
  }
  return child;
}

TEST_F(EvaderListTest, TwoHundredKillsMidDeliveryLoseNothingAndDoubleNothing) {
  // Before each start the booth appends more lines, as a day goes on; each run is killed at a
  // point spread over its start-up, the connection, the inserts, the commit and the position
  // update. Where those fall depends on the machine, so the spread is taken from runs left to
  // end first (the quickest of three), not from a fixed number of milliseconds.
  constexpr int kKills = 200, kLinesPerRun = 150, kTimingRuns = 3;
  int lines = 0, killedWhileRunning = 0, killedMidDelivery = 0;
  const std::string positionPath = platform::JoinPath(directory_, kOutboxPositionFileName);
  const auto appendRun = [&](int run) {
    for (int i = 0; i < kLinesPerRun; ++i, ++lines) {
      char seenAt[32];
      std::snprintf(seenAt, sizeof seenAt, "2026-%02d-%02d %02d:%02d:%02d", 1 + lines / 3000 % 12,
                    1 + lines / 100 % 28, lines / 60 % 24, lines % 60, run % 60);
      ASSERT_TRUE(AppendToOutbox(directory_, Line("粤B" + std::to_string(10000 + lines), seenAt)));
    }
  };
  // (<chrono> cannot be included where the sources' text is compiled to GBK.)
  const auto nowMicroseconds = [] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  };
  long long quickestRun = -1;
  for (int run = 0; run < kTimingRuns; ++run) {
    appendRun(kKills + run);
    const long long started = nowMicroseconds();
    const pid_t child = StartDelivery(directory_, server_->ConnectionString());
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const long long took = nowMicroseconds() - started;
    quickestRun = quickestRun < 0 ? took : std::min(quickestRun, took);
  }
  for (int kill = 0; kill < kKills; ++kill) {
    appendRun(kill);
    const pid_t child = StartDelivery(directory_, server_->ConnectionString());
    ASSERT_GT(child, 0);
    const std::string positionBefore = platform::ReadWholeFile(positionPath).value_or("");
    // From 5 % to 95 % of the quickest whole run, in a scattered order.
    usleep(static_cast<useconds_t>(quickestRun * (5 + kill * 37 % 91) / 100));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) continue;
    ++killedWhileRunning;
    // Some batches delivered, others not yet: killed in the middle of its work.
    if (platform::ReadWholeFile(positionPath).value_or("") != positionBefore &&
        !PendingOutboxLines(directory_).empty()) {
      ++killedMidDelivery;
    }
  }
  const pid_t last = StartDelivery(directory_, server_->ConnectionString());
  int status = 0;
  waitpid(last, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const long rows = Rows();
  const std::string duplicates = server_->Sql(
      "SELECT count(*) - count(DISTINCT (car_park, booth, kind, plate, seen_at)) FROM evader_sighting");
  std::printf("kill loop: %d lines, %d kills (%d while delivering, %d between two batches; a whole run "
              "took %lld ms at the quickest), %ld rows, %s duplicates\n",
              lines, kKills, killedWhileRunning, killedMidDelivery,
              quickestRun / 1000, rows, duplicates.c_str());
  EXPECT_EQ(rows, lines);
  EXPECT_EQ(duplicates, "0");
  EXPECT_GT(killedWhileRunning, kKills / 2);  // the kills did land while the program worked
  EXPECT_TRUE(PendingOutboxLines(directory_).empty());
}

TEST_F(EvaderListTest, TheLookupFindsTheLatestTwoFeeDueSightingsElsewhereOnEarlierDays) {
  server_->Sql(platform::GbkToUtf8(
      "INSERT INTO evader_sighting (car_park, booth, kind, plate, seen_at) VALUES "
      "('乙停车场', 'booth_z', 'fee_due', '粤B12345', '2026-12-01 08:00'),"
      "('丙停车场', 'booth_y', 'fee_due', '粤B12345', '2026-12-09 10:30'),"
      "('乙停车场', 'booth_z', 'fee_due', '粤B12345', '2026-12-10 14:05'),"
      "('乙停车场', 'booth_z', 'fee_due', '粤B12345', '2026-12-12 07:00'),"   // today: not earlier
      "('丁停车场', 'booth_x', 'no_entry', '粤B12345', '2026-12-11 07:00'),"  // not fee-due
      "('甲停车场', 'booth_a', 'fee_due', '粤B12345', '2026-12-11 18:00'),"   // this booth itself
      "('甲停车场', 'booth_b', 'fee_due', '粤B99999', '2026-12-11 18:00')"));  // the other booth here
  Connection connection;
  ASSERT_TRUE(Connect(connection, server_->ConnectionString()).ok());
  std::vector<EarlierSighting> found;
  ASSERT_TRUE(FindEarlierFeeDue(connection, "甲停车场", "粤B12345", "2026-12-12", found).ok());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].carPark, "乙停车场");
  EXPECT_EQ(found[0].seenAt, "2026-12-10 14:05");
  EXPECT_EQ(found[1].carPark, "丙停车场");
  EXPECT_EQ(found[1].seenAt, "2026-12-09 10:30");
  ASSERT_TRUE(FindEarlierFeeDue(connection, "甲停车场", "粤B99999", "2026-12-12", found).ok());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].carPark, "甲停车场");
  ASSERT_TRUE(FindEarlierFeeDue(connection, "甲停车场", "粤B00000", "2026-12-12", found).ok());
  EXPECT_TRUE(found.empty());
  Disconnect(connection);
}

// The lookup as the tick asks it: the answer from the real server, and no answer within the
// bound from a server that takes the connection and never speaks.
TEST_F(EvaderListTest, TheLookupThreadAnswersWithinTheBoundOrSaysItDidNot) {
  server_->Sql(platform::GbkToUtf8(
      "INSERT INTO evader_sighting (car_park, booth, kind, plate, seen_at) VALUES "
      "('乙停车场', 'booth_z', 'fee_due', '粤B12345', '2026-12-10 14:05')"));
  PlateLookup lookup({server_->ConnectionString(), "甲停车场"});
  lookup.Start();
  // The first question connects as well; the machine may be busy, so it is given longer.
  records::EarlierFeeDueAnswer answer = lookup.Ask("粤B12345", "2026-12-12", 10000);
  ASSERT_EQ(answer.kind, records::EarlierFeeDueAnswer::kAnswered) << answer.whyNot;
  ASSERT_EQ(answer.sightings.size(), 1u);
  EXPECT_EQ(records::EarlierFeeDueNoticeText(answer.sightings), "此车曾在乙停车场欠费：2026年12月10日 14时05分");
  answer = lookup.Ask("粤B99999", "2026-12-12", 10000);
  EXPECT_EQ(answer.kind, records::EarlierFeeDueAnswer::kAnswered) << answer.whyNot;
  EXPECT_TRUE(answer.sightings.empty());
  lookup.Stop();

  // A listener that never accepts: the driver waits for the server's greeting until its
  // connect timeout, and the question is given up after its own bound.
  const loopback_test::SilentListener silent;
  PlateLookupOptions options{"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(silent.port()) +
                                 ";Database=parking;Uid=booth_a;Pwd=pw-a",
                             "甲停车场"};
  PlateLookup stalled(options);
  stalled.Start();
  answer = stalled.Ask("粤B12345", "2026-12-12", 300);
  EXPECT_EQ(answer.kind, records::EarlierFeeDueAnswer::kNoAnswer);
  EXPECT_EQ(answer.whyNot, "the list is still connecting or answering");
  // Once the connect has failed, questions are answered at once until the backoff ends.
  ASSERT_TRUE(WaitFor([&] { return stalled.Ask("粤B12345", "2026-12-12", 100).whyNot.find("next attempt in") !=
                                   std::string::npos; },
                      10));
  stalled.Stop();
}

// The booth check's lines for each way a booth's connection can stand: PASS or FAIL per line and
// a piece of what it says.
TEST_F(EvaderListTest, TheBoothCheckTellsDriverServerRightsAndOutbox) {
  ASSERT_TRUE(AppendToOutbox(directory_, Line("粤B12345", "2026-12-12 10:00:00")));
  ASSERT_TRUE(AppendToOutbox(directory_, Line("粤B54321", "2026-12-12 10:05:00")));
  server_->Sql("GRANT CONNECT ON DATABASE empty TO exitwatch_booth", "postgres");
  struct Case {
    const char* what;
    std::string connectionString;
    bool passed[3];            // driver, server, rights
    const char* seen[3];       // a piece of each line's text
  };
  const std::string noDriver = "Driver={No Such Driver};Server=127.0.0.1;Port=1;Database=parking;Uid=a;Pwd=b";
  const Case cases[] = {
      {"a booth's login", server_->ConnectionString(), {true, true, true},
       {"psqlodbc", "SELECT 1 answered in ", "INSERT and SELECT on evader_sighting and nothing more"}},
      {"the database owner's login", server_->ConnectionString("postgres", "superpw"), {true, true, false},
       {"psqlodbc", "SELECT 1 answered in ", "the login holds \"SELECT INSERT UPDATE DELETE TRUNCATE REFERENCES "
                                             "TRIGGER CREATE(public) CREATE(database) SUPERUSER CREATEROLE CREATEDB\""}},
      {"no table", server_->ConnectionString("booth_a", "pw-a", "empty"), {true, true, false},
       {"psqlodbc", "SELECT 1 answered in ", "evader_sighting is missing: run evader_list.sql"}},
      {"a wrong password", server_->ConnectionString("booth_a", "wrong"), {true, false, false},
       {"loaded", "password authentication failed", "not checked"}},
      {"no driver", noDriver, {false, false, false}, {"install psqlODBC", "not tried: no driver", "not checked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CheckLine> lines = CheckEvaderList(c.connectionString, directory_);
    ASSERT_EQ(lines.size(), 4u);
    const char* names[] = {"evader list driver", "evader list server", "evader list rights", "evader list outbox"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].check, names[i]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lines[i].passed, c.passed[i]) << lines[i].seen;
      EXPECT_NE(lines[i].seen.find(c.seen[i]), std::string::npos) << lines[i].seen;
    }
    EXPECT_TRUE(lines[3].passed);
    EXPECT_EQ(lines[3].seen, "2 line(s) waiting in evader_outbox.txt");
    for (const CheckLine& line : lines) EXPECT_EQ(line.seen.find("pw-a"), std::string::npos) << line.seen;
  }
}

}  // namespace
}  // namespace evaders
