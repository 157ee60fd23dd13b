/*
 * Turns each batch of download notices into taskbar progress and, when a download ends while the
 * window is in the background, a request for attention. OnNotices handles the notices in order.
 * Show writes to the taskbar only when the new state differs from shown_, the last state written.
 * AttendIfInactive names the notification after the package name, else the window title, else a
 * fixed fallback.
 */
#include "window/desktop_feedback.h"

#include <utility>

#include "window/download_texts.h"

namespace tarnel::window {

using platform::TaskbarProgress;
using platform::TaskbarState;

namespace {
constexpr char kFallbackName[] = "Tarnel";
}  // namespace

void DesktopFeedback::OnNotices(const download::Notices& notices) {
  for (const download::Notice& notice : notices) {
    switch (notice.kind) {
      case download::Notice::Kind::kStart:
        finished_ = false;
        // A repeated start while running keeps what is shown.
        if (shown_.state != TaskbarState::kNormal) Show(TaskbarProgress{TaskbarState::kNormal, 0, 0});
        break;
      case download::Notice::Kind::kProgress: {
        // A total of zero or less is shown as 0. For example, a total of -1 becomes 0.
        const auto total = notice.progress.total > 0 ? static_cast<std::uint64_t>(notice.progress.total) : 0;
        Show(TaskbarProgress{TaskbarState::kNormal, notice.progress.now, total});
        break;
      }
      case download::Notice::Kind::kFinish:
        if (finished_) break;  // "dnld" after the finish repeats it
        finished_ = true;
        Show(TaskbarProgress{});
        AttendIfInactive(kDownloadCompleteText, false);
        break;
      case download::Notice::Kind::kFailed:
        // A cancel clears the bar and asks for no attention, whatever was shown before.
        if (notice.reason == download::FailureReason::kCancelled) {
          Show(TaskbarProgress{});
          break;
        }
        // The error state keeps the last counters shown, so the bar stays where the download
        // stopped.
        Show(TaskbarProgress{TaskbarState::kError, shown_.now, shown_.total});
        AttendIfInactive(DownloadFailedText(notice.reason, notice.httpStatus), true);
        break;
    }
  }
}

void DesktopFeedback::Show(const TaskbarProgress& progress) {
  // Identical repeats reach the platform only once.
  if (progress == shown_) return;
  shown_ = progress;
  platform_.desktop.SetTaskbarProgress(progress);
}

void DesktopFeedback::AttendIfInactive(std::string body, bool failed) {
  if (platform_.desktop.IsWindowActive()) return;
  std::string name = packageName_.empty() ? platform_.window.GetWindowText() : packageName_;
  // Used when the package name is empty and the window title is empty too.
  if (name.empty()) name = kFallbackName;
  platform_.desktop.RequestAttention(platform::AttentionRequest{name, name, std::move(body), failed});
}

}  // namespace tarnel::window
