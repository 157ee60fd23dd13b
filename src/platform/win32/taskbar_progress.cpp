/*
 * Drives progress on a window's taskbar button. OnButtonCreated records the announced window, asks
 * the factory for the taskbar interface on the first announcement, and applies the remembered
 * state. Show stores the wanted state and applies it at once only if `window` is the announced
 * one. Apply turns the stored TaskbarProgress into state and value calls.
 */
#include "platform/win32/taskbar_progress.h"

#include <algorithm>

namespace tarnel::platform::win32 {

TaskbarListPtr CreateSystemTaskbarList() {
  ITaskbarList3* taskbar = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&taskbar))) ||
      taskbar == nullptr) {
    return nullptr;
  }
  TaskbarListPtr owned(taskbar);
  // Other calls need HrInit to have succeeded first. On failure, `owned` releases the reference as
  // it goes out of scope.
  if (FAILED(owned->HrInit())) return nullptr;
  return owned;
}

UINT TaskbarButtonCreatedMessage() {
  // The same number for every window of the session, registered once.
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

void TaskbarProgressButton::OnButtonCreated(HWND window) {
  buttonWindow_ = window;
  // The factory is asked only once, even if it returns null. Later announcements reuse that
  // interface or keep going without one.
  if (!made_) {
    made_ = true;
    taskbar_ = factory_ ? factory_() : nullptr;
  }
  Apply();
}

void TaskbarProgressButton::Show(HWND window, const TaskbarProgress& progress) {
  wanted_ = progress;
  // The state is stored whatever `window` is, so a later announcement of the button still shows
  // it.
  if (buttonWindow_ != nullptr && buttonWindow_ == window) Apply();
}

void TaskbarProgressButton::Apply() {
  if (!taskbar_ || buttonWindow_ == nullptr) return;
  switch (wanted_.state) {
    // kNone returns without setting a value; the other states fall through to set it.
    case TaskbarState::kNone: taskbar_->SetProgressState(buttonWindow_, TBPF_NOPROGRESS); return;
    case TaskbarState::kNormal: taskbar_->SetProgressState(buttonWindow_, TBPF_NORMAL); break;
    case TaskbarState::kError: taskbar_->SetProgressState(buttonWindow_, TBPF_ERROR); break;
  }
  // A total not yet known shows an empty bar.
  const ULONGLONG total = std::max<ULONGLONG>(wanted_.total, 1);
  taskbar_->SetProgressValue(buttonWindow_, std::min<ULONGLONG>(wanted_.now, total), total);
}

}  // namespace tarnel::platform::win32
