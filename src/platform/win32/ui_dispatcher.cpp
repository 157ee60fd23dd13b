/*
 * Runs work on the thread that created the UiDispatcher, through a hidden message-only window
 * whose procedure finds the dispatcher in GWLP_USERDATA. Post hands tasks to a TaskQueue, which
 * wakes the window with kWakeMessage. PostAfter starts a one-shot Windows timer and keeps its task
 * in timers_ under the timer id. Scheduler hands out only a weak reference to the queue, so its
 * posts are dropped once the dispatcher is gone.
 */
#include "platform/win32/ui_dispatcher.h"

#include <algorithm>
#include <mutex>

namespace tarnel::platform::win32 {
namespace {

constexpr const wchar_t* kClassName = L"TarnelUiDispatcher";
// A message in the application's private range, sent only to this class's own window.
constexpr UINT kWakeMessage = WM_APP + 2;

}  // namespace

UiDispatcher::UiDispatcher() {
  // The class is registered once per process, however many dispatchers there are. A failed
  // registration is not checked here; CreateWindowExW then fails and the queue gets closed.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
  });
  // HWND_MESSAGE makes a message-only window: it is never shown and receives no broadcast
  // messages.
  hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  queue_ = std::make_shared<TaskQueue>(hwnd_, kWakeMessage);
  // With no window nothing would ever run queued tasks, so the queue is closed and every Post
  // returns false.
  if (hwnd_ == nullptr) {
    queue_->Close();
  } else {
    // Set only after the queue exists, because the window procedure reaches queue_ through this
    // pointer.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

UiDispatcher::~UiDispatcher() {
  // Pending tasks are freed unrun. The pointer is cleared before DestroyWindow, so any message
  // still handled finds null. Tasks of timers that never fired are freed along with timers_.
  queue_->Close();
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    for (const auto& timer : timers_) KillTimer(hwnd_, timer.first);
    DestroyWindow(hwnd_);
  }
}

bool UiDispatcher::Post(std::function<void()> task) { return queue_->Post(std::move(task)); }

WindowHandle::Scheduler UiDispatcher::Scheduler() const {
  // A scheduler may outlive the dispatcher. After that, lock() fails and the task is dropped
  // silently; Post's own result is also ignored.
  return [queue = std::weak_ptr<TaskQueue>(queue_)](std::function<void()> task) {
    if (const auto live = queue.lock()) live->Post(std::move(task));
  };
}

bool UiDispatcher::PostAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  if (hwnd_ == nullptr || queue_->IsClosed()) return false;
  const UINT_PTR id = nextTimer_++;
  // Delays below USER_TIMER_MINIMUM, including zero and negative ones, are raised to it, so 0 ms
  // waits 10 ms.
  const auto milliseconds =
      static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM));
  // If no timer could be made, the task is not kept and the caller learns so from false.
  if (SetTimer(hwnd_, id, milliseconds, nullptr) == 0) return false;
  timers_.emplace(id, std::move(task));
  return true;
}

void UiDispatcher::RunTimer(UINT_PTR id) {
  // Windows timers repeat, so killing the timer first makes each one fire once. A WM_TIMER already
  // queued for this id then finds no entry.
  KillTimer(hwnd_, id);  // once only
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // The task is moved out and erased before it runs, so it can call PostAfter again without
  // touching its own entry.
  std::function<void()> task = std::move(found->second);
  timers_.erase(found);
  task();
}

LRESULT CALLBACK UiDispatcher::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dispatcher = reinterpret_cast<UiDispatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == kWakeMessage) {
    // The pointer is null before the constructor sets it and after the destructor clears it;
    // messages then are ignored.
    if (dispatcher != nullptr) dispatcher->queue_->RunQueued();
    return 0;
  }
  if (message == WM_TIMER) {
    if (dispatcher != nullptr) dispatcher->RunTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace tarnel::platform::win32
