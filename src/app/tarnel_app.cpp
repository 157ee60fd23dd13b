#include "app/tarnel_app.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "base/user_files.h"
#include "download/kept_part_store.h"
#include "download/minisign.h"
#include "service/config.h"

namespace tarnel::app {

std::string KeptPartsFolder(unsigned downloaderId) {
  const std::string data = base::user_files::DataHome();
  if (data.empty()) return {};
  return data + "/tarnel/" + std::to_string(downloaderId) + "/parts";
}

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
  const unsigned downloaderId = service::ReadDownloaderId(config);
  m_platform->browser.SetUserDataKey(std::to_string(downloaderId));
  // Before the window exists: desktops match it to the build's menu entry
  // (and its icon) by this id.
  m_platform->desktop.SetDesktopId("tarnel-" + std::to_string(downloaderId));
  // Parts an earlier run kept live in the build's data folder; a week-old
  // one, or the oldest beyond the bound, go now.
  if (m_options.keptPartsFolder.empty()) m_options.keptPartsFolder = KeptPartsFolder(downloaderId);
  download::KeptPartStore(m_options.keptPartsFolder)
      .Prune(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count());
  {
    // The window object lives exactly as long as the modal run; its
    // destructor stops a running download before it goes.
    window::CTarnelDlg dlg(*m_platform, m_options);
    dlg.DoModal();
  }
  return false;
}

}  // namespace tarnel::app
