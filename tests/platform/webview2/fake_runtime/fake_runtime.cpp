// A stand-in for the installed runtime's EmbeddedBrowserWebView.dll, built as
// a DLL: its export that creates an environment records how it was called and
// completes at once with the result the test chose, without an environment.
// The tests copy it to where an installed runtime version would be.
#include "platform/win32/webview2/webview2_sdk.h"

#include <cwchar>

#include "fake_runtime_record.h"

namespace {

FakeRuntimeRecord record;
HRESULT completion = E_FAIL;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool joinRunningInstance, int runtimeKind, PCWSTR userDataFolder,
                                                IUnknown* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ++record.runtimeCalls;
  record.joinRunningInstance = joinRunningInstance;
  record.runtimeKind = runtimeKind;
  record.hadOptions = options != nullptr;
  std::wcsncpy(record.userDataFolder, userDataFolder != nullptr ? userDataFolder : L"<null>",
               sizeof(record.userDataFolder) / sizeof(wchar_t) - 1);
  handler->Invoke(completion, nullptr);
  return S_OK;
}

// For the tests: what was recorded, and the result of the next completions.
__declspec(dllexport) const FakeRuntimeRecord* FakeRuntimeRecordOf() { return &record; }
__declspec(dllexport) void FakeRuntimeCompleteWith(HRESULT result) { completion = result; }

}  // extern "C"
