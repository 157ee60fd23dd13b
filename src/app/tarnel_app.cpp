#include "app/tarnel_app.h"

#include <stdexcept>
#include <string>

#include "download/minisign.h"
#include "service/config.h"

namespace tarnel::app {

window::DlgOptions OptionsForBuild(std::string_view signingKeyLine) {
  window::DlgOptions options;
  if (!signingKeyLine.empty()) {
    options.signingKey = download::ParseMinisignPublicKey(signingKeyLine);
    if (!options.signingKey) throw std::runtime_error("the signing key built into this program cannot be read");
  }
  return options;
}

void CTarnelApp::SetPlatform(platform::Platform* platform, window::DlgOptions options) {
  m_platform = platform;
  m_options = std::move(options);
}

bool CTarnelApp::InitInstance() {
  if (m_platform == nullptr) return false;
  // Before the window: a restart the system makes starts the program as a
  // user would, so nothing depends on how far it had come. A refusal changes
  // nothing else.
  if ((m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) != 0) {
    m_platform->system.RegisterApplicationRestart();
  }
  // The build's browser data is known from config.ini alone: naming it now
  // lets the browser start its processes while the window is being made.
  const std::string config = service::ConfigFileBeside(m_platform->system.GetModuleFileName());
  m_platform->browser.SetUserDataKey(std::to_string(service::ReadDownloaderId(config)));
  {
    // The window object lives exactly as long as the modal run; its
    // destructor stops a running download before it goes.
    window::CTarnelDlg dlg(*m_platform, m_options);
    dlg.DoModal();
  }
  return false;
}

}  // namespace tarnel::app
