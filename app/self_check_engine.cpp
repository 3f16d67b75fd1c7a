// The booth check's engine lines: loads the page carried in the program, stages the finder
// table's pages and a drawn picture on it, and reports what the engine made of them.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "app/self_check.h"
#include "app/self_check_groups.h"
#include "page/finder_cases.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/screen.h"
#include "support/template_image_locator.h"

namespace app {
namespace {

// The picture: 4 x 4 cells of 8 x 8 pixels in colours the palette holds exactly, so the search's
// reduction keeps every cell apart. Placed 40 pixels from the page's top-left corner.
constexpr int kCell = 8;
constexpr int kCells = 4;
constexpr int kPictureLeft = 40;
constexpr int kPictureTop = 40;
constexpr std::uint32_t kCellColours[kCells * kCells] = {
    0xE00000, 0x00A000, 0x0000C0, 0xE0E000,  //
    0x000000, 0xE000C0, 0x00E0C0, 0x606040,  //
    0x20C040, 0xA02080, 0xC0C0C0, 0x4000C0,  //
    0xE08000, 0x002040, 0x80E000, 0x200000,
};

}  // namespace

platform::RgbImage SelfCheckPicture() {
  platform::RgbImage image{kCell * kCells, kCell * kCells, {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = kCellColours[(y / kCell) * kCells + x / kCell];
    }
  }
  return image;
}

std::string SelfCheckPictureHtml() {
  std::string html;
  for (int i = 0; i < kCells * kCells; ++i) {
    char cell[200];
    std::snprintf(cell, sizeof cell,
                  "<div style=\"position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;overflow:hidden;"
                  "font-size:0;background:#%06X\"></div>",
                  kPictureLeft + (i % kCells) * kCell, kPictureTop + (i / kCells) * kCell, kCell, kCell,
                  static_cast<unsigned>(kCellColours[i]));
    html += cell;
  }
  return html;
}

namespace booth_check {
namespace {

// Time for the engine to paint a staged page before the screen is captured.
constexpr int kPaintMs = 500;
// The document mode the browser emulation value the program writes (11000) asks for.
constexpr int kWantedDocumentMode = 11;
constexpr int kStandardDpi = 96;
// How long the check waits for each document to complete before it gives up on the engine.
constexpr int kSelfCheckLoadTimeoutMs = 15000;

// The whole BMP file image of `image`: 32 bits per pixel, top row first.
std::string EncodeBmp(const platform::RgbImage& image) {
  auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(image.pixels.size()) * 4;
  std::string bmp = "BM";
  put(bmp, 14 + 40 + pixelBytes, 4);
  put(bmp, 0, 4);
  put(bmp, 14 + 40, 4);
  put(bmp, 40, 4);
  put(bmp, static_cast<std::uint32_t>(image.width), 4);
  put(bmp, static_cast<std::uint32_t>(-image.height), 4);  // negative: top row first
  put(bmp, 1, 2);
  put(bmp, 32, 2);
  put(bmp, 0, 4);
  put(bmp, pixelBytes, 4);
  bmp.append(16, '\0');  // resolution and colour table counts: none
  for (std::uint32_t pixel : image.pixels) put(bmp, pixel, 4);
  return bmp;
}

// Loads the self-check page afresh and waits for its document; false when none completed in time.
bool LoadSelfCheckPage(const std::string& address) {
  const int before = CompletedLoads(kPane);
  platform::Navigate(kPane, address);
  return AwaitDocument(kPane, before, kSelfCheckLoadTimeoutMs);
}

// Replaces the loaded page's body with `html` through its stage and button. The page is
// written by its own script rather than through a new call of the document model (a body
// writer there would serve this check alone, in every backend): setting a value and clicking
// are calls the program makes anyway, and the pages come from the program's own table without a
// file or a network.
bool Stage(page::PageDriver& driver, const std::string& html) {
  const platform::DomDocument document = platform::LookupDocument(platform::PaneWindow(kPane)).document;
  const platform::DomElement stage = document.ElementAt("input", 0);
  const platform::DomElement show = document.ElementAt("button", 0);
  if (stage.Get("id") != "selfcheck_stage" || show.Get("id") != "selfcheck_show") return false;
  if (!stage.Set("value", html) || !show.Call("click")) return false;
  return driver.Attach(platform::PaneWindow(kPane));
}

EngineFacts ReadEngineFacts(page::PageDriver& driver) {
  return {driver.ReadDivText("selfcheck_engine"),      driver.ReadDivText("selfcheck_mode"),
          driver.ReadDivText("selfcheck_logical_dpi"), driver.ReadDivText("selfcheck_device_dpi"),
          driver.ReadDivText("selfcheck_pixel_ratio"), driver.ReadDivText("selfcheck_view_zoom")};
}

bool IsWebKit(const EngineFacts& facts) { return facts.engine == "WebKit"; }

// A positive decimal number as the page wrote it ("1", "1.25"); 0 when it is none.
double DecimalValue(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

std::string Percent(int part, int whole) { return std::to_string((part * 100 + whole / 2) / whole) + "%"; }
std::string Percent(double ratio) { return std::to_string(static_cast<int>(ratio * 100 + 0.5)) + "%"; }

constexpr const char* kPicturesAt100 = ": the login's pictures are drawn at 100%";

// WebKit's scale is window.devicePixelRatio; its page zoom is the pane's zoom level, which the
// backend writes into the page as it serves it (a page's script cannot see it).
void CheckWebKitScaling(const EngineFacts& facts, std::vector<SelfCheckLine>& lines) {
  const double ratio = DecimalValue(facts.pixelRatio);
  if (ratio == 0) {
    lines.push_back({false, "DPI scale", "not reported (\"" + facts.pixelRatio + "\")"});
  } else {
    const std::string seen = "device pixel ratio " + facts.pixelRatio + " (" + Percent(ratio) + ")";
    lines.push_back({ratio == 1, "DPI scale", ratio == 1 ? seen : seen + kPicturesAt100});
  }
  const double zoom = DecimalValue(facts.viewZoom);
  if (zoom == 0) {
    lines.push_back({false, "page zoom", "not reported (\"" + facts.viewZoom + "\")"});
  } else {
    const std::string seen = Percent(zoom) + " (the pane's zoom level " + facts.viewZoom + ")";
    lines.push_back({zoom == 1, "page zoom", zoom == 1 ? seen : seen + kPicturesAt100});
  }
}

}  // namespace

// The page carried in the program, loaded into the pane. Without it no other line of the engine
// is said, and the site's pages are not shown.
void CheckHtmlEngine(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  const std::string address = platform::ProgramPageAddress(kSelfCheckPageName);
  if (address.empty()) {
    lines.push_back({false, "HTML engine", "this build carries no self-check page"});
    return;
  }
  const std::uint64_t start = platform::MonotonicMilliseconds();
  if (!LoadSelfCheckPage(address)) {
    lines.push_back({false, "HTML engine", "no HTML engine available (no document completed within " +
                                               std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s)"});
    return;
  }
  lines.push_back({true, "HTML engine", "the page carried in the program completed in " +
                                            std::to_string(platform::MonotonicMilliseconds() - start) + " ms"});
  run.pageAddress = address;
  run.panesShowPages = true;
}

// The page's document handed to the driver, and what the page's script wrote into it; a line
// only when the pane does not hand it over.
void CheckDocumentModel(SelfCheckRun& run) {
  if (!run.panesShowPages) return;
  if (!run.driver.Attach(platform::PaneWindow(kPane)) || !run.driver.HoldsDocument()) {
    run.lines.push_back({false, "document model", "the pane did not hand over its document"});
    return;
  }
  run.documentHeld = true;
  run.facts = ReadEngineFacts(run.driver);
}

void CheckDocumentMode(SelfCheckRun& run) {
  if (!run.documentHeld) return;
  const EngineFacts& facts = run.facts;
  std::vector<SelfCheckLine>& lines = run.lines;
  if (IsWebKit(facts)) {
    // Document modes belong to the Windows control, which the emulation value steers; WebKit
    // has one way of showing a page.
    lines.push_back({true, "document mode", "none in WebKit (a feature of the Windows control only)"});
    return;
  }
  const int value = page::PositionValue(facts.mode);
  if (value == 0) {
    lines.push_back(
        {false, "document mode", "not reported (\"" + facts.mode + "\"): the page's script did not run"});
  } else if (value != kWantedDocumentMode) {
    lines.push_back({false, "document mode",
                     facts.mode + " (the program asks for " + std::to_string(kWantedDocumentMode) + ")"});
  } else {
    lines.push_back({true, "document mode", facts.mode});
  }
}

// The system's DPI scale is screen.logicalXDPI against 96; the page zoom is screen.deviceXDPI
// against screen.logicalXDPI. The login's pictures are drawn at 100% of both. This reading of
// the two values is the engine's documented one, which only a real booth can confirm; the raw
// figures go into the report so that a booth that disagrees still tells what it saw.
void CheckScaling(SelfCheckRun& run) {
  if (!run.documentHeld) return;
  const EngineFacts& facts = run.facts;
  std::vector<SelfCheckLine>& lines = run.lines;
  if (IsWebKit(facts)) {
    CheckWebKitScaling(facts, lines);
    return;
  }
  const int logical = page::PositionValue(facts.logicalDpi);
  const int device = page::PositionValue(facts.deviceDpi);
  if (logical == 0) {
    lines.push_back({false, "DPI scale", "not reported (\"" + facts.logicalDpi + "\")"});
  } else {
    const std::string seen = std::to_string(logical) + " dpi (" + Percent(logical, kStandardDpi) + ")";
    lines.push_back({logical == kStandardDpi, "DPI scale", logical == kStandardDpi ? seen : seen + kPicturesAt100});
  }
  if (logical == 0 || device == 0) {
    lines.push_back(
        {false, "page zoom", "not reported (\"" + facts.deviceDpi + "\" / \"" + facts.logicalDpi + "\")"});
  } else {
    const std::string seen = Percent(device, logical) + " (" + std::to_string(device) + " / " +
                             std::to_string(logical) + " dpi)";
    lines.push_back({device == logical, "page zoom", device == logical ? seen : seen + kPicturesAt100});
  }
}

void CheckPicture(SelfCheckRun& run) {
  if (!run.documentHeld) return;
  std::vector<SelfCheckLine>& lines = run.lines;
  if (!Stage(run.driver, SelfCheckPictureHtml())) {
    lines.push_back({false, "picture search", "the picture could not be staged on the page"});
    return;
  }
  platform::BringMainWindowToForeground();
  platform::DelayWithMessages(kPaintMs);
  const platform::WindowId window = platform::PaneWindow(kPane);
  const platform::Rect client = platform::ClientAreaOnScreen(window);
  support::TemplateImageLocator locator;
  const platform::Point found = locator.FindPicture(window, EncodeBmp(SelfCheckPicture()));
  if (found.x < 0) {
    lines.push_back({false, "picture search",
                     "not found in the pane's " + std::to_string(client.width) + "x" + std::to_string(client.height) +
                         " capture (drawn at " + std::to_string(kPictureLeft) + ", " + std::to_string(kPictureTop) +
                         ", " + std::to_string(kCell * kCells) + " pixels square)"});
    return;
  }
  // Where the login would click: the centre the search gives, relative to the pane.
  lines.push_back({true, "picture search",
                   "centre found at " + std::to_string(found.x - client.left) + ", " +
                       std::to_string(found.y - client.top) + " of the pane (drawn at " + std::to_string(kPictureLeft) +
                       ", " + std::to_string(kPictureTop) + ", " + std::to_string(kCell * kCells) + " pixels square)"});
}

// Each case of the finder table staged on a fresh copy of the page; when the engine stops
// completing pages, the rest are not run.
void CheckFinders(SelfCheckRun& run) {
  if (!run.documentHeld) return;
  std::vector<SelfCheckLine>& lines = run.lines;
  for (const page::FinderCase& finderCase : page::FinderCases()) {
    const std::string check = std::string("finder: ") + finderCase.what;
    if (!LoadSelfCheckPage(run.pageAddress)) {
      lines.push_back({false, check, "the page did not load again within " +
                                         std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s; the rest were not run"});
      return;
    }
    if (!Stage(run.driver, finderCase.html)) {
      lines.push_back({false, check, "the case's page could not be staged"});
      continue;
    }
    const platform::DomElement chosen = run.driver.Find(finderCase.kind, finderCase.identifier, finderCase.skip);
    const std::string id = chosen.IsEmpty() ? "none" : chosen.Get("id");
    if (id == finderCase.expected) {
      lines.push_back({true, check, "chose " + id});
    } else {
      lines.push_back({false, check, "chose " + id + ", expected " + finderCase.expected});
    }
  }
}

}  // namespace booth_check
}  // namespace app
