// Fuzzes the BMP decoder with any bytes, and the picture search with every picture it accepts.
// An accepted file gives the pixels a plain per-pixel reading here gives, and that reading
// never needs a byte outside the colour table or the pixel rows the header states (so a header
// that lies about its sizes is refused, never read past). Bytes after the stated end change
// nothing. The picture is then found on a screen showing exactly it, by one locator object
// that serves every input, so its kept capture must never leak into a later result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/harness_checks.h"
#include "platform/screen.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screen.h"
#include "platform/window_id.h"
#include "support/template_image_locator.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("BMP decoder", what); }

std::uint32_t Little(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Reads bytes of one stretch of the file; a read outside it is remembered.
struct Stretch {
  std::string_view bytes;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool strayed = false;

  std::uint8_t At(std::uint64_t at) {
    if (at < begin || at >= end) {
      strayed = true;
      return 0;
    }
    return static_cast<std::uint8_t>(bytes[at]);
  }
};

// The image the header describes, read pixel by pixel.
void CheckPixels(std::string_view bytes, const platform::RgbImage& image) {
  const std::uint64_t fileSize = Little(bytes, 2, 4);
  const std::uint64_t pixelOffset = Little(bytes, 10, 4);
  const std::uint64_t tableOffset = 14 + std::uint64_t{Little(bytes, 14, 4)};
  const std::int64_t width = static_cast<std::int32_t>(Little(bytes, 18, 4));
  const std::int64_t storedHeight = static_cast<std::int32_t>(Little(bytes, 22, 4));
  const std::int64_t height = storedHeight < 0 ? -storedHeight : storedHeight;
  const unsigned bits = Little(bytes, 28, 2);
  const std::uint64_t coloursUsed = Little(bytes, 46, 4);
  const std::uint64_t tableEntries = bits <= 8 && coloursUsed == 0 ? std::uint64_t{1} << bits : coloursUsed;
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;

  if (image.width != width || image.height != height ||
      image.pixels.size() != static_cast<std::size_t>(width * height)) {
    Fail("the image's size is not the header's");
  }
  Stretch table{bytes, tableOffset, pixelOffset};
  Stretch rows{bytes, pixelOffset, fileSize};
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint64_t row = pixelOffset + static_cast<std::uint64_t>(storedHeight < 0 ? y : height - 1 - y) * stride;
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t red = 0, green = 0, blue = 0;
      if (bits == 24 || bits == 32) {
        const std::uint64_t at = row + static_cast<std::uint64_t>(x) * (bits / 8);
        blue = rows.At(at), green = rows.At(at + 1), red = rows.At(at + 2);
      } else if (bits == 16) {
        const std::uint64_t at = row + static_cast<std::uint64_t>(x) * 2;
        const unsigned v = rows.At(at) | rows.At(at + 1) << 8;
        const auto widen = [](unsigned five) { return static_cast<std::uint8_t>(five << 3 | five >> 2); };
        red = widen(v >> 10 & 31), green = widen(v >> 5 & 31), blue = widen(v & 31);
      } else {
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
        const unsigned index = rows.At(row + bit / 8) >> (8 - bits - bit % 8) & ((1u << bits) - 1);
        if (index < tableEntries) {
          blue = table.At(tableOffset + index * 4), green = table.At(tableOffset + index * 4 + 1);
          red = table.At(tableOffset + index * 4 + 2);
        }
      }
      if (image.pixels[static_cast<std::size_t>(y * width + x)] != platform::RgbPixel(red, green, blue)) {
        Fail("a pixel differs from the plain reading");
      }
    }
  }
  if (table.strayed) Fail("a colour lies outside the colour table the header states");
  if (rows.strayed) Fail("a pixel lies outside the pixel rows the header states");

  platform::RgbImage stated;
  if (!support::DecodeBmp(bytes.substr(0, fileSize), stated) || stated.pixels != image.pixels) {
    Fail("the bytes after the stated end changed the image");
  }
}

support::TemplateImageLocator gLocator;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::ResetDesktop();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::RgbImage image;
  if (!support::DecodeBmp(bytes, image)) return 0;
  CheckPixels(bytes, image);

  // The search over a screen area that shows exactly the picture: one placement, whose centre
  // is the answer.
  const int width = image.width, height = image.height;
  sim::SetScreenImage(image);
  support::SearchArea area{0, 0, width, height};
  const platform::Point found = gLocator.FindPicture(platform::kNoWindow, bytes, area);
  if (found.x != width / 2 || found.y != height - 1 - height / 2) Fail("the picture was not found where it is");
  return 0;
}
