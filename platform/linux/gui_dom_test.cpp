// The document model over real WebKit pages (needs an X display; CTest runs it under Xvfb): the
// finders' rules run in the page must give what the sim gives, and the texts kept between calls
// must never outlive a change of the page.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "design/main_window_design.h"
#include "page/finder_cases.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/linux/gui_backend.h"

namespace {

using platform::Pane;

bool gLoaded = false;

// Runs `body` inside the program's own window (both panes), then leaves the event loop.
void WithMainWindow(const std::function<void()>& body) {
  platform::MainWindowDesign design = design::MakeMainWindowDesign(1920, 1080);
  platform::EventHandlers handlers;
  handlers.documentCompleted = [](Pane pane, const std::string&) {
    if (pane == Pane::kParking) gLoaded = true;
  };
  handlers.windowCreated = [&] {
    body();
    gtk_main_quit();
  };
  platform::RunApplication(design, handlers);
}

// Shows `body` (GBK, as the program's texts are) in the parking pane; false when it did not load.
bool ShowBody(const std::string& body) {
  gchar* path = g_build_filename(g_get_tmp_dir(), "exitwatch-gui-dom-test.html", nullptr);
  const std::string html = "<!DOCTYPE html><html><head><meta charset=\"gbk\"></head><body>" + body + "</body></html>";
  g_file_set_contents(path, html.data(), static_cast<gssize>(html.size()), nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  gLoaded = false;
  platform::Navigate(Pane::kParking, uri);
  for (int waited = 0; !gLoaded && waited < 20000; waited += 20) platform::DelayWithMessages(20);
  g_free(uri);
  g_unlink(path);
  g_free(path);
  return gLoaded;
}

std::string ElementId(const platform::DomElement& element) { return element.IsEmpty() ? "none" : element.Get("id"); }

TEST(WebKitDocument, FinderRulesInThePageGiveWhatTheSimGives) {
  WithMainWindow([] {
    for (const auto& c : page::FinderCases()) {
      ASSERT_TRUE(ShowBody(c.html)) << c.what;
      page::PageDriver driver;
      ASSERT_TRUE(driver.Attach(platform::PaneWindow(Pane::kParking))) << c.what;
      EXPECT_EQ(ElementId(driver.Find(c.kind, c.identifier, c.skip)), c.expected) << c.what;
    }
  });
}

// The self-check's page as the program carries it: its script names the engine, which has no
// document mode; the pane's zoom level, which no page script can read, is written in as the
// page is served, so a zoomed pane shows in the report.
TEST(WebKitDocument, TheSelfCheckPageReportsTheEngineAndThePanesZoom) {
  WithMainWindow([] {
    webkit_web_view_set_zoom_level(platform::gui::PaneView(Pane::kParking), 1.25);
    gLoaded = false;
    platform::Navigate(Pane::kParking, platform::ProgramPageAddress("SELFCHECK.HTML"));
    for (int waited = 0; !gLoaded && waited < 20000; waited += 20) platform::DelayWithMessages(20);
    ASSERT_TRUE(gLoaded);
    page::PageDriver driver;
    ASSERT_TRUE(driver.Attach(platform::PaneWindow(Pane::kParking)));
    EXPECT_EQ(driver.ReadDivText("selfcheck_engine"), "WebKit");
    EXPECT_EQ(driver.ReadDivText("selfcheck_mode"), "none");
    EXPECT_EQ(driver.ReadDivText("selfcheck_view_zoom"), "1.25");
    EXPECT_NE(driver.ReadDivText("selfcheck_pixel_ratio"), "none");
  });
}

TEST(WebKitDocument, KeptTextsNeverOutliveAChangeOfThePage) {
  WithMainWindow([] {
    // The page rewrites its status DIV a while after loading, as the vendor's pages do on a poll;
    // late enough that the first read comes before it even on a machine busy with builds.
    ASSERT_TRUE(ShowBody(R"(<div id="a">x</div><div id="status">正在连接</div>)"
                         R"(<script>setTimeout(function(){document.getElementById("status").textContent="与服务器连接成功";},1500);</script>)"));
    page::PageDriver driver;
    ASSERT_TRUE(driver.Attach(platform::PaneWindow(Pane::kParking)));
    EXPECT_EQ(driver.ReadDivText("status"), "正在连接");
    platform::DelayWithMessages(3000);
    EXPECT_EQ(driver.ReadDivText("status"), "与服务器连接成功");
    EXPECT_EQ(driver.ReadDivText("2"), "与服务器连接成功");

    // Our own action changes what the found element reads, without a dispatch in between.
    platform::DomElement first = driver.Find(page::ElementKind::kDiv, "1");
    EXPECT_EQ(first.Get("innerText"), "x");
    EXPECT_TRUE(first.Set("title", "changed"));
    EXPECT_EQ(first.Get("title"), "changed");

    // After the pane moved on to another document, the old handles act on nothing.
    ASSERT_TRUE(ShowBody(R"(<div id="other">y</div>)"));
    EXPECT_EQ(first.Get("innerText"), "");
    EXPECT_FALSE(first.Call("click"));
    EXPECT_TRUE(driver.Attach(platform::PaneWindow(Pane::kParking)));
    EXPECT_EQ(driver.ReadDivText("1"), "y");
  });
}

}  // namespace
