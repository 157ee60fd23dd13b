/*
 * Runs one download job as the main window would and gathers its figures. A UiLoop stands in for
 * the main thread: the window handle posts its tasks there and routes messages to
 * BenchWindow::Procedure, while a PageTicker posts a tick every 10 ms. The calling thread posts
 * the start, waits for the end, then posts the window's Stop and the handle's Destroy in that
 * order before stopping the loop. Peak resident memory is read before and after, and retry waits
 * are counted through a WaitLog shared with the job's worker thread.
 */
#include "job_run.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "download/download_job.h"
#include "page_ticker.h"
#include "platform/window_handle.h"
#include "process_memory.h"
#include "ui_loop.h"

namespace tarnel::bench {

namespace {
constexpr std::chrono::milliseconds kPageTickInterval{10};
}

namespace {
// The waits the job asked for, recorded on its worker thread.
struct WaitLog {
  std::mutex mutex;
  int count = 0;
  std::chrono::milliseconds total{0};
};
}  // namespace

JobRun RunDownloadJob(const std::string& url, const std::string& path, const JobChecks& checks,
                      bool instantRetryWaits) {
  JobRun run;
  run.peakReset = ResetPeakResident();
  run.peakBeforeKiB = ReadPeakResidentKiB();

  UiLoop loop;
  // Held by shared_ptr so the wait hook, copied into the job and called on its worker thread,
  // keeps the log alive for as long as any copy of the hook exists.
  auto waits = std::make_shared<WaitLog>();
  download::JobHooks hooks;
  if (instantRetryWaits) {
    // Records the asked delay and returns at once, so retries follow each other with no real
    // pause.
    hooks.wait = [waits](std::chrono::milliseconds delay) {
      std::lock_guard lock(waits->mutex);
      ++waits->count;
      waits->total += delay;
    };
  }
  BenchWindow window(std::move(hooks), download::KeptPartStore(checks.keptPartsFolder));
  auto handle = platform::WindowHandle::Create(
      [&loop](std::function<void()> task) { loop.Post(std::move(task)); },
      [&window](std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
        return window.Procedure(message, wParam, lParam);
      });
  PageTicker page(handle, kPageTickMessage, kPageTickInterval);

  download::JobRequest request;
  request.url = url;
  request.path = path;
  request.replaceExisting = true;
  request.expectedSha256 = checks.sha256;
  request.signingKey = checks.signingKey;
  request.signatureText = checks.signature;
  request.window = handle;
  // As the main window starts a job, on its thread: the start message, then
  // the worker.
  const auto start = std::chrono::steady_clock::now();
  // The request is captured by value because the task runs later, on the loop's thread, after this
  // frame has moved on.
  loop.Post([&window, request]() mutable { window.Start(std::move(request)); });
  run.finished = window.WaitForEnd();

  page.Stop();
  download::JobOutcome outcome;
  // Joins the ended worker thread.
  loop.Post([&window, &outcome] { outcome = window.Stop(); });
  loop.Post([handle] { handle->Destroy(); });
  loop.Stop();
  run.peakAfterKiB = ReadPeakResidentKiB();
  run.attempts = outcome.attempts;
  {
    std::lock_guard lock(waits->mutex);
    run.retryWaits = waits->count;
    run.retryWaitSeconds = std::chrono::duration<double>(waits->total).count();
  }

  run.window = window.Figures();
  // Measured from just before the start was posted to the end time the window recorded.
  run.seconds = std::chrono::duration<double>(run.window.endTime - start).count();
  run.pageTicksPosted = page.Posted();
  run.peakQueueLength = loop.PeakQueueLength();
  return run;
}

}  // namespace tarnel::bench
