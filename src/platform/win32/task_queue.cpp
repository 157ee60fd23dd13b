#include "platform/win32/task_queue.h"

#include <cstdio>
#include <utility>

namespace tarnel::platform::win32 {

bool TaskQueue::Post(Task task) {
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  if (tasks_.size() >= kMaxQueued) {
    const bool first = !std::exchange(overflowing_, true);
    lock.unlock();
    if (first) std::fprintf(stderr, "tarnel: the window's task queue is full; posts are dropped\n");
    return false;  // the task is freed here, outside the lock
  }
  tasks_.push_back(std::move(task));
  if (wakePending_) return true;
  if (!PostMessageW(window_, message_, 0, 0)) {
    // The window is gone or its queue is full: nothing would ever run it.
    Task dropped = std::move(tasks_.back());
    tasks_.pop_back();
    lock.unlock();
    return false;
  }
  wakePending_ = true;
  return true;
}

void TaskQueue::RunQueued(const std::function<bool()>& more) {
  {
    std::lock_guard lock(mutex_);
    wakePending_ = false;
  }
  // All of them before the thread takes its next message: one task per
  // wake-up let a page message that arrived behind the wake-up run before the
  // tasks queued with it (a worker's finish, say), so a "dnld" handled then
  // still saw the job running. Now every task queued before a page message is
  // handled runs first. The posters are few and slow (one progress message
  // in flight at a time), so the loop is not kept from its messages for long.
  while (!more || more()) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || tasks_.empty()) {
        overflowing_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // The next wake-up goes out before this task runs, so that a message
      // loop nested in the task keeps the queue moving.
      if (!tasks_.empty() && !wakePending_) wakePending_ = PostMessageW(window_, message_, 0, 0) != FALSE;
    }
    task();
  }
}

void TaskQueue::Close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // Freed outside the lock: a task's captures may post again (and be refused).
}

bool TaskQueue::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tarnel::platform::win32
