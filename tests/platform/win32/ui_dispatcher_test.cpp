// Posting to the UI thread without a window: order, thread and the end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/task_queue.h"
#include "platform/win32/ui_dispatcher.h"
#include "win32_test_support.h"

namespace tarnel::platform::win32::test {
namespace {

// The poster thread captures a copy of the Scheduler, not the dispatcher. Each of its 200 posts
// should run later, on the thread that created the dispatcher, only while the test pumps messages,
// and in the order they were posted.
TEST(UiDispatcher, RunsPostsFromOtherThreadsInOrderOnItsThread) {
  UiDispatcher dispatcher;
  const DWORD uiThread = GetCurrentThreadId();
  std::vector<int> order;
  bool offThread = false;
  std::thread poster([&, post = dispatcher.Scheduler()] {
    for (int i = 0; i < 200; ++i) {
      post([&, i] {
        order.push_back(i);
        offThread = offThread || GetCurrentThreadId() != uiThread;
      });
    }
  });
  poster.join();
  // Once join returns, all 200 posts have been made, yet none has run: posting only queues the
  // task.
  EXPECT_TRUE(order.empty()) << "ran inside the post";
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 200; }));
  EXPECT_FALSE(offThread);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

// Task 1 pumps messages itself, so tasks 2 and 3 run inside it before it appends 4. If the nested
// loop did not run the queue, the inner PumpUntil would wait its five seconds and the order would
// come out as 1, 4, 2, 3.
TEST(UiDispatcher, ANestedMessageLoopKeepsRunningTheQueue) {
  UiDispatcher dispatcher;
  std::vector<int> order;
  dispatcher.Post([&] {
    order.push_back(1);
    // A task that runs a loop of its own (as a message box does).
    PumpUntil([&] { return order.size() == 3; }, std::chrono::seconds(5));
    order.push_back(4);
  });
  dispatcher.Post([&] { order.push_back(2); });
  dispatcher.Post([&] { order.push_back(3); });
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// With nothing pumping, exactly TaskQueue::kMaxQueued posts are accepted and the next one returns
// false. Once the queue has been run, posting succeeds again.
TEST(UiDispatcher, AQueueThatIsNotRunRefusesPostsBeyondItsBoundAndTakesThemAgainOnceRun) {
  UiDispatcher dispatcher;
  auto token = std::make_shared<int>(0);
  int ran = 0;
  // Nothing pumps meanwhile: the tasks wait.
  for (std::size_t i = 0; i < TaskQueue::kMaxQueued; ++i) ASSERT_TRUE(dispatcher.Post([&ran] { ++ran; }));
  // The 1000000 would show up in ran if the refused task ever ran, because the checks below expect
  // exactly kMaxQueued and then kMaxQueued + 1.
  EXPECT_FALSE(dispatcher.Post([token, &ran] { ran += 1000000; }));
  EXPECT_EQ(token.use_count(), 1) << "a refused task is freed";
  ASSERT_TRUE(PumpUntil([&] { return ran == static_cast<int>(TaskQueue::kMaxQueued); }));
  EXPECT_TRUE(dispatcher.Post([&ran] { ++ran; }));
  ASSERT_TRUE(PumpUntil([&] { return ran == static_cast<int>(TaskQueue::kMaxQueued) + 1; }));
}

// Five queued copies plus the test's own pointer give a use_count of 6. Destroying the dispatcher
// frees all five without running them, and a Scheduler copied out earlier can still be called but
// drops its task and frees the captures at once.
TEST(UiDispatcher, QueuedTasksAreFreedWithoutRunningWhenItGoes) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  WindowHandle::Scheduler post;
  {
    UiDispatcher dispatcher;
    post = dispatcher.Scheduler();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(dispatcher.Post([token, &ran] { ran = true; }));
    EXPECT_EQ(token.use_count(), 6);
  }
  EXPECT_EQ(token.use_count(), 1);
  post([token, &ran] { ran = true; });  // kept longer than the dispatcher: dropped
  EXPECT_EQ(token.use_count(), 1);
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(ran);
}

// The tasks are posted in the order 150 ms, then 50 ms, but run by their due time. The check on
// the first allows 40 ms, leaving 10 ms of slack below the 50 ms that was asked for.
TEST(UiDispatcher, DelayedTasksRunOnceAfterTheirPauseInDueOrder) {
  UiDispatcher dispatcher;
  std::vector<int> order;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firstAfter{};
  ASSERT_TRUE(dispatcher.PostAfter(std::chrono::milliseconds(150), [&] { order.push_back(2); }));
  ASSERT_TRUE(dispatcher.PostAfter(std::chrono::milliseconds(50), [&] {
    order.push_back(1);
    firstAfter = std::chrono::steady_clock::now() - start;
  }));
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_GE(firstAfter, std::chrono::milliseconds(40));
  // Pumping 200 ms past both deadlines shows that neither timer fires a second time.
  PumpFor(std::chrono::milliseconds(200));  // a timer fires once only
  EXPECT_EQ(order.size(), 2u);
}

// The dispatcher goes away before the 20 ms delay is over; the pending task's capture is freed
// (use_count back to 1), and pumping afterwards runs nothing.
TEST(UiDispatcher, DelayedTasksAreFreedWithoutRunningWhenItGoes) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    UiDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.PostAfter(std::chrono::milliseconds(20), [token, &ran] { ran = true; }));
    EXPECT_EQ(token.use_count(), 2);
  }
  EXPECT_EQ(token.use_count(), 1);
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tarnel::platform::win32::test
