#pragma once
// The WebView2 SDK's declarations: WebView2.h of the NuGet package
// Microsoft.Web.WebView2 that scripts/windows/deps.sh stages into the
// dependency prefix (a system include folder, so its MSVC-only pragmas do not
// warn). Its C++ interfaces and IIDs are what the host calls and the test
// fakes implement. sdk_shim/ supplies the one header it names that mingw-w64
// spells differently.
#include "platform/win32/windows_api.h"

#include <WebView2.h>

namespace tarnel::platform::win32::webview2 {

// The undocumented export of the runtime's EmbeddedBrowserWebView.dll that
// the SDK's loader calls once it has found the runtime: whether to join a
// browser process already running for the same data folder, the runtime's
// kind (0 for an installed one), the data folder, options, the handler.
using CreateRuntimeEnvironmentFunction =
    HRESULT(STDMETHODCALLTYPE*)(bool joinRunningInstance, int runtimeKind, PCWSTR userDataFolder, IUnknown* options,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// The runtime kind of an installed (Evergreen) runtime.
inline constexpr int kInstalledRuntime = 0;

}  // namespace tarnel::platform::win32::webview2
