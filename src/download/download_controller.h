#pragma once
// The window side of the download: which start is current, the state the
// page and the window's commands see, the job, the part a failed job kept
// and the file a finished one wrote. The main window's handlers (and the
// benchmark's window) drive it; it decides what the page is told, they build
// and send the notifications.
//
// UI thread only, like the window that owns it. The job's worker reaches it
// only through the messages it posts to the window.
//
// Every start gets a number of its own, carried in the wParam of its
// WM_DNLD_START, the first one and every repeat. A start message counts only
// while its start is the current one and its job has not ended, so one that
// is handled after the job's finish or failure (a repeat posted before the
// end was handled) changes nothing. The job's end messages need no number:
// a job posts exactly one, and the next start can only begin after it was
// handled.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_job.h"
#include "download/kept_part_store.h"
#include "download/sealed_installer.h"
#include "platform/messages.h"
#include "platform/window_handle.h"

namespace tarnel::download {

enum class DownloadState {
  kIdle,      // no job; also after a failure or a cancel, so a new "dnld" starts again
  kStarting,  // the save dialog is open, or the start message is on its way
  kRunning,   // the start message was handled
  kFinished,  // the file is complete; every later "dnld" repeats the finish
};

// One notification for the page, in the order the page is to get them.
struct Notice {
  enum class Kind { kStart, kProgress, kFinish, kFailed };
  Kind kind = Kind::kStart;
  ProgressCounters progress;                       // kProgress
  FailureReason reason = FailureReason::kNetwork;  // kFailed
  long httpStatus = 0;                             // kFailed, with FailureReason::kHttp
};
using Notices = std::vector<Notice>;

class DownloadController {
 public:
  // `store` keeps a part across runs when the window closes during a
  // download (an empty store keeps nothing).
  explicit DownloadController(JobHooks hooks = {}, KeptPartStore store = {});
  // Stop().
  ~DownloadController();
  DownloadController(const DownloadController&) = delete;
  DownloadController& operator=(const DownloadController&) = delete;

  DownloadState State() const { return state_; }
  // The window record's number for the state: 0 idle (starting included), 1
  // running, 2 finished.
  unsigned StateNumber() const;
  // The number of the current (or last) start; 0 before the first.
  std::uint64_t StartNumber() const { return startNumber_; }

  // A "dnld" from the page. With a start under way or done, posts its repeat
  // to `window` (the start message while running, the finish once finished,
  // nothing while starting) and returns true: the message is not read further.
  // False when idle: the caller reads the message, then calls Begin().
  // Repeats are coalesced: within kRepeatInterval of the last repeat of the
  // same notification, nothing more is posted, so a page that floods "dnld"
  // gets a handful of notifications a second, not one per message.
  bool RepeatLast(platform::WindowHandle* window,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  static constexpr std::chrono::milliseconds kRepeatInterval{100};
  // Idle: a new start, starting from now on.
  void Begin();
  // Starting, before Launch: no target was chosen; idle again.
  void Abandon();
  // Starting: posts this start's WM_DNLD_START to request.window, then starts
  // the job. A kept part of the same URL and target is resumed (one this run
  // kept, else one an earlier run recorded, when the page expects the same
  // digest); any other is removed.
  void Launch(JobRequest request);
  // "dnld_cancel": ends the job's transfer or its wait before a retry; its
  // failure message follows. Nothing without a job under way.
  void Cancel();

  // The window's messages; each returns what the page is to be told.
  Notices OnStart(platform::WPARAM wParam);
  Notices OnProgress();
  Notices OnFinished();
  Notices OnFailed();

  // Finished: the file the job wrote, taken for running (see SealForRunning):
  // exactly the bytes the job wrote and hashed, on Windows signed by
  // `requiredPublisher` when that is not empty. Nothing in any other state,
  // or when the file was replaced, relinked or changed since.
  std::optional<SealedInstaller> SealFinishedFile(std::string_view requiredPublisher) const;
  // Where the finished file is (a silent download may have taken "name (1)").
  const std::string& FinishedPath() const { return finishedPath_; }
  // Of the last job whose end was handled.
  const JobOutcome& LastOutcome() const { return lastOutcome_; }

  // For the window's end: ends a job under way and waits for its worker. A
  // part that can be resumed (the job's, or one kept earlier) is recorded in
  // the store for a later run; without a store it is removed. A state other
  // than finished becomes idle.
  void Stop();

 private:
  // Whether the job ended with `end`; false without a job.
  bool JobEndedWith(JobState end) const;
  // Joins the ended job, keeping what it left to resume.
  void ReleaseJob();

  JobHooks hooks_;
  KeptPartStore store_;
  std::optional<Sha256Digest> launchedSha256_;  // what the current (or last) job was asked to match
  std::string launchedUrl_;                     // and its URL and target
  std::string launchedTarget_;
  DownloadState state_ = DownloadState::kIdle;
  std::uint64_t startNumber_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastRepeat_;
  DownloadState lastRepeatState_ = DownloadState::kIdle;
  std::unique_ptr<DownloadJob> job_;
  // What a job that failed on the network left, for a later start of the
  // same URL and target to resume.
  std::optional<KeptPart> keptPart_;
  std::string finishedPath_;
  FileIdentity finishedIdentity_;
  Sha256Digest finishedSha256_{};
  JobOutcome lastOutcome_;
};

}  // namespace tarnel::download
