/*
 * Declares the settings and view fakes the controller hands to the host. The settings fake turns
 * each supported put_ call into a "name=0|1" entry. The view records navigations, posted JSON and
 * scripts, keeps one reference to each handler the host registers in a public slot, and gives the
 * test Raise and CompleteScript to drive those handlers. Tests read the public fields directly
 * after exercising the host, and HandlersHeld together with removals shows whether every
 * registration was undone.
 */
#pragma once
// Recording fakes of the browser view and its settings. The view is an
// ICoreWebView2_4 (it answers for it unless told not to), holds the handlers
// the host registers and raises their events when the test asks.
#include <string>
#include <vector>

#include "fake_unknown.h"

namespace tarnel::platform::win32::webview2::testing {

// Only the script, web message, default dialog, dev tools and default context menu switches are
// recorded; every other getter and setter answers E_NOTIMPL, so a host that calls one sees a
// failure.
class FakeSettings final : public FakeUnknown<ICoreWebView2Settings> {
 public:
  TARNEL_FAKE_UNUSED(get_IsScriptEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override { return Record("IsScriptEnabled", value); }
  TARNEL_FAKE_UNUSED(get_IsWebMessageEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override {
    return Record("IsWebMessageEnabled", value);
  }
  TARNEL_FAKE_UNUSED(get_AreDefaultScriptDialogsEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override {
    return Record("AreDefaultScriptDialogsEnabled", value);
  }
  TARNEL_FAKE_UNUSED(get_IsStatusBarEnabled, BOOL*)
  TARNEL_FAKE_UNUSED(put_IsStatusBarEnabled, BOOL)
  TARNEL_FAKE_UNUSED(get_AreDevToolsEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override { return Record("AreDevToolsEnabled", value); }
  TARNEL_FAKE_UNUSED(get_AreDefaultContextMenusEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
    return Record("AreDefaultContextMenusEnabled", value);
  }
  TARNEL_FAKE_UNUSED(get_AreHostObjectsAllowed, BOOL*)
  TARNEL_FAKE_UNUSED(put_AreHostObjectsAllowed, BOOL)
  TARNEL_FAKE_UNUSED(get_IsZoomControlEnabled, BOOL*)
  TARNEL_FAKE_UNUSED(put_IsZoomControlEnabled, BOOL)
  TARNEL_FAKE_UNUSED(get_IsBuiltInErrorPageEnabled, BOOL*)
  TARNEL_FAKE_UNUSED(put_IsBuiltInErrorPageEnabled, BOOL)

  // "name=0|1" in call order.
  std::vector<std::string> calls;

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2Settings); }
  // Appends "=1" for any nonzero BOOL and "=0" for zero, so put_AreDevToolsEnabled(FALSE) becomes
  // "AreDevToolsEnabled=0"; the call always succeeds.
  HRESULT Record(const char* name, BOOL value) {
    calls.push_back(std::string(name) + (value ? "=1" : "=0"));
    return S_OK;
  }
};

// Derives from ICoreWebView2_4, so every method of the four interfaces needs an override; only the
// ones the host uses do real work.
class FakeWebView final : public FakeUnknown<ICoreWebView2_4> {
 public:
  // A null settings pointer makes get_Settings fail with E_FAIL.
  explicit FakeWebView(FakeSettings* settings) : settings(settings) {}

  // Raise the events through the handlers the host registered.
  void RaiseWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args);
  // Each Raise invokes the registered handler with this view as sender and the test's args, and
  // does nothing when the slot is empty.
  void RaiseNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args);
  void RaiseNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void RaiseFrameNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void RaiseDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args);
  // Runs the completion of the last script still pending, then lets it go.
  void CompleteScript(HRESULT result, const wchar_t* json);
  // Handlers the runtime side still holds.
  int HandlersHeld() const;

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override;
  // A host that starts calling a method declared this way gets E_NOTIMPL rather than a silent
  // success.
  TARNEL_FAKE_UNUSED(get_Source, LPWSTR*)
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  // NavigateToString is not recorded in navigations.
  TARNEL_FAKE_UNUSED(NavigateToString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  // Each remove_ method accepts only its own event's token and releases that slot's handler.
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  TARNEL_FAKE_UNUSED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_ContentLoading, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_SourceChanged, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_HistoryChanged, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_NavigationCompleted, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override;
  // FrameNavigationStarting has its own slot and token, though it shares the handler type with
  // NavigationStarting.
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override;
  TARNEL_FAKE_UNUSED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                     EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_FrameNavigationCompleted, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_ScriptDialogOpening, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_PermissionRequested, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_ProcessFailed, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(AddScriptToExecuteOnDocumentCreated, LPCWSTR,
                     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)
  TARNEL_FAKE_UNUSED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  TARNEL_FAKE_UNUSED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                     ICoreWebView2CapturePreviewCompletedHandler*)
  TARNEL_FAKE_UNUSED(Reload)
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  // Posting as a string is not recorded; only PostWebMessageAsJson appends to postedJson.
  TARNEL_FAKE_UNUSED(PostWebMessageAsString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  TARNEL_FAKE_UNUSED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  TARNEL_FAKE_UNUSED(get_BrowserProcessId, UINT32*)
  TARNEL_FAKE_UNUSED(get_CanGoBack, BOOL*)
  TARNEL_FAKE_UNUSED(get_CanGoForward, BOOL*)
  TARNEL_FAKE_UNUSED(GoBack)
  TARNEL_FAKE_UNUSED(GoForward)
  TARNEL_FAKE_UNUSED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  TARNEL_FAKE_UNUSED(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  TARNEL_FAKE_UNUSED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_DocumentTitleChanged, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(get_DocumentTitle, LPWSTR*)
  TARNEL_FAKE_UNUSED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  TARNEL_FAKE_UNUSED(RemoveHostObjectFromScript, LPCWSTR)
  TARNEL_FAKE_UNUSED(OpenDevToolsWindow)
  TARNEL_FAKE_UNUSED(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                     EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(get_ContainsFullScreenElement, BOOL*)
  TARNEL_FAKE_UNUSED(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_WebResourceRequested, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(AddWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  TARNEL_FAKE_UNUSED(RemoveWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  TARNEL_FAKE_UNUSED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_WindowCloseRequested, EventRegistrationToken)
  // ICoreWebView2_2
  TARNEL_FAKE_UNUSED(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*,
                     EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_WebResourceResponseReceived, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
  TARNEL_FAKE_UNUSED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_DOMContentLoaded, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(get_CookieManager, ICoreWebView2CookieManager**)
  TARNEL_FAKE_UNUSED(get_Environment, ICoreWebView2Environment**)
  // ICoreWebView2_3
  TARNEL_FAKE_UNUSED(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
  TARNEL_FAKE_UNUSED(Resume)
  TARNEL_FAKE_UNUSED(get_IsSuspended, BOOL*)
  TARNEL_FAKE_UNUSED(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
  TARNEL_FAKE_UNUSED(ClearVirtualHostNameToFolderMapping, LPCWSTR)
  // ICoreWebView2_4
  TARNEL_FAKE_UNUSED(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_FrameCreated, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  // DownloadStarting comes from ICoreWebView2_4; a host that asks for that interface through
  // QueryInterface only finds it when answersWebView4 is set.
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;

  // Handed out by get_Settings with one added reference per call.
  FakeSettings* settings;
  // Whether QueryInterface hands out ICoreWebView2_4 (an older runtime does not).
  bool answersWebView4 = true;
  // Every URI passed to Navigate, in order; the controller's background check reads whether it is
  // empty.
  std::vector<std::wstring> navigations;
  // Each JSON string posted, in call order.
  std::vector<std::wstring> postedJson;
  // Each slot holds one reference taken at registration, released by the matching removal or when
  // a later registration replaces it; null means nothing is registered.
  ICoreWebView2WebMessageReceivedEventHandler* messageHandler = nullptr;
  // Invoked by RaiseNewWindow with args the test builds, whose recorded answers the test reads
  // afterwards.
  ICoreWebView2NewWindowRequestedEventHandler* newWindowHandler = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigationHandler = nullptr;
  // Kept apart from navigationHandler so the two events can be raised and removed separately.
  ICoreWebView2NavigationStartingEventHandler* frameNavigationHandler = nullptr;
  ICoreWebView2DownloadStartingEventHandler* downloadHandler = nullptr;
  // Scripts run, in order. A script completes inside the call with
  // scriptAnswer unless scriptsWait; then it waits for CompleteScript.
  std::vector<std::wstring> scripts;
  // A failure here is returned by ExecuteScript after the script is recorded, without completing
  // or holding its handler.
  HRESULT scriptResult = S_OK;
  bool scriptsWait = false;
  // Passed to the completion as its JSON text when scripts do not wait.
  std::wstring scriptAnswer = L"null";
  // Holds one reference while a script waits; cleared by CompleteScript.
  ICoreWebView2ExecuteScriptCompletedHandler* scriptHandler = nullptr;
  // Counts add_WebMessageReceived calls, including ones rejected for a null handler or token.
  int messageRegistrations = 0;
  // Counts successful removals across all five events together, not per event.
  int removals = 0;

 private:
  // ICoreWebView2_2 to ICoreWebView2_4 are answered only when answersWebView4 is set.
  bool Answers(REFIID iid) const override;
};

}  // namespace tarnel::platform::win32::webview2::testing
