#pragma once
// The real environment factory: the installed Evergreen WebView2 runtime,
// found by the registry and its default install folders
// (webview2_registry.h), started through its own DLL as the SDK's loader
// would. No loader DLL is looked for: the executable's folder (often the
// user's Downloads) is never searched for code.
#include "platform/win32/windows_api.h"

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/webview2/webview2_host.h"
#include "platform/win32/webview2/webview2_registry.h"
#include "platform/win32/webview2/webview2_sdk.h"

namespace tarnel::platform::win32::webview2 {

// The runtime DLL's (EmbeddedBrowserWebView.dll) export that creates an environment.
inline constexpr char kRuntimeCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

// True for the results that mean "there is no runtime this way" (a missing
// DLL or export).
bool IsUnavailable(HRESULT result);

// Loads the runtime DLL at the full path `dllPath` (kept loaded for the
// process's lifetime; what it depends on is searched in its own folder and
// System32 only) and starts creating an environment through its export.
// HRESULT_FROM_WIN32 of ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND when the
// DLL or its export is missing; then `handler` is never invoked.
HRESULT CreateEnvironmentThroughRuntime(const std::wstring& dllPath, const std::wstring& userDataFolder,
                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The factory for WebView2BrowserPlatform: the runtime DLL that `findRuntime`
// names, looked up at each start. An empty user data folder lets the runtime
// choose.
EnvironmentFactory RuntimeEnvironmentFactory(
    std::function<std::optional<std::wstring>()> findRuntime = FindInstalledRuntimeDll);

}  // namespace tarnel::platform::win32::webview2
