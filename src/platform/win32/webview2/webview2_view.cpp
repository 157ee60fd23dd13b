/*
 * Implements IWebView over one ICoreWebView2. The constructor registers the navigation, frame,
 * new-window and download handlers before any Navigate. Each handler captures the shared State
 * rather than the view, so a handler the runtime calls after Detach sees `detached` and changes
 * nothing. Navigate records the trusted origin that every handler checks. Page messages pass
 * through OnWebMessageReceived, may be held until ReadBackground's script answers or its timer
 * fires, and reach the receivers only through Deliver on the UI scheduler.
 */
#include "platform/win32/webview2/webview2_view.h"
#include "base/script_text.h"

#include <iostream>
#include <optional>
#include <utility>

#include "base/page_background.h"
#include "base/url_rules.h"
#include "base/wide_text.h"
#include "platform/win32/webview2/com_string.h"
#include "platform/win32/webview2/webview2_callbacks.h"
#include "platform/win32/webview2/webview2_policy.h"

namespace tarnel::platform::win32::webview2 {
namespace {

// Returns an empty pointer when the view is null or get_Settings fails; WebView2Settings then
// ignores every Put.
ComPtr<ICoreWebView2Settings> SettingsOf(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  if (view == nullptr || FAILED(view->get_Settings(settings.Receive()))) return {};
  return settings;
}

}  // namespace

void WebView2Settings::PutIsScriptEnabled(bool enabled) {
  if (settings_) settings_->put_IsScriptEnabled(enabled ? TRUE : FALSE);
}

void WebView2Settings::PutAreDefaultScriptDialogsEnabled(bool enabled) {
  if (settings_) settings_->put_AreDefaultScriptDialogsEnabled(enabled ? TRUE : FALSE);
}

void WebView2Settings::PutIsWebMessageEnabled(bool enabled) {
  if (settings_) settings_->put_IsWebMessageEnabled(enabled ? TRUE : FALSE);
}

void WebView2Settings::PutAreDevToolsEnabled(bool enabled) {
  if (settings_) settings_->put_AreDevToolsEnabled(enabled ? TRUE : FALSE);
}

void WebView2Settings::PutAreDefaultContextMenusEnabled(bool enabled) {
  if (settings_) settings_->put_AreDefaultContextMenusEnabled(enabled ? TRUE : FALSE);
}

WebView2View::WebView2View(ComPtr<ICoreWebView2> view, UiScheduler schedule, OpenInBrowser openInBrowser,
                           SetBackground set_background, DelayedScheduler later)
    : view_(std::move(view)), settings_(SettingsOf(view_.Get())), state_(std::make_shared<State>()) {
  state_->schedule = std::move(schedule);
  state_->openInBrowser = std::move(openInBrowser);
  state_->set_background = std::move(set_background);
  state_->later = std::move(later);
  // With a null view the State is still filled in, but no handler is registered and every public
  // method returns early.
  if (!view_) return;
  // Registered before the first navigation, so that none escapes the policy.
  RegisterPolicies();
}

void WebView2View::RegisterPolicies() {
  std::shared_ptr<State> state = state_;
  // Each handler is released right after its add_ call; from then on, only the reference the
  // runtime takes on registering keeps it alive.
  ICoreWebView2NavigationStartingEventHandler* navigation = NavigationStartingCallback::Create(
      [state](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { OnNavigationStarting(state, args); });
  // Each success flag lets Detach remove only the tokens that were actually registered.
  navigationRegistered_ = SUCCEEDED(view_->add_NavigationStarting(navigation, &navigationToken_));
  navigation->Release();

  ICoreWebView2NavigationStartingEventHandler* frameNavigation =
      NavigationStartingCallback::Create([state](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        OnFrameNavigationStarting(state, args);
      });
  frameNavigationRegistered_ = SUCCEEDED(view_->add_FrameNavigationStarting(frameNavigation, &frameNavigationToken_));
  frameNavigation->Release();

  ICoreWebView2NewWindowRequestedEventHandler* newWindow = NewWindowRequestedCallback::Create(
      [state](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { OnNewWindowRequested(state, args); });
  newWindowRegistered_ = SUCCEEDED(view_->add_NewWindowRequested(newWindow, &newWindowToken_));
  newWindow->Release();

  view4_ = view_.Query<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (view4_) {
    ICoreWebView2DownloadStartingEventHandler* download = DownloadStartingCallback::Create(
        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { OnDownloadStarting(args); });
    downloadRegistered_ = SUCCEEDED(view4_->add_DownloadStarting(download, &downloadToken_));
    download->Release();
  }
  if (!downloadRegistered_) std::cerr << "tarnel: this WebView2 runtime cannot refuse the page's downloads\n";
}

WebView2View::~WebView2View() { Detach(); }

// Sets `detached` first so that UI tasks already queued do nothing. Clearing the receivers and
// held messages drops the caller's callbacks. Safe to call twice: the second call finds view_ null
// and stops after clearing.
void WebView2View::Detach() {
  state_->detached = true;
  state_->receivers.clear();
  state_->held.clear();
  state_->set_background = nullptr;
  if (!view_) return;
  if (navigationRegistered_) view_->remove_NavigationStarting(navigationToken_);
  if (frameNavigationRegistered_) view_->remove_FrameNavigationStarting(frameNavigationToken_);
  if (newWindowRegistered_) view_->remove_NewWindowRequested(newWindowToken_);
  // view4_ is non-null whenever downloadRegistered_ is true.
  if (downloadRegistered_) view4_->remove_DownloadStarting(downloadToken_);
  if (messageRegistered_) view_->remove_WebMessageReceived(messageToken_);
  navigationRegistered_ = frameNavigationRegistered_ = newWindowRegistered_ = downloadRegistered_ = messageRegistered_ =
      false;
  view4_.Reset();
  view_.Reset();
}

void WebView2View::Navigate(const std::string& url) {
  // An empty address leaves the trusted origin unchanged.
  if (!view_ || url.empty()) return;
  // The address asked for, not where a redirect of it ends, names the origin
  // the main frame may show.
  state_->trustedOrigin = base::OriginOf(url);
  // With an empty origin DecideNavigation trusts nothing, so the handler cancels even this
  // navigation, and no page message is accepted.
  if (state_->trustedOrigin.empty()) {
    std::cerr << "tarnel: the page address has no web origin; nothing will be shown\n";
  }
  const std::wstring wide = base::Utf8ToWide(url);
  const HRESULT result = view_->Navigate(wide.c_str());
  if (FAILED(result)) {
    std::cerr << "tarnel: WebView2 refused the navigation (0x" << std::hex << result << std::dec << ")\n";
  }
}

void WebView2View::AddWebMessageReceived(WebMessageReceived handler) {
  if (!view_ || !handler) return;
  state_->receivers.push_back(std::move(handler));
  // The runtime handler is registered only once for all receivers. After a failed registration the
  // next call tries again.
  if (messageRegistered_) return;
  std::shared_ptr<State> state = state_;
  ICoreWebView2WebMessageReceivedEventHandler* message = WebMessageReceivedCallback::Create(
      [state](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        OnWebMessageReceived(state, sender, args);
      });
  messageRegistered_ = SUCCEEDED(view_->add_WebMessageReceived(message, &messageToken_));
  message->Release();
}

void WebView2View::PostWebMessageAsJson(const std::string& json) {
  if (!view_) return;
  const std::wstring wide = base::Utf8ToWide(json);
  view_->PostWebMessageAsJson(wide.c_str());
}

void WebView2View::HandOver(const std::shared_ptr<State>& state, const std::string& url) {
  // Without a scheduler nothing is opened. `detached` is checked when the task runs, since Detach
  // may come in between.
  if (!state->schedule) return;
  state->schedule([state, url] {
    if (!state->detached && state->openInBrowser) state->openInBrowser(url);
  });
}

void WebView2View::OnNavigationStarting(const std::shared_ptr<State>& state,
                                        ICoreWebView2NavigationStartingEventArgs* args) {
  if (args == nullptr || state->detached) return;
  LPWSTR rawUri = nullptr;
  const HRESULT uriResult = args->get_Uri(&rawUri);
  const std::string uri = base::WideToUtf8(TakeComString(rawUri));
  BOOL userInitiated = FALSE;
  // An unreadable flag counts as not user-started, so nothing is handed out.
  if (FAILED(args->get_IsUserInitiated(&userInitiated))) userInitiated = FALSE;
  // An address that cannot be read is not on the trusted origin either.
  const NavigationDecision decision =
      DecideNavigation(SUCCEEDED(uriResult) ? uri : std::string(), state->trustedOrigin, userInitiated != FALSE);
  if (!decision.cancel) return;
  args->put_Cancel(TRUE);
  std::cerr << "tarnel: refused a navigation to \"" << uri << "\"\n";
  if (decision.openOutside) HandOver(state, *decision.openOutside);
}

void WebView2View::OnFrameNavigationStarting(const std::shared_ptr<State>& state,
                                             ICoreWebView2NavigationStartingEventArgs* args) {
  if (args == nullptr) return;
  LPWSTR rawUri = nullptr;
  const HRESULT uriResult = args->get_Uri(&rawUri);
  const std::string uri = base::WideToUtf8(TakeComString(rawUri));
  // Once the browser is gone nothing loads anywhere either.
  if (!state->detached && SUCCEEDED(uriResult) && AllowsFrameNavigation(uri)) return;
  args->put_Cancel(TRUE);
  std::cerr << "tarnel: refused a frame navigation to \"" << uri << "\"\n";
}

void WebView2View::OnDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args) {
  if (args == nullptr) return;
  // Cancelled, the download shows no save dialog and writes nothing: files
  // arrive only through the page's "dnld" message.
  args->put_Cancel(TRUE);
  std::cerr << "tarnel: refused a download the browser started\n";
}

void WebView2View::OnNewWindowRequested(const std::shared_ptr<State>& state,
                                        ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (args == nullptr) return;
  // Handled with no new window given: the runtime opens nothing.
  args->put_Handled(TRUE);
  if (state->detached) return;
  LPWSTR rawUri = nullptr;
  const HRESULT uriResult = args->get_Uri(&rawUri);
  const std::string uri = base::WideToUtf8(TakeComString(rawUri));
  // An unreadable address is treated like a non-web one: logged and dropped.
  const std::optional<std::string> target = SUCCEEDED(uriResult) ? NewWindowTarget(uri) : std::nullopt;
  if (target) {
    HandOver(state, *target);
  } else {
    std::cerr << "tarnel: ignored a new window for \"" << uri << "\"\n";
  }
}

void WebView2View::OnWebMessageReceived(const std::shared_ptr<State>& state, ICoreWebView2* sender,
                                        ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (args == nullptr || state->detached) return;
  LPWSTR rawSource = nullptr;
  const HRESULT sourceResult = args->get_Source(&rawSource);
  const std::string source = base::WideToUtf8(TakeComString(rawSource));
  if (FAILED(sourceResult) || !AcceptsMessageFrom(source, state->trustedOrigin)) {
    std::cerr << "tarnel: ignored a page message from \"" << source << "\"\n";
    return;
  }
  LPWSTR rawText = nullptr;
  const HRESULT textResult = args->TryGetWebMessageAsString(&rawText);
  const std::wstring text = TakeComString(rawText);
  // More UTF-16 units than a page message may have bytes can never be one:
  // dropped before it is converted or copied any further.
  if (text.size() > base::kMaxPageMessageBytes) {
    std::cerr << "tarnel: ignored a page message of more than " << base::kMaxPageMessageBytes << " bytes\n";
    return;
  }
  // A non-string message (E_INVALIDARG) reaches the receivers as nullopt.
  std::optional<std::string> message;
  if (SUCCEEDED(textResult)) {
    message = base::WideToUtf8(text);
  } else if (textResult != E_INVALIDARG) {
    // E_INVALIDARG says the page posted a non-string; anything else is a message that could not be read.
    std::cerr << "tarnel: could not read a page message\n";
    return;
  }
  // Without a scheduler nothing is delivered or held.
  if (!state->schedule) return;
  // Only the first message that meets all three conditions starts the read. A message delivered
  // while the state is still kUnread (for example one with a null sender) leaves the next message
  // free to start it.
  if (state->background == Background::kUnread && state->set_background && sender != nullptr) {
    state->held.push_back(std::move(message));
    ReadBackground(state, sender);
    return;
  }
  // Messages arriving during the read queue behind the first, in arrival order.
  if (state->background == Background::kReading) {
    state->held.push_back(std::move(message));
    return;
  }
  Deliver(state, {std::move(message)});
}

// A batch runs in one UI task. `detached` is checked before each message, so Detach stops the
// batch midway. A receiver added while one message is handled gets the next.
void WebView2View::Deliver(const std::shared_ptr<State>& state, std::vector<std::optional<std::string>> messages) {
  state->schedule([state, messages = std::move(messages)] {
    for (const std::optional<std::string>& message : messages) {
      if (state->detached) return;
      // A receiver may add another: iterate over a copy.
      const std::vector<WebMessageReceived> receivers = state->receivers;
      for (const WebMessageReceived& receiver : receivers) receiver(message);
    }
  });
}

void WebView2View::ReadBackground(const std::shared_ptr<State>& state, ICoreWebView2* view) {
  // Set before ExecuteScript, so any message arriving before the answer is held.
  state->background = Background::kReading;
  ICoreWebView2ExecuteScriptCompletedHandler* handler =
      ExecuteScriptCallback::Create([state](HRESULT result, LPCWSTR json) {
        std::optional<base::OpaqueColour> colour;
        if (SUCCEEDED(result) && json != nullptr) colour = base::PageBackgroundFromJson(base::WideToUtf8(json));
        state->schedule([state, colour] {
          if (state->detached) return;
          // Late too: the colour still serves every later resize.
          if (colour && state->set_background) {
            // Alpha is forced to 255, so the background is always opaque.
            state->set_background(COREWEBVIEW2_COLOR{255, colour->red, colour->green, colour->blue});
          }
          if (state->background == Background::kReading) ReleaseHeld(state);
        });
      });
  const std::wstring script = base::Utf8ToWide(base::kPageBackgroundScript);
  const HRESULT started = view->ExecuteScript(script.c_str(), handler);
  handler->Release();
  if (FAILED(started)) {
    std::cerr << "tarnel: could not read the page's background colour (0x" << std::hex << started << std::dec << ")\n";
    // A script that could not start releases the held messages at once; no colour is set.
    ReleaseHeld(state);
    return;
  }
  // The page's messages never wait on a script that does not answer.
  if (state->later) {
    // The timer and the script's answer race. Whichever runs first while the state is kReading
    // releases the messages; the other sees kRead and does nothing.
    state->later(kBackgroundWait, [state] {
      if (state->detached || state->background != Background::kReading) return;
      ReleaseHeld(state);
    });
  }
}

void WebView2View::ReleaseHeld(const std::shared_ptr<State>& state) {
  state->background = Background::kRead;
  Deliver(state, std::exchange(state->held, {}));
}

}  // namespace tarnel::platform::win32::webview2
