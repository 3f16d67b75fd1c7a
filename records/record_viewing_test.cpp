// Viewing and clearing the record files from the records menu, on the simulated desktop.
#include "records/record_viewing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "design/menu_items.h"

namespace records {
namespace {

// Both record files live under the simulated run folder. Each holds a header line and one
// CRLF-terminated record, and later checks compare these bytes exactly to show that a file was
// left untouched.
const std::string kNoEntryPath = "/sim/run/无入场记录车牌信息.txt";
const std::string kFeeDuePath = "/sim/run/应收费车牌信息.txt";
const std::string kNoEntryBytes = "无入场记录车牌信息\r\n粤B12345 南门出口 2024年3月7日\r\n";
const std::string kFeeDueBytes = "应收费车牌信息\r\n粤A54321 应收:5元 东区出口\r\n";

// SetUp gives a fresh machine to the single-scenario tests. The table-driven tests repeat both
// steps for each case, since one case's files, windows and notices would otherwise carry into the
// next.
class RecordViewingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario::ResetMachine();
    sim::SetConnectivity(false);  // start-up waits for the internet; the menus work meanwhile
  }
};

// Each case starts from a fresh machine with both files at attributes 34 and the monitoring client
// running. The window is put on top at 3000 ms, so the view command at 5000 ms has something to
// undo.
TEST_F(RecordViewingTest, ViewingAFileShowsItReadOnlyWithNothingOnTopOfTheEditor) {
  struct Case {
    const char* name;
    int command;
    std::string path;
  } cases[] = {
      {"no entry", design::kCommandViewNoEntryRecords, kNoEntryPath},
      {"fee due", design::kCommandViewFeeDueRecords, kFeeDuePath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::SetConnectivity(false);
    sim::PutFile(kNoEntryPath, kNoEntryBytes, 34);
    sim::PutFile(kFeeDuePath, kFeeDueBytes, 34);
    sim::SetMonitoringClientRunning(true);
    sim::At(3000, [] { sim::ChooseMenu(design::kCommandWindowOnTop); });  // the operator keeps it on top
    bool onTopBefore = false;
    // Read in the same callback just before the menu command, so it proves the on-top toggle took
    // effect and that the later false comes from viewing.
    sim::At(5000, [&] {
      onTopBefore = sim::Window().alwaysOnTop;
      sim::ChooseMenu(c.command);
    });

    scenario::RunProgramUntil(6000);

    EXPECT_TRUE(onTopBefore);
    EXPECT_EQ(sim::PeekFile(c.path)->attributes, 3u);  // read-only + hidden
    // Only the viewed file gets the read-only mark; the other keeps the 34 it was written with.
    const std::string& other = c.path == kNoEntryPath ? kFeeDuePath : kNoEntryPath;
    EXPECT_EQ(sim::PeekFile(other)->attributes, 34u);
    // Viewing releases the monitoring client's window and drops MainWindow's always-on-top, so
    // neither covers the viewer.
    EXPECT_FALSE(sim::MonitoringClientOnTop());
    EXPECT_FALSE(sim::Window().alwaysOnTop);
    EXPECT_EQ(sim::OpenedRecordViewers(), std::vector<std::string>{c.path});
    // An existing file produces no notice at all.
    EXPECT_TRUE(sim::Notices().empty());
  }
}

// No file is put on the machine, so the view finds nothing and the timed notice is its only
// effect.
TEST_F(RecordViewingTest, ViewingAMissingFileSaysSo) {
  sim::SetMonitoringClientRunning(true);
  sim::At(3000, [] { sim::ChooseMenu(design::kCommandWindowOnTop); });
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandViewNoEntryRecords); });

  scenario::RunProgramUntil(12000);

  ASSERT_EQ(sim::Notices().size(), 1u);
  const sim::Notice& notice = sim::Notices()[0];
  EXPECT_EQ(notice.title, "文件不存在");
  EXPECT_EQ(notice.text, "文件不存在或暂无相关记录信息！");
  EXPECT_EQ(notice.timeoutMs, 5000);
  EXPECT_EQ(notice.style, 64);
  // It opened at 5000 with a 5000 ms timeout, so it closes at 10000, before the run stops at
  // 12000.
  EXPECT_EQ(notice.closedAt, 10000u);
  // Nothing else changes.
  EXPECT_TRUE(sim::OpenedRecordViewers().empty());
  EXPECT_TRUE(sim::MonitoringClientOnTop());
  EXPECT_TRUE(sim::Window().alwaysOnTop);
  // The early return leaves the path missing; viewing a missing file never creates it.
  EXPECT_FALSE(sim::PeekFile(kNoEntryPath).has_value());
}

// These are the three notices clearing can show; the test also expects each to time out after 5000
// ms.
struct ExpectedNotice {
  const char* title;
  const char* text;
  int style;
};

const ExpectedNotice kCleared{"记录已删除！", "成功删除记录信息！", 64};
const ExpectedNotice kWrongPassword{"密码错误，告辞！", "密码错误，告辞！", 16};
const ExpectedNotice kNotCleared{"删除失败！", "文件被占用，删除记录信息失败，请重启软件后重试！", 16};

// Success is judged only by both paths being gone afterwards, so with no files at all the notice
// still says cleared. The password comparison is exact, so a trailing blank or one wrong digit
// counts as a wrong password.
TEST_F(RecordViewingTest, ClearingTakesThePasswordOnceAndDeletesBothFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> typed;  // nullopt: the close box
    unsigned noEntryAttributes;        // 0: the file does not exist
    unsigned feeDueAttributes;
    std::vector<std::string> undeletable;
    std::optional<ExpectedNotice> notice;
    bool noEntryStays;
    bool feeDueStays;
  } cases[] = {
      {"right password and Enter", "473658", 34, 34, {}, kCleared, false, false},
      {"read-only after viewing", "473658", 3, 3, {}, kCleared, false, false},
      {"no files to delete", "473658", 0, 0, {}, kCleared, false, false},
      {"no-entry file cannot be deleted", "473658", 34, 34, {kNoEntryPath}, kNotCleared, true, false},
      {"fee-due file cannot be deleted", "473658", 34, 34, {kFeeDuePath}, kNotCleared, false, true},
      {"trailing blank", "473658 ", 34, 34, {}, kWrongPassword, true, true},
      {"empty box", "", 3, 34, {}, kWrongPassword, true, true},
      {"wrong digits", "473659", 34, 34, {}, kWrongPassword, true, true},
      {"close box", std::nullopt, 34, 34, {}, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::SetConnectivity(false);
    if (c.noEntryAttributes) sim::PutFile(kNoEntryPath, kNoEntryBytes, c.noEntryAttributes);
    if (c.feeDueAttributes) sim::PutFile(kFeeDuePath, kFeeDueBytes, c.feeDueAttributes);
    // FailDeletion keeps that path from being deleted. The existence check after both deletions
    // then sees it and shows the failure notice, while the other file is still removed.
    for (const auto& path : c.undeletable) sim::FailDeletion(path);
    sim::ScriptPasswordEntry(c.typed, 4000);
    sim::At(5000, [] { sim::ChooseMenu(design::kCommandClearRecords); });

    scenario::RunProgramUntil(20000);

    ASSERT_EQ(sim::PasswordDialogs().size(), 1u);
    const sim::PasswordDialogRecord& dialog = sim::PasswordDialogs()[0];
    EXPECT_EQ(dialog.caption, "输入密码清除记录文本");
    EXPECT_EQ(dialog.openedAt, 5000u);
    if (c.notice) {
      ASSERT_EQ(sim::Notices().size(), 1u);
      const sim::Notice& notice = sim::Notices()[0];
      EXPECT_EQ(notice.title, c.notice->title);
      EXPECT_EQ(notice.text, c.notice->text);
      EXPECT_EQ(notice.style, c.notice->style);
      EXPECT_EQ(notice.timeoutMs, 5000);
      // The box opened at 5000 and the scripted entry comes 4000 ms later, at 9000. The notice
      // then runs its 5000 ms, which puts the box's close at 14000.
      EXPECT_EQ(notice.openedAt, 9000u);
      EXPECT_EQ(dialog.closedAt, 14000u);  // the window goes after the notice: one attempt
    } else {
      EXPECT_TRUE(sim::Notices().empty());
      // The close box gives no notice, so the window closes at the moment of the scripted entry,
      // 9000.
      EXPECT_EQ(dialog.closedAt, 9000u);
    }
    // The right password sets 34 on both files before deleting them. A file left behind by a
    // failed deletion therefore shows 34, even if it started read-only at 3.
    const bool typedRight = c.typed && *c.typed == "473658";
    auto check = [&](const std::string& path, bool existed, bool stays, const std::string& bytes, unsigned before) {
      SCOPED_TRACE(path);
      auto file = sim::PeekFile(path);
      // A file that never existed cannot appear. A failing ASSERT here returns only from the
      // lambda, so the second path is still checked.
      ASSERT_EQ(file.has_value(), existed && stays);
      if (!file) return;
      EXPECT_EQ(file->bytes, bytes);
      // The right password resets the marks before deleting; otherwise nothing is touched.
      EXPECT_EQ(file->attributes, typedRight ? 34u : before);
    };
    check(kNoEntryPath, c.noEntryAttributes != 0, c.noEntryStays, kNoEntryBytes, c.noEntryAttributes);
    check(kFeeDuePath, c.feeDueAttributes != 0, c.feeDueStays, kFeeDueBytes, c.feeDueAttributes);
  }
}

TEST_F(RecordViewingTest, ViewThenClearWithTheEditorStillOpen) {
  // The operator looks at the no-entry plates, leaves the editor open (the file stays
  // read-only), and clears both files with the password a minute later.
  sim::PutFile(kNoEntryPath, kNoEntryBytes, 34);
  sim::PutFile(kFeeDuePath, kFeeDueBytes, 34);
  // The entry is scripted 3000 ms after the box opens at 65000, so the success notice comes at
  // 68000, well before the run ends at 80000.
  sim::ScriptPasswordEntry("473658", 3000);
  unsigned attributesWhileViewed = 0;
  sim::At(5000, [&] {
    sim::ChooseMenu(design::kCommandViewNoEntryRecords);
    // Read right after the view while the file is still marked read-only; the clear later has to
    // lift that mark before it can delete the file.
    attributesWhileViewed = sim::PeekFile(kNoEntryPath)->attributes;
  });
  sim::At(65000, [] { sim::ChooseMenu(design::kCommandClearRecords); });

  scenario::RunProgramUntil(80000);

  EXPECT_EQ(attributesWhileViewed, 3u);
  EXPECT_FALSE(sim::PeekFile(kNoEntryPath).has_value());
  EXPECT_FALSE(sim::PeekFile(kFeeDuePath).has_value());
  // Only the clear's notice appears, because viewing an existing file shows none.
  EXPECT_EQ(scenario::NoticeTitles(), std::vector<std::string>{"记录已删除！"});
}

}  // namespace
}  // namespace records
