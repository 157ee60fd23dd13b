// The download controller on its own: which start messages count and which
// end messages move the state, beyond what the window's tests can reach. The
// test thread plays the UI thread; what the controller and the job post is
// recorded, and handed back to the controller by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "download/download_controller.h"
#include "download/download_messages.h"

namespace tarnel::download {
namespace {

using Kind = Notice::Kind;

struct Posted {
  std::uint32_t message = 0;
  platform::WPARAM wParam = 0;
  bool operator==(const Posted&) const = default;
};

// A window that records what reaches it, from any thread.
class RecordingWindow {
 public:
  RecordingWindow() {
    handle = platform::WindowHandle::Create([](std::function<void()> task) { task(); },
                                            [this](std::uint32_t message, platform::WPARAM w, platform::LPARAM) {
                                              std::lock_guard lock(mutex_);
                                              posted_.push_back(Posted{message, w});
                                              changed_.notify_all();
                                              return platform::LRESULT{0};
                                            });
  }
  ~RecordingWindow() { handle->Destroy(); }
  std::vector<Posted> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(posted_, {});
  }
  // Waits until `message` was posted; true when it was.
  bool WaitFor(std::uint32_t message) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& p : posted_)
        if (p.message == message) return true;
      return false;
    });
  }

  std::shared_ptr<platform::WindowHandle> handle;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Posted> posted_;
};

std::vector<Kind> Kinds(const Notices& notices) {
  std::vector<Kind> kinds;
  for (const auto& n : notices) kinds.push_back(n.kind);
  return kinds;
}

class Controller : public ::testing::Test {
 protected:
  // A job that fails at once: its path names no file, so nothing is asked of the network.
  JobRequest Failing() {
    JobRequest request;
    request.url = "http://127.0.0.1:1/a.exe";
    request.path = "/";
    request.window = window.handle;
    return request;
  }

  RecordingWindow window;
  DownloadController controller;
};

TEST_F(Controller, AStartMessageOfAnEarlierStartLeavesTheNextOneStarting) {
  controller.Begin();
  controller.Launch(Failing());
  ASSERT_TRUE(window.WaitFor(WM_DNLD_FAILED));
  // The start message goes out before anything of the job.
  auto posted = window.Take();
  ASSERT_EQ(posted.front(), (Posted{WM_DNLD_START, 1}));
  EXPECT_EQ(Kinds(controller.OnStart(posted.front().wParam)), std::vector<Kind>{Kind::kStart});
  EXPECT_EQ(controller.State(), DownloadState::kRunning);
  // A "dnld" while it runs (its end not yet handled) repeats the start.
  EXPECT_TRUE(controller.RepeatLast(window.handle.get()));
  const Posted repeat = window.Take().at(0);
  EXPECT_EQ(repeat, (Posted{WM_DNLD_START, 1}));

  const Notices failed = controller.OnFailed();
  ASSERT_EQ(Kinds(failed), std::vector<Kind>{Kind::kFailed});
  EXPECT_EQ(failed[0].reason, FailureReason::kFile);
  EXPECT_EQ(controller.State(), DownloadState::kIdle);
  EXPECT_FALSE(controller.RepeatLast(window.handle.get()));

  // The next start: the repeat of the first one, handled now, is not its.
  controller.Begin();
  controller.Launch(Failing());
  ASSERT_TRUE(window.WaitFor(WM_DNLD_FAILED));
  posted = window.Take();
  ASSERT_EQ(posted.front(), (Posted{WM_DNLD_START, 2}));
  EXPECT_TRUE(controller.OnStart(repeat.wParam).empty());
  EXPECT_EQ(controller.State(), DownloadState::kStarting);
  EXPECT_EQ(controller.StateNumber(), 0u);
  EXPECT_EQ(Kinds(controller.OnStart(posted.front().wParam)), std::vector<Kind>{Kind::kStart});
  EXPECT_EQ(controller.StateNumber(), 1u);
}

TEST_F(Controller, OnlyTheJobsOwnEndMovesTheState) {
  // No job: neither end message means anything.
  EXPECT_TRUE(controller.OnFinished().empty());
  EXPECT_TRUE(controller.OnFailed().empty());
  EXPECT_EQ(controller.State(), DownloadState::kIdle);
  EXPECT_FALSE(controller.SealFinishedFile("").has_value());

  controller.Begin();
  controller.Launch(Failing());
  ASSERT_TRUE(window.WaitFor(WM_DNLD_FAILED));
  EXPECT_EQ(controller.OnStart(1).size(), 1u);
  // The job failed: a finish message is not about it.
  EXPECT_TRUE(controller.OnFinished().empty());
  EXPECT_EQ(controller.State(), DownloadState::kRunning);
  EXPECT_EQ(Kinds(controller.OnFailed()), std::vector<Kind>{Kind::kFailed});
  // Its failure counts once.
  EXPECT_TRUE(controller.OnFailed().empty());
  EXPECT_EQ(controller.State(), DownloadState::kIdle);
}

TEST_F(Controller, RepeatsOfAFloodOfDnldAreCoalesced) {
  controller.Begin();
  controller.Launch(Failing());
  ASSERT_TRUE(window.WaitFor(WM_DNLD_FAILED));
  window.Take();
  ASSERT_EQ(controller.OnStart(1).size(), 1u);
  const auto t0 = std::chrono::steady_clock::now();
  // A thousand "dnld" within 50 ms: one repeat; the next interval, another.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(controller.RepeatLast(window.handle.get(), t0 + std::chrono::microseconds(50 * i)));
  }
  EXPECT_EQ(window.Take().size(), 1u);
  EXPECT_TRUE(controller.RepeatLast(window.handle.get(), t0 + DownloadController::kRepeatInterval));
  EXPECT_EQ(window.Take(), (std::vector<Posted>{{WM_DNLD_START, 1}}));
}

}  // namespace
}  // namespace tarnel::download
