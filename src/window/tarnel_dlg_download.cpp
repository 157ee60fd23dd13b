// The download job and the shell actions that use its file.
#include <cstdio>
#include <stdexcept>

#include "bridge/notifications.h"
#include "bridge/page_message.h"
#include "download/file_name.h"
#include "platform/text.h"
#include "window/tarnel_dlg.h"

namespace tarnel::window {

using namespace platform;
using nlohmann::json;

namespace {
const char kInstallFailedText[] = "运行安装程序失败，请手动执行...";
const char kInstallFailedCaption[] = "运行失败";
}  // namespace

void CTarnelDlg::OnDnld(const bridge::DnldCommand& command) {
  // A start under way or done only repeats its last notification (nothing
  // while it is still starting); the new URL is not looked at.
  if (m_dnld.RepeatLast(GetSafeHwnd().get())) return;

  m_strDnldUrl.clear();
  if (!command.arguments) {
    std::fprintf(stderr, "tarnel: page message ignored: %s\n", command.error.c_str());
    return;
  }
  const bridge::DnldArguments& arguments = *command.arguments;
  m_strDnldUrl = WidenThreadAcp(arguments.url);
  m_dnldSha256 = arguments.sha256Hex ? download::ParseSha256Hex(*arguments.sha256Hex) : std::nullopt;
  m_dnldMinisig = arguments.minisig;
  StartDownload(arguments.silent);
}

void CTarnelDlg::StartDownload(bool silent) {
  // Starting from here on, so a second "dnld" while the save dialog is open
  // cannot start another.
  m_dnld.Begin();
  m_strDnldPath.clear();
  const std::string folder = m_platform.shell.GetDownloadsFolder();
  const std::string name = download::FileNameFromUrl(m_strDnldUrl);

  // A silent download never replaces a file; one the user chose may.
  bool replaceExisting = false;
  if (silent && !folder.empty()) {
    m_strDnldPath = download::JoinFolder(folder, name);
  } else {
    SaveDialogOptions options;
    options.defaultExtension = "txt";
    options.initialName = name;
    options.overwritePrompt = true;
    options.filters = {{"应用程序(*.exe)", "*.exe"}, {"所有文件(*.*)", "*.*"}};
    std::optional<std::string> chosen;
    RunModal("save dialog", [&] { chosen = m_platform.window.ShowSaveDialog(options); });
    if (!chosen) {
      m_dnld.Abandon();
      return;
    }
    m_strDnldPath = *chosen;
    replaceExisting = true;
  }

  download::JobRequest request;
  request.url = NarrowThreadAcp(m_strDnldUrl);
  request.path = NarrowThreadAcp(m_strDnldPath);
  request.replaceExisting = replaceExisting;
  request.expectedSha256 = m_dnldSha256;
  request.signingKey = m_options.signingKey;
  request.signatureText = m_dnldMinisig;
  request.window = GetSafeHwnd();
  request.transfer = m_options.download;
  request.maxRetries = m_options.downloadRetries;
  // Posts WM_DNLD_START, then starts the worker.
  m_dnld.Launch(std::move(request));
}

void CTarnelDlg::OnDnldCancel() { m_dnld.Cancel(); }

LRESULT CTarnelDlg::OnDnldStart(WPARAM wParam, LPARAM) {
  // wParam: the number of the start the message is about.
  Announce(m_dnld.OnStart(wParam));
  return 0;
}

LRESULT CTarnelDlg::OnDlProgress(WPARAM, LPARAM) {
  Announce(m_dnld.OnProgress());
  return 0;
}

LRESULT CTarnelDlg::OnDnldFinished(WPARAM, LPARAM) {
  const download::Notices notices = m_dnld.OnFinished();
  // "install" runs the file where it really is (a silent download may have
  // taken "name (1)").
  if (m_dnld.State() == download::DownloadState::kFinished) m_strDnldPath = WidenThreadAcp(m_dnld.FinishedPath());
  Announce(notices);
  return 0;
}

LRESULT CTarnelDlg::OnDnldFailed(WPARAM, LPARAM) {
  // The reason and status come from the job itself, as the message's do.
  Announce(m_dnld.OnFailed());
  return 0;
}

void CTarnelDlg::Announce(const download::Notices& notices) {
  SendToPage(notices);
  m_desktopFeedback.OnNotices(notices);
}

void CTarnelDlg::SendToPage(const download::Notices& notices) {
  for (const download::Notice& notice : notices) {
    switch (notice.kind) {
      case download::Notice::Kind::kStart: SendToPage(bridge::MakeStartNotification()); break;
      case download::Notice::Kind::kProgress:
        SendToPage(bridge::MakeProgressNotification(notice.progress.now, notice.progress.total));
        break;
      case download::Notice::Kind::kFinish: SendToPage(bridge::MakeFinishNotification(m_nDnldState)); break;
      case download::Notice::Kind::kFailed:
        SendToPage(bridge::MakeFailedNotification(notice.reason, notice.httpStatus));
        break;
    }
  }
}

void CTarnelDlg::OnInstall() {
  // Only the finished file, only while it is still the file the job wrote,
  // and what is started is held to the bytes the job wrote until it runs:
  // never one still being written, nor one replaced, relinked or changed
  // since the finish, not even while the user answers the password prompt.
  // One elevation at a time: while one runs, another "install" is not even
  // checked (checking copies and hashes the whole file).
  if (m_platform.shell.ElevationRunning()) {
    std::fprintf(stderr, "tarnel: install ignored: an elevated program is already starting or running\n");
    return;
  }
  std::optional<download::SealedInstaller> installer = m_dnld.SealFinishedFile(m_options.requiredPublisher);
  if (!installer) {
    OnInstallFailed();
    return;
  }
  std::weak_ptr<WindowHandle> hwnd = GetSafeHwnd();
  const ElevatedProgram program{m_strDnldPath, std::move(installer->runPath), std::move(installer->hold)};
  m_platform.shell.RunElevated(program, [this, hwnd] {
    if (auto window = hwnd.lock(); window && window->IsWindow()) OnInstallFailed();
  });
}

void CTarnelDlg::OnInstallFailed() {
  int result = 0;
  if (!RunModal("message box",
                [&] { result = m_platform.window.MessageBox(kInstallFailedText, kInstallFailedCaption, MB_OK); })) {
    return;
  }
  if (result == IDOK) OpenDnldDir(m_strDnldPath);
}

bool CTarnelDlg::RunModal(const char* what, const std::function<void()>& dialog) {
  if (m_bModalOpen) {
    std::fprintf(stderr, "tarnel: %s not shown: another dialog is open\n", what);
    return false;
  }
  m_bModalOpen = true;
  dialog();
  m_bModalOpen = false;
  return true;
}

void CTarnelDlg::OpenDnldDir(const std::string& path) {
  // Before any target was chosen there is no file to show: the folder
  // downloads go to, or the home folder without one.
  if (path.empty()) {
    m_platform.shell.OpenFolder(m_platform.shell.GetDownloadsFolder());
    return;
  }
  m_platform.shell.RevealFile(path);
}

}  // namespace tarnel::window
