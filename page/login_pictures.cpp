// The login's button pictures. These are drawn stand-ins of the sizes and colours of the
// vendor's captions (a coloured ground with one block per character); they are to be replaced by
// captures of the pages as the program's own browser renders them.
#include "page/login_pictures.h"

#include <cstdint>
#include <string>

namespace page {

namespace {

struct Rgb {
  std::uint8_t red, green, blue;
};

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BMP of `width` x `height`: `ground` everywhere, and for each of `characters` a block of
// `ink` with a gap pattern taken from `seed`, so that no two pictures look alike.
std::string DrawCaptionPicture(int width, int height, Rgb ground, Rgb ink, int characters, unsigned seed) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stride * height);
  std::string bmp;
  bmp.reserve(54 + pixelBytes);
  bmp += "BM";
  PutLittleEndian(bmp, 54 + pixelBytes, 4);
  PutLittleEndian(bmp, 0, 4);   // two reserved words
  PutLittleEndian(bmp, 54, 4);  // pixel data offset
  PutLittleEndian(bmp, 40, 4);  // BITMAPINFOHEADER
  PutLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
  PutLittleEndian(bmp, 1, 2);   // planes
  PutLittleEndian(bmp, 24, 2);  // bits per pixel
  PutLittleEndian(bmp, 0, 4);   // no compression
  PutLittleEndian(bmp, pixelBytes, 4);
  PutLittleEndian(bmp, 3780, 4);  // 96 dpi
  PutLittleEndian(bmp, 3780, 4);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, 0, 4);

  const int margin = height / 4;
  const int cell = (width - 2 * margin) / characters;
  for (int row = height - 1; row >= 0; --row) {  // stored bottom row first
    std::string line;
    for (int x = 0; x < width; ++x) {
      bool inkHere = false;
      int inCell = x - margin;
      if (row >= margin && row < height - margin && inCell >= 0 && inCell < cell * characters) {
        int character = inCell / cell;
        int cx = inCell % cell;
        int cy = row - margin;
        unsigned pattern = seed * 2654435761u + static_cast<unsigned>(character) * 40503u;
        // A stroke frame with a few cross strokes: a rough glyph, different for each character.
        inkHere = cx < cell - 2 && (cx == 0 || cx == cell - 3 || cy == 0 || cy == height - 2 * margin - 1 ||
                                    ((pattern >> (cy % 16)) & 1) != 0 || ((pattern >> (cx % 16 + 16)) & 1) != 0);
      }
      Rgb c = inkHere ? ink : ground;
      line += static_cast<char>(c.blue);
      line += static_cast<char>(c.green);
      line += static_cast<char>(c.red);
    }
    line.resize(static_cast<std::size_t>(stride), '\0');
    bmp += line;
  }
  return bmp;
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kButtonBlue{32, 96, 192};
constexpr Rgb kMenuBlue{24, 72, 160};
constexpr Rgb kLightGrey{232, 236, 242};
constexpr Rgb kDarkBlue{16, 48, 128};

struct Pictures {
  std::string win7Login = DrawCaptionPicture(79, 25, kButtonBlue, kWhite, 2, 1);
  std::string win7RunStatus = DrawCaptionPicture(72, 29, kMenuBlue, kWhite, 4, 2);
  std::string win7ChannelMonitor = DrawCaptionPicture(61, 22, kLightGrey, kDarkBlue, 4, 3);
  std::string login = DrawCaptionPicture(73, 30, kButtonBlue, kWhite, 2, 4);
  std::string runStatus = DrawCaptionPicture(75, 31, kMenuBlue, kWhite, 4, 5);
  std::string channelMonitor = DrawCaptionPicture(61, 20, kLightGrey, kDarkBlue, 4, 6);
  LoginPictureSet win7{win7Login, win7RunStatus, win7ChannelMonitor};
  LoginPictureSet other{login, runStatus, channelMonitor};
};

const Pictures& AllPictures() {
  static const Pictures pictures;
  return pictures;
}

}  // namespace

const LoginPictureSet& Win7LoginPictures() { return AllPictures().win7; }
const LoginPictureSet& OtherLoginPictures() { return AllPictures().other; }
const LoginPictureSet& LoginPicturesFor(std::string_view osName) {
  return osName == "Windows 7" ? Win7LoginPictures() : OtherLoginPictures();
}

}  // namespace page
