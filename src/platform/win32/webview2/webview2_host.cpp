/*
 * Creates the WebView2 environment for the browser platform, trying again when a runtime starts
 * but fails. CreateEnvironment fills a shared EnvironmentRequest and calls Start, which bumps the
 * attempt count and calls the injected factory with a completion handler. A handler failure goes
 * to RetryOrFail, which either schedules another Start after a growing pause or gives up through
 * Fail; a failed start goes straight to Fail. The request's completion is exchanged for null when
 * used, so it is delivered at most once and later callbacks return early.
 */
#include "platform/win32/webview2/webview2_host.h"

#include <iostream>

#include "platform/win32/webview2/local_app_data.h"
#include "platform/win32/webview2/webview2_callbacks.h"
#include "platform/win32/webview2/webview2_paths.h"

namespace tarnel::platform::win32::webview2 {
namespace {

// One CreateEnvironment call across its tries; its completion is delivered
// once, whichever way it ends.
struct EnvironmentRequest {
  WebView2Context context;
  std::function<void()> onMissing;
  EnvironmentFactory create;
  DelayedScheduler later;
  std::wstring folder;
  EnvironmentCompleted completed;
  // Counts the starts made so far, including the one in flight; RetryOrFail compares it with
  // kEnvironmentAttempts.
  int attempts = 0;
};

void LogResult(const char* what, HRESULT result) {
  std::cerr << "tarnel: " << what << " (0x" << std::hex << static_cast<unsigned long>(result) << std::dec << ")\n";
}

void Fail(const std::shared_ptr<EnvironmentRequest>& request) {
  if (!request->completed) return;
  // The missing-runtime hook runs before the completion, in the same UI task, and also when the
  // tries are used up.
  request->context.schedule([done = std::exchange(request->completed, nullptr), onMissing = request->onMissing] {
    if (onMissing) onMissing();
    done(nullptr);
  });
}

void Start(const std::shared_ptr<EnvironmentRequest>& request);

void RetryOrFail(const std::shared_ptr<EnvironmentRequest>& request, HRESULT result) {
  // With three attempts, failures after the first and second start try again; after the third this
  // gives up.
  if (request->attempts >= kEnvironmentAttempts) {
    LogResult("the WebView2 runtime did not start", result);
    Fail(request);
    return;
  }
  LogResult("the WebView2 runtime did not start, trying again", result);
  // Grows with the count: 500 ms after one failure, 1000 ms after two.
  const std::chrono::milliseconds pause = EnvironmentRetryPause(request->attempts);
  // Never from inside the runtime's call: first back to the UI thread.
  request->context.schedule([request, pause] {
    if (request->later) {
      request->later(pause, [request] { Start(request); });
    } else {
      Start(request);
    }
  });
}

void Start(const std::shared_ptr<EnvironmentRequest>& request) {
  if (!request->completed) return;
  ++request->attempts;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler =
      EnvironmentCompletedCallback::Create([request](HRESULT result, ICoreWebView2Environment* created) {
        if (FAILED(result) || created == nullptr) {
          // A success code that comes with no environment is treated as a failure and retried
          // under E_POINTER.
          RetryOrFail(request, FAILED(result) ? result : E_POINTER);
          return;
        }
        // A request that is already completed, for example through Fail after a failed start,
        // ignores a late success.
        if (!request->completed) return;
        ComPtr<ICoreWebView2Environment> environment = ComPtr<ICoreWebView2Environment>::Share(created);
        request->context.schedule(
            [done = std::exchange(request->completed, nullptr), environment, context = request->context] {
              done(std::make_shared<WebView2Environment>(environment, context));
            });
      });
  const HRESULT started = request->create(request->folder, handler);
  handler->Release();
  // No runtime to start: trying again would find none either.
  if (FAILED(started)) {
    LogResult("the WebView2 runtime was not found", started);
    Fail(request);
  }
}

}  // namespace

WebView2BrowserPlatform::WebView2BrowserPlatform(std::function<HWND()> parent_window, UiScheduler schedule,
                                                 OpenInBrowser openInBrowser, std::function<void()> onRuntimeMissing,
                                                 EnvironmentFactory createEnvironment, DelayedScheduler scheduleLater)
    : context_{std::move(parent_window), std::move(schedule), std::move(openInBrowser), std::move(scheduleLater)},
      onRuntimeMissing_(std::move(onRuntimeMissing)),
      createEnvironment_(std::move(createEnvironment)) {}

std::optional<std::wstring> WebView2BrowserPlatform::UserDataFolderForKey() const {
  const std::optional<std::wstring> localAppData = LocalAppDataFolder();
  if (!localAppData) return std::nullopt;
  return UserDataFolder(*localAppData, key_);
}

void WebView2BrowserPlatform::CreateEnvironment(EnvironmentCompleted completed) {
  if (!context_.schedule) return;
  auto request = std::make_shared<EnvironmentRequest>();
  request->context = context_;
  request->onMissing = onRuntimeMissing_;
  request->create = createEnvironment_;
  request->later = context_.scheduleLater;
  // An unknown folder becomes an empty string and is passed to the factory as is.
  request->folder = UserDataFolderForKey().value_or(std::wstring());
  request->completed = std::move(completed);
  // Without a factory the request fails at once, which also runs the missing-runtime hook.
  if (!request->create) {
    Fail(request);
    return;
  }
  Start(request);
}

}  // namespace tarnel::platform::win32::webview2
