/*
 * Implements the view fake. Event registration goes through the shared Add and Remove helpers,
 * which keep one reference to each registered handler in that event's slot and match a removal by
 * a per-event token. The Raise methods invoke whatever handler a slot holds. ExecuteScript either
 * completes at once or parks its handler for CompleteScript. HandlersHeld lets a test check that
 * the host unregistered everything.
 */
#include "fake_web_view.h"

namespace tarnel::platform::win32::webview2::testing {
namespace {

// The tokens the fake hands out, one per event, so a removal with another
// event's token is caught.
constexpr std::int64_t kNavigationToken = 7;
constexpr std::int64_t kFrameNavigationToken = 15;
constexpr std::int64_t kMessageToken = 34;
constexpr std::int64_t kNewWindowToken = 44;
constexpr std::int64_t kDownloadToken = 61;

// Rejects a null handler or token with E_POINTER before holding anything; otherwise replaces
// whatever handler the slot held and writes the event's token value.
template <typename Handler>
HRESULT Add(Handler*& slot, Handler* handler, EventRegistrationToken* token, std::int64_t value) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  HoldHandler(slot, handler);
  token->value = value;
  return S_OK;
}

// Only the event's own token is accepted: removing FrameNavigationStarting with
// NavigationStarting's token 7 fails with E_INVALIDARG because 7 is not 15, and it neither counts
// nor releases. A right token counts even when the slot is already empty.
template <typename Handler>
HRESULT Remove(Handler*& slot, EventRegistrationToken token, std::int64_t value, int& removals) {
  if (token.value != value) return E_INVALIDARG;
  ++removals;
  ReleaseHandler(slot);
  return S_OK;
}

}  // namespace

// ICoreWebView2 is always answered; the three newer interfaces are answered only together, when
// answersWebView4 is set.
bool FakeWebView::Answers(REFIID iid) const {
  return IsEqualIID(iid, IID_ICoreWebView2) ||
         (answersWebView4 && (IsEqualIID(iid, IID_ICoreWebView2_2) || IsEqualIID(iid, IID_ICoreWebView2_3) ||
                              IsEqualIID(iid, IID_ICoreWebView2_4)));
}

HRESULT FakeWebView::get_Settings(ICoreWebView2Settings** value) {
  *value = nullptr;
  // Without settings the call fails and the out value stays null.
  if (settings == nullptr) return E_FAIL;
  settings->AddRef();
  *value = settings->Get();
  return S_OK;
}

HRESULT FakeWebView::Navigate(LPCWSTR uri) {
  navigations.emplace_back(uri);
  return S_OK;
}

HRESULT FakeWebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  scripts.emplace_back(script);
  // The script is recorded before the failure check, so a failed run still shows up in scripts.
  if (FAILED(scriptResult)) return scriptResult;
  // Completes inside the call with scriptAnswer and returns the handler's own result.
  if (!scriptsWait) return handler->Invoke(S_OK, scriptAnswer.c_str());
  // Parks the handler; a second waiting script releases the first one's handler, so CompleteScript
  // only reaches the latest.
  HoldHandler(scriptHandler, handler);
  return S_OK;
}

HRESULT FakeWebView::PostWebMessageAsJson(LPCWSTR json) {
  postedJson.emplace_back(json);
  return S_OK;
}

HRESULT FakeWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
  return Add(navigationHandler, handler, token, kNavigationToken);
}

HRESULT FakeWebView::remove_NavigationStarting(EventRegistrationToken token) {
  return Remove(navigationHandler, token, kNavigationToken, removals);
}

HRESULT FakeWebView::add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                 EventRegistrationToken* token) {
  return Add(frameNavigationHandler, handler, token, kFrameNavigationToken);
}

HRESULT FakeWebView::remove_FrameNavigationStarting(EventRegistrationToken token) {
  return Remove(frameNavigationHandler, token, kFrameNavigationToken, removals);
}

HRESULT FakeWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                            EventRegistrationToken* token) {
  // Counted before Add, so a registration rejected with E_POINTER also counts.
  ++messageRegistrations;
  return Add(messageHandler, handler, token, kMessageToken);
}

HRESULT FakeWebView::remove_WebMessageReceived(EventRegistrationToken token) {
  return Remove(messageHandler, token, kMessageToken, removals);
}

HRESULT FakeWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                            EventRegistrationToken* token) {
  return Add(newWindowHandler, handler, token, kNewWindowToken);
}

HRESULT FakeWebView::remove_NewWindowRequested(EventRegistrationToken token) {
  return Remove(newWindowHandler, token, kNewWindowToken, removals);
}

HRESULT FakeWebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                          EventRegistrationToken* token) {
  return Add(downloadHandler, handler, token, kDownloadToken);
}

HRESULT FakeWebView::remove_DownloadStarting(EventRegistrationToken token) {
  return Remove(downloadHandler, token, kDownloadToken, removals);
}

void FakeWebView::RaiseWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // With no handler registered the event is dropped silently, as it is after a removal.
  if (messageHandler != nullptr) messageHandler->Invoke(this, args);
}

void FakeWebView::RaiseNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (newWindowHandler != nullptr) newWindowHandler->Invoke(this, args);
}

void FakeWebView::RaiseNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  if (navigationHandler != nullptr) navigationHandler->Invoke(this, args);
}

void FakeWebView::RaiseFrameNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  if (frameNavigationHandler != nullptr) frameNavigationHandler->Invoke(this, args);
}

void FakeWebView::RaiseDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args) {
  if (downloadHandler != nullptr) downloadHandler->Invoke(this, args);
}

void FakeWebView::CompleteScript(HRESULT result, const wchar_t* json) {
  // Clears the slot after invoking, so a second CompleteScript does nothing until another script
  // waits.
  if (scriptHandler == nullptr) return;
  scriptHandler->Invoke(result, json);
  ReleaseHandler(scriptHandler);
}

// Counts the non-null slots among the five event handlers and the waiting script handler: with a
// message handler, a navigation handler and one waiting script it returns 3.
int FakeWebView::HandlersHeld() const {
  int held = 0;
  for (const void* handler :
       {static_cast<const void*>(messageHandler), static_cast<const void*>(newWindowHandler),
        static_cast<const void*>(navigationHandler), static_cast<const void*>(frameNavigationHandler),
        static_cast<const void*>(downloadHandler), static_cast<const void*>(scriptHandler)}) {
    if (handler != nullptr) ++held;
  }
  return held;
}

}  // namespace tarnel::platform::win32::webview2::testing
