// exitwatch --self-check: loads the page carried in the program into a pane, stages the finder
// table's pages and a drawn picture on it, and reports what the engine made of them.
#include "app/self_check.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/system_integration.h"
#include "page/browser_panes.h"
#include "page/finder_cases.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/build_configuration.h"
#include "support/os_name.h"
#include "support/template_image_locator.h"

namespace app {
namespace {

constexpr platform::Pane kPane = platform::Pane::kParking;
constexpr int kPaneWidth = 800;
constexpr int kPaneHeight = 600;
constexpr int kPollMs = 100;
// Time for the engine to paint a staged page before the screen is captured.
constexpr int kPaintMs = 500;
// The notice closes itself, so an unattended run (or a test) never waits on it.
constexpr int kNoticeTimeoutMs = 20000;
constexpr int kStopSign = 16;
constexpr int kInformation = 64;
// The document mode the browser emulation value the program writes (11000) asks for.
constexpr int kWantedDocumentMode = 11;
constexpr int kStandardDpi = 96;
// How long the check waits for each document to complete before it gives up on the engine.
constexpr int kSelfCheckLoadTimeoutMs = 15000;

struct SelfCheckLine {
  bool passed = false;
  std::string check;  // GBK
  std::string seen;   // GBK
};

// "PASS <check>: <seen>" or "FAIL <check>: <seen>".
std::string FormatLine(const SelfCheckLine& line) {
  return std::string(line.passed ? "PASS " : "FAIL ") + line.check + ": " + line.seen;
}

// The whole report: `heading`, then one line per check, each ended by "\r\n".
std::string FormatReport(const std::string& heading, const std::vector<SelfCheckLine>& lines) {
  std::string report = heading + "\r\n";
  for (const SelfCheckLine& line : lines) report += FormatLine(line) + "\r\n";
  return report;
}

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

int g_completedLoads = 0;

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
  const int before = g_completedLoads;
  const std::uint64_t start = platform::MonotonicMilliseconds();
  platform::Navigate(kPane, address);
  while (g_completedLoads == before) {
    if (platform::MonotonicMilliseconds() - start >= kSelfCheckLoadTimeoutMs) return false;
    platform::DelayWithMessages(kPollMs);
  }
  return true;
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

void CheckDocumentMode(page::PageDriver& driver, std::vector<SelfCheckLine>& lines) {
  const std::string mode = driver.ReadDivText("selfcheck_mode");
  const int value = page::PositionValue(mode);
  if (value == 0) {
    lines.push_back({false, "document mode", "not reported (\"" + mode + "\"): the page's script did not run"});
  } else if (value != kWantedDocumentMode) {
    lines.push_back({false, "document mode",
                     mode + " (the program asks for " + std::to_string(kWantedDocumentMode) + ")"});
  } else {
    lines.push_back({true, "document mode", mode});
  }
}

std::string Percent(int part, int whole) { return std::to_string((part * 100 + whole / 2) / whole) + "%"; }

// The system's DPI scale is screen.logicalXDPI against 96; the page zoom is screen.deviceXDPI
// against screen.logicalXDPI. The login's pictures are drawn at 100% of both. This reading of
// the two values is the engine's documented one, which only a real booth can confirm; the raw
// figures go into the report so that a booth that disagrees still tells what it saw.
void CheckScaling(page::PageDriver& driver, std::vector<SelfCheckLine>& lines) {
  const std::string logicalText = driver.ReadDivText("selfcheck_logical_dpi");
  const std::string deviceText = driver.ReadDivText("selfcheck_device_dpi");
  const int logical = page::PositionValue(logicalText);
  const int device = page::PositionValue(deviceText);
  if (logical == 0) {
    lines.push_back({false, "DPI scale", "not reported (\"" + logicalText + "\")"});
  } else {
    const std::string seen = std::to_string(logical) + " dpi (" + Percent(logical, kStandardDpi) + ")";
    lines.push_back({logical == kStandardDpi, "DPI scale",
                     logical == kStandardDpi ? seen : seen + ": the login's pictures are drawn at 100%"});
  }
  if (logical == 0 || device == 0) {
    lines.push_back({false, "page zoom", "not reported (\"" + deviceText + "\" / \"" + logicalText + "\")"});
  } else {
    const std::string seen = Percent(device, logical) + " (" + std::to_string(device) + " / " +
                             std::to_string(logical) + " dpi)";
    lines.push_back({device == logical, "page zoom",
                     device == logical ? seen : seen + ": the login's pictures are drawn at 100%"});
  }
}

void CheckPicture(page::PageDriver& driver, std::vector<SelfCheckLine>& lines) {
  if (!Stage(driver, SelfCheckPictureHtml())) {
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

// False when the engine stopped completing pages and the rest were not run.
bool CheckFinders(page::PageDriver& driver, const std::string& address, std::vector<SelfCheckLine>& lines) {
  for (const page::FinderCase& finderCase : page::FinderCases()) {
    const std::string check = std::string("finder: ") + finderCase.what;
    if (!LoadSelfCheckPage(address)) {
      lines.push_back({false, check, "the page did not load again within " +
                                         std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s; the rest were not run"});
      return false;
    }
    if (!Stage(driver, finderCase.html)) {
      lines.push_back({false, check, "the case's page could not be staged"});
      continue;
    }
    const platform::DomElement chosen = driver.Find(finderCase.kind, finderCase.identifier, finderCase.skip);
    const std::string id = chosen.IsEmpty() ? "none" : chosen.Get("id");
    if (id == finderCase.expected) {
      lines.push_back({true, check, "chose " + id});
    } else {
      lines.push_back({false, check, "chose " + id + ", expected " + finderCase.expected});
    }
  }
  return true;
}

// The document mode of the vendor's own login page (the intranet server's), which the page
// chooses itself (without a DOCTYPE it runs in mode 5): the program works in every mode, and the
// line tells which one the booth's pages get. Last, as it leaves the check's own page.
void CheckVendorPageMode(std::vector<SelfCheckLine>& lines) {
  const std::string address = page::ParkingAddress(page::Network::kIntranet, "/webpark/");
  if (!LoadSelfCheckPage(address)) {
    lines.push_back({false, "vendor page document mode", address + " did not complete within " +
                                                             std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s"});
    return;
  }
  const int mode = platform::PaneDocumentMode(kPane);
  lines.push_back({true, "vendor page document mode",
                   (mode > 0 ? std::to_string(mode) : std::string("none (the engine has no modes)")) + " at " + address});
}

std::vector<SelfCheckLine> RunChecks() {
  std::vector<SelfCheckLine> lines;
  const std::string address = platform::ProgramPageAddress(kSelfCheckPageName);
  if (address.empty()) {
    lines.push_back({false, "HTML engine", "this build carries no self-check page"});
    return lines;
  }
  const std::uint64_t start = platform::MonotonicMilliseconds();
  if (!LoadSelfCheckPage(address)) {
    lines.push_back({false, "HTML engine", "no HTML engine available (no document completed within " +
                                               std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s)"});
    return lines;
  }
  lines.push_back({true, "HTML engine", "the page carried in the program completed in " +
                                            std::to_string(platform::MonotonicMilliseconds() - start) + " ms"});
  page::PageDriver driver;
  if (!driver.Attach(platform::PaneWindow(kPane)) || !driver.HoldsDocument()) {
    lines.push_back({false, "document model", "the pane did not hand over its document"});
    return lines;
  }
  CheckDocumentMode(driver, lines);
  CheckScaling(driver, lines);
  CheckPicture(driver, lines);
  if (CheckFinders(driver, address, lines)) CheckVendorPageMode(lines);
  return lines;
}

std::string Heading() {
  const platform::LocalDateTime now = platform::LocalNow();
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  std::string os = support::GetOsName();
  if (os.empty()) os = "an unnamed system";
  return "exitwatch " + std::string(config::kVersion) + " self-check on " + os + ", " + time;
}

std::string NoticeText(const std::vector<SelfCheckLine>& lines, const std::string& reportPath, bool written) {
  int failed = 0;
  std::string failures;
  for (const SelfCheckLine& line : lines) {
    if (line.passed) continue;
    ++failed;
    if (failed <= 8) failures += FormatLine(line) + "\r\n";
  }
  std::string text = failed == 0 ? "自检通过：全部 " + std::to_string(lines.size()) + " 项检查通过。\r\n"
                                 : "自检未通过：" + std::to_string(lines.size()) + " 项检查中 " +
                                       std::to_string(failed) + " 项失败。\r\n" + failures;
  text += written ? "报告已写入 " + reportPath + "，请将此文件发回。"
                  : "报告无法写入 " + reportPath + "！";
  return text;
}

void OnSelfCheckWindowCreated() {
  // The document mode is only worth reporting under the emulation value every start writes.
  SetBrowserEmulation();
  const std::string heading = Heading();
  const std::vector<SelfCheckLine> lines = RunChecks();
  const std::string path = platform::JoinPath(platform::RunDirectory(), kSelfCheckReportName);
  const bool written = platform::WriteWholeFile(path, FormatReport(heading, lines));
  bool allPassed = written;
  for (const SelfCheckLine& line : lines) allPassed = allPassed && line.passed;
  platform::ShowTimedNotice("exitwatch 自检", NoticeText(lines, path, written), kNoticeTimeoutMs,
                            allPassed ? kInformation : kStopSign);
  platform::EndProgram(allPassed ? 0 : 1);
}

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

int RunSelfCheck() {
  g_completedLoads = 0;
  platform::MainWindowDesign design;
  design.title = "exitwatch 自检";
  design.width = kPaneWidth + 40;
  design.height = kPaneHeight + 80;
  design.parkingPane = {{0, 0, kPaneWidth, kPaneHeight}, true};
  design.cameraPane = {{0, 0, kPaneWidth, kPaneHeight}, false};
  platform::EventHandlers handlers;
  handlers.windowCreated = OnSelfCheckWindowCreated;
  handlers.documentCompleted = [](platform::Pane pane, const std::string&) {
    if (pane == kPane) ++g_completedLoads;
  };
  handlers.newWindowRequested = [](platform::Pane, const std::string&, bool& cancel) { cancel = true; };
  handlers.closeRequested = [](platform::CloseReason) { return false; };
  return platform::RunApplication(design, handlers);
}

}  // namespace app
