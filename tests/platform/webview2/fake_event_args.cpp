/*
 * Implements the reads and answers of the argument fakes: strings go out as COM task allocations
 * made by ComStringCopy, and every value the host sets is appended for the test to inspect.
 */
#include "fake_event_args.h"

namespace tarnel::platform::win32::webview2::testing {

HRESULT FakeMessageArgs::get_Source(LPWSTR* value) {
  *value = ComStringCopy(source);
  return S_OK;
}

HRESULT FakeMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  // Counted before the check, so a read of a non-string message still counts.
  ++stringReads;
  *value = nullptr;
  if (!text) return E_INVALIDARG;
  *value = ComStringCopy(*text);
  return S_OK;
}

HRESULT FakeNewWindowArgs::get_Uri(LPWSTR* value) {
  *value = ComStringCopy(uri);
  return S_OK;
}

HRESULT FakeNewWindowArgs::put_NewWindow(ICoreWebView2*) {
  // Only counted: the given view is neither kept nor referenced.
  ++newWindowsGiven;
  return S_OK;
}

HRESULT FakeNewWindowArgs::put_Handled(BOOL value) {
  handled.push_back(value);
  return S_OK;
}

HRESULT FakeNavigationArgs::get_Uri(LPWSTR* value) {
  *value = nullptr;
  if (uriFails) return E_FAIL;
  *value = ComStringCopy(uri);
  return S_OK;
}

HRESULT FakeNavigationArgs::get_IsUserInitiated(BOOL* value) {
  *value = userInitiated ? TRUE : FALSE;
  return S_OK;
}

HRESULT FakeNavigationArgs::put_Cancel(BOOL value) {
  cancels.push_back(value);
  return S_OK;
}

HRESULT FakeDownloadArgs::put_Cancel(BOOL value) {
  cancels.push_back(value);
  return S_OK;
}

HRESULT FakeDownloadArgs::put_ResultFilePath(LPCWSTR path) {
  // A null path is kept as an empty string, so the call is still recorded.
  resultPaths.emplace_back(path != nullptr ? path : L"");
  return S_OK;
}

HRESULT FakeDownloadArgs::put_Handled(BOOL value) {
  handled.push_back(value);
  return S_OK;
}

}  // namespace tarnel::platform::win32::webview2::testing
