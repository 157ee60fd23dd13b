/*
 * Declares the argument fakes a test passes to FakeWebView's Raise methods. Each serves the fixed
 * values given at construction to the getters the host calls, and records what the host sets back
 * (cancel, handled, result path, new window) for the test to assert on afterwards. Every method
 * declared through TARNEL_FAKE_UNUSED answers E_NOTIMPL.
 */
#pragma once
// Recording fakes of the event arguments the host reads and answers.
#include <optional>
#include <string>
#include <vector>

#include "fake_unknown.h"

namespace tarnel::platform::win32::webview2::testing {

class FakeMessageArgs final : public FakeUnknown<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // No text: the page posted a non-string.
  FakeMessageArgs(std::wstring source, std::optional<std::wstring> text)
      : source(std::move(source)), text(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
  TARNEL_FAKE_UNUSED(get_WebMessageAsJson, LPWSTR*)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

  // Handed out by get_Source on every call, whether or not there is text.
  std::wstring source;
  std::optional<std::wstring> text;
  // Counts TryGetWebMessageAsString calls, failed ones included.
  int stringReads = 0;

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs); }
};

class FakeNewWindowArgs final : public FakeUnknown<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // get_Uri hands out a fresh copy of uri on each call.
  explicit FakeNewWindowArgs(std::wstring uri) : uri(std::move(uri)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  TARNEL_FAKE_UNUSED(get_NewWindow, ICoreWebView2**)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  TARNEL_FAKE_UNUSED(get_Handled, BOOL*)
  TARNEL_FAKE_UNUSED(get_IsUserInitiated, BOOL*)
  TARNEL_FAKE_UNUSED(GetDeferral, ICoreWebView2Deferral**)
  TARNEL_FAKE_UNUSED(get_WindowFeatures, ICoreWebView2WindowFeatures**)

  std::wstring uri;
  // One entry per put_Handled call, in order.
  std::vector<BOOL> handled;
  int newWindowsGiven = 0;

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2NewWindowRequestedEventArgs); }
};

// The arguments of NavigationStarting and FrameNavigationStarting alike.
class FakeNavigationArgs final : public FakeUnknown<ICoreWebView2NavigationStartingEventArgs> {
 public:
  // userInitiated is answered as TRUE or FALSE by get_IsUserInitiated.
  FakeNavigationArgs(std::wstring uri, bool userInitiated) : uri(std::move(uri)), userInitiated(userInitiated) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  TARNEL_FAKE_UNUSED(get_IsRedirected, BOOL*)
  TARNEL_FAKE_UNUSED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  TARNEL_FAKE_UNUSED(get_Cancel, BOOL*)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  TARNEL_FAKE_UNUSED(get_NavigationId, UINT64*)

  std::wstring uri;
  bool userInitiated;
  // Fails get_Uri, as for an address the runtime cannot hand out.
  bool uriFails = false;
  // Every put_Cancel value in call order, so a test can tell a cancel from an explicit FALSE or
  // from no answer at all.
  std::vector<BOOL> cancels;

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2NavigationStartingEventArgs); }
};

// Built with no values: the host only writes to it, and cancels, handled and resultPaths record
// each write.
class FakeDownloadArgs final : public FakeUnknown<ICoreWebView2DownloadStartingEventArgs> {
 public:
  TARNEL_FAKE_UNUSED(get_DownloadOperation, ICoreWebView2DownloadOperation**)
  TARNEL_FAKE_UNUSED(get_Cancel, BOOL*)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  TARNEL_FAKE_UNUSED(get_ResultFilePath, LPWSTR*)
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override;
  TARNEL_FAKE_UNUSED(get_Handled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  TARNEL_FAKE_UNUSED(GetDeferral, ICoreWebView2Deferral**)

  std::vector<BOOL> cancels;
  std::vector<BOOL> handled;
  // Null paths appear here as empty strings.
  std::vector<std::wstring> resultPaths;

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2DownloadStartingEventArgs); }
};

}  // namespace tarnel::platform::win32::webview2::testing
