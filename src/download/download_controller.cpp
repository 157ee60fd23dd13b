#include "download/download_controller.h"

#include <utility>

#include "download/download_messages.h"

namespace tarnel::download {

DownloadController::DownloadController(JobHooks hooks, KeptPartStore store)
    : hooks_(std::move(hooks)), store_(std::move(store)) {}

DownloadController::~DownloadController() { Stop(); }

unsigned DownloadController::StateNumber() const {
  switch (state_) {
    case DownloadState::kRunning: return 1;
    case DownloadState::kFinished: return 2;
    case DownloadState::kIdle:
    case DownloadState::kStarting: break;
  }
  return 0;
}

bool DownloadController::RepeatLast(platform::WindowHandle* window, std::chrono::steady_clock::time_point now) {
  if (state_ == DownloadState::kIdle) return false;
  // The same notice again within the interval: the page has it already.
  if (lastRepeat_ && lastRepeatState_ == state_ && now - *lastRepeat_ < kRepeatInterval) return true;
  if (state_ != DownloadState::kStarting) {
    lastRepeat_ = now;
    lastRepeatState_ = state_;
  }
  switch (state_) {
    case DownloadState::kIdle: return false;
    // One start at a time: a second one while the first is not yet running
    // is dropped.
    case DownloadState::kStarting: break;
    // The repeat carries the current start's number: should the job end
    // before it is handled, it finds its start over and changes nothing.
    case DownloadState::kRunning:
      if (window) window->PostMessage(WM_DNLD_START, startNumber_, 0);
      break;
    case DownloadState::kFinished:
      if (window) window->PostMessage(WM_DNLD_FINISHED, 0, 0);
      break;
  }
  return true;
}

void DownloadController::Begin() {
  if (state_ != DownloadState::kIdle) return;
  ++startNumber_;
  state_ = DownloadState::kStarting;
}

void DownloadController::Abandon() {
  if (state_ == DownloadState::kStarting && !job_) state_ = DownloadState::kIdle;
}

void DownloadController::Launch(JobRequest request) {
  if (state_ != DownloadState::kStarting || job_) return;
  // The start message goes out before the worker exists, so it is queued
  // ahead of everything the worker posts.
  if (request.window) request.window->PostMessage(WM_DNLD_START, startNumber_, 0);
  // Only a part of this very URL and target is resumed; any other goes.
  if (keptPart_ && (keptPart_->url != request.url || keptPart_->target != request.path)) {
    RemoveIfSame(keptPart_->partPath, keptPart_->identity);
    keptPart_.reset();
  }
  // An earlier run's part, when the page still expects the same file of it.
  if (!keptPart_) {
    if (std::optional<KeptPartRecord> record = store_.Take(request.url, request.path)) {
      if (record->expectedSha256 == request.expectedSha256) {
        keptPart_ = std::move(record->part);
      } else {
        RemoveIfSame(record->part.partPath, record->part.identity);
      }
    }
  }
  launchedSha256_ = request.expectedSha256;
  launchedUrl_ = request.url;
  launchedTarget_ = request.path;
  request.resume = std::exchange(keptPart_, std::nullopt);
  // While the file is written its part is recorded now and then, so that a
  // crash or a power cut leaves a part the next run resumes.
  if (store_.Enabled()) {
    request.checkpoint = [store = store_, sha256 = request.expectedSha256](const KeptPart& part) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      store.Save(KeptPartRecord{part, sha256, std::chrono::duration_cast<std::chrono::seconds>(now).count()});
    };
  }
  finishedPath_.clear();
  finishedIdentity_ = FileIdentity{};
  job_ = std::make_unique<DownloadJob>(std::move(request), hooks_);
}

void DownloadController::Cancel() {
  if (!job_) return;
  const JobState state = job_->State();
  if (state == JobState::kRunning || state == JobState::kWaiting) job_->Cancel();
}

Notices DownloadController::OnStart(platform::WPARAM wParam) {
  // A start message of an earlier start, or of this one once its job ended.
  if (wParam != startNumber_) return {};
  if (state_ == DownloadState::kStarting && job_) {
    state_ = DownloadState::kRunning;
    return {Notice{}};
  }
  // A repeat while the job runs: the page hears of the start again.
  if (state_ == DownloadState::kRunning) return {Notice{}};
  return {};
}

Notices DownloadController::OnProgress() {
  // The job's mailbox is the one source of the counters: the newest ones the
  // worker left, none when they were sent already (say, just before the
  // finish). The message's own counters may be older.
  if (!job_) return {};
  const auto counters = job_->TakeProgress();
  if (!counters) return {};
  Notice notice;
  notice.kind = Notice::Kind::kProgress;
  notice.progress = *counters;
  return {notice};
}

Notices DownloadController::OnFinished() {
  Notice finish;
  finish.kind = Notice::Kind::kFinish;
  // A repeat posted by "dnld" after the finish.
  if (state_ == DownloadState::kFinished) return {finish};
  // Only the job's own finish moves the state on; any other finish message
  // is not about this job.
  if (!JobEndedWith(JobState::kFinished)) return {};
  Notices notices;
  // The last counters reach the page before the finish.
  if (const auto counters = job_->TakeProgress()) {
    Notice progress;
    progress.kind = Notice::Kind::kProgress;
    progress.progress = *counters;
    notices.push_back(progress);
  }
  lastOutcome_ = job_->Outcome();
  finishedPath_ = lastOutcome_.finalPath;
  finishedIdentity_ = lastOutcome_.finalIdentity;
  finishedSha256_ = lastOutcome_.sha256;
  state_ = DownloadState::kFinished;
  store_.Take(launchedUrl_, launchedTarget_);  // the part is the file now
  notices.push_back(finish);
  return notices;
}

Notices DownloadController::OnFailed() {
  if (!JobEndedWith(JobState::kFailed)) return {};
  // The job is over: a later "dnld" starts again, resuming what it kept.
  lastOutcome_ = job_->Outcome();
  ReleaseJob();
  state_ = DownloadState::kIdle;
  Notice failed;
  failed.kind = Notice::Kind::kFailed;
  failed.reason = lastOutcome_.reason;
  failed.httpStatus = lastOutcome_.reason == FailureReason::kHttp ? lastOutcome_.httpStatus : 0;
  return {failed};
}

std::optional<SealedInstaller> DownloadController::SealFinishedFile(std::string_view requiredPublisher) const {
  // Never a file still being written, nor an older file of the same name, and
  // only while it is still the file the job wrote.
  if (state_ != DownloadState::kFinished) return std::nullopt;
  return SealForRunning(finishedPath_, finishedIdentity_, finishedSha256_, requiredPublisher);
}

void DownloadController::Stop() {
  // A download under way stops keeping what it has, for a later run.
  if (job_ && store_.Enabled()) {
    job_->CancelKeepingPart();
    job_->Wait();
  }
  ReleaseJob();
  if (keptPart_) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const KeptPartRecord record{*keptPart_, launchedSha256_,
                                std::chrono::duration_cast<std::chrono::seconds>(now).count()};
    if (!store_.Save(record)) RemoveIfSame(keptPart_->partPath, keptPart_->identity);
  }
  keptPart_.reset();
  if (state_ != DownloadState::kFinished) state_ = DownloadState::kIdle;
}

bool DownloadController::JobEndedWith(JobState end) const {
  return job_ && (state_ == DownloadState::kStarting || state_ == DownloadState::kRunning) && job_->State() == end;
}

void DownloadController::ReleaseJob() {
  if (!job_) return;
  if (auto kept = job_->TakeKeptPart(); kept && !keptPart_) keptPart_ = std::move(kept);
  // A job that kept nothing leaves no record of its part behind either.
  if (!keptPart_) store_.Take(launchedUrl_, launchedTarget_);
  // Cancels a job under way and joins its worker.
  job_.reset();
}

}  // namespace tarnel::download
