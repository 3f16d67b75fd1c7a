// Tests of the sim's scripted ping: answers, time-outs and the virtual time they take.
#include "platform/sim/sim_network.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_clock.h"

namespace sim {
namespace {

// Each case starts at 1000 ms so the logged send time is distinguishable from zero; clockAfter is
// measured from there.
TEST(SimPingTest, AnswersAndTakesVirtualTime) {
  struct Case {
    const char* name;
    int scriptedMs;  // 0: left at the default
    int timeoutMs;
    int answer;
    std::uint64_t clockAfter;
  };
  // In the last case a time-out of 0 leaves no time to wait, so the 5 ms answer counts as late and
  // the clock stays put.
  const Case cases[] = {
      {"default answer", 0, 10000, 1, 1},
      {"answers in time", 250, 10000, 250, 250},
      {"answers at the time-out", 10000, 10000, 10000, 10000},
      {"answers too late", 10001, 10000, -1, 10000},
      {"never answers", -1, 10000, -1, 10000},
      {"no time to wait", 5, 0, -1, 0},
  };
  for (const Case& c : cases) {
    ResetNetwork();
    ResetClock();
    AdvanceClockTo(1000);
    if (c.scriptedMs != 0) SetPingAnswer("10.0.0.1", c.scriptedMs);
    EXPECT_EQ(platform::Ping("10.0.0.1", c.timeoutMs), c.answer) << c.name;
    EXPECT_EQ(NowMs(), 1000 + c.clockAfter) << c.name;
    ASSERT_EQ(PingLog().size(), 1u) << c.name;
    EXPECT_EQ(PingLog()[0].host, "10.0.0.1") << c.name;
    EXPECT_EQ(PingLog()[0].timeoutMs, c.timeoutMs) << c.name;
    EXPECT_EQ(PingLog()[0].atMs, 1000u) << c.name;
  }
  // Resetting at the end lets later tests start from the defaults.
  ResetNetwork();
  ResetClock();
}

TEST(SimPingTest, AnswersArePerHost) {
  ResetNetwork();
  ResetClock();
  SetPingAnswer("127.0.0.2", -1);
  EXPECT_EQ(platform::Ping("127.0.0.1", 10000), 1);
  EXPECT_EQ(platform::Ping("127.0.0.2", 10000), -1);
  // The first ping takes the default 1 ms and the second waits out the whole 10000 ms, so 10001.
  EXPECT_EQ(NowMs(), 10001u);
  ResetNetwork();
  ResetClock();
}

}  // namespace
}  // namespace sim
