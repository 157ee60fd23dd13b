// The desktop on Windows with a recording ITaskbarList3 and recorded
// FlashWindowEx calls, on a real window under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32_desktop.h"
#include "win32_test_support.h"

namespace tarnel::platform::win32::test {
namespace {

using Lines = std::vector<std::string>;

// Records every progress call; other slots are not expected.
class RecordingTaskbar final : public ITaskbarList3 {
 public:
  // The log is held by reference and must outlive this object, which writes "Released" into it as
  // it deletes itself.
  explicit RecordingTaskbar(Lines& log) : log_(log) {}
  virtual ~RecordingTaskbar() = default;
  // Every interface is refused, so only the desktop's direct ITaskbarList3 calls are recorded.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // On the last release the object logs "Released" and deletes itself, which lets a test see that
  // the desktop gave its reference back.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      log_.push_back("Released");
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE HrInit() override { return Note("HrInit"); }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return Note("AddTab"); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return Note("DeleteTab"); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return Note("ActivateTab"); }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return Note("SetActiveAlt"); }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return Note("MarkFullscreenWindow"); }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND hwnd, ULONGLONG done, ULONGLONG total) override {
    return Note("SetProgressValue " + Who(hwnd) + " " + std::to_string(done) + "/" + std::to_string(total));
  }
  // Flags are logged as plain numbers: the tests expect 2 for normal, 4 for error and 0 for none.
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND hwnd, TBPFLAG flags) override {
    return Note("SetProgressState " + Who(hwnd) + " " + std::to_string(static_cast<int>(flags)));
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return Note("RegisterTab"); }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return Note("UnregisterTab"); }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return Note("SetTabOrder"); }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return Note("SetTabActive"); }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return Note("ThumbBar"); }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return Note("ThumbBar"); }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return Note("ThumbBar"); }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return Note("SetOverlayIcon"); }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return Note("SetThumbnailTooltip"); }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return Note("SetThumbnailClip"); }

  // Copied from Recorded::mainWindow when the factory makes the taskbar.
  HWND window = nullptr;  // named "main" in the log

 private:
  HRESULT Note(std::string line) {
    log_.push_back(std::move(line));
    return S_OK;
  }
  std::string Who(HWND hwnd) const { return hwnd == window ? "main" : "other"; }
  Lines& log_;
  // Starts at 1 for the reference that the factory hands to TaskbarListPtr.
  ULONG references_ = 1;
};

struct Recorded {
  Lines log;
  int made = 0;
  RecordingTaskbar* taskbar = nullptr;
  std::vector<FLASHWINFO> flashes;
  HWND foreground = nullptr;
  HWND mainWindow = nullptr;  // what the taskbar's log calls "main"
};

// The hooks capture recorded by reference, so it must outlive the desktop. The taskbar hook counts
// each creation, calls HrInit itself (hence "HrInit" as the first logged line) and gives its only
// reference to TaskbarListPtr; the flash hook copies each FLASHWINFO and reports success; the
// foreground hook returns whatever the test has set.
DesktopCalls RecordingCalls(Recorded& recorded) {
  DesktopCalls calls;
  calls.taskbarList = [&recorded] {
    ++recorded.made;
    recorded.taskbar = new RecordingTaskbar(recorded.log);
    recorded.taskbar->window = recorded.mainWindow;
    recorded.taskbar->HrInit();
    return TaskbarListPtr(recorded.taskbar);
  };
  calls.flashWindow = [&recorded](FLASHWINFO* info) {
    recorded.flashes.push_back(*info);
    return TRUE;
  };
  calls.foregroundWindow = [&recorded] { return recorded.foreground; };
  return calls;
}

TEST(Win32Desktop, NothingIsMadeBeforeTheTaskbarAnnouncesTheButtonAndTheLastStateFollows) {
  Recorded recorded;
  Win32DialogWindow window;
  {
    Win32Desktop desktop(window, RecordingCalls(recorded));
    RecordingTarget target;
    RunModal(window, target, [&] {
      desktop.SetTaskbarProgress({TaskbarState::kNormal, 0, 0});
      desktop.SetTaskbarProgress({TaskbarState::kNormal, 50, 200});
      // The condition is never true, so messages are pumped for the full 100 ms, giving queued
      // work time to run before checking that nothing was made.
      PumpUntil([] { return false; }, std::chrono::milliseconds(100));
      EXPECT_EQ(recorded.made, 0);
      EXPECT_TRUE(recorded.log.empty());
      // Set before the announcement, because the factory copies it into the taskbar when it makes
      // one.
      recorded.mainWindow = window.hwnd();

      // The taskbar's announcement: made once, initialised, the remembered state applied.
      SendMessageW(window.hwnd(), TaskbarButtonCreatedMessage(), 0, 0);
      ASSERT_EQ(recorded.made, 1);
      // Only the later of the two states is applied: 50/200, not 0/0.
      EXPECT_EQ(recorded.log, (Lines{"HrInit", "SetProgressState main 2", "SetProgressValue main 50/200"}));
      recorded.log.clear();

      desktop.SetTaskbarProgress({TaskbarState::kNormal, 150, 200});
      desktop.SetTaskbarProgress({TaskbarState::kError, 150, 200});
      desktop.SetTaskbarProgress({TaskbarState::kNormal, 0, 0});
      desktop.SetTaskbarProgress({TaskbarState::kNone, 0, 0});
      // Traced: a normal state with total 0 is sent as value 0/1; the error state keeps the value
      // 150/200; the none state sends its state alone, with no value.
      EXPECT_EQ(recorded.log,
                (Lines{"SetProgressState main 2", "SetProgressValue main 150/200", "SetProgressState main 4",
                       "SetProgressValue main 150/200", "SetProgressState main 2", "SetProgressValue main 0/1",
                       "SetProgressState main 0"}));
      recorded.log.clear();

      // Explorer made the button anew: the same interface, the state again.
      desktop.SetTaskbarProgress({TaskbarState::kNormal, 7, 10});
      // Drops the lines the 7/10 call itself logged, so only what the announcement re-applies is
      // compared.
      recorded.log.clear();
      SendMessageW(window.hwnd(), TaskbarButtonCreatedMessage(), 0, 0);
      // The second announcement reuses the interface already made, so the count stays at one.
      EXPECT_EQ(recorded.made, 1);
      EXPECT_EQ(recorded.log, (Lines{"SetProgressState main 2", "SetProgressValue main 7/10"}));
    });
  }
  // The desktop let its interface go.
  ASSERT_FALSE(recorded.log.empty());
  // Once the desktop's scope ends, its release of the taskbar is the last thing logged.
  EXPECT_EQ(recorded.log.back(), "Released");
}

TEST(Win32Desktop, FlashesOnlyWhenTheWindowIsNotInTheForeground) {
  Recorded recorded;
  Win32DialogWindow window;
  Win32Desktop desktop(window, RecordingCalls(recorded));
  const AttentionRequest done{"Acme", "Acme", "Download complete", false};
  // No window: nothing to flash.
  desktop.RequestAttention(done);
  EXPECT_TRUE(recorded.flashes.empty());
  RecordingTarget target;
  RunModal(window, target, [&] {
    recorded.foreground = window.hwnd();
    EXPECT_TRUE(desktop.IsWindowActive());
    desktop.RequestAttention(done);
    EXPECT_TRUE(recorded.flashes.empty());

    // The desktop window stands for some other window in the foreground.
    recorded.foreground = GetDesktopWindow();
    EXPECT_FALSE(desktop.IsWindowActive());
    desktop.RequestAttention(done);
    ASSERT_EQ(recorded.flashes.size(), 1u);
    EXPECT_EQ(recorded.flashes[0].cbSize, sizeof(FLASHWINFO));
    EXPECT_EQ(recorded.flashes[0].hwnd, window.hwnd());
    // FLASHW_ALL flashes both caption and taskbar button, and FLASHW_TIMERNOFG keeps it flashing
    // until the window comes to the foreground, so the count and timeout are left at zero.
    EXPECT_EQ(recorded.flashes[0].dwFlags, static_cast<DWORD>(FLASHW_ALL | FLASHW_TIMERNOFG));
    EXPECT_EQ(recorded.flashes[0].uCount, 0u);
    EXPECT_EQ(recorded.flashes[0].dwTimeout, 0u);
  });
}

TEST(Win32Desktop, TheSystemsCallsRunUnderWine) {
  // Whatever Wine's taskbar offers, the real calls must not fail the window.
  Win32DialogWindow window;
  // With no calls given, the desktop uses the real system calls.
  Win32Desktop desktop(window);
  RecordingTarget target;
  const int result = RunModal(window, target, [&] {
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 1, 4});
    SendMessageW(window.hwnd(), TaskbarButtonCreatedMessage(), 0, 0);
    desktop.SetTaskbarProgress({TaskbarState::kError, 1, 4});
    desktop.SetTaskbarProgress({TaskbarState::kNone, 0, 0});
    desktop.IsWindowActive();
    desktop.RequestAttention({"Acme", "Acme", "Download complete", false});
  });
  EXPECT_EQ(result, 7);
}

}  // namespace
}  // namespace tarnel::platform::win32::test
