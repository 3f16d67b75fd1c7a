// Benchmarks of the screen capture and the picture search on the real X screen (run under Xvfb
// at 1920 x 1080): the capture alone, and capture, reduction and search end to end.
#include <benchmark/benchmark.h>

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

// Capture of the whole 1920 x 1080 screen, reduction to the palette and the search for the
// login button, which the bench page does not show: the worst case, the whole screen searched.
void BM_CaptureReduceSearch_FullHD(benchmark::State& state) {
  ShowBenchPage();
  support::TemplateImageLocator locator;
  const std::string_view picture = page::OtherLoginPictures().loginButton;
  if (locator.FindPicture(platform::kNoWindow, picture).x != -1) {
    state.SkipWithError("the login button shows on the bench page");
    return;
  }
  TimeCalls(state, [&] { benchmark::DoNotOptimize(locator.FindPicture(platform::kNoWindow, picture)); });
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
