// The WebKit panes against pages of their own on loopback: a page that runs window.close() keeps
// its pane, and neither a reload nor going back shows an exit page the browser kept from before.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "design/main_window_design.h"
#include "page/page_driver.h"
#include "platform/common/loopback_server_test.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"

namespace {

using platform::Pane;

bool WaitFor(const std::function<bool()>& ready, int timeoutMs) {
  for (int waited = 0; !ready() && waited < timeoutMs; waited += 20) platform::DelayWithMessages(20);
  return ready();
}

struct PaneEvents {
  int completed[2] = {0, 0};
  std::vector<Pane> closeRefused;
};

int Index(Pane pane) { return pane == Pane::kParking ? 0 : 1; }

// Runs `body` inside the program's own window (both panes), then leaves the event loop.
void WithMainWindow(PaneEvents& events, const std::function<void()>& body) {
  platform::EventHandlers handlers;
  handlers.documentCompleted = [&events](Pane pane, const std::string&) { ++events.completed[Index(pane)]; };
  handlers.paneCloseRefused = [&events](Pane pane) { events.closeRefused.push_back(pane); };
  handlers.windowCreated = [&body] {
    body();
    gtk_main_quit();
  };
  platform::RunApplication(design::MakeMainWindowDesign(1920, 1080), handlers);
}

// Loads `address` into `pane` and waits for its document; false when none completed.
bool Load(PaneEvents& events, Pane pane, const std::string& address) {
  const int before = events.completed[Index(pane)];
  platform::Navigate(pane, address);
  return WaitFor([&] { return events.completed[Index(pane)] > before; }, 20000);
}

std::string ReadDiv(Pane pane, const std::string& id) {
  page::PageDriver driver;
  if (!driver.Attach(platform::PaneWindow(pane))) return "<no document>";
  return driver.ReadDivText(id);
}

TEST(LinuxBrowserPanes, APageRunningWindowCloseKeepsItsPaneOnItsPage) {
  // A logout page that closes its window once shown; WebKit lets a page close a view whose
  // history holds only that page, so each pane's first page may.
  loopback_test::LoopbackServer server(loopback_test::SameReply(loopback_test::Response(
      "200 OK", "",
      "<html><body><div id=\"state\">shown</div><script>setTimeout(function(){"
      "document.getElementById('state').textContent='closed itself';window.close();},100);</script></body></html>")));
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/logout.jsp";
  PaneEvents events;
  WithMainWindow(events, [&] {
    for (Pane pane : {Pane::kParking, Pane::kCamera}) {
      SCOPED_TRACE(pane == Pane::kParking ? "parking pane" : "camera pane");
      const bool wasVisible = platform::IsPaneVisible(pane);
      events.closeRefused.clear();
      ASSERT_TRUE(Load(events, pane, address));
      ASSERT_TRUE(WaitFor([&] { return !events.closeRefused.empty(); }, 5000)) << "the close was not reported";
      platform::DelayWithMessages(300);  // time for anything the close would still do
      EXPECT_EQ(events.closeRefused, std::vector<Pane>{pane});
      ASSERT_NE(platform::gui::PaneView(pane), nullptr) << "the pane's view was destroyed";
      EXPECT_EQ(platform::IsPaneVisible(pane), wasVisible);
      EXPECT_EQ(platform::CurrentAddress(pane), address);
      EXPECT_EQ(ReadDiv(pane, "state"), "closed itself");
      // The pane goes on loading pages.
      ASSERT_TRUE(Load(events, pane, address + "?again"));
      EXPECT_EQ(platform::CurrentAddress(pane), address + "?again");
      EXPECT_FALSE(ReadDiv(pane, "state").empty());
    }
  });
}

TEST(LinuxBrowserPanes, NeitherAReloadNorGoingBackShowsAnExitPageKeptFromBefore) {
  // Each answer numbers itself: a page shown from a cache shows an old number. "no-store" keeps
  // the HTTP cache out of it, so what is left to show an old page is WebKit's page cache.
  loopback_test::LoopbackServer server([request = 0](const std::string&) mutable {
    return loopback_test::Response("200 OK", "Cache-Control: no-store\r\n",
                                   "<html><body><div id=\"n\">" + std::to_string(++request) + "</div></body></html>");
  });
  const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
  const auto number = [] { return std::stoi("0" + ReadDiv(Pane::kParking, "n")); };
  PaneEvents events;
  WithMainWindow(events, [&] {
    ASSERT_TRUE(Load(events, Pane::kParking, site + "/channelmonitor.jsp"));
    const int first = number();
    ASSERT_GT(first, 0);
    // The program loads the exit page again by navigating to it.
    ASSERT_TRUE(Load(events, Pane::kParking, site + "/channelmonitor.jsp"));
    const int reloaded = number();
    EXPECT_GT(reloaded, first);
    webkit_web_view_reload(platform::gui::PaneView(Pane::kParking));
    ASSERT_TRUE(WaitFor([&] { return number() > reloaded; }, 20000)) << "the reload showed " << number();

    // Backspace in the pane goes back: the exit page comes from the server again.
    ASSERT_TRUE(Load(events, Pane::kParking, site + "/other.jsp"));
    const int away = number();
    const int completedBefore = events.completed[0];
    webkit_web_view_go_back(platform::gui::PaneView(Pane::kParking));
    ASSERT_TRUE(WaitFor([&] { return events.completed[0] > completedBefore; }, 20000));
    EXPECT_EQ(platform::CurrentAddress(Pane::kParking), site + "/channelmonitor.jsp");
    EXPECT_GT(number(), away) << "going back showed the page as it was left";
  });
}

}  // namespace
