#pragma once
// At most `count` events in any span of `span`: what a page may start on the
// desktop (programs, prompts) is bounded whatever it sends. UI thread only.
#include <chrono>
#include <cstddef>
#include <deque>

namespace tarnel::window {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimit(std::size_t count, Clock::duration span) : count_(count), span_(span) {}

  // Whether one more event at `now` stays within the limit; counted if so.
  bool Allow(Clock::time_point now);

 private:
  std::size_t count_;
  Clock::duration span_;
  std::deque<Clock::time_point> recent_;  // the allowed events within the span, oldest first
};

}  // namespace tarnel::window
