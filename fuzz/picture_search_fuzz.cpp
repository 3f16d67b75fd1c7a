// Fuzzes the picture search. Images of a few palette colours, with a picture cut from the image
// (so that it is there) or made up (so that it mostly is not): FindInImage answers what a plain
// search of every placement answers, lowest row first, then leftmost. The colour reduction of
// any pixels, in runs or not, equals the nearest-index rule applied pixel by pixel. A search of
// the sim's screen through any search area, with or without the main window, reads nothing
// outside its buffers and answers a point inside the area searched.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness_checks.h"
#include "platform/desktop.h"
#include "platform/screen.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screen.h"
#include "platform/window_id.h"
#include "support/bmp_writer_test.h"
#include "support/template_image_locator.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("picture search", what); }

// Pixels from the input while it lasts, then from a small generator seeded by it.
class PixelSource {
 public:
  explicit PixelSource(FuzzedDataProvider& input) : input_(input), state_(input.ConsumeIntegral<std::uint32_t>() | 1) {}
  std::uint8_t Next() {
    if (input_.remaining_bytes() > 0) return input_.ConsumeIntegral<std::uint8_t>();
    state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
    return static_cast<std::uint8_t>(state_ >> 8);
  }

 private:
  FuzzedDataProvider& input_;
  std::uint32_t state_;
};

platform::RgbImage FromIndices(int width, int height, const std::vector<std::uint8_t>& indices) {
  platform::RgbImage image{width, height, {}};
  for (std::uint8_t index : indices) {
    const support::PaletteColour colour = support::Palette256()[index];
    image.pixels.push_back(platform::RgbPixel(colour.red, colour.green, colour.blue));
  }
  return image;
}

// Every placement in the order of the answer: bottom row lowest first, then leftmost. Indices
// are top row first.
std::optional<support::MatchPosition> PlainSearch(int width, int height, const std::vector<std::uint8_t>& image,
                                                  int w, int h, const std::vector<std::uint8_t>& picture) {
  for (int fromBottom = 0; fromBottom + h <= height; ++fromBottom) {
    const int top = height - fromBottom - h;
    for (int left = 0; left + w <= width; ++left) {
      bool same = true;
      for (int y = 0; y < h && same; ++y) {
        for (int x = 0; x < w && same; ++x) {
          same = image[static_cast<std::size_t>((top + y) * width + left + x)] == picture[static_cast<std::size_t>(y * w + x)];
        }
      }
      if (same) return support::MatchPosition{left, fromBottom};
    }
  }
  return std::nullopt;
}

void CheckReduction(const platform::RgbImage& rgb) {
  support::PaletteImage reduced;
  support::ReduceToPalette(rgb, reduced);
  if (reduced.width != rgb.width || reduced.height != rgb.height) Fail("the reduction changed the size");
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      const std::uint32_t pixel = rgb.pixels[static_cast<std::size_t>(y * rgb.width + x)];
      const std::uint8_t expected = support::NearestPaletteIndex(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
      if (reduced.pixels[static_cast<std::size_t>((rgb.height - 1 - y) * rgb.width + x)] != expected) {
        Fail("the reduction differs from the nearest-index rule");
      }
    }
  }
}

// One locator for every input: what it keeps between searches must never change an answer.
support::TemplateImageLocator gLocator;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::ResetDesktop();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int width = input.ConsumeIntegralInRange(1, 160);
  const int height = input.ConsumeIntegralInRange(1, 100);
  const int w = input.ConsumeIntegralInRange(1, width);
  const int h = input.ConsumeIntegralInRange(1, height);
  const bool cut = input.ConsumeBool();
  const int left = input.ConsumeIntegralInRange(0, width - w);
  const int top = input.ConsumeIntegralInRange(0, height - h);
  std::uint8_t colours[4];
  for (std::uint8_t& colour : colours) colour = input.ConsumeIntegral<std::uint8_t>();
  const int colourCount = input.ConsumeIntegralInRange(1, 4);
  support::SearchArea area{input.ConsumeIntegralInRange(-50, 250), input.ConsumeIntegralInRange(-50, 250),
                           input.ConsumeIntegralInRange(-10, 300), input.ConsumeIntegralInRange(-10, 300)};
  const bool inWindow = input.ConsumeBool();
  const int windowLeft = input.ConsumeIntegralInRange(-100, 200), windowTop = input.ConsumeIntegralInRange(-100, 200);
  const int paneWidth = input.ConsumeIntegralInRange(0, 200), paneHeight = input.ConsumeIntegralInRange(0, 150);
  PixelSource source(input);

  std::vector<std::uint8_t> image(static_cast<std::size_t>(width * height));
  for (std::uint8_t& index : image) index = colours[source.Next() % colourCount];
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      picture[static_cast<std::size_t>(y * w + x)] =
          cut ? image[static_cast<std::size_t>((top + y) * width + left + x)] : colours[source.Next() % colourCount];
    }
  }

  support::PaletteImage reducedImage, reducedPicture;
  const platform::RgbImage rgbImage = FromIndices(width, height, image);
  const platform::RgbImage rgbPicture = FromIndices(w, h, picture);
  support::ReduceToPalette(rgbImage, reducedImage);
  support::ReduceToPalette(rgbPicture, reducedPicture);
  // The plain search reads the reduced indices too: a colour that two entries hold reduces to
  // the lower one.
  const auto reducedIndices = [](const support::PaletteImage& reduced, int cols, int rows) {
    std::vector<std::uint8_t> indices;
    for (int y = rows - 1; y >= 0; --y) {
      for (int x = 0; x < cols; ++x) indices.push_back(reduced.pixels[static_cast<std::size_t>(y * cols + x)]);
    }
    return indices;
  };
  const std::optional<support::MatchPosition> found = support::FindInImage(reducedImage, reducedPicture);
  const std::optional<support::MatchPosition> expected =
      PlainSearch(width, height, reducedIndices(reducedImage, width, height), w, h, reducedIndices(reducedPicture, w, h));
  if (found.has_value() != expected.has_value() ||
      (found && (found->column != expected->column || found->rowFromBottom != expected->rowFromBottom))) {
    Fail("FindInImage differs from the plain search");
  }
  if (cut && !found) Fail("a picture cut from the image was not found");

  // Any pixels, with runs of one colour so that the reduction's shortcuts are taken.
  platform::RgbImage any{width, height, {}};
  std::uint32_t pixel = 0;
  for (int i = 0; i < width * height; ++i) {
    if (source.Next() % 4 == 0) pixel = platform::RgbPixel(source.Next(), source.Next(), source.Next());
    any.pixels.push_back(pixel);
  }
  CheckReduction(any);

  // The search through the sim's screen showing the image at its top-left corner, in screen
  // coordinates or in the parking pane's client area, over any area.
  sim::ResetDesktop();
  sim::SetScreen(320, 240);  // small, so that the whole-screen searches stay quick
  sim::SetScreenImage(rgbImage);
  const std::string bmp = bmp_test::EncodeBmp(rgbPicture, {.bits = 32});
  const auto search = [&](platform::WindowId window) {
    support::SearchArea searched = area;
    const platform::Point point = gLocator.FindPicture(window, bmp, searched);
    if (point.x == -1 && point.y == -1) return;
    // The area searched, on the screen.
    std::int64_t areaLeft = area.left, areaTop = area.top;
    std::int64_t areaWidth = searched.width, areaHeight = searched.height;
    if (window != platform::kNoWindow) {
      const platform::Rect client = platform::ClientAreaOnScreen(window);
      areaLeft += client.left;
      areaTop += client.top;
    } else {
      if (area.width == 0) areaWidth = platform::ScreenWidth() - std::int64_t{area.left};
      if (area.height == 0) areaHeight = platform::ScreenHeight() - std::int64_t{area.top};
    }
    if (point.x < areaLeft || point.x >= areaLeft + areaWidth || point.y < areaTop || point.y >= areaTop + areaHeight) {
      Fail("the point found lies outside the area searched");
    }
  };
  if (!inWindow) {
    search(platform::kNoWindow);
    return 0;
  }
  platform::MainWindowDesign design;
  design.left = windowLeft;
  design.top = windowTop;
  design.width = paneWidth + 2 * sim::kFrameLeft;
  design.height = paneHeight + sim::kFrameTop + sim::kFrameLeft;
  design.parkingPane.place = {0, 0, paneWidth, paneHeight};
  platform::EventHandlers handlers;
  handlers.windowCreated = [&] { search(sim::kParkingPaneWindow); };
  platform::RunApplication(design, handlers);
  return 0;
}
