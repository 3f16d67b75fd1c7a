// Benchmarks of the screen-picture search on a full-HD screen, beside a memchr anchor.
//
// No real capture exists on the sim, so the screen is a synthetic rendered page: white margins,
// a header bar in the login button's blue (with white caption strokes, so both of the button's
// colours are common), a grey menu column, table rows with alternating grounds and lines of
// anti-aliased text-like strokes. The picture is the program's own login button.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "bench/sim/floor_timing.h"
#include "page/login_pictures.h"
#include "platform/desktop.h"
#include "platform/screen.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screen.h"
#include "support/template_image_locator.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Rgb {
  std::uint8_t r, g, b;
};

void Fill(platform::RgbImage& image, int left, int top, int width, int height, Rgb c) {
  for (int y = std::max(top, 0); y < std::min(top + height, image.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(left + width, image.width); ++x) {
      image.pixels[static_cast<std::size_t>(y * image.width + x)] = platform::RgbPixel(c.r, c.g, c.b);
    }
  }
}

// Lines of text-like glyphs: each glyph a few strokes of `ink` with a blended edge, so the text
// brings many colours between ink and ground, as font smoothing does.
void Text(platform::RgbImage& image, std::mt19937& random, int left, int top, int width, int lines, Rgb ink,
          Rgb ground) {
  auto blend = [&](int percent) {
    return Rgb{static_cast<std::uint8_t>((ink.r * percent + ground.r * (100 - percent)) / 100),
               static_cast<std::uint8_t>((ink.g * percent + ground.g * (100 - percent)) / 100),
               static_cast<std::uint8_t>((ink.b * percent + ground.b * (100 - percent)) / 100)};
  };
  for (int line = 0; line < lines; ++line) {
    const int y0 = top + line * 22;
    int x = left;
    while (x < left + width - 12) {
      const int glyphs = 2 + static_cast<int>(random() % 8);
      for (int g = 0; g < glyphs && x < left + width - 12; ++g, x += 12) {
        for (int s = 0; s < 3; ++s) {
          const bool vertical = random() % 2 == 0;
          const int sx = x + static_cast<int>(random() % 9), sy = y0 + static_cast<int>(random() % 12);
          const int length = 4 + static_cast<int>(random() % 9);
          // Smoothing gives a stroke one shade along its side, as a stem at a fraction of a
          // pixel does.
          const Rgb edge = blend(20 + static_cast<int>(random() % 60));
          for (int i = 0; i < length; ++i) {
            const int px = vertical ? sx : sx + i, py = vertical ? sy + i : sy;
            if (px >= left + width || py >= y0 + 14) break;
            Fill(image, px, py, 1, 1, ink);
            Fill(image, vertical ? px + 1 : px, vertical ? py : py + 1, 1, 1, edge);
          }
        }
      }
      x += 10;  // a space between words
    }
  }
}

platform::RgbImage RenderedPage(unsigned seed = 2024) {
  platform::RgbImage page{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight, 0xFFFFFF)};
  std::mt19937 random(seed);
  const Rgb blue{32, 96, 192}, white{255, 255, 255}, grey{240, 242, 245}, dark{51, 51, 51}, rowGrey{248, 248, 248};
  Fill(page, 0, 0, kWidth, 64, blue);                      // header bar
  Text(page, random, 40, 20, 600, 1, white, blue);         // its caption
  Fill(page, 0, 64, 220, kHeight - 64, grey);              // menu column
  Text(page, random, 20, 90, 180, 40, {16, 48, 128}, grey);
  for (int row = 0; row < 38; ++row) {                     // a table in the middle
    const int top = 100 + row * 24;
    Fill(page, 260, top, 1400, 24, row % 2 ? rowGrey : white);
    Text(page, random, 270, top + 5, 1380, 1, dark, row % 2 ? rowGrey : white);
  }
  Fill(page, 1700, 120, 180, 30, {0, 153, 68});            // two coloured buttons
  Fill(page, 1700, 170, 180, 30, {230, 120, 20});
  return page;
}

platform::RgbImage Decode(std::string_view bmp) {
  platform::RgbImage picture;
  support::DecodeBmp(bmp, picture);
  return picture;
}

void Draw(platform::RgbImage& screen, const platform::RgbImage& picture, int left, int top) {
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(&picture.pixels[static_cast<std::size_t>(y * picture.width)], picture.width,
                &screen.pixels[static_cast<std::size_t>((top + y) * screen.width + left)]);
  }
}

struct Scene {
  platform::RgbImage absentRgb = RenderedPage();
  platform::RgbImage presentRgb = absentRgb;
  platform::RgbImage otherPresentRgb = RenderedPage(2025);  // other text everywhere
  std::string picture{page::Win7LoginPictures().loginButton};
  support::PaletteImage absent, present, reducedPicture;
  Scene() {
    const platform::RgbImage button = Decode(picture);
    Draw(presentRgb, button, 1500, 20);  // in the header bar: the search meets it last
    Draw(otherPresentRgb, button, 1500, 20);
    support::ReduceToPalette(absentRgb, absent);
    support::ReduceToPalette(presentRgb, present);
    support::ReduceToPalette(button, reducedPicture);
  }
};

const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

// The floor of a search: one memchr over the 2 MB of a full-HD image reduced to one byte a
// pixel, for a byte it does not hold.
std::vector<std::uint8_t>& FloorBytes() {
  static std::vector<std::uint8_t> bytes(kWidth * kHeight, 255);
  return bytes;
}

void Memchr2MB() { benchmark::DoNotOptimize(std::memchr(FloorBytes().data(), 7, FloorBytes().size())); }

void BM_Anchor_Memchr2MB(benchmark::State& state) {
  for (auto _ : state) Memchr2MB();
}
BENCHMARK(BM_Anchor_Memchr2MB)->Unit(benchmark::kMillisecond);

// Each search below is timed in alternation with the memchr floor (x_floor).
void BM_FindPicture_Absent(benchmark::State& state) {
  const Scene& scene = TheScene();
  sim_bench::TimeAgainstFloor(
      state, [&] { benchmark::DoNotOptimize(support::FindInImage(scene.absent, scene.reducedPicture)); }, Memchr2MB);
  if (support::FindInImage(scene.absent, scene.reducedPicture)) state.SkipWithError("found on the absent screen");
}
BENCHMARK(BM_FindPicture_Absent)->Unit(benchmark::kMillisecond);

void BM_FindPicture_PresentTop(benchmark::State& state) {
  const Scene& scene = TheScene();
  sim_bench::TimeAgainstFloor(
      state, [&] { benchmark::DoNotOptimize(support::FindInImage(scene.present, scene.reducedPicture)); }, Memchr2MB);
  const auto match = support::FindInImage(scene.present, scene.reducedPicture);
  if (!match || match->column != 1500) state.SkipWithError("not found where drawn");
}
BENCHMARK(BM_FindPicture_PresentTop)->Unit(benchmark::kMillisecond);

// A picture of the page's own text colours on white: every colour of it is common, so the
// rare-colour scan gives way to the block scan over all anchors.
void BM_FindPicture_AbsentCommonColours(benchmark::State& state) {
  const Scene& scene = TheScene();
  platform::RgbImage text{60, 16, std::vector<std::uint32_t>(60 * 16, 0xFFFFFF)};
  std::mt19937 random(7);
  Text(text, random, 0, 1, 60, 1, {51, 51, 51}, {255, 255, 255});
  support::PaletteImage picture;
  support::ReduceToPalette(text, picture);
  sim_bench::TimeAgainstFloor(
      state, [&] { benchmark::DoNotOptimize(support::FindInImage(scene.absent, picture)); }, Memchr2MB);
  if (support::FindInImage(scene.absent, picture)) state.SkipWithError("found on the absent screen");
}
BENCHMARK(BM_FindPicture_AbsentCommonColours)->Unit(benchmark::kMillisecond);

void BM_ReduceToPalette_FullHD(benchmark::State& state) {
  const Scene& scene = TheScene();
  support::PaletteImage out;
  for (auto _ : state) {
    support::ReduceToPalette(scene.presentRgb, out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(BM_ReduceToPalette_FullHD)->Unit(benchmark::kMillisecond);

// The reduction's worst case: every pixel a new colour, no runs at all.
void BM_ReduceToPalette_FullHD_Noise(benchmark::State& state) {
  platform::RgbImage noise{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight)};
  std::mt19937 random(3);
  for (auto& pixel : noise.pixels) pixel = random() & 0xFFFFFF;
  support::PaletteImage out;
  for (auto _ : state) {
    support::ReduceToPalette(noise, out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(BM_ReduceToPalette_FullHD_Noise)->Unit(benchmark::kMillisecond);

// FindPicture end to end on the sim: the sim's capture (the screen image's own rows, as the
// shared image's rows on X), the picture decoded and reduced, the screen compared with the last
// capture and reduced, the search; the picture found last, near the top.
// The login searches a screen that mostly stands still: the locator then reduces only the rows
// that changed since its last search.
void BM_FindPicture_EndToEndSim_StaticScreen(benchmark::State& state) {
  sim::ResetDesktop();
  sim::SetScreenImage(TheScene().presentRgb);
  support::TemplateImageLocator locator;
  for (auto _ : state) {
    support::SearchArea area{0, 0, kWidth, kHeight};
    benchmark::DoNotOptimize(locator.FindPicture(platform::kNoWindow, TheScene().picture, area));
  }
  support::SearchArea area{0, 0, kWidth, kHeight};
  if (locator.FindPicture(platform::kNoWindow, TheScene().picture, area).x == -1) state.SkipWithError("not found");
}
BENCHMARK(BM_FindPicture_EndToEndSim_StaticScreen)->Unit(benchmark::kMillisecond);

// The sim's capture alone, to tell it apart from the rest: for the whole screen it hands over the
// screen image's rows without a copy, as the X capture hands over the shared image's.
void BM_SimCapture_FullHD(benchmark::State& state) {
  sim::ResetDesktop();
  sim::SetScreenImage(TheScene().presentRgb);
  platform::PixelView capture;
  for (auto _ : state) {
    platform::CaptureScreenRgb({0, 0, kWidth, kHeight}, capture);
    benchmark::DoNotOptimize(capture.pixels);
  }
}
BENCHMARK(BM_SimCapture_FullHD)->Unit(benchmark::kMillisecond);

// The same with every row of the screen changed between searches: a whole reduction each time.
void BM_FindPicture_EndToEndSim_ChangedScreen(benchmark::State& state) {
  sim::ResetDesktop();
  support::TemplateImageLocator locator;
  bool other = false;
  for (auto _ : state) {
    state.PauseTiming();
    sim::SetScreenImage(other ? TheScene().otherPresentRgb : TheScene().presentRgb);
    other = !other;
    state.ResumeTiming();
    support::SearchArea area{0, 0, kWidth, kHeight};
    if (locator.FindPicture(platform::kNoWindow, TheScene().picture, area).x == -1) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_FindPicture_EndToEndSim_ChangedScreen)->Unit(benchmark::kMillisecond);

}  // namespace
