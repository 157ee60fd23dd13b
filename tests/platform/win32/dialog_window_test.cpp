// The main window's life under a real Windows message loop: creation order,
// posting from other threads, the end of the run, placement and metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "platform/win32/win32_dialog_window.h"
#include "platform/window_placement.h"
#include "win32_test_support.h"

namespace tarnel::platform::win32::test {
namespace {

// The width of an icon's image.
int IconWidth(HICON icon) {
  // GetIconInfo hands back its own copies of the icon's colour and mask bitmaps, which the caller
  // must delete. If the call fails there is nothing to free, and the width is reported as 0.
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  // A monochrome icon has no colour bitmap, so its mask is measured instead. The mask has the
  // icon's width.
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  // Both copies are deleted before returning, so measuring an icon leaves no GDI objects behind.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// This is a private message number above WM_USER. The tests post it as a marker whose arrival can
// be ordered against the window's own messages.
constexpr std::uint32_t kPing = WM_USER + 50;

// Filters a message log down to the listed kinds, keeping their order and any repeats. For
// example, the log {WM_CREATE, WM_SIZE, kPing} filtered by {WM_CREATE, kPing} gives {WM_CREATE,
// kPing}. This lets the tests check a sequence without the other messages Windows sends.
std::vector<std::uint32_t> Only(const std::vector<std::uint32_t>& messages, std::vector<std::uint32_t> kinds) {
  std::vector<std::uint32_t> kept;
  std::copy_if(messages.begin(), messages.end(), std::back_inserter(kept),
               [&](std::uint32_t m) { return std::find(kinds.begin(), kinds.end(), m) != kinds.end(); });
  return kept;
}

// Returns the primary monitor's work area, copied edge for edge into the platform's Rect: left,
// top, right, bottom.
Rect PrimaryWorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right, r.bottom};
}

// Checks three points of the start-up sequence. The handle exists during WM_CREATE, and the window
// stays hidden until WM_INITDIALOG returns. A post made during WM_CREATE arrives only after
// WM_INITDIALOG, and both handles are cleared once the run ends.
TEST(Win32DialogWindow, CreateThenInitDialogThenTheLoopAndTheEndDialogResult) {
  Win32DialogWindow window;
  RecordingTarget target;
  // Starts false, so the check fails if WM_CREATE never reaches the hook.
  bool handleAtCreate = false;
  // Starts true, so the check fails if WM_INITDIALOG never reaches the hook.
  bool visibleAtInit = true;
  bool bodyRan = false;
  target.hook = [&](std::uint32_t message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CREATE) {
      handleAtCreate = window.Handle() != nullptr && window.hwnd() != nullptr;
      // Posted during creation: runs only once the loop runs.
      window.Handle()->PostMessage(kPing, 1, 0);
    }
    if (message == WM_INITDIALOG) {
      visibleAtInit = IsWindowVisible(window.hwnd()) != FALSE;
      return 1;
    }
    return 0;
  };
  // RunModal runs the body inside the window's loop and then ends the run. With no result given,
  // the run is expected to end with 7.
  const int result = RunModal(window, target, [&] {
    bodyRan = true;
    EXPECT_TRUE(IsWindowVisible(window.hwnd()));
    // A borderless popup with a taskbar button.
    const LONG_PTR style = GetWindowLongPtrW(window.hwnd(), GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_NE(exStyle & WS_EX_APPWINDOW, 0);
  });
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(handleAtCreate);
  EXPECT_FALSE(visibleAtInit) << "shown before WM_INITDIALOG returned";
  EXPECT_TRUE(bodyRan);
  // The ping was posted during WM_CREATE, yet it must come after WM_INITDIALOG in the filtered
  // log.
  EXPECT_EQ(Only(target.Messages(), {WM_CREATE, WM_INITDIALOG, kPing}),
            (std::vector<std::uint32_t>{WM_CREATE, WM_INITDIALOG, kPing}));
  // After the run both the handle object and the raw HWND read as null.
  EXPECT_EQ(window.Handle(), nullptr);
  EXPECT_EQ(window.hwnd(), nullptr);
}

// A WM_CREATE result of -1 makes creation fail. DoModal then returns -1 and never sends
// WM_INITDIALOG. The same object must still run normally afterwards.
TEST(Win32DialogWindow, RefusedCreationReturnsMinusOneAndTheWindowRunsAgain) {
  Win32DialogWindow window;
  RecordingTarget refusing;
  refusing.hook = [](std::uint32_t message, WPARAM, LPARAM) -> LRESULT { return message == WM_CREATE ? -1 : 0; };
  EXPECT_EQ(window.DoModal(refusing), -1);
  EXPECT_EQ(Only(refusing.Messages(), {WM_CREATE, WM_INITDIALOG}), (std::vector<std::uint32_t>{WM_CREATE}));
  EXPECT_EQ(window.Handle(), nullptr);
  EXPECT_EQ(window.hwnd(), nullptr);

  RecordingTarget accepting;
  // Here the second run passes 3 as its end result, and DoModal must return exactly that.
  EXPECT_EQ(RunModal(
                window, accepting, [] {}, 3),
            3);
}

// EndDialog called inside WM_INITDIALOG ends the run before any loop starts. The ping posted just
// before it must therefore never be delivered.
TEST(Win32DialogWindow, EndDialogDuringInitDialogSkipsTheLoop) {
  Win32DialogWindow window;
  RecordingTarget target;
  target.hook = [&](std::uint32_t message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_INITDIALOG) {
      window.Handle()->PostMessage(kPing, 0, 0);
      window.EndDialog(5);
    }
    return 0;
  };
  EXPECT_EQ(window.DoModal(target), 5);
  EXPECT_TRUE(Only(target.Messages(), {kPing}).empty()) << "a post ran without a loop";
}

TEST(Win32DialogWindow, ClosingOrDestroyingTheWindowCancels) {
  Win32DialogWindow window;
  RecordingTarget closing;
  closing.hook = [&](std::uint32_t message, WPARAM, LPARAM) -> LRESULT {
    // A raw WM_CLOSE posted straight to the HWND, bypassing the handle, still ends the run with
    // IDCANCEL.
    if (message == WM_INITDIALOG) PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    return 0;
  };
  EXPECT_EQ(window.DoModal(closing), IDCANCEL);

  RecordingTarget destroying;
  destroying.hook = [&](std::uint32_t message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_INITDIALOG) window.Handle()->PostMessage(kPing, 0, 0);
    // Destroying the window from inside one of its own messages also ends the run with IDCANCEL,
    // and leaves hwnd() null.
    if (message == kPing) DestroyWindow(window.hwnd());
    return 0;
  };
  EXPECT_EQ(window.DoModal(destroying), IDCANCEL);
  EXPECT_EQ(window.hwnd(), nullptr);
}

TEST(Win32DialogWindow, PostsFromSeveralThreadsRunInOrderOnTheWindowThread) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 300;
  Win32DialogWindow window;
  RecordingTarget target;
  const DWORD uiThread = GetCurrentThreadId();
  // Keyed by the posting thread's index, carried in wParam. Each vector holds that thread's lParam
  // sequence numbers in arrival order.
  std::map<WPARAM, std::vector<LPARAM>> received;
  // Counts deliveries that ran off the UI thread; it must stay 0.
  int offThread = 0;
  target.hook = [&](std::uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == kPing) {
      received[wParam].push_back(lParam);
      if (GetCurrentThreadId() != uiThread) ++offThread;
    }
    return message == WM_INITDIALOG ? 1 : 0;
  };
  const int result = RunModal(window, target, [&] {
    // One handle is taken here and shared by all four worker threads, so its PostMessage is called
    // from several threads at once.
    const auto handle = window.Handle();
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPosts; ++i) {
          // A false return means the post was refused. None may be refused while the window lives.
          if (!handle->PostMessage(kPing, static_cast<WPARAM>(t), i)) ++refused;
        }
      });
    }
    // All threads finish before any pumping, so up to 4 × 300 = 1200 pings can sit in the queue at
    // once.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 0);
    // Dispatches messages until all 1200 pings have been received, counted across every thread's
    // vector.
    EXPECT_TRUE(PumpUntil([&] {
      std::size_t total = 0;
      for (const auto& [thread, values] : received) total += values.size();
      return total == kThreads * kPosts;
    }));
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(offThread, 0);
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [thread, values] : received) {
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kPosts)) << "thread " << thread;
    // Each thread's values must read 0 to 299 in order. Posts from one thread keep their order
    // even when the threads interleave.
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(values[i], i) << "thread " << thread;
  }
}

TEST(Win32DialogWindow, PostsQueuedAtTheEndAreFreedWithoutRunningAndLaterOnesRefused) {
  Win32DialogWindow window;
  RecordingTarget target;
  // Keeps a reference to the handle beyond the run, so its state and reference count can be
  // checked afterwards.
  std::shared_ptr<WindowHandle> kept;
  std::atomic<int> accepted{0};
  std::thread worker;
  const int result = RunModal(window, target, [&] {
    kept = window.Handle();
    // A worker keeps posting through the end of the run.
    worker = std::thread([&, handle = kept] {
      // The worker stops only when PostMessage returns false, which happens once the window is
      // gone. Until then, join() below would block.
      while (handle->PostMessage(kPing, 1, 0)) {
        ++accepted;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    // Waits, for at most 5 seconds, until the worker has had more than 10 posts accepted.
    PumpUntil([&] { return accepted.load() > 10; }, std::chrono::seconds(5));
    // Still queued when the dialog ends right after this task.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(kept->PostMessage(kPing, 0, i));
  });
  EXPECT_EQ(result, 7);
  // The worker sees its posts refused once the window is gone, and stops.
  worker.join();
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->IsWindow());
  // A post made after the run is refused.
  EXPECT_FALSE(kept->PostMessage(kPing, 2, 0));
  // Pumping for 100 ms gives any stray queued post a chance to run, so the log check below would
  // see it.
  PumpFor(std::chrono::milliseconds(100));
  for (const auto& entry : target.log) {
    // Only the worker's pings, with wParam 1, may appear. The 50 pings with wParam 0, queued at
    // the end, must not run, and neither may the refused one with wParam 2.
    EXPECT_FALSE(entry.message == kPing && entry.wParam != 1) << "a post queued at the end ran";
  }
  EXPECT_GT(accepted.load(), 10);
  // Every queued task held a reference to the handle: all are freed.
  EXPECT_EQ(kept.use_count(), 1);
}

TEST(Win32DialogWindow, ForwardsSizeMouseAndPaintMessages) {
  Win32DialogWindow window;
  RecordingTarget target;
  RunModal(window, target, [&] {
    // Clearing the log drops the creation-time messages. find() below then sees the WM_SIZE caused
    // by this SetWindowPos.
    target.log.clear();
    window.SetWindowPos(10, 10, 320, 240, SWP_NOZORDER);
    SendMessageW(window.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MakeMouseLParam(11, 22));
    // An x of -5 checks that mouse coordinates are read as signed. Reading the low word as
    // unsigned would give 65531.
    SendMessageW(window.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MakeMouseLParam(-5, 30));
    SendMessageW(window.hwnd(), WM_LBUTTONUP, 0, MakeMouseLParam(12, 23));
    // Invalidating and then calling UpdateWindow sends WM_PAINT at once, so it is logged after the
    // three button messages.
    InvalidateRect(window.hwnd(), nullptr, FALSE);
    UpdateWindow(window.hwnd());
  });
  const auto& log = target.log;
  const auto find = [&](std::uint32_t message) {
    return std::find_if(log.begin(), log.end(), [&](const LoggedMessage& m) { return m.message == message; });
  };
  const auto size = find(WM_SIZE);
  ASSERT_NE(size, log.end());
  EXPECT_EQ(size->wParam, SIZE_RESTORED);
  // The reported client size matches the 320 × 240 window size, because client and window
  // rectangles coincide, as the placement test shows.
  EXPECT_EQ(SizeWidth(size->lParam), 320);
  EXPECT_EQ(SizeHeight(size->lParam), 240);
  const auto move = find(WM_MOUSEMOVE);
  ASSERT_NE(move, log.end());
  EXPECT_EQ(MouseX(move->lParam), -5);
  EXPECT_EQ(MouseY(move->lParam), 30);
  EXPECT_EQ(Only(target.Messages(), {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_PAINT}),
            (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_PAINT}));
}

TEST(Win32DialogWindow, PlacementReadsBack) {
  Win32DialogWindow window;
  RecordingTarget target;
  RunModal(window, target, [&] {
    // SetWindowPos takes a position and a size, while GetWindowRect returns edges: 100 + 300 = 400
    // and 120 + 200 = 320.
    window.SetWindowPos(100, 120, 300, 200, SWP_NOZORDER);
    EXPECT_EQ(window.GetWindowRect(), (Rect{100, 120, 400, 320}));
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 300, 200}));
    // ClientToScreen adds the window's origin: (5 + 100, 6 + 120).
    EXPECT_EQ(window.ClientToScreen({5, 6}), (Point{105, 126}));

    // SWP_NOMOVE ignores the zero position. The edges stay at 100,120 and grow to 100 + 350 and
    // 120 + 250.
    window.SetWindowPos(0, 0, 350, 250, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(window.GetWindowRect(), (Rect{100, 120, 450, 370}));
    // SWP_NOSIZE ignores the 1 × 1 size. The 350 × 250 window moves to 30,40, so its far edges are
    // 380,290.
    window.SetWindowPos(30, 40, 1, 1, SWP_NOSIZE);
    EXPECT_EQ(window.GetWindowRect(), (Rect{30, 40, 380, 290}));

    // MoveWindow takes a Rect of edges rather than a size, so this places a 400 × 300 window at
    // 50,60.
    window.MoveWindow({50, 60, 450, 360}, true);
    EXPECT_EQ(window.GetWindowRect(), (Rect{50, 60, 450, 360}));
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(window.ClientToScreen({0, 0}), (Point{50, 60}));
  });
}

TEST(Win32DialogWindow, CentresOnTheWorkAreaAndKeepsTheSize) {
  Win32DialogWindow window;
  RecordingTarget target;
  RunModal(window, target, [&] {
    const Rect work = PrimaryWorkArea();
    window.SetWindowPos(3, 4, 300, 200, SWP_NOZORDER);
    window.CenterWindow();
    // CenteredInWorkArea gives the expected rectangle. The near check below measures the centre
    // independently, allowing one pixel for an odd leftover.
    EXPECT_EQ(window.GetWindowRect(), CenteredInWorkArea({0, 0, 300, 200}, work));
    const Rect centred = window.GetWindowRect();
    EXPECT_NEAR((centred.left + centred.right) / 2.0, (work.left + work.right) / 2.0, 1.0);

    // Off every monitor: back onto the primary one.
    window.SetWindowPos(-20000, -20000, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    window.CenterWindow();
    EXPECT_EQ(window.GetWindowRect(), CenteredInWorkArea({0, 0, 300, 200}, work));

    // Larger than the work area: the top-left corner stays in view.
    window.SetWindowPos(0, 0, work.Width() + 100, work.Height() + 80, SWP_NOMOVE | SWP_NOZORDER);
    window.CenterWindow();
    const Rect big = window.GetWindowRect();
    EXPECT_EQ(big.left, work.left);
    EXPECT_EQ(big.top, work.top);
    EXPECT_EQ(big.Width(), work.Width() + 100);
  });
}

TEST(Win32DialogWindow, OutOfSightStartIsRevealedByTheFirstCentring) {
  Win32DialogWindow window;
  RecordingTarget target;
  target.hook = [&](std::uint32_t message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_INITDIALOG) {
      // What the main window does in OnInitDialog.
      window.SetWindowPos(-10000, 0, 0, 0, SWP_NOSIZE);
      window.ShowWindow(SW_SHOWMINNOACTIVE);
      return 1;
    }
    return 0;
  };
  RunModal(window, target, [&] {
    EXPECT_TRUE(window.IsIconic());
    EXPECT_TRUE(IsWindowVisible(window.hwnd()));
    // What the page's first resize does: a size, then centring.
    window.SetWindowPos(0, 0, 420, 310, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(window.GetWindowRect().Width(), 420);
    EXPECT_EQ(window.GetWindowRect().Height(), 310);
    // The first centring also restores the window from minimised. The 420 × 310 size set while it
    // was iconic takes effect, centred.
    window.CenterWindow();
    EXPECT_FALSE(window.IsIconic());
    EXPECT_EQ(window.GetWindowRect(), CenteredInWorkArea({0, 0, 420, 310}, PrimaryWorkArea()));
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 420, 310}));
    // Later centring does not touch the show state.
    window.ShowWindow(SW_SHOWMINIMIZED);
    EXPECT_TRUE(window.IsIconic());
    // Later centring leaves a minimised window minimised. It only moves the restore position,
    // which the check after SW_SHOWNORMAL confirms is centred.
    window.CenterWindow();
    EXPECT_TRUE(window.IsIconic());
    window.ShowWindow(SW_SHOWNORMAL);
    EXPECT_FALSE(window.IsIconic());
    EXPECT_EQ(window.GetWindowRect(), CenteredInWorkArea({0, 0, 420, 310}, PrimaryWorkArea()));
  });
}

TEST(Win32DialogWindow, WindowTextRoundTripsUnicodeAndDpiIsTheScreens) {
  Win32DialogWindow window;
  RecordingTarget target;
  // Before any window exists, the text reads as empty.
  EXPECT_EQ(window.GetWindowText(), "");  // no window
  RunModal(window, target, [&] {
    const std::string title = "下载 Tarnel — ü 🎉";
    // Text goes in and comes out as UTF-8. The emoji lies outside the Basic Multilingual Plane, so
    // in the wide title it must appear as a surrogate pair.
    window.SetWindowText(title);
    EXPECT_EQ(window.GetWindowText(), title);
    wchar_t wide[64] = {};
    GetWindowTextW(window.hwnd(), wide, 64);
    EXPECT_EQ(std::wstring(wide), L"下载 Tarnel — ü \U0001F389");
    window.SetWindowText("");
    EXPECT_EQ(window.GetWindowText(), "");

    HDC screen = GetDC(nullptr);
    // The expected DPI is read from the screen DC directly, without going through GetScreenDpi.
    const Dpi expected{static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSX)),
                       static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSY))};
    ReleaseDC(nullptr, screen);
    const Dpi dpi = window.GetScreenDpi();
    EXPECT_EQ(dpi.x, expected.x);
    EXPECT_EQ(dpi.y, expected.y);
    // Wine's default resolution.
    EXPECT_EQ(dpi.x, 96u);
  });
}

TEST(Win32DialogWindow, DpiChangeTakesTheSuggestedRectangleAndResizes) {
  Win32DialogWindow window;
  RecordingTarget target;
  RunModal(window, target, [&] {
    window.SetWindowPos(100, 120, 320, 240, SWP_NOZORDER);
    target.log.clear();
    // As Windows sends it when the window moves onto a monitor at 150 %.
    RECT suggested{150, 180, 630, 540};
    // WM_DPICHANGED carries the new DPI in both words of wParam (144 is 150 % of 96) and a pointer
    // to the suggested rectangle in lParam. The handler must return 0.
    EXPECT_EQ(SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
              0);
    // The window takes the suggested edges: 480 × 360, which is 320 × 240 scaled by 1.5.
    EXPECT_EQ(window.GetWindowRect(), (Rect{150, 180, 630, 540}));
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 480, 360}));
  });
  // The size handler ran with the new client size.
  const auto& log = target.log;
  // The WM_SIZE logged after the clear must carry the new 480 × 360 client size.
  const auto size = std::find_if(log.begin(), log.end(), [](const LoggedMessage& m) { return m.message == WM_SIZE; });
  ASSERT_NE(size, log.end());
  EXPECT_EQ(SizeWidth(size->lParam), 480);
  EXPECT_EQ(SizeHeight(size->lParam), 360);
}

TEST(Win32DialogWindow, DpiChangeWhileMinimizedKeepsTheRectangleForTheRestore) {
  Win32DialogWindow window;
  RecordingTarget target;
  RunModal(window, target, [&] {
    window.SetWindowPos(100, 120, 320, 240, SWP_NOZORDER);
    window.ShowWindow(SW_SHOWMINIMIZED);
    ASSERT_TRUE(window.IsIconic());
    RECT suggested{200, 210, 680, 570};
    // Received while minimised, the suggested rectangle must not restore the window. It becomes
    // the position the window takes when restored.
    SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(window.IsIconic());
    window.ShowWindow(SW_SHOWNORMAL);
    EXPECT_EQ(window.GetWindowRect(), (Rect{200, 210, 680, 570}));
  });
}

TEST(Win32DialogWindow, DragIconIsTheApplicationIcon128) {
  Win32DialogWindow window;
  RecordingTarget target;
  RunModal(window, target, [&] {
    // The test program carries the application icon as resource 128.
    ASSERT_NE(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), RT_GROUP_ICON), nullptr);
    // WM_QUERYDRAGICON must return an icon even before SetAppIcon has been called.
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window.hwnd(), WM_QUERYDRAGICON, 0, 0));
    ASSERT_NE(icon, nullptr);
    window.SetAppIcon();
    // SetAppIcon makes the drag icon the window's big icon as well.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window.hwnd(), WM_GETICON, ICON_BIG, 0)), icon);
    const auto small = reinterpret_cast<HICON>(SendMessageW(window.hwnd(), WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(small, nullptr);
    // Each at its own size: the small one is not the big one again.
    EXPECT_NE(small, icon);
    // Each width is compared with the system metric for its kind, which shows each icon was loaded
    // at its own size.
    EXPECT_EQ(IconWidth(icon), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(IconWidth(small), GetSystemMetrics(SM_CXSMICON));
  });
}

TEST(Win32DialogWindow, TaskbarCloseEndsAWindowThatNeverCameOnScreen) {
  Win32DialogWindow window;
  RecordingTarget target;
  target.hook = [&](std::uint32_t message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_INITDIALOG) {
      // The same out-of-sight start as the main window uses. The ping lets the checks run once the
      // loop is going.
      window.SetWindowPos(-10000, 0, 0, 0, SWP_NOSIZE);
      window.ShowWindow(SW_SHOWMINNOACTIVE);
      window.Handle()->PostMessage(kPing, 0, 0);
      return 1;
    }
    if (message == kPing) {
      // Its taskbar button's menu and Close need the window menu.
      EXPECT_NE(GetWindowLongPtrW(window.hwnd(), GWL_STYLE) & WS_SYSMENU, 0);
      EXPECT_NE(GetWindowLongPtrW(window.hwnd(), GWL_STYLE) & WS_MINIMIZEBOX, 0);
      EXPECT_TRUE(window.IsIconic());
      // What the taskbar sends for Close.
      PostMessageW(window.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return 0;
  };
  // SC_CLOSE sent to a minimised window that was never on screen still ends the run as a cancel.
  EXPECT_EQ(window.DoModal(target), IDCANCEL);
}

}  // namespace
}  // namespace tarnel::platform::win32::test
