// The screen-picture search on synthetic screens: search order, coordinates, area cutting,
// palette equality, BMP validation, and the search against a plain reference on random images.
#include "support/template_image_locator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_screen.h"
#include "support/bmp_writer_test.h"

namespace {

using platform::Point;
using platform::RgbImage;
using support::SearchArea;
using bmp_test::BmpForm;
using bmp_test::EncodeBmp;

constexpr sim::Colour kWhite{255, 255, 255};
constexpr sim::Colour kBlue{32, 96, 192};     // exactly a palette entry
constexpr sim::Colour kInk{255, 255, 255};

std::uint32_t Pixel(sim::Colour c) { return platform::RgbPixel(c.red, c.green, c.blue); }

// A picture of `ground` with a few ink strokes that depend on `seed`, so that no two look alike
// and no part of one repeats inside it.
RgbImage DrawPicture(int width, int height, sim::Colour ground, sim::Colour ink, unsigned seed) {
  RgbImage image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool stroke = (y == height / 3 && x % 5 != 0) || (x % 7 == 3 && y > 1) || random() % 9 == 0;
      image.pixels[static_cast<std::size_t>(y * width + x)] = Pixel(stroke ? ink : ground);
    }
  }
  return image;
}

std::string Describe(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Runs `body` on a created desktop whose main window's outer corner is at (200, 100); the
// parking pane's client area is then at (203, 150) with the pane's size.
void OnDesktop(int paneWidth, int paneHeight, const std::function<void()>& body) {
  platform::MainWindowDesign design;
  design.left = 200;
  design.top = 100;
  design.width = paneWidth + 2 * sim::kFrameLeft;
  design.height = paneHeight + sim::kFrameTop + sim::kFrameLeft;
  design.parkingPane.place = {0, 0, paneWidth, paneHeight};
  platform::EventHandlers handlers;
  handlers.windowCreated = body;
  platform::RunApplication(design, handlers);
}

const platform::WindowId kPane = sim::kParkingPaneWindow;
constexpr int kCornerX = 203, kCornerY = 150;

class LocatorOnSim : public ::testing::Test {
 protected:
  void SetUp() override { sim::ResetDesktop(); }
  support::TemplateImageLocator locator;
};

// The search order, the centre's coordinates and the cutting of the area, screen by screen.
TEST_F(LocatorOnSim, FindsTheLowestThenLeftmostCopyAndReportsItsCentre) {
  const RgbImage button = DrawPicture(79, 25, kBlue, kInk, 1);
  const std::string bmp = EncodeBmp(button);
  struct Case {
    const char* what;
    std::vector<Point> drawnAt;  // top-left corners, client coordinates of the pane
    SearchArea area;
    std::string expected;
  };
  // Bottom row of a copy drawn at top t is at client line t + 24.
  const Case cases[] = {
      {"not on the screen", {}, {}, "(-1, -1)"},
      {"the worked example: left column 100, bottom row at line 60", {{100, 36}}, {}, "(342, 198)"},
      {"two copies: the lower one wins though it is further right", {{50, 100}, {400, 300}}, {}, "(642, 462)"},
      {"two copies on one line: the leftmost wins", {{600, 200}, {20, 200}}, {}, "(262, 362)"},
      {"lower by one line beats leftmost", {{10, 200}, {500, 201}}, {}, "(742, 363)"},
      {"a copy cut by the pane's right edge does not count", {{760, 20}}, {}, "(-1, -1)"},
      {"the area's corner moves the search, not the coordinates", {{100, 36}}, {90, 30, 200, 40}, "(342, 198)"},
      {"a copy outside the area is not found", {{100, 36}}, {120, 0, 0, 0}, "(-1, -1)"},
      {"an area smaller than the picture", {{100, 36}}, {100, 36, 78, 25}, "(-1, -1)"},
      {"an area just the picture's size", {{100, 36}}, {100, 36, 79, 25}, "(342, 198)"},
  };
  for (const Case& c : cases) {
    sim::ResetDesktop();
    OnDesktop(800, 600, [&] {
      for (Point at : c.drawnAt) sim::DrawOnScreen(kCornerX + at.x, kCornerY + at.y, button);
      SearchArea area = c.area;
      EXPECT_EQ(Describe(locator.FindPicture(kPane, bmp, area)), c.expected) << c.what;
    });
  }
  // The worked example's arithmetic: x = 100 + 39 + corner x, y = 60 - 12 + corner y.
  EXPECT_EQ(100 + 39 + kCornerX, 342);
  EXPECT_EQ(60 - 12 + kCornerY, 198);
}

TEST_F(LocatorOnSim, CutsTheAreaToTheClientAreaAndWritesItBack) {
  const RgbImage button = DrawPicture(40, 12, kBlue, kInk, 2);
  OnDesktop(500, 300, [&] {
    // A copy right of the pane (on the screen, but outside the client area) and one inside.
    sim::DrawOnScreen(kCornerX + 520, kCornerY + 250, button);
    sim::DrawOnScreen(kCornerX + 300, kCornerY + 30, button);

    SearchArea wide{50, 20, 5000, 0};
    EXPECT_EQ(Describe(locator.FindPicture(kPane, EncodeBmp(button), wide)),
              Describe({kCornerX + 300 + 20, kCornerY + 30 + 11 - 6}));
    EXPECT_EQ(wide.left, 50);
    EXPECT_EQ(wide.top, 20);
    EXPECT_EQ(wide.width, 450);
    EXPECT_EQ(wide.height, 280);

    SearchArea zeros;
    locator.FindPicture(kPane, EncodeBmp(button), zeros);
    EXPECT_EQ(zeros.width, 500);
    EXPECT_EQ(zeros.height, 300);

    // A narrower area than the client area stays as it is.
    SearchArea narrow{0, 0, 100, 50};
    EXPECT_EQ(Describe(locator.FindPicture(kPane, EncodeBmp(button), narrow)), "(-1, -1)");
    EXPECT_EQ(narrow.width, 100);
    EXPECT_EQ(narrow.height, 50);
  });
}

TEST_F(LocatorOnSim, WithoutAWindowTheAreaIsInScreenCoordinates) {
  const RgbImage button = DrawPicture(30, 10, kBlue, kInk, 3);
  sim::DrawOnScreen(1000, 700, button);
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(button))), "(1015, 704)");
  SearchArea rightHalf{960, 0, 0, 0};
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(button), rightHalf)), "(1015, 704)");
  EXPECT_EQ(rightHalf.width, 0) << "only a window's area is written back";
  SearchArea above{0, 0, 0, 700};
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(button), above)), "(-1, -1)");
}

// One locator searches again and again (the login polls every 500 ms): each search sees the
// screen as it is at that moment, whatever changed since the last one.
TEST_F(LocatorOnSim, EachSearchSeesTheScreenAsItIsNow) {
  const RgbImage button = DrawPicture(40, 12, kBlue, kInk, 9);
  const std::string bmp = EncodeBmp(button);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string expected;
  };
  const Step steps[] = {
      {"nothing shown", [] {}, "(-1, -1)"},
      {"drawn", [&] { sim::DrawOnScreen(600, 300, button); }, "(620, 305)"},
      {"unchanged", [] {}, "(620, 305)"},
      {"one pixel of its top row changed", [] { sim::FillScreenRect({610, 300, 1, 1}, {1, 2, 3}); }, "(-1, -1)"},
      {"drawn again", [&] { sim::DrawOnScreen(600, 300, button); }, "(620, 305)"},
      {"another copy lower down", [&] { sim::DrawOnScreen(100, 900, button); }, "(120, 905)"},
      {"the screen cleared", [] { sim::FillScreenRect({0, 0, 1920, 1080}, kWhite); }, "(-1, -1)"},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, bmp)), step.expected) << step.what;
  }
  // A search over another area in between does not confuse the next one over the whole screen.
  sim::DrawOnScreen(600, 300, button);
  SearchArea corner{0, 0, 300, 200};
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, bmp, corner)), "(-1, -1)");
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, bmp)), "(620, 305)");
  // Nor does one over an area of the same size elsewhere.
  SearchArea around{550, 250, 300, 200}, aside{1000, 250, 300, 200};
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, bmp, around)), "(620, 305)");
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, bmp, aside)), "(-1, -1)");
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, bmp, around)), "(620, 305)");
}

// Parts of the searched area beyond the screen's edges read as black: a picture whose black
// margin lies off the screen is found there, on each edge.
// The locator keeps the reduction of the last picture it was given: each search must still use
// the picture of its own call, down to one pixel, and a picture that does not load is not found.
TEST_F(LocatorOnSim, EachSearchUsesThePictureItIsGiven) {
  const RgbImage first = DrawPicture(40, 12, kBlue, kInk, 4);
  RgbImage second = first;
  second.pixels[5 * 40 + 7] = platform::RgbPixel(200, 10, 10);
  sim::DrawOnScreen(600, 300, first);
  sim::DrawOnScreen(100, 100, second);
  const std::string a = EncodeBmp(first), b = EncodeBmp(second);
  const std::pair<const std::string*, const char*> searches[] = {
      {&a, "(620, 305)"}, {&b, "(120, 105)"}, {&b, "(120, 105)"}, {&a, "(620, 305)"},
  };
  for (const auto& [picture, expected] : searches) {
    EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, *picture)), expected);
  }
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, a.substr(0, 40))), "(-1, -1)");
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, a)), "(620, 305)");
}

TEST_F(LocatorOnSim, TheAreaBeyondTheScreenReadsAsBlack) {
  sim::SetScreen(800, 600);
  struct Case {
    const char* what;
    Point drawnAt;  // the picture's top-left corner, partly off the screen
    bool blackLeft, blackRight, blackBottom;
    SearchArea area;
    std::string expected;
  };
  const Case cases[] = {
      {"left edge", {-6, 300}, true, false, false, {-6, 290, 60, 30}, "(4, 304)"},
      {"right edge", {786, 300}, false, true, false, {700, 290, 200, 30}, "(796, 304)"},
      {"bottom edge", {400, 593}, false, false, true, {380, 580, 100, 40}, "(410, 597)"},
  };
  for (const Case& c : cases) {
    RgbImage picture = DrawPicture(20, 10, kBlue, kInk, 11);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        if ((c.blackLeft && x < 6) || (c.blackRight && x >= 14) || (c.blackBottom && y >= 7)) {
          picture.pixels[static_cast<std::size_t>(y * 20 + x)] = 0;
        }
      }
    }
    sim::FillScreen(kWhite);
    sim::DrawOnScreen(c.drawnAt.x, c.drawnAt.y, picture);
    SearchArea area = c.area;
    EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(picture), area)), c.expected) << c.what;
  }
}

// A candidate whose bottom row starts near the right edge runs on into the row above in the
// bottom-up byte string; it must not be taken for a match.
TEST_F(LocatorOnSim, ARowWrappingPastTheRightEdgeIsNoMatch) {
  constexpr int kWidth = 40, kHeight = 10;  // a multiple of 4: no row padding in between
  RgbImage screen{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight, Pixel(kWhite))};
  const sim::Colour colours[5] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
  auto put = [&](int x, int y, sim::Colour c) { screen.pixels[static_cast<std::size_t>(y * kWidth + x)] = Pixel(c); };
  RgbImage strip{5, 1, {}};
  for (const auto& c : colours) strip.pixels.push_back(Pixel(c));
  // The bottom line ends with the strip's first three pixels, the line above starts with the
  // other two: contiguous in the byte string, at column 37.
  for (int i = 0; i < 3; ++i) put(37 + i, kHeight - 1, colours[i]);
  for (int i = 3; i < 5; ++i) put(i - 3, kHeight - 2, colours[i]);
  sim::SetScreenImage(screen);
  SearchArea area{0, 0, kWidth, kHeight};
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(strip), area)), "(-1, -1)");

  // A real copy higher up is found, past the wrapped one.
  for (int i = 0; i < 5; ++i) put(10 + i, 2, colours[i]);
  sim::SetScreenImage(screen);
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(strip), area)), "(12, 2)");
}

TEST_F(LocatorOnSim, APictureOnePixelHighIsFoundWhereItsRowOccurs) {
  const RgbImage line = DrawPicture(9, 1, kBlue, {255, 0, 0}, 4);
  sim::DrawOnScreen(300, 200, line);
  sim::DrawOnScreen(100, 150, line);
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(line))), "(304, 200)");
}

// Equality is equality of palette entries: a colour that falls on the same entry matches, the
// neighbouring entry does not.
TEST_F(LocatorOnSim, ColoursOnTheSamePaletteEntryMatch) {
  const sim::Colour ground{32, 96, 192}, ink{224, 224, 64};
  struct Case {
    const char* what;
    sim::Colour screenGround;
    bool found;
  };
  const Case cases[] = {
      {"the same colour", {32, 96, 192}, true},
      {"a few steps off, on the same entry", {35, 92, 196}, true},
      {"one palette step redder", {64, 96, 192}, false},
      {"one palette step greener", {32, 128, 192}, false},
      {"one palette step less blue", {32, 96, 128}, false},
  };
  for (const Case& c : cases) {
    sim::ResetDesktop();
    sim::DrawOnScreen(500, 400, DrawPicture(50, 20, c.screenGround, ink, 5));
    const Point found = locator.FindPicture(platform::kNoWindow, EncodeBmp(DrawPicture(50, 20, ground, ink, 5)));
    EXPECT_EQ(found.x != -1, c.found) << c.what;
  }
}

TEST(Palette256, HoldsTheCubeAndTheStaticColoursAndEveryEntryMapsToItsOwnColour) {
  const auto& palette = support::Palette256();
  struct Entry {
    int index;
    support::PaletteColour colour;
  };
  const Entry entries[] = {{0, {0, 0, 0}},       {7, {192, 192, 192}},   {8, {192, 220, 192}},
                           {9, {166, 202, 240}}, {10, {64, 32, 0}},      {63, {224, 224, 0}},
                           {64, {0, 0, 64}},     {217, {32, 96, 192}},   {245, {160, 192, 192}},
                           {246, {255, 251, 240}}, {247, {160, 160, 164}}, {248, {128, 128, 128}},
                           {255, {255, 255, 255}}};
  for (const Entry& e : entries) {
    EXPECT_EQ(palette[e.index].red, e.colour.red) << e.index;
    EXPECT_EQ(palette[e.index].green, e.colour.green) << e.index;
    EXPECT_EQ(palette[e.index].blue, e.colour.blue) << e.index;
  }
  for (int i = 0; i < 256; ++i) {
    const auto& c = palette[i];
    const auto& mapped = palette[support::NearestPaletteIndex(c.red, c.green, c.blue)];
    EXPECT_TRUE(mapped.red == c.red && mapped.green == c.green && mapped.blue == c.blue) << "entry " << i;
  }
}

// The top byte of a pixel word carries nothing (an X server may fill it): it changes no index,
// whether a pixel is looked up alone or within a run of one colour.
TEST(ReduceToPalette, IgnoresTheUnusedTopByte) {
  std::mt19937 random(12);
  RgbImage clean{97, 5, {}};
  for (int i = 0; i < clean.width * clean.height; ++i) {
    // Runs of one colour, some long enough to be taken whole, among single pixels.
    const bool run = (i / 40) % 2 == 0;
    clean.pixels.push_back(run ? Pixel(kBlue) : random() & 0xFFFFFF);
  }
  RgbImage filled = clean;
  for (std::uint32_t& pixel : filled.pixels) pixel |= (random() & 0xFF) << 24;
  support::PaletteImage fromClean, fromFilled;
  support::ReduceToPalette(clean, fromClean);
  support::ReduceToPalette(filled, fromFilled);
  EXPECT_EQ(fromFilled.pixels, fromClean.pixels);
  for (std::size_t i = 0; i < clean.pixels.size(); ++i) {
    const std::uint32_t c = clean.pixels[i];
    const std::size_t row = i / 97, column = i % 97;  // the reduction is stored bottom row first
    const std::uint8_t expected = support::NearestPaletteIndex(
        static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c));
    ASSERT_EQ(fromClean.pixels[(4 - row) * 97 + column], expected) << "pixel " << i;
  }
}

TEST_F(LocatorOnSim, PicturesLoadInEveryUncompressedForm) {
  const RgbImage button = DrawPicture(33, 14, kBlue, {255, 255, 0}, 6);
  const BmpForm forms[] = {{24, false, 0}, {24, false, 14}, {24, true, 0}, {32, false, 0}, {8, false, 0}};
  sim::DrawOnScreen(700, 500, button);
  for (const BmpForm& form : forms) {
    EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, EncodeBmp(button, form))), "(716, 506)")
        << form.bits << " bits, top-down " << form.topDown << ", trailing " << form.trailingBytes;
  }
}

// Bytes that are not a sound bitmap give (-1, -1) without reading past them, and nothing is
// written anywhere on the way.
TEST_F(LocatorOnSim, BadOrLyingPicturesAreNotFoundAndLeaveNoFile) {
  const RgbImage button = DrawPicture(20, 10, kBlue, kInk, 7);
  sim::DrawOnScreen(100, 100, button);
  const std::string good = EncodeBmp(button);
  auto with = [&](std::size_t at, std::uint32_t value, int bytes) {
    std::string bmp = good;
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bmp;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::mt19937 random(8);
  std::string noise(4000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const Case cases[] = {
      {"nothing", ""},
      {"garbage", noise},
      {"garbage after BM", "BM" + noise},
      {"the headers alone", good.substr(0, 54)},
      {"cut short inside the pixels", good.substr(0, good.size() - 1)},
      {"file size larger than the bytes", with(2, static_cast<std::uint32_t>(good.size() + 1), 4)},
      {"file size too small for the pixels", with(2, static_cast<std::uint32_t>(good.size() - 40), 4)},
      {"pixel offset into the header", with(10, 20, 4)},
      {"pixel offset past the end", with(10, 0xFFFFFF00u, 4)},
      {"core header size", with(14, 12, 4)},
      {"header size past the end", with(14, 0x7FFFFFFF, 4)},
      {"width 0", with(18, 0, 4)},
      {"negative width", with(18, static_cast<std::uint32_t>(-20), 4)},
      {"huge width", with(18, 0x7FFFFFFF, 4)},
      {"width a little too large for the bytes", with(18, 21, 4)},
      {"height 0", with(22, 0, 4)},
      {"height a little too large", with(22, 11, 4)},
      {"most negative height", with(22, 0x80000000u, 4)},
      {"two planes", with(26, 2, 2)},
      {"7 bits per pixel", with(28, 7, 2)},
      {"8 bits without a colour table", with(28, 8, 2)},
      {"run-length compression", with(30, 1, 4)},
      {"bit-field masks", with(30, 3, 4)},
      {"stated image size too small", with(34, 100, 4)},
      {"stated image size past the end", with(34, 0x10000000, 4)},
      {"more colours used than 24 bits allow in a table", with(46, 300, 4)},
      {"important colours beyond the table", with(50, 5, 4)},
  };
  const std::vector<std::string> filesBefore = sim::ListFiles();
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, c.bytes)), "(-1, -1)") << c.what;
  }
  EXPECT_EQ(sim::ListFiles(), filesBefore);
  // The same locator still finds a sound picture afterwards.
  EXPECT_EQ(Describe(locator.FindPicture(platform::kNoWindow, good)), "(110, 104)");
}

// ---- The search itself, against a plain reference ----

support::PaletteImage RandomImage(std::mt19937& random, int width, int height, int colours) {
  platform::RgbImage rgb{width, height, {}};
  const sim::Colour palette[3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}};
  for (int i = 0; i < width * height; ++i) {
    rgb.pixels.push_back(Pixel(palette[random() % static_cast<unsigned>(colours)]));
  }
  support::PaletteImage image;
  support::ReduceToPalette(rgb, image);
  return image;
}

// Every placement in bottom-row-first order, the whole picture inside the image.
std::optional<support::MatchPosition> ReferenceSearch(const support::PaletteImage& image,
                                                      const support::PaletteImage& picture) {
  for (int r = 0; r + picture.height <= image.height; ++r) {
    for (int c = 0; c + picture.width <= image.width; ++c) {
      bool all = true;
      for (int k = 0; k < picture.height && all; ++k) {
        for (int i = 0; i < picture.width && all; ++i) {
          all = image.pixels[static_cast<std::size_t>((r + k) * image.width + c + i)] ==
                picture.pixels[static_cast<std::size_t>(k * picture.width + i)];
        }
      }
      if (all) return support::MatchPosition{c, r};
    }
  }
  return std::nullopt;
}

std::string Describe(const std::optional<support::MatchPosition>& m) {
  return m ? std::to_string(m->column) + "," + std::to_string(m->rowFromBottom) : "none";
}

// Few colours make partial matches everywhere, which is where a filtered search could go wrong:
// it must come out at the very candidate a plain scan finds first.
TEST(FindInImage, AgreesWithAPlainScanOnRandomImages) {
  std::mt19937 random(42);
  struct Shape {
    int width, height, colours, pictureWidth, pictureHeight;
  };
  const Shape shapes[] = {{37, 23, 2, 3, 2}, {64, 40, 2, 4, 3}, {301, 200, 2, 6, 2},
                          {301, 200, 3, 2, 2}, {120, 90, 3, 1, 1}, {50, 50, 2, 50, 1}};
  for (const Shape& s : shapes) {
    for (int round = 0; round < 20; ++round) {
      const support::PaletteImage image = RandomImage(random, s.width, s.height, s.colours);
      // Half the pictures are cut from the image (present somewhere), half are random.
      support::PaletteImage picture = RandomImage(random, s.pictureWidth, s.pictureHeight, s.colours);
      if (round % 2 == 0) {
        const int c = static_cast<int>(random() % static_cast<unsigned>(s.width - s.pictureWidth + 1));
        const int r = static_cast<int>(random() % static_cast<unsigned>(s.height - s.pictureHeight + 1));
        for (int k = 0; k < s.pictureHeight; ++k) {
          for (int i = 0; i < s.pictureWidth; ++i) {
            picture.pixels[static_cast<std::size_t>(k * s.pictureWidth + i)] =
                image.pixels[static_cast<std::size_t>((r + k) * s.width + c + i)];
          }
        }
      }
      EXPECT_EQ(Describe(support::FindInImage(image, picture)), Describe(ReferenceSearch(image, picture)))
          << s.width << "x" << s.height << " picture " << s.pictureWidth << "x" << s.pictureHeight << " round "
          << round;
    }
  }
}

}  // namespace
