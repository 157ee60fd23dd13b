#pragma once
// Tasks handed from any thread to one window's thread, in posting order.
//
// Post() queues the task and, when no wake-up is pending, posts one private
// message to the window; the window procedure calls RunQueued() for it, which
// runs the queued tasks oldest first until none is left, posting the next
// wake-up before each task while more are queued. So at most one wake-up is
// ever in the thread's message queue, a nested message loop (a message box)
// keeps running the queue, and no message that reached the thread meanwhile
// (a page message from the browser) is handled between two tasks. Close()
// frees every queued task without running it and refuses later posts.
// At most kMaxQueued tasks wait at a time: beyond that a post is refused (one
// line on standard error per overflow), so a thread that posts faster than
// the window runs its tasks cannot grow the queue without end.
#include "platform/win32/windows_api.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarnel::platform::win32 {

class TaskQueue {
 public:
  using Task = std::function<void()>;

  // `window` receives `message` (wParam and lParam 0) for every wake-up.
  TaskQueue(HWND window, UINT message) : window_(window), message_(message) {}
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;
  ~TaskQueue() { Close(); }

  static constexpr std::size_t kMaxQueued = 10000;

  // Any thread. False when the queue is closed or full or the window is
  // gone; the task is then freed without running.
  bool Post(Task task);
  // The window's thread, on the wake-up message. Runs tasks until none is
  // queued, also those queued meanwhile, or until `more` (when given) says
  // the window takes no more (its dialog ended: what is left is freed with
  // the queue, never run).
  void RunQueued(const std::function<bool()>& more = {});
  // The window's thread (or any, once nothing posts any more).
  void Close();
  bool IsClosed() const;

 private:
  mutable std::mutex mutex_;
  HWND window_;
  UINT message_;
  std::deque<Task> tasks_;
  bool wakePending_ = false;
  bool closed_ = false;
  bool overflowing_ = false;  // a post was refused since the queue last emptied
};

}  // namespace tarnel::platform::win32
