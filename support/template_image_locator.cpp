// The screen-picture search: the fixed palette, the one colour reduction, BMP decoding from
// memory, and the exact search in bottom-row-first order.
#include "support/template_image_locator.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/desktop.h"

namespace support {
namespace {

// Bytes kept after the last row of a PaletteImage, so the search can read two whole 16-byte
// blocks at any offset inside the picture's reach without running off the buffer.
constexpr std::size_t kSlack = 64;

// Pictures are small pieces of a screen; a header claiming more than this per side is refused
// before anything is allocated.
constexpr std::int64_t kMaxPictureSide = 16384;

std::array<PaletteColour, 256> BuildPalette() {
  std::array<PaletteColour, 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[i] = {static_cast<std::uint8_t>((i % 8) * 32), static_cast<std::uint8_t>(((i / 8) % 8) * 32),
                  static_cast<std::uint8_t>((i / 64) * 64)};
  }
  constexpr PaletteColour kLow[10] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                      {192, 220, 192}, {166, 202, 240}};
  constexpr PaletteColour kHigh[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                       {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                       {0, 255, 255},   {255, 255, 255}};
  for (int i = 0; i < 10; ++i) {
    palette[i] = kLow[i];
    palette[246 + i] = kHigh[i];
  }
  return palette;
}

// Index of a colour cut to 5 bits per channel, from a 0x00RRGGBB word (the top byte ignored).
inline unsigned CellOf(std::uint32_t pixel) {
  return ((pixel >> 9) & 0x7C00) | ((pixel >> 6) & 0x3E0) | ((pixel >> 3) & 0x1F);
}

struct ReductionTable {
  std::array<std::uint8_t, 32768> index{};
  ReductionTable() {
    const auto& palette = Palette256();
    for (unsigned cell = 0; cell < index.size(); ++cell) {
      const int red = static_cast<int>((cell >> 10) & 31) * 8 + 4;
      const int green = static_cast<int>((cell >> 5) & 31) * 8 + 4;
      const int blue = static_cast<int>(cell & 31) * 8 + 4;
      int best = 0;
      int bestDistance = std::numeric_limits<int>::max();
      for (int i = 0; i < 256; ++i) {
        const int dr = red - palette[i].red, dg = green - palette[i].green, db = blue - palette[i].blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {  // strict: the lower index keeps a tie
          bestDistance = distance;
          best = i;
        }
      }
      index[cell] = static_cast<std::uint8_t>(best);
    }
  }
};

const ReductionTable& Table() {
  static const ReductionTable table;
  return table;
}

// Four pixels.
using Quad = std::uint32_t __attribute__((vector_size(16)));

inline Quad LoadQuad(const std::uint32_t* p) {
  Quad quad;
  std::memcpy(&quad, p, sizeof quad);
  return quad;
}

// Whether the `count` pixels at `p` (a multiple of four) all show the colour in every lane of
// `colour`, the unused top bytes aside.
inline bool AllShow(const std::uint32_t* p, int count, Quad colour) {
  Quad differ{};
  for (int i = 0; i < count; i += 4) differ |= LoadQuad(p + i) ^ colour;
  differ &= 0xFFFFFF;
  std::uint64_t halves[2];
  std::memcpy(halves, &differ, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Reduces one row of `width` pixels. A rendered page is mostly long runs of one colour: a
// stretch of 32 pixels, or else a block of 8, that repeats the colour of the pixel before it
// takes that pixel's index without a look-up; any other block is looked up pixel by pixel.
void ReduceRow(const std::uint32_t* row, int width, std::uint8_t* out, const std::uint8_t* table) {
  if (width <= 0) return;
  // The run's index stays in a register: reading it back from `out` would chain every block to
  // the store of the one before.
  std::uint8_t index = table[CellOf(row[0])];
  out[0] = index;
  Quad run = Quad{} + row[0];
  const auto block = [&](int x) {
    const std::uint32_t* p = row + x;
    if (AllShow(p, 8, run)) {
      std::memset(out + x, index, 8);
      return;
    }
    for (int i = 0; i < 7; ++i) out[x + i] = table[CellOf(p[i])];
    index = table[CellOf(p[7])];
    out[x + 7] = index;
    run = Quad{} + p[7];
  };
  int x = 1;
  for (; x + 32 <= width; x += 32) {
    if (AllShow(row + x, 32, run)) {
      std::memset(out + x, index, 32);
      continue;
    }
    for (int b = 0; b < 32; b += 8) block(x + b);
  }
  for (; x + 8 <= width; x += 8) block(x);
  for (; x < width; ++x) out[x] = table[CellOf(row[x])];
}

// ---- BMP header reading ----

std::uint32_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
std::int32_t I32(std::string_view b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

// ---- The search ----

struct Anchor {
  std::size_t offset = 0;  // from the candidate's bottom-left pixel, in image bytes
  std::uint8_t value = 0;
};

// A few pixels of the picture whose colours are rarest on the screen, judged from a sparse
// sample of the image. Any placement that matches must show these values at these offsets, so
// they filter candidates without changing which one comes first.
std::vector<Anchor> ChooseAnchors(const PaletteImage& image, const PaletteImage& picture) {
  // A few thousand pixels, spread over the whole image: a denser sample costs a pass of its own
  // over memory, as much as the search it serves. An odd step does not follow the columns.
  constexpr std::size_t kSamples = 2048;
  std::array<std::uint32_t, 256> onScreen{};
  const std::size_t imageBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const std::size_t sampleStep = std::max<std::size_t>(97, imageBytes / kSamples) | 1;
  for (std::size_t i = 0; i < imageBytes; i += sampleStep) ++onScreen[image.pixels[i]];

  const std::size_t w = static_cast<std::size_t>(picture.width);
  const std::size_t pictureBytes = w * static_cast<std::size_t>(picture.height);
  std::array<std::uint32_t, 256> inPicture{};
  std::array<std::size_t, 256> firstAt{}, lastAt{};
  for (std::size_t i = 0; i < pictureBytes; ++i) {
    const std::uint8_t v = picture.pixels[i];
    if (inPicture[v]++ == 0) firstAt[v] = i;
    lastAt[v] = i;
  }
  std::vector<int> values;
  for (int v = 0; v < 256; ++v) {
    if (inPicture[v] != 0) values.push_back(v);
  }
  std::sort(values.begin(), values.end(), [&](int a, int b) {
    if (onScreen[a] != onScreen[b]) return onScreen[a] < onScreen[b];
    return inPicture[a] < inPicture[b];
  });

  // Up to three anchors: the three rarest colours; with fewer colours, the first and last
  // pixels of the rarest ones as well.
  const auto toOffset = [&](std::size_t pictureIndex) {
    return (pictureIndex / w) * static_cast<std::size_t>(image.width) + pictureIndex % w;
  };
  std::vector<Anchor> anchors;
  const auto add = [&](std::size_t pictureIndex) {
    const Anchor anchor{toOffset(pictureIndex), picture.pixels[pictureIndex]};
    for (const Anchor& a : anchors) {
      if (a.offset == anchor.offset) return;
    }
    anchors.push_back(anchor);
  };
  for (int v : values) {
    if (anchors.size() == 3) break;
    add(firstAt[v]);
  }
  for (int v : values) {
    if (anchors.size() == 3) break;
    add(lastAt[v]);
  }
  return anchors;
}

bool MatchesAt(const PaletteImage& image, const PaletteImage& picture, std::size_t p) {
  const std::size_t W = static_cast<std::size_t>(image.width);
  const std::size_t w = static_cast<std::size_t>(picture.width);
  for (std::size_t k = 0; k < static_cast<std::size_t>(picture.height); ++k) {
    if (std::memcmp(&image.pixels[p + k * W], &picture.pixels[k * w], w) != 0) return false;
  }
  return true;
}

bool AnchorsHold(const std::uint8_t* image, const std::vector<Anchor>& anchors, std::size_t p) {
  for (const Anchor& a : anchors) {
    if (image[p + a.offset] != a.value) return false;
  }
  return true;
}

using Block = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

inline Block LoadBlock(const std::uint8_t* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

// Whether no lane of a comparison's result is set. The two halves are taken in registers: going
// through memory, the test stalls on the store of the comparison.
template <typename Lanes>
inline bool NoLaneSet(Lanes lanes) {
  using Halves = std::uint64_t __attribute__((vector_size(16)));
  const Halves halves = reinterpret_cast<Halves>(lanes);
  return (halves[0] | halves[1]) == 0;
}

}  // namespace

const std::array<PaletteColour, 256>& Palette256() {
  static const std::array<PaletteColour, 256> palette = BuildPalette();
  return palette;
}

std::uint8_t NearestPaletteIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return Table().index[CellOf(platform::RgbPixel(red, green, blue))];
}

namespace {

// Reduces `pixels` into `out`. With `kept`, the locator's copy of the pixels whose reduction `out`
// holds, rows equal to their copy keep their reduction and only the others are reduced (and
// copied for the next time): a search repeated over a screen that stands still costs one
// comparison of the capture with the copy. The copy is exact, so what comes out is always the
// reduction of `pixels` alone.
void ReduceRows(const platform::PixelView& pixels, platform::RgbImage* kept, PaletteImage& out) {
  const int width = std::max(pixels.width, 0);
  const int height = std::max(pixels.height, 0);
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t count = w * static_cast<std::size_t>(height);
  if (count != 0 && (pixels.pixels == nullptr || pixels.stride < w)) {
    out.width = out.height = 0;  // a malformed image reduces to nothing
    out.pixels.assign(kSlack, 0);
    if (kept != nullptr) {
      kept->width = kept->height = 0;
      kept->pixels.clear();
    }
    return;
  }
  bool known = false;
  if (kept != nullptr) {
    known = kept->width == width && kept->height == height && kept->pixels.size() == count && out.width == width &&
            out.height == height;
    if (!known) {
      kept->width = width;
      kept->height = height;
      kept->pixels.resize(count);
    }
  }
  out.width = width;
  out.height = height;
  out.pixels.resize(count + kSlack);
  std::memset(out.pixels.data() + count, 0, kSlack);
  const std::uint8_t* table = Table().index.data();
  const std::size_t rowBytes = w * sizeof(std::uint32_t);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels.Row(y);
    if (kept != nullptr) {
      std::uint32_t* copy = kept->pixels.data() + static_cast<std::size_t>(y) * w;
      if (known && std::memcmp(row, copy, rowBytes) == 0) continue;
      std::memcpy(copy, row, rowBytes);
    }
    // The capture is top row first; the reduced image is bottom row first.
    ReduceRow(row, width, &out.pixels[static_cast<std::size_t>(height - 1 - y) * w], table);
  }
}

}  // namespace

void ReduceToPalette(const platform::RgbImage& image, PaletteImage& out) {
  platform::PixelView pixels = platform::ViewOf(image);
  const std::size_t count =
      static_cast<std::size_t>(std::max(image.width, 0)) * static_cast<std::size_t>(std::max(image.height, 0));
  if (image.pixels.size() < count) pixels.pixels = nullptr;  // fewer pixels than its size says: malformed
  ReduceRows(pixels, nullptr, out);
}

std::string EncodePictureBmp(const platform::PixelView& pixels) {
  auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  const int width = std::max(pixels.width, 0);
  const int height = std::max(pixels.height, 0);
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
  std::string bmp = "BM";
  put(bmp, 54 + pixelBytes, 4);
  put(bmp, 0, 4);
  put(bmp, 54, 4);
  put(bmp, 40, 4);
  put(bmp, static_cast<std::uint32_t>(width), 4);
  put(bmp, static_cast<std::uint32_t>(height), 4);  // positive: bottom row first
  put(bmp, 1, 2);
  put(bmp, 24, 2);
  put(bmp, 0, 4);  // no compression
  put(bmp, pixelBytes, 4);
  put(bmp, 3780, 4);  // 96 dpi
  put(bmp, 3780, 4);
  put(bmp, 0, 4);
  put(bmp, 0, 4);
  for (int row = height - 1; row >= 0; --row) {
    const std::uint32_t* line = pixels.Row(row);
    for (int x = 0; x < width; ++x) put(bmp, line[x] & 0xFFFFFF, 3);  // blue, green, red
    bmp.append(stride - static_cast<std::uint32_t>(width) * 3, '\0');
  }
  bmp.append(14, '\0');
  return bmp;
}

bool DecodeBmp(std::string_view bytes, platform::RgbImage& out) {
  constexpr std::size_t kFileHeader = 14;
  constexpr std::size_t kInfoHeader = 40;
  if (bytes.size() < kFileHeader + kInfoHeader) return false;
  if (bytes[0] != 'B' || bytes[1] != 'M') return false;

  // File header: the size it states must lie within the bytes we hold (bytes beyond it are
  // ignored); the two reserved words carry nothing and are not read.
  const std::uint64_t fileSize = U32(bytes, 2);
  const std::uint64_t pixelOffset = U32(bytes, 10);
  if (fileSize > bytes.size() || fileSize < kFileHeader + kInfoHeader) return false;

  // Info header: the 40-byte form, or the longer V4/V5 forms whose first 40 bytes are the same.
  const std::uint64_t infoSize = U32(bytes, 14);
  if (infoSize != 40 && infoSize != 108 && infoSize != 124) return false;
  if (kFileHeader + infoSize > fileSize) return false;
  const std::int64_t width = I32(bytes, 18);
  const std::int64_t signedHeight = I32(bytes, 22);  // negative: stored top row first
  const std::uint32_t planes = U16(bytes, 26);
  const std::uint32_t bits = U16(bytes, 28);
  const std::uint32_t compression = U32(bytes, 30);
  const std::uint64_t statedImageSize = U32(bytes, 34);
  // 38 and 42: pixels per metre, informative only.
  const std::uint64_t coloursUsed = U32(bytes, 46);
  const std::uint64_t coloursImportant = U32(bytes, 50);

  const std::int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  if (planes != 1) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression != 0) return false;  // uncompressed only: no run lengths, masks or embedded images

  // The colour table: 2^bits entries unless fewer are stated; above 8 bits an optional table
  // of the stated length (which the pixels do not use).
  std::uint64_t tableEntries = coloursUsed;
  if (bits <= 8) {
    if (coloursUsed > (1u << bits)) return false;
    if (coloursUsed == 0) tableEntries = 1u << bits;
  } else if (coloursUsed > 256) {
    return false;
  }
  if (coloursImportant > tableEntries) return false;
  const std::uint64_t tableOffset = kFileHeader + infoSize;
  if (pixelOffset < tableOffset + tableEntries * 4) return false;

  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
  if (statedImageSize != 0 && (statedImageSize < pixelBytes || pixelOffset + statedImageSize > fileSize)) return false;
  if (pixelOffset + pixelBytes > fileSize) return false;

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.resize(static_cast<std::size_t>(width * height));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::uint8_t* table = data + tableOffset;
  for (std::int64_t y = 0; y < height; ++y) {
    const std::int64_t stored = signedHeight > 0 ? height - 1 - y : y;
    const std::uint8_t* row = data + pixelOffset + static_cast<std::uint64_t>(stored) * stride;
    std::uint32_t* to = &out.pixels[static_cast<std::size_t>(y * width)];
    for (std::int64_t x = 0; x < width; ++x, ++to) {
      switch (bits) {
        case 24:
          *to = platform::RgbPixel(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
          break;
        case 32:
          *to = platform::RgbPixel(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
          break;
        case 16: {  // 5-5-5, each channel widened by repeating its top bits
          const unsigned v = row[x * 2] | unsigned{row[x * 2 + 1]} << 8;
          const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
          *to = platform::RgbPixel(static_cast<std::uint8_t>(r << 3 | r >> 2),
                                   static_cast<std::uint8_t>(g << 3 | g >> 2),
                                   static_cast<std::uint8_t>(b << 3 | b >> 2));
          break;
        }
        default: {  // 1, 4 or 8 bits: an index into the colour table, high bits first
          const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
          const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
          const unsigned index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
          if (index < tableEntries) {  // an index past the table reads as black
            *to = platform::RgbPixel(table[index * 4 + 2], table[index * 4 + 1], table[index * 4]);
          } else {
            *to = 0;
          }
        }
      }
    }
  }
  return true;
}

std::optional<MatchPosition> FindInImage(const PaletteImage& image, const PaletteImage& picture) {
  const std::size_t W = static_cast<std::size_t>(std::max(image.width, 0));
  const std::size_t H = static_cast<std::size_t>(std::max(image.height, 0));
  const std::size_t w = static_cast<std::size_t>(std::max(picture.width, 0));
  const std::size_t h = static_cast<std::size_t>(std::max(picture.height, 0));
  if (w == 0 || h == 0 || w > W || h > H) return std::nullopt;
  if (image.pixels.size() < W * H + kSlack || picture.pixels.size() < w * h) return std::nullopt;

  // Candidates are placements of the picture's bottom-left pixel, in the order of the
  // bottom-row-first byte string: lowest row first, then leftmost. A placement whose rows would
  // run past the right edge (into the next row) is no match, and nor is one past the top.
  const std::size_t lastCandidate = (H - h) * W + (W - w);
  const std::uint8_t* pixels = image.pixels.data();
  const std::vector<Anchor> anchors = ChooseAnchors(image, picture);
  const auto accept = [&](std::size_t p) -> std::optional<MatchPosition> {
    if (p % W > W - w || !MatchesAt(image, picture, p)) return std::nullopt;
    return MatchPosition{static_cast<int>(p % W), static_cast<int>(p / W)};
  };

  // Usually the rarest colour is rare indeed: memchr runs over the image and stops only at its
  // few occurrences, in candidate order. Once it stops more often than every kMemchrGap bytes on
  // average, the colour is common on this screen after all, and the block scan below costs less
  // than the calls.
  constexpr std::size_t kMemchrGap = 256;
  constexpr std::size_t kHitsBeforeJudging = 32;
  const Anchor& rarest = anchors.front();
  std::size_t p = 0;
  for (std::size_t hits = 0; hits < kHitsBeforeJudging || p >= hits * kMemchrGap; ++hits) {
    const void* at = std::memchr(pixels + p + rarest.offset, rarest.value, lastCandidate + 1 - p);
    if (at == nullptr) return std::nullopt;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - pixels) - rarest.offset;
    if (AnchorsHold(pixels, anchors, p)) {
      if (auto match = accept(p)) return match;
    }
    if (++p > lastCandidate) return std::nullopt;
  }

  // Test all anchors on 32 candidates at a time. Fewer than three anchors repeat the first,
  // which changes no answer.
  Block wanted[3];
  std::size_t offset[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const Anchor& anchor = anchors[i < anchors.size() ? i : 0];
    wanted[i] = Block{} + anchor.value;
    offset[i] = anchor.offset;
  }
  const auto hitsAt = [&](std::size_t q) {
    return (LoadBlock(pixels + q + offset[0]) == wanted[0]) & (LoadBlock(pixels + q + offset[1]) == wanted[1]) &
           (LoadBlock(pixels + q + offset[2]) == wanted[2]);
  };
  for (; p <= lastCandidate; p += 2 * kBlock) {
    const auto low = hitsAt(p), high = hitsAt(p + kBlock);
    if (NoLaneSet(low | high)) continue;
    for (std::size_t lane = 0; lane < 2 * kBlock && p + lane <= lastCandidate; ++lane) {
      if ((lane < kBlock ? low[lane] : high[lane - kBlock]) == 0) continue;
      if (auto match = accept(p + lane)) return match;
    }
  }
  return std::nullopt;
}

platform::Point TemplateImageLocator::FindPicture(platform::WindowId window, std::string_view picture,
                                                  SearchArea& area) {
  constexpr platform::Point kNotFound{-1, -1};
  std::int64_t originX = 0, originY = 0;
  std::int64_t width = area.width, height = area.height;
  if (window != platform::kNoWindow) {
    // Cut to the client area, and tell the caller what was searched.
    const platform::Rect client = platform::ClientAreaOnScreen(window);
    originX = client.left;
    originY = client.top;
    if (width == 0 || width > std::int64_t{client.width} - area.left) width = std::int64_t{client.width} - area.left;
    if (height == 0 || height > std::int64_t{client.height} - area.top) height = std::int64_t{client.height} - area.top;
    area.width = static_cast<int>(std::clamp<std::int64_t>(width, INT32_MIN, INT32_MAX));
    area.height = static_cast<int>(std::clamp<std::int64_t>(height, INT32_MIN, INT32_MAX));
  } else {
    if (width == 0) width = std::int64_t{platform::ScreenWidth()} - area.left;
    if (height == 0) height = std::int64_t{platform::ScreenHeight()} - area.top;
  }
  const std::int64_t left = originX + area.left, top = originY + area.top;
  if (width <= 0 || height <= 0 || left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX ||
      width > INT32_MAX || height > INT32_MAX) {
    return kNotFound;
  }

  // The login looks for the same few pictures again and again: a picture equal to the last one,
  // byte for byte, keeps its reduction.
  if (pictureBytes_.empty() || picture != pictureBytes_) {
    pictureBytes_.clear();
    if (!DecodeBmp(picture, pictureRgb_)) return kNotFound;
    ReduceToPalette(pictureRgb_, picture_);
    pictureBytes_.assign(picture);
  }
  const platform::Rect rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                            static_cast<int>(height)};
  platform::PixelView capture;
  if (!platform::CaptureScreenRgb(rect, capture)) return kNotFound;
  ReduceRows(capture, &lastCapture_, screen_);

  const std::optional<MatchPosition> match = FindInImage(screen_, picture_);
  if (!match) return kNotFound;
  // The centre of the matched rectangle; the bottom row's line counted from the top.
  const std::int64_t x = std::int64_t{match->column} + picture_.width / 2 + left;
  const std::int64_t y = std::int64_t{screen_.height} - match->rowFromBottom - 1 - picture_.height / 2 + top;
  return {static_cast<int>(x), static_cast<int>(y)};
}

platform::Point TemplateImageLocator::FindPicture(platform::WindowId window, std::string_view picture) {
  SearchArea whole;
  return FindPicture(window, picture, whole);
}

}  // namespace support
