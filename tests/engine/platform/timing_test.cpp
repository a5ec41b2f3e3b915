// Labels: platform
#include "engine/platform/timing.h"

#include <gtest/gtest.h>

namespace sdb::platform {
namespace {

TEST(TimingTest, SleepScale) {
  EXPECT_EQ(SleepScale(), 1.0);
  SetSleepScale(0);
  EXPECT_EQ(SleepScale(), 0.0);
  Sleep(90000);  // returns at once at scale 0
  SetSleepScale(-3);  // nonsense scales mean no sleeping
  EXPECT_EQ(SleepScale(), 0.0);
  SetSleepScale(0.001);
  Sleep(10);
  SetSleepScale(1.0);
  Sleep(0);
}

TEST(TimingTest, TickCountNeverGoesBack) {
  uint64_t last = TickCount();
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = TickCount();
    EXPECT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace sdb::platform
