// Notices posted by another thread, on the simulated desktop: shown by the GUI thread at the next
// tick, after the tick's own notices, once each however often they were posted while waiting,
// and never by the thread that posted them.
#include "support/posted_notices.h"

#include <gtest/gtest.h>

#include <thread>

#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"

namespace {

using namespace monitor_test;

TEST(PostedNotices, AnotherThreadsNoticesAreShownByTheNextTickOnceEach) {
  monitor_scene::Reset();
  const support::PostedNotice refused{"总部黑名单数据库", "登录被拒绝", 20000, 48};
  const support::PostedNotice noTable{"总部黑名单数据库", "没有 evader_sighting 表", 20000, 48};
  std::vector<std::size_t> shownBeforeAndAfterPosting;
  const auto postFromAnotherThread = [&](std::vector<support::PostedNotice> notices) {
    shownBeforeAndAfterPosting.push_back(NoticesShown().size());
    std::thread worker([&] {
      for (const support::PostedNotice& notice : notices) support::PostNotice(notice);
    });
    worker.join();
    shownBeforeAndAfterPosting.push_back(NoticesShown().size());
  };
  // Posted at 2000, while a fee-due car stands at the south lane (0 to 15000): the tick at 10000
  // tells the car first, and the tick nested in the case's pause shows the posted ones. Posted
  // again at 75000 after it was shown: a new notice.
  sim::At(2000, [&] { postFromAnotherThread({refused, refused, noTable, refused}); });
  sim::At(75000, [&] { postFromAnotherThread({refused}); });
  exit_page_fixture::Page page;
  page.south = exit_page_fixture::FeeDueLane("粤B12345", "应收:5元", "15");
  sim::At(15000, [] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml({})); });
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(page)}, 100000);

  // Posting showed nothing.
  EXPECT_EQ(shownBeforeAndAfterPosting, (std::vector<std::size_t>{0, 0, 3, 3}));
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{
                                FeeDueNotice("粤B12345", "应收:5元", 10000),
                                Notice("总部黑名单数据库", "登录被拒绝", 20000, 48, 20000),
                                Notice("总部黑名单数据库", "没有 evader_sighting 表", 20000, 48, 40000),
                                Notice("总部黑名单数据库", "登录被拒绝", 20000, 48, 80000),
                            }));
  EXPECT_TRUE(support::TakePostedNotices().empty());
}

}  // namespace
