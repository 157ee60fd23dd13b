#pragma once
// The application object: runs the main window as a modal dialog and lets the
// process end when it closes.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "window/tarnel_dlg.h"

namespace tarnel::app {

// Restart-manager support of the application object: registered for restart
// by the system, not for recovery.
inline constexpr unsigned AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

// The window's options for a build whose executable carries the minisign
// public key line `signingKeyLine` (empty for none). Throws when the line is
// not a key: such a build must not run rather than download unchecked.
window::DlgOptions OptionsForBuild(std::string_view signingKeyLine);

// Where the parts of this build's downloads outlive the window: the user's
// data folder's tarnel/<downloader_id>/parts; empty without one.
std::string KeptPartsFolder(unsigned downloaderId);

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
