/*
 * Binds the desktop interface to one dialog window: the constructor sends the window's
 * taskbar-button announcements to the progress button, progress goes to that button with the
 * window's current handle, and attention flashes the window only when it is not in the foreground.
 */
#include "platform/win32/win32_desktop.h"

#include <utility>

namespace tarnel::platform::win32 {

Win32Desktop::Win32Desktop(Win32DialogWindow& window, DesktopCalls calls)
    : window_(window), calls_(std::move(calls)), button_(calls_.taskbarList) {
  window_.SetTaskbarButtonCreated([this](HWND hwnd) { button_.OnButtonCreated(hwnd); });
}

// Clearing the callback keeps the window, which outlives the desktop, from calling a lambda that
// captured this desktop after it is destroyed.
Win32Desktop::~Win32Desktop() { window_.SetTaskbarButtonCreated(nullptr); }

void Win32Desktop::SetTaskbarProgress(const TaskbarProgress& progress) { button_.Show(window_.hwnd(), progress); }

bool Win32Desktop::IsWindowActive() {
  HWND hwnd = window_.hwnd();
  return hwnd != nullptr && calls_.foregroundWindow() == hwnd;
}

void Win32Desktop::RequestAttention(const AttentionRequest&) {
  HWND hwnd = window_.hwnd();
  if (hwnd == nullptr || calls_.foregroundWindow() == hwnd) return;
  // Button and caption flash until the window comes to the front.
  FLASHWINFO info{};
  info.cbSize = sizeof(info);
  info.hwnd = hwnd;
  info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  calls_.flashWindow(&info);
}

}  // namespace tarnel::platform::win32
