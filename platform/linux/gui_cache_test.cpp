// The menu's cache clearing on the GTK backend: the panes' cache entries go through WebKit's own
// website data calls (no folder is searched, so nothing outside the cache can be hit), and the
// answer says whether any went.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "design/main_window_design.h"
#include "platform/browser_pane.h"
#include "platform/common/loopback_server_test.h"
#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"
#include "platform/system.h"

namespace {

bool WaitFor(const std::function<bool()>& ready, int timeoutMs) {
  for (int waited = 0; !ready() && waited < timeoutMs; waited += 20) platform::DelayWithMessages(20);
  return ready();
}

TEST(LinuxBrowserCache, ClearingDeletesThePanesCacheEntriesAndSaysWhetherAnyWent) {
  // A page the browser may keep for an hour.
  loopback_test::LoopbackServer server(loopback_test::SameReply(loopback_test::Response(
      "200 OK", "Content-Type: text/html\r\nCache-Control: max-age=3600\r\n",
      "<html><body><div>cached page</div></body></html>")));
  bool loaded = false;
  platform::CacheClearing firstClear;
  platform::CacheClearing secondClear;
  secondClear.deleted = 1;
  platform::EventHandlers handlers;
  handlers.documentCompleted = [&](platform::Pane, const std::string&) { loaded = true; };
  handlers.windowCreated = [&] {
    platform::Navigate(platform::Pane::kParking, "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html");
    EXPECT_TRUE(WaitFor([&] { return loaded; }, 20000));
    if (loaded) {
      firstClear = platform::ClearBrowserCacheEntries();
      // WebKit may write a page's disk cache entry a moment after the load (later still on a busy
      // machine), and such an entry goes with a later clearing; once none comes, nothing is left.
      for (int tries = 0; tries < 50; ++tries) {
        secondClear = platform::ClearBrowserCacheEntries();
        if (secondClear.deleted == 0) break;
        platform::DelayWithMessages(100);
      }
    }
    gtk_widget_destroy(GTK_WIDGET(platform::gui::MainGtkWindow()));
  };
  platform::RunApplication(design::MakeMainWindowDesign(1920, 1080), handlers);
  EXPECT_TRUE(firstClear.reached);
  EXPECT_FALSE(firstClear.counted) << "WebKit gives no count of entries";
  EXPECT_EQ(firstClear.deleted, 1) << "the page just loaded is in the cache";
  EXPECT_EQ(secondClear.deleted, 0) << "nothing was left to delete";
}

}  // namespace
