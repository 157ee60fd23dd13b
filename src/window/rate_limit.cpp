/*
 * A sliding window: Allow drops times older than span_, then admits and records the event only
 * while fewer than count_ remain.
 */
#include "window/rate_limit.h"

namespace tarnel::window {

bool RateLimit::Allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= span_) recent_.pop_front();
  if (recent_.size() >= count_) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace tarnel::window
