/*
 * Drives a DownloadController from window messages on the loop thread and records what the page
 * would receive. Each job message goes to the matching controller handler, and Send turns the
 * returned Notices into bridge notifications, serialises them and tallies them in figures_. A
 * finish or failure notice calls End, which sets over_ under mutex_ and wakes WaitForEnd on
 * another thread. Page tick messages carry their posting time in wParam, and the gap to the
 * handling time is recorded.
 */
#include "bench_window.h"

#include <optional>
#include <utility>

#include "bridge/notifications.h"
#include "download/download_messages.h"
#include "page_ticker.h"
#include "platform/text.h"

namespace tarnel::bench {

BenchWindow::BenchWindow(download::JobHooks hooks, download::KeptPartStore store)
    : controller_(std::move(hooks), std::move(store)) {
  // A reading every 10 ms for ten minutes, so recording does not allocate.
  figures_.pageDelaysMs.reserve(60'000);
}

void BenchWindow::Start(download::JobRequest request) {
  controller_.Begin();
  controller_.Launch(std::move(request));
}

download::JobOutcome BenchWindow::Stop() {
  download::JobOutcome outcome = controller_.LastOutcome();
  controller_.Stop();
  return outcome;
}

platform::LRESULT BenchWindow::Procedure(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  switch (message) {
    case kPageTickMessage:
      // The tick's posting time is subtracted from the current tick time and divided by 1e6, so a
      // gap of 2,500,000 is stored as 2.5.
      figures_.pageDelaysMs.push_back(static_cast<double>(PageTicker::TickTime() - wParam) / 1e6);
      break;
    case download::WM_DNLD_START: Send(controller_.OnStart(wParam)); break;
    case download::WM_DL_PROGRESS: Send(controller_.OnProgress()); break;
    case download::WM_DNLD_FINISHED: Send(controller_.OnFinished()); break;
    case download::WM_DNLD_FAILED: Send(controller_.OnFailed()); break;
    default: break;
  }
  return 0;
}

bool BenchWindow::WaitForEnd() {
  std::unique_lock lock(mutex_);
  // The predicate covers a finish handled before this wait starts, and spurious wakeups; over_ is
  // only set under mutex_.
  ended_.wait(lock, [this] { return over_; });
  return figures_.finished;
}

void BenchWindow::SendToPage(const nlohmann::json& notification) {
  // What the main window hands to the browser: the compact text, widened.
  const std::string text = platform::WidenThreadAcp(bridge::SerializeNotification(notification));
  // Counts the characters of the widened text, the size of what would be handed on.
  figures_.notificationBytes += text.size();
}

void BenchWindow::Send(const download::Notices& notices) {
  for (const download::Notice& notice : notices) {
    switch (notice.kind) {
      case download::Notice::Kind::kProgress:
        SendToPage(bridge::MakeProgressNotification(notice.progress.now, notice.progress.total));
        ++figures_.progressNotifications;
        figures_.lastProgress = notice.progress;
        break;
      case download::Notice::Kind::kStart:
        SendToPage(bridge::MakeStartNotification());
        ++figures_.otherNotifications;
        break;
      case download::Notice::Kind::kFinish:
        SendToPage(bridge::MakeFinishNotification(controller_.StateNumber()));
        ++figures_.otherNotifications;
        End(true);
        break;
      case download::Notice::Kind::kFailed:
        SendToPage(bridge::MakeFailedNotification(notice.reason, notice.httpStatus));
        ++figures_.otherNotifications;
        End(false);
        break;
    }
  }
}

void BenchWindow::End(bool finished) {
  figures_.endTime = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  figures_.finished = finished;
  figures_.failed = !finished;
  over_ = true;
  ended_.notify_all();
}

}  // namespace tarnel::bench
