#pragma once
// The application object: runs the main window as a modal dialog and lets the
// process end when it closes.
#include "platform/platform.h"
#include "window/tarnel_dlg.h"

namespace tarnel::app {

// Restart-manager support of the application object: registered for restart
// by the system, not for recovery.
inline constexpr unsigned AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

class CTarnelApp {
 public:
  CTarnelApp() = default;

  // The platform the next InitInstance runs on; set once by main.
  void SetPlatform(platform::Platform* platform, window::DlgOptions options = {});

  // Registers for restart (when the support flags ask for it), then runs the
  // main window to its end; always returns false, so nothing runs after the
  // dialog.
  bool InitInstance();

 private:
  unsigned m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
  platform::Platform* m_platform = nullptr;
  window::DlgOptions m_options;
};

}  // namespace tarnel::app
