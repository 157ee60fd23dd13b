#include "window/rate_limit.h"

#include <gtest/gtest.h>

namespace tarnel::window {
namespace {

using std::chrono::milliseconds;

TEST(RateLimit, AllowsTheCountInAnySpanAndThenAgainAsTheOldestAge) {
  RateLimit limit(3, std::chrono::seconds(1));
  const auto t0 = RateLimit::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limit.Allow(t0));
  EXPECT_TRUE(limit.Allow(t0 + milliseconds(10)));
  EXPECT_TRUE(limit.Allow(t0 + milliseconds(20)));
  // A flood within the second: all dropped, and dropped ones do not count.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(limit.Allow(t0 + milliseconds(30 + i)));
  // The first one is a second old: room for exactly one more.
  EXPECT_TRUE(limit.Allow(t0 + milliseconds(1000)));
  EXPECT_FALSE(limit.Allow(t0 + milliseconds(1005)));
  EXPECT_TRUE(limit.Allow(t0 + milliseconds(1010)));
}

}  // namespace
}  // namespace tarnel::window
