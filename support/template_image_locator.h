// Finds where a small reference picture shows on the screen over a window, so the login can click
// buttons it cannot reach through the page's document.
//
// Both the screen and the picture are reduced to the one fixed 256-colour palette through the
// very same function, and the picture is then searched as an exact match of palette indices.
// Pictures are whole BMP file images held in memory; nothing ever goes through a file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/window_id.h"

namespace support {

struct PaletteColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The fixed palette: an 8 x 8 x 4 colour cube (red = (i mod 8) x 32, green = ((i div 8) mod 8) x 32,
// blue = (i div 64) x 64) whose entries 0-9 and 246-255 hold the twenty static colours.
const std::array<PaletteColour, 256>& Palette256();

// The one nearest-colour rule for captures and pictures alike. A colour is first cut to 5 bits
// per channel; its index is the palette entry nearest, by squared distance in red, green and
// blue, to the centre of that 5-bit cell (the cut value x 8 + 4), the lower index winning a tie.
// Every palette colour maps to an entry of exactly its own colour. The rule is a 32K lookup
// table; it differs from the exact nearest colour for a few colours near the middle between two
// entries, which cannot matter because both sides of a search go through it.
std::uint8_t NearestPaletteIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// An image of palette indices, stored bottom row first (the first `width` bytes are the bottom
// row), rows packed without padding. `pixels` keeps some slack bytes after the last row so the
// search can read whole blocks; they are not part of the image.
struct PaletteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Reduces a top-row-first image to palette indices, bottom row first. `out` is reused.
void ReduceToPalette(const platform::RgbImage& image, PaletteImage& out);

// Decodes a BMP file image held in memory into `out` (top row first). Uncompressed bitmaps of 1,
// 4, 8, 16 (5-5-5), 24 and 32 bits per pixel, bottom-up or top-down, are accepted; bytes after
// the end the file header gives are ignored. Every header field is checked against the byte
// count first: anything that does not add up gives false and `out` is not to be used.
bool DecodeBmp(std::string_view bytes, platform::RgbImage& out);

// The whole BMP file image of `pixels` as the login's pictures are stored: uncompressed 24 bits
// per pixel, bottom row first, 14 zero bytes past the end its header gives.
std::string EncodePictureBmp(const platform::PixelView& pixels);

// Where a picture's bottom-left pixel lies in an image: the column from the left and the row
// counted from the bottom.
struct MatchPosition {
  int column = 0;
  int rowFromBottom = 0;
};

// The first exact match of `picture` in `image`: the one whose bottom row is lowest, and among
// those the leftmost. Only placements where the whole picture lies inside the image count.
std::optional<MatchPosition> FindInImage(const PaletteImage& image, const PaletteImage& picture);

// Left, top, width, height. With a window they are relative to its client area, otherwise
// screen coordinates. A width or height of 0 means up to the right or bottom edge.
struct SearchArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The screen-picture search. One object serves many searches and keeps its buffers between
// them, so a search every 500 ms does not allocate megabytes each time. It also keeps the last
// capture with its reduction, and reduces again only the rows of the screen that changed; what
// a search finds never depends on the searches before it.
class TemplateImageLocator {
 public:
  // The centre of the first match of `picture` (BMP bytes) on the screen over `area`, in screen
  // coordinates; (-1, -1) when the picture is not there or does not load. With a window, the
  // area is cut to the window's client area and the effective width and height are written
  // back into `area`.
  platform::Point FindPicture(platform::WindowId window, std::string_view picture, SearchArea& area);
  // The whole client area (or the whole screen without a window).
  platform::Point FindPicture(platform::WindowId window, std::string_view picture);

 private:
  platform::RgbImage lastCapture_;  // a copy of the capture whose reduction `screen_` holds
  platform::RgbImage pictureRgb_;
  std::string pictureBytes_;  // the BMP bytes whose reduction `picture_` holds; empty: none
  PaletteImage screen_;
  PaletteImage picture_;
};

}  // namespace support
