// exitwatch --take-login-pictures on the simulated desktop: a stand-in of the vendor's pages
// drawn on the screen, with hover colours and a menu that opens on hover, and a technician
// who clicks where the window's title says.
#include "app/take_login_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page/browser_panes.h"
#include "page/login_pictures.h"
#include "page/vendor_site_test.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_process.h"
#include "platform/sim/sim_reset.h"
#include "platform/sim/sim_screen.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"

namespace {

using platform::Pane;
using platform::Point;
using platform::Rect;
using platform::RgbImage;

using vendor_site::kLoginPage;
using vendor_site::kMainPage;
constexpr const char* kChannelPage = "<div>欢迎您</div>";

const std::string kPictures = "/sim/run/pictures";
const std::string kRezIni = "/sim/run/rez.ini";

void RunOn(bool windows7) {
  sim::OsVersion version;
  version.inputs.known = true;
  version.inputs.productType = 1;
  if (windows7) {
    version.inputs.major = 6, version.inputs.minor = 1, version.productKind = 1;
  } else {
    version.inputs.major = 10, version.inputs.minor = 0, version.productKind = 48;
  }
  sim::SetOsVersion(version);
}

bool Inside(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.left + r.width && p.y >= r.top && p.y < r.top + r.height;
}

// A control of the page: a ground colour that changes under the cursor, and a caption of pixels
// no other place on the screen shows.
struct Control {
  Rect place;  // on the screen
  RgbImage normal;
  RgbImage hovered;

  Point CaptionCentre() const { return {place.left + place.width / 2, place.top + place.height / 2}; }
  // What the screen shows of it, un-hovered, in `cut` (screen coordinates).
  RgbImage NormalPixels(const Rect& cut) const {
    RgbImage image{cut.width, cut.height, {}};
    for (int y = 0; y < cut.height; ++y) {
      for (int x = 0; x < cut.width; ++x) {
        image.pixels.push_back(normal.pixels[static_cast<std::size_t>(cut.top - place.top + y) * normal.width +
                                             (cut.left - place.left + x)]);
      }
    }
    return image;
  }
};

Control MakeControl(Rect place, std::uint32_t seed, std::uint32_t ground, std::uint32_t hoverGround) {
  Control control{place, {place.width, place.height, {}}, {place.width, place.height, {}}};
  for (int y = 0; y < place.height; ++y) {
    for (int x = 0; x < place.width; ++x) {
      const bool caption = std::abs(x - place.width / 2) < 26 && std::abs(y - place.height / 2) < 8;
      seed = seed * 1103515245u + 12345u;
      const std::uint32_t ink = (seed >> 8) & 0xFFFFFF;
      control.normal.pixels.push_back(caption ? ink : ground);
      control.hovered.pixels.push_back(caption ? ink : hoverGround);
    }
  }
  return control;
}

// The vendor's pages as the screen shows them over the parking pane: the login button, then the
// main page's menu head 运行状态 whose list opens while the cursor is on the head or the list, and
// the entry 通道监控 in it. Every control turns its hover colour at once under the cursor and
// loses it 300 ms after the cursor left. It plays what reaches the page: the program's clicks.
class BoothSite {
 public:
  BoothSite() {
    sim::SetMouseListener([this](bool click, Point at) { OnMouse(click, at); });
  }
  ~BoothSite() { sim::SetMouseListener(nullptr); }
  BoothSite(const BoothSite&) = delete;
  BoothSite& operator=(const BoothSite&) = delete;

  void ShowLoginPage() {
    client_ = platform::ClientAreaOnScreen(platform::PaneWindow(Pane::kParking));
    sim::FillScreenRect(client_, {255, 255, 255});
    login = MakeControl({client_.left + 700, client_.top + 420, 140, 40}, 1, 0x1E6FD9, 0x3A8BF0);
    Draw(login, false);
  }

  Control login, runStatus, entry;
  Rect list;
  std::vector<std::string> events;  // what reached the page

 private:
  void Draw(const Control& control, bool hovered) {
    sim::DrawOnScreen(control.place.left, control.place.top, hovered ? control.hovered : control.normal);
  }
  void Hover(const Control& control, bool& hovered, Point at) {
    if (Inside(control.place, at)) {
      hovered = true;
      Draw(control, true);
    } else if (hovered) {
      hovered = false;
      const Control* shown = &control;
      const int stage = stage_;
      sim::After(300, [this, shown, stage] {
        if (stage_ == stage && (shown != &entry || menuOpen_)) Draw(*shown, false);
      });
    }
  }
  void OpenMenu(bool open) {
    if (open == menuOpen_) return;
    menuOpen_ = open;
    if (open) {
      Draw(entry, false);
    } else {
      sim::FillScreenRect(list, {255, 255, 255});
    }
  }

  void OnMouse(bool click, Point at) {
    if (stage_ == 0) {
      Hover(login, loginHovered_, at);
      if (click && Inside(login.place, at)) {
        events.push_back("login clicked");
        stage_ = 1;
        sim::After(300, [this] {
          sim::ShowPage(Pane::kParking, kMainPage);
          sim::FillScreenRect(client_, {255, 255, 255});
          runStatus = MakeControl({client_.left + 300, client_.top + 8, 100, 40}, 2, 0x1E6FD9, 0x0F4D96);
          entry = MakeControl({client_.left + 300, client_.top + 48, 132, 34}, 3, 0xE9EDF2, 0xD0D8E2);
          list = {entry.place.left, entry.place.top, entry.place.width, 4 * entry.place.height};
          Draw(runStatus, false);
        });
      } else if (click) {
        events.push_back("click on nothing");
      }
    } else if (stage_ == 1 && runStatus.place.width > 0) {
      Hover(runStatus, tabHovered_, at);
      OpenMenu(Inside(runStatus.place, at) || (menuOpen_ && Inside(list, at)));
      if (menuOpen_) Hover(entry, entryHovered_, at);
      if (click && menuOpen_ && Inside(entry.place, at)) {
        events.push_back("entry clicked");
        stage_ = 2;
        sim::After(300, [this] {
          sim::ShowPage(Pane::kParking, kChannelPage);
          sim::FillScreenRect(client_, {255, 255, 255});
        });
      } else if (click && Inside(runStatus.place, at)) {
        events.push_back("tab clicked");
      } else if (click) {
        events.push_back("click on nothing");
      }
    }
  }

  Rect client_;
  int stage_ = 0;
  bool menuOpen_ = false;
  bool loginHovered_ = false, tabHovered_ = false, entryHovered_ = false;
};

// The technician: reads the window's title every 100 ms and, each time it asks for a click, clicks
// the next place of the plan (a function, for places that exist only once a page shows).
class Technician {
 public:
  explicit Technician(std::vector<std::function<Point()>> plan) : plan_(std::move(plan)) {
    poll_ = [this] {
      const std::string& title = sim::Window().title;
      if (title.find("正在截取") != std::string::npos) ready_ = true;
      if (ready_ && title.find("步（共3步）") != std::string::npos && next_ < plan_.size()) {
        ready_ = false;
        stepTitles.push_back(title);
        caughtAll = caughtAll && !sim::OperatorClick(plan_[next_++]());
      }
      sim::After(100, poll_);
    };
    sim::At(100, poll_);
  }

  std::vector<std::string> stepTitles;  // the title at each click
  bool caughtAll = true;               // no click of the technician reached the page

 private:
  std::vector<std::function<Point()>> plan_;
  std::size_t next_ = 0;
  bool ready_ = true;
  std::function<void()> poll_;
};

class TakeLoginPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetAll();
    support::UseSite(support::BuiltInSite());
    page::UseBuiltInLoginPictures();
    sim::ServePage(page::ParkingAddress(page::Network::kIntranet, "/webpark/"), kLoginPage);
    sim::ServePage(page::ParkingAddress(page::Network::kExtranet, "/webpark/"), kLoginPage);
    site.emplace();
    sim::At(100, [this] { site->ShowLoginPage(); });
  }

  static int Run(std::uint64_t endMs = 120'000) {
    sim::EndRunAt(endMs);
    return app::RunTakeLoginPictures();
  }

  static std::vector<std::string> FilesUnderPictures() {
    std::vector<std::string> files;
    for (const std::string& path : sim::ListFiles()) {
      if (path.rfind(kPictures + "/", 0) == 0) files.push_back(path.substr(kPictures.size() + 1));
    }
    return files;
  }

  std::optional<BoothSite> site;  // a new one for each run
};

Rect CutAround(Point click, int width, int height) {
  return {click.x - width / 2, click.y + height / 2 - (height - 1), width, height};
}

// The three clicks give three pictures of the running system's set, at its sizes, cut around
// the clicks without the hover colours, proven by the search and loadable by the program; the
// program took each step of the login itself, and rez.ini decided the page without being made.
TEST_F(TakeLoginPicturesTest, ThreeClicksWriteTheSetsPicturesWholeAndTheLoginStepsRun) {
  struct Case {
    bool windows7;
    bool extranet;  // rez.ini says 外网
    const char* files[3];  // as listed, sorted
    int sizes[3][2];
  };
  const Case cases[] = {
      {false, false, {"channel_monitor.bmp", "login_button.bmp", "run_status.bmp"}, {{61, 20}, {73, 30}, {75, 31}}},
      {true, false, {"win7_channel_monitor.bmp", "win7_login_button.bmp", "win7_run_status.bmp"},
       {{61, 22}, {79, 25}, {72, 29}}},
      {false, true, {"channel_monitor.bmp", "login_button.bmp", "run_status.bmp"}, {{61, 20}, {73, 30}, {75, 31}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.windows7 ? "Windows 7" : "Windows 10") + (c.extranet ? ", extranet" : ""));
    SetUp();
    RunOn(c.windows7);
    const std::string rez = "[配置]\r\n网络类型=外网\r\n";
    if (c.extranet) sim::PutFile(kRezIni, rez, platform::kAttributeHidden);
    Technician technician({[&] { return site->login.CaptionCentre(); }, [&] { return site->runStatus.CaptionCentre(); },
                           [&] { return site->entry.CaptionCentre(); }});
    EXPECT_EQ(Run(), app::kPicturesTaken);

    EXPECT_EQ(sim::BrowserEmulationValue("exitwatch.exe"), 11000u) << "the document mode of a start-up";
    EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations,
              std::vector<std::string>{page::ParkingAddress(c.extranet ? page::Network::kExtranet : page::Network::kIntranet,
                                                            "/webpark/")});
    if (c.extranet) {
      ASSERT_TRUE(sim::PeekFile(kRezIni));
      EXPECT_EQ(sim::PeekFile(kRezIni)->bytes, rez);
    } else {
      EXPECT_FALSE(sim::PeekFile(kRezIni)) << "rez.ini is never created";
    }
    ASSERT_EQ(technician.stepTitles.size(), 3u);
    EXPECT_NE(technician.stepTitles[0].find("第1步"), std::string::npos);
    EXPECT_NE(technician.stepTitles[2].find("通道监控"), std::string::npos);
    EXPECT_TRUE(technician.caughtAll);
    // The login button twice (the second lands on the main page), the tab only hovered on
    // Windows 7, else clicked twice; the entry once.
    const std::vector<std::string> expected =
        c.windows7 ? std::vector<std::string>{"login clicked", "click on nothing", "entry clicked"}
                   : std::vector<std::string>{"login clicked", "click on nothing", "tab clicked", "tab clicked",
                                              "entry clicked"};
    EXPECT_EQ(site->events, expected);
    std::vector<std::string> parking;
    for (const std::string& action : sim::PageActionTexts()) parking.push_back(action);
    ASSERT_GE(parking.size(), 4u);
    EXPECT_EQ(parking[1], "parking: write input(2) = admin");
    EXPECT_EQ(parking[3], "parking: write input(5) = 305127");

    ASSERT_EQ(FilesUnderPictures(), (std::vector<std::string>{c.files[0], c.files[1], c.files[2]}));
    const Control* controls[3] = {&site->entry, &site->login, &site->runStatus};  // in the files' order
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(c.files[i]);
      const std::string bytes = sim::PeekFile(kPictures + "/" + c.files[i])->bytes;
      ASSERT_GE(bytes.size(), 54u);
      EXPECT_EQ(bytes[28], 24) << "24 bits per pixel";
      EXPECT_EQ(bytes[30], 0) << "uncompressed";
      RgbImage picture;
      ASSERT_TRUE(support::DecodeBmp(bytes, picture));
      EXPECT_EQ(picture.width, c.sizes[i][0]);
      EXPECT_EQ(picture.height, c.sizes[i][1]);
      const Rect cut = CutAround(controls[i]->CaptionCentre(), picture.width, picture.height);
      EXPECT_TRUE(picture.pixels == controls[i]->NormalPixels(cut).pixels) << "the un-hovered look around the click";
    }
    EXPECT_EQ(page::LoadLoginPictureFiles(), "");
    EXPECT_EQ(page::LoginPicturesFromFiles(c.windows7), 3);

    ASSERT_FALSE(sim::Notices().empty());
    const sim::Notice& summary = sim::Notices().back();
    EXPECT_EQ(summary.style, 64);
    EXPECT_NE(summary.text.find(kPictures), std::string::npos);
    EXPECT_NE(summary.text.find(c.files[1]), std::string::npos);
    page::UseBuiltInLoginPictures();
  }
}

// A click on a blank part of the page, or at the edge of a caption where the cut would show it
// only in part, is refused: the title says to click nearer the caption and the same step waits
// again; nothing of it reaches the page.
TEST_F(TakeLoginPicturesTest, AClickThatTheSearchWouldNotFindThereIsRefusedAndTheStepRepeats) {
  RunOn(false);
  Technician technician({[&] { return Point{site->login.place.left - 300, site->login.place.top + 200}; },
                         [&] { return site->login.CaptionCentre(); },
                         [&] { return Point{site->runStatus.place.left + 2, site->runStatus.place.top + 2}; },
                         [&] { return site->runStatus.CaptionCentre(); }, [&] { return site->entry.CaptionCentre(); }});
  EXPECT_EQ(Run(), app::kPicturesTaken);
  ASSERT_EQ(technician.stepTitles.size(), 5u);
  EXPECT_NE(technician.stepTitles[1].find("没有认准"), std::string::npos);
  EXPECT_NE(technician.stepTitles[1].find("第1步"), std::string::npos);
  EXPECT_NE(technician.stepTitles[3].find("没有认准"), std::string::npos);
  EXPECT_NE(technician.stepTitles[3].find("第2步"), std::string::npos);
  EXPECT_TRUE(technician.caughtAll);
  EXPECT_EQ(site->events,
            (std::vector<std::string>{"login clicked", "click on nothing", "tab clicked", "tab clicked", "entry clicked"}));
  EXPECT_EQ(FilesUnderPictures(), (std::vector<std::string>{"channel_monitor.bmp", "login_button.bmp", "run_status.bmp"}));
}

// Esc or the close box, at any point, writes nothing (pictures taken so far are dropped, the
// old ones stay) and ends with the cancel code; rez.ini is not made.
TEST_F(TakeLoginPicturesTest, EscOrClosingTheWindowCancelsWithoutWritingAnything) {
  enum class When { kLoginPageLoading, kStep1, kStep3 };
  struct Case {
    const char* what;
    When when;
    bool escape;  // else the close box
  };
  const Case cases[] = {
      {"Esc while the login page loads", When::kLoginPageLoading, true},
      {"close box at the first step", When::kStep1, false},
      {"Esc at the third step", When::kStep3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    RunOn(false);
    sim::PutFile(kPictures + "/login_button.bmp", "old");
    if (c.when == When::kLoginPageLoading) sim::SetPageLoadTime(60'000);
    std::vector<std::function<Point()>> plan;
    if (c.when == When::kStep3) {
      plan = {[&] { return site->login.CaptionCentre(); }, [&] { return site->runStatus.CaptionCentre(); }};
    }
    Technician technician(plan);
    std::function<void()> cancelWhenAsked = [&] {
      const std::string& title = sim::Window().title;
      const bool due = c.when == When::kLoginPageLoading ? sim::NowMs() >= 3'000
                       : c.when == When::kStep1          ? title.find("第1步") != std::string::npos
                                                         : title.find("第3步") != std::string::npos;
      if (!due) {
        sim::After(100, cancelWhenAsked);
      } else if (c.escape) {
        sim::PressKey(sim::kEscapeKey);
      } else {
        sim::RequestClose(platform::CloseReason::kCloseRequest);
      }
    };
    sim::At(100, cancelWhenAsked);
    EXPECT_EQ(Run(), app::kPicturesCancelled);
    EXPECT_EQ(FilesUnderPictures(), std::vector<std::string>{"login_button.bmp"});
    EXPECT_EQ(sim::PeekFile(kPictures + "/login_button.bmp")->bytes, "old");
    EXPECT_FALSE(sim::PeekFile(kRezIni));
    ASSERT_FALSE(sim::Notices().empty());
    EXPECT_NE(sim::Notices().back().text.find("没有保存任何图片"), std::string::npos);
    sim::SetPageLoadTime(200);
  }
}

// The pictures are only used on a screen 1920 wide: elsewhere a notice says so and the run ends
// before any page is asked for.
TEST_F(TakeLoginPicturesTest, RefusesEveryScreenWidthBut1920) {
  for (const int width : {1366, 1919, 1921, 2560}) {
    SCOPED_TRACE(width);
    SetUp();
    sim::SetScreen(width, 1080);
    EXPECT_EQ(Run(), app::kPicturesWrongScreen);
    ASSERT_EQ(sim::Notices().size(), 1u);
    EXPECT_NE(sim::Notices()[0].text.find("1920"), std::string::npos);
    EXPECT_NE(sim::Notices()[0].text.find(std::to_string(width)), std::string::npos);
    EXPECT_EQ(sim::Notices()[0].style, 16);
    EXPECT_TRUE(sim::PaneOf(Pane::kParking).navigations.empty());
    EXPECT_FALSE(sim::Window().visible);
    EXPECT_FALSE(sim::PeekFile(kRezIni));
  }
}

// Pictures that cannot be written are reported, naming what failed, with a non-zero exit; a file
// that could not be replaced keeps its old content whole.
TEST_F(TakeLoginPicturesTest, AFolderOrFileThatCannotBeWrittenIsNamedAndTheExitCodeSaysSo) {
  enum class Fault { kRunDirectoryReadOnly, kFileNamedPictures, kReadOnlyPicture };
  struct Case {
    const char* what;
    Fault fault;
    const char* named;
  };
  const Case cases[] = {
      {"the folder cannot be made", Fault::kRunDirectoryReadOnly, "无法建立文件夹"},
      {"a file is named pictures", Fault::kFileNamedPictures, "无法建立文件夹"},
      {"one picture is read-only", Fault::kReadOnlyPicture, "run_status.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    RunOn(false);
    if (c.fault == Fault::kRunDirectoryReadOnly) sim::RefuseNewFiles(sim::kRunDirectory);
    if (c.fault == Fault::kFileNamedPictures) sim::PutFile(kPictures, "not a folder");
    if (c.fault == Fault::kReadOnlyPicture) sim::PutFile(kPictures + "/run_status.bmp", "old", platform::kAttributeReadOnly);
    Technician technician({[&] { return site->login.CaptionCentre(); }, [&] { return site->runStatus.CaptionCentre(); },
                           [&] { return site->entry.CaptionCentre(); }});
    EXPECT_EQ(Run(), app::kPicturesNotWritten);
    ASSERT_FALSE(sim::Notices().empty());
    EXPECT_EQ(sim::Notices().back().style, 16);
    EXPECT_NE(sim::Notices().back().text.find(c.named), std::string::npos) << sim::Notices().back().text;
    if (c.fault == Fault::kReadOnlyPicture) {
      EXPECT_EQ(sim::PeekFile(kPictures + "/run_status.bmp")->bytes, "old");
      EXPECT_EQ(FilesUnderPictures(),
                (std::vector<std::string>{"channel_monitor.bmp", "login_button.bmp", "run_status.bmp"}));
    } else {
      EXPECT_TRUE(FilesUnderPictures().empty());
    }
  }
}

}  // namespace
