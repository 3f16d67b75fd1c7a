// Benchmarks of the screen capture and the picture search on the real X screen (run under Xvfb
// at 1920 x 1080): the capture alone, and capture, reduction and search end to end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>

#include "bench/linux/linux_bench.h"
#include "page/login_pictures.h"
#include "platform/desktop.h"
#include "platform/network.h"
#include "platform/screen.h"
#include "support/template_image_locator.h"

namespace linux_bench {

// The capture alone: the pixels in the capture buffer, ready to be read.
void BM_CaptureScreenRgb_FullHD(benchmark::State& state) {
  platform::PixelView image;
  const platform::Rect screen{0, 0, platform::ScreenWidth(), platform::ScreenHeight()};
  TimeCalls(state, [&] { benchmark::DoNotOptimize(platform::CaptureScreenRgb(screen, image)); });
}
BENCHMARK(BM_CaptureScreenRgb_FullHD)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor of a search of the screen: the capture and one memchr pass over all the captured
// pixels' bytes (resumed after each byte found, so the pass always reaches the end).
void CaptureAndMemchr() {
  platform::PixelView image;
  const platform::Rect screen{0, 0, platform::ScreenWidth(), platform::ScreenHeight()};
  if (!platform::CaptureScreenRgb(screen, image)) return;
  const auto* at = reinterpret_cast<const unsigned char*>(image.pixels);
  const auto* end = at + (static_cast<std::size_t>(image.height - 1) * image.stride +
                          static_cast<std::size_t>(image.width)) * sizeof(std::uint32_t);
  while (at < end) {
    const void* found = std::memchr(at, 0xA5, static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    at = static_cast<const unsigned char*>(found) + 1;
  }
  benchmark::DoNotOptimize(at);
}

void BM_CaptureAndMemchr_FullHD(benchmark::State& state) {
  TimeCalls(state, CaptureAndMemchr);
}
BENCHMARK(BM_CaptureAndMemchr_FullHD)->UseRealTime()->Unit(benchmark::kMillisecond);

// Capture of the whole 1920 x 1080 screen, reduction to the palette and the search for the
// login button, which the bench page does not show: the worst case, the whole screen searched.
// Timed in alternation with its floor, the capture and one memchr pass (x_p50, x_p90).
void BM_CaptureReduceSearch_FullHD(benchmark::State& state) {
  ShowBenchPage();
  support::TemplateImageLocator locator;
  const std::string_view picture = page::OtherLoginPictures().loginButton;
  if (locator.FindPicture(platform::kNoWindow, picture).x != -1) {
    state.SkipWithError("the login button shows on the bench page");
    return;
  }
  TimeAgainstFloor(
      state, [&] { benchmark::DoNotOptimize(locator.FindPicture(platform::kNoWindow, picture)); }, CaptureAndMemchr);
}
BENCHMARK(BM_CaptureReduceSearch_FullHD)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same on the demo site's login page, where the login finds its button.
void BM_CaptureReduceSearch_FullHD_LoginPage(benchmark::State& state) {
  if (!platform::CheckConnection(kDemoHost, kDemoPort) || !ShowPage(kDemo + "/webpark/")) {
    state.SkipWithError("the demo site does not answer on 127.0.0.1:8480");
    return;
  }
  support::TemplateImageLocator locator;
  const std::string_view picture = page::OtherLoginPictures().loginButton;
  if (locator.FindPicture(platform::kNoWindow, picture).x == -1) {
    state.SkipWithError("the login button is not found on the login page");
    return;
  }
  TimeCalls(state, [&] { benchmark::DoNotOptimize(locator.FindPicture(platform::kNoWindow, picture)); });
}
BENCHMARK(BM_CaptureReduceSearch_FullHD_LoginPage)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace linux_bench
