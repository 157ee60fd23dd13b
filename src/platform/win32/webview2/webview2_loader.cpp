#include "platform/win32/webview2/webview2_loader.h"

namespace tarnel::platform::win32::webview2 {

bool IsUnavailable(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

HRESULT CreateEnvironmentThroughRuntime(const std::wstring& dllPath, const std::wstring& userDataFolder,
                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  // A full path only, never the search order; the DLL's dependencies come
  // from its own folder and System32, not from the executable's folder.
  HMODULE module =
      LoadLibraryExW(dllPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  FARPROC procedure = GetProcAddress(module, kRuntimeCreateEnvironmentExport);
  if (procedure == nullptr) {
    FreeLibrary(module);
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  // The module stays loaded: the environment it creates runs code from it.
  const auto create = reinterpret_cast<CreateRuntimeEnvironmentFunction>(reinterpret_cast<void*>(procedure));
  // Joining a running browser process of the same data folder is what the
  // SDK's loader does too: a second start of the program shares it.
  return create(true, kInstalledRuntime, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), nullptr, handler);
}

EnvironmentFactory RuntimeEnvironmentFactory(std::function<std::optional<std::wstring>()> findRuntime) {
  return [findRuntime](const std::wstring& userDataFolder,
                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const std::optional<std::wstring> runtime = findRuntime ? findRuntime() : std::nullopt;
    if (!runtime) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return CreateEnvironmentThroughRuntime(*runtime, userDataFolder, handler);
  };
}

}  // namespace tarnel::platform::win32::webview2
