#pragma once
// The main window: a borderless dialog filled by the embedded browser, driven
// by the page's messages. Every member runs on the UI thread; the download
// worker never touches this object (it posts to the window handle).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/page_message.h"
#include "download/download_controller.h"
#include "download/download_job.h"
#include "download/download_messages.h"
#include "net/transfer_settings.h"
#include "platform/geometry.h"
#include "platform/messages.h"
#include "service/event_sender.h"
#include "window/desktop_feedback.h"
#include "window/dialog_ex.h"
#include "window/rate_limit.h"
#include "window/ui_thread.h"

typedef void CURL;

namespace tarnel::window {

using download::WM_DL_PROGRESS;
using download::WM_DNLD_FAILED;
using download::WM_DNLD_FINISHED;
using download::WM_DNLD_START;

inline constexpr int IDR_MAINFRAME = 128;

// Settings a test may change; a real run keeps the defaults.
struct DlgOptions {
  std::string logUrl;  // empty: the build's log address
  // Service calls and the download; a missing proxy lookup becomes the desktop's.
  net::TransferSettings transfer = net::ServiceCallSettings();
  std::chrono::milliseconds reportDrainBudget{2000};
  net::TransferSettings download = net::DownloadSettings();
  int downloadRetries = download::kMaxRetries;
  download::JobHooks downloadHooks;  // the download job's waits
  // Where a part outlives the window (the build's data folder); empty: a
  // part is removed when the window closes.
  std::string keptPartsFolder;
  // The key compiled into the executable: with one, every download must be
  // signed by it. Nothing the page or a server says changes it.
  std::optional<download::MinisignPublicKey> signingKey;
  // Windows: the signer "install" requires of the installer (the build's
  // TARNEL_WINDOWS_PUBLISHER); empty asks for no signature. Ignored elsewhere.
  std::string requiredPublisher;
};

class CTarnelDlg : public CDialogEx {
 public:
  explicit CTarnelDlg(platform::Platform& platform, DlgOptions options = {});
  ~CTarnelDlg() override;
  CTarnelDlg(const CTarnelDlg&) = delete;
  CTarnelDlg& operator=(const CTarnelDlg&) = delete;

  // The message map: routes each window message to its handler.
  platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) override;

  // The page's message text, or nothing when the page posted a non-string.
  void OnWebMessage(const std::optional<std::string>& text);

  // Read-only views for tests and diagnostics.
  const std::string& PageUrl() const { return m_strPageUrl; }
  const std::string& InfoUrl() const { return m_strInfoUrl; }
  const std::string& Uuid() const { return m_strUuid; }
  unsigned DownloaderId() const { return m_nDownloaderId; }
  unsigned DnldState() const { return m_nDnldState; }
  const std::string& DnldPath() const { return m_strDnldPath; }
  bool Dragging() const { return m_bDragging; }

 protected:
  int OnCreate() override;
  bool OnInitDialog() override;

 private:
  // Window messages.
  void OnSize(unsigned nType, int cx, int cy);
  void OnLButtonDown(unsigned nFlags, platform::Point point);
  void OnLButtonUp(unsigned nFlags, platform::Point point);
  void OnMouseMove(unsigned nFlags, platform::Point point);
  platform::LRESULT OnDnldStart(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnDlProgress(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnDnldFinished(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnDnldFailed(platform::WPARAM wParam, platform::LPARAM lParam);

  // Browser creation.
  void OnEnvironmentCreated(std::shared_ptr<platform::IWebEnvironment> environment);
  void OnControllerCreated(std::shared_ptr<platform::IWebController> controller);

  // Configuration and the service.
  void LoadConfig();
  void RequestInfo();
  void ReportEvent(std::string event);

  // Page actions.
  // Each action gets its command, read whole before anything changes.
  void DispatchPageMessage(const bridge::PageCommand& command);
  void OnOpenUrl(const bridge::OpenUrlCommand& command);
  void OnInstall();
  void OnInstallFailed();
  void OnDnld(const bridge::DnldCommand& command);
  void OnDnldCancel();
  void OnClose(const bridge::CloseCommand& command);
  void OnResizeWindow(const bridge::ResizeWindowCommand& command);
  void OnMouseCommand(const bridge::MouseCommand& command);
  void OpenDnldDir(const std::string& path);
  // The window's title from UTF-8 text of the page or the service.
  void SetTitle(const std::string& utf8);
  // Runs a modal dialog unless one is open already: each runs a nested main
  // loop that goes on dispatching page messages, so one more per message
  // would grow the stack without bound. False when it was not run.
  bool RunModal(const char* what, const std::function<void()>& dialog);
  void SendToPage(const nlohmann::json& notification);
  void SendToPage(const download::Notices& notices);
  // The download's notices to the page, then to the taskbar button.
  void Announce(const download::Notices& notices);

  // The download job.
  void StartDownload(bool silent);

  // The state record.
  int m_hIcon;
  std::string m_strInfoUrl;
  std::string m_strPageUrl;
  std::string m_strDnldPath;
  std::string m_strDnldUrl;
  std::string m_strUuid;
  unsigned m_nDefWidth;
  unsigned m_nDefHeight;
  unsigned m_nDownloaderId;
  std::shared_ptr<platform::IWebController> m_controller;
  std::shared_ptr<platform::IWebView> m_webView;
  bool m_bDragging;
  platform::Point m_ptDragLast;
  // Each attempt of the job makes and owns its own transfer handle, so the
  // window never holds one.
  CURL* m_pDnldCurl;
  // The download's state, its job, the part a failed job kept and the file
  // a finished one wrote; the download handlers drive it.
  download::DownloadController m_dnld;
  // The record's download state (0 idle, 1 running, 2 finished), always the
  // controller's: a view, so the two cannot disagree.
  class DnldStateField {
   public:
    explicit DnldStateField(const download::DownloadController& dnld) : dnld_(dnld) {}
    operator unsigned() const { return dnld_.StateNumber(); }

   private:
    const download::DownloadController& dnld_;
  };
  const DnldStateField m_nDnldState{m_dnld};

  bool m_bModalOpen = false;
  // The download on the taskbar button, and attention at its end.
  DesktopFeedback m_desktopFeedback{m_platform};
  // The SHA-256 the page gave with the "dnld" being started.
  std::optional<download::Sha256Digest> m_dnldSha256;
  std::optional<std::string> m_dnldMinisig;  // the page's signature text, when it gave one
  // Links the page may open: a few a second.
  static constexpr std::size_t kOpenUrlsPerSecond = 3;
  RateLimit m_openUrlLimit{kOpenUrlsPerSecond, std::chrono::seconds(1)};
  DlgOptions m_options;
  service::EventSender m_eventSender;
  const UiThread m_uiThread;  // the thread that made the window
};

}  // namespace tarnel::window
