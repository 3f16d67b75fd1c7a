// BMP file images written byte by byte for the tests and fuzz harnesses of the picture decoder
// and the picture search, in the forms a booth's pictures may come in; written here rather than
// with the program's own encoder, so that the decoder is checked against an independent writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace bmp_test {

inline void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct BmpForm {
  int bits = 24;          // 24, 32, or 8 (with a colour table of the picture's colours)
  bool topDown = false;
  int trailingBytes = 0;  // bytes after the end the header states
};

// The whole BMP file image of `image` (0x00RRGGBB pixels, top row first): uncompressed, rows
// padded to four bytes, 96 dpi.
inline std::string EncodeBmp(const platform::RgbImage& image, BmpForm form = {}) {
  std::vector<std::uint32_t> table;  // 0x00RRGGBB
  std::vector<std::uint8_t> indices;
  if (form.bits == 8) {
    for (const std::uint32_t c : image.pixels) {
      const std::size_t at = static_cast<std::size_t>(std::find(table.begin(), table.end(), c) - table.begin());
      if (at == table.size()) table.push_back(c);
      indices.push_back(static_cast<std::uint8_t>(at));
    }
  }
  const int stride = (image.width * form.bits + 31) / 32 * 4;
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stride * image.height);
  const std::uint32_t offset = 54 + static_cast<std::uint32_t>(table.size() * 4);
  std::string bmp = "BM";
  PutLittleEndian(bmp, offset + pixelBytes, 4);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, offset, 4);
  PutLittleEndian(bmp, 40, 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(image.width), 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(form.topDown ? -image.height : image.height), 4);
  PutLittleEndian(bmp, 1, 2);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(form.bits), 2);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, pixelBytes, 4);
  PutLittleEndian(bmp, 3780, 4);
  PutLittleEndian(bmp, 3780, 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(table.size()), 4);
  PutLittleEndian(bmp, 0, 4);
  for (std::uint32_t c : table) PutLittleEndian(bmp, c, 4);
  for (int stored = 0; stored < image.height; ++stored) {
    const int y = form.topDown ? stored : image.height - 1 - stored;
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * image.width + x);
      if (form.bits == 8) {
        row += static_cast<char>(indices[i]);
      } else {
        PutLittleEndian(row, image.pixels[i], 3);  // blue, green, red
        if (form.bits == 32) row += '\0';
      }
    }
    row.resize(static_cast<std::size_t>(stride), '\0');
    bmp += row;
  }
  bmp.append(static_cast<std::size_t>(form.trailingBytes), 'Z');
  return bmp;
}

}  // namespace bmp_test
