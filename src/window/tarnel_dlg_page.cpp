// The page bridge: page messages in, status notifications out.
#include <cstdio>
#include <exception>
#include <type_traits>
#include <variant>

#include "base/url_rules.h"
#include "bridge/notifications.h"
#include "bridge/page_message.h"
#include "bridge/protocol.h"
#include "platform/text.h"
#include "window/tarnel_dlg.h"

namespace tarnel::window {

using namespace platform;
using nlohmann::json;

void CTarnelDlg::OnWebMessage(const std::optional<std::string>& text) {
  TARNEL_ASSERT_UI_THREAD(m_uiThread);
  // The page's text is decoded and then parsed. An error is printed even when a command was still
  // parsed, and the method returns only when no command came out.
  const bridge::ParsedPageMessage message = bridge::ParsePageCommand(bridge::DecodePageText(text));
  if (!message.error.empty()) std::fprintf(stderr, "tarnel: page message ignored: %s\n", message.error.c_str());
  if (!message.command) return;
  // Nothing a page sends may reach the browser host or the process.
  try {
    // A handler's std::exception is printed and the message dropped, so the window keeps running.
    // Exceptions of other types are not caught here.
    DispatchPageMessage(*message.command);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarnel: page message failed: %s\n", error.what());
  }
}

void CTarnelDlg::DispatchPageMessage(const bridge::PageCommand& command) {
  // Each command alternative goes to exactly one handler. An alternative not listed below does
  // nothing.
  std::visit(
      [this](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, bridge::OpenUrlCommand>) {
          OnOpenUrl(c);
        } else if constexpr (std::is_same_v<T, bridge::InstallCommand>) {
          OnInstall();
        } else if constexpr (std::is_same_v<T, bridge::OpenDnldDirCommand>) {
          // Before any target path exists, m_strDnldPath is empty and the downloads folder is
          // opened instead.
          OpenDnldDir(m_strDnldPath);
        } else if constexpr (std::is_same_v<T, bridge::DnldCommand>) {
          OnDnld(c);
        } else if constexpr (std::is_same_v<T, bridge::DnldCancelCommand>) {
          OnDnldCancel();
        } else if constexpr (std::is_same_v<T, bridge::PostDataCommand>) {
          // The page's own event identifier is reported to the service as it is.
          ReportEvent(c.eventId);
        } else if constexpr (std::is_same_v<T, bridge::CloseCommand>) {
          OnClose(c);
        } else if constexpr (std::is_same_v<T, bridge::ShowWindowCommand>) {
          // The page's show command is passed straight to the window.
          m_platform.window.ShowWindow(c.command);
        } else if constexpr (std::is_same_v<T, bridge::ResizeWindowCommand>) {
          OnResizeWindow(c);
        } else if constexpr (std::is_same_v<T, bridge::MouseCommand>) {
          OnMouseCommand(c);
        }
      },
      command);
}

void CTarnelDlg::OnOpenUrl(const bridge::OpenUrlCommand& command) {
  const std::string& url = command.url;
  // Page content is remote: only web and mail addresses go to the opener,
  // never local files, programs or options.
  if (!base::IsOpenableUrl(url)) {
    // A refused address is checked before the rate limit, so it does not use up any of the limit's
    // slots.
    std::fprintf(stderr, "tarnel: open_url refused: %s\n", url.c_str());
  } else if (!m_openUrlLimit.Allow(RateLimit::Clock::now())) {
    // Each one starts a program of the desktop: a flood of them is dropped.
    std::fprintf(stderr, "tarnel: open_url dropped: more than %zu a second\n", kOpenUrlsPerSecond);
  } else {
    // With a limit of 3 a second, a fourth allowed address within one second is dropped by the
    // branch above.
    m_platform.shell.OpenUrl(base::WithoutMailAttachments(url));
  }
  // The event is reported whether the address was opened, refused or dropped.
  ReportEvent(std::string(protocol::kEventOpenUrl));
}

void CTarnelDlg::SendToPage(const json& notification) {
  TARNEL_ASSERT_UI_THREAD(m_uiThread);
  // Until the browser view exists, notifications are dropped, not queued.
  if (!m_webView) return;
  m_webView->PostWebMessageAsJson(WidenThreadAcp(bridge::SerializeNotification(notification)));
}

}  // namespace tarnel::window
