#pragma once
// Recording fakes of the WebView2 COM objects the host talks to (each
// implements the SDK's interface, records the calls it gets and counts
// AddRef/Release), and a scheduler that runs posted tasks only when the test
// says so.
#include <deque>
#include <functional>
#include <utility>

#include "fake_controller.h"
#include "fake_event_args.h"
#include "fake_unknown.h"
#include "fake_web_view.h"
#include "platform/win32/webview2/webview2_view.h"

namespace tarnel::platform::win32::webview2::testing {

// Queues tasks until the test runs them: nothing posted runs inside a call.
class FakeScheduler {
 public:
  UiScheduler Scheduler() {
    return [this](std::function<void()> task) { tasks_.push_back(std::move(task)); };
  }
  std::size_t Pending() const { return tasks_.size(); }
  // Runs what is queued, including what those tasks queue.
  void RunAll() {
    while (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }
  void Drop() { tasks_.clear(); }

 private:
  std::deque<std::function<void()>> tasks_;
};

}  // namespace tarnel::platform::win32::webview2::testing
