#pragma once
// The desktop on Windows: progress on the taskbar button (ITaskbarList3,
// once the taskbar has announced the button to the window) and attention by
// flashing the button and caption until the window comes to the front
// (FlashWindowEx). UI thread only.
#include <functional>
#include <string>

#include "platform/desktop.h"
#include "platform/win32/taskbar_progress.h"
#include "platform/win32/win32_dialog_window.h"

namespace tarnel::platform::win32 {

// The system calls the desktop makes, replaceable for tests.
struct DesktopCalls {
  TaskbarListFactory taskbarList = CreateSystemTaskbarList;
  std::function<BOOL(FLASHWINFO*)> flashWindow = [](FLASHWINFO* info) { return FlashWindowEx(info); };
  std::function<HWND()> foregroundWindow = [] { return GetForegroundWindow(); };
};

class Win32Desktop final : public IDesktop {
 public:
  // The window outlives the desktop; its taskbar announcements come here.
  explicit Win32Desktop(Win32DialogWindow& window, DesktopCalls calls = {});
  ~Win32Desktop() override;
  Win32Desktop(const Win32Desktop&) = delete;
  Win32Desktop& operator=(const Win32Desktop&) = delete;

  // Windows matches the window to its shortcut by the executable: nothing to set.
  void SetDesktopId(const std::string&) override {}
  void SetTaskbarProgress(const TaskbarProgress& progress) override;
  // The window is the foreground window.
  bool IsWindowActive() override;
  // Flashes the window unless it is in the foreground.
  void RequestAttention(const AttentionRequest& request) override;

 private:
  Win32DialogWindow& window_;
  DesktopCalls calls_;
  TaskbarProgressButton button_;
};

}  // namespace tarnel::platform::win32
