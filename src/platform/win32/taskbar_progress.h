#pragma once
// Progress on the window's taskbar button through ITaskbarList3. The
// interface is made only once the taskbar has announced the button (the
// registered "TaskbarButtonCreated" message reached the window); a state set
// before that is remembered and applied then, and again whenever the taskbar
// makes the button anew (after Explorer restarted). UI thread only.
#include <functional>
#include <memory>

#include "platform/win32/shell_headers.h"

#include "platform/desktop.h"

namespace tarnel::platform::win32 {

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
// One reference to the taskbar's interface.
using TaskbarListPtr = std::unique_ptr<ITaskbarList3, ComRelease>;
// Makes the taskbar's interface, initialised (HrInit); null when there is none.
using TaskbarListFactory = std::function<TaskbarListPtr()>;
// The system's: CLSID_TaskbarList in process.
TaskbarListPtr CreateSystemTaskbarList();

// The registered message by which the taskbar announces a window's button.
UINT TaskbarButtonCreatedMessage();

class TaskbarProgressButton {
 public:
  explicit TaskbarProgressButton(TaskbarListFactory factory = CreateSystemTaskbarList) : factory_(std::move(factory)) {}

  // The button of `window` exists (again): the interface is made on the
  // first announcement, and the remembered state applied.
  void OnButtonCreated(HWND window);
  // Shown at once when the button exists, otherwise when it comes.
  void Show(HWND window, const TaskbarProgress& progress);
  // The window is gone: its button with it.
  void OnWindowGone() { buttonWindow_ = nullptr; }

 private:
  void Apply();

  TaskbarListFactory factory_;
  TaskbarListPtr taskbar_;
  bool made_ = false;  // the factory was asked (once)
  HWND buttonWindow_ = nullptr;
  TaskbarProgress wanted_;
};

}  // namespace tarnel::platform::win32
