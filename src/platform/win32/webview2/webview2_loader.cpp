#include "platform/win32/webview2/webview2_loader.h"

#include <vector>

#include "platform/win32/webview2/webview2_paths.h"

namespace tarnel::platform::win32::webview2 {
namespace {

// `name` in the DLL at `dll_path`, which then stays loaded: the environment
// it creates runs code from it. Null with `error` set when either is missing.
FARPROC LoadExport(const std::wstring& dllPath, const char* name, HRESULT& error) {
  // The full path only: the DLL search order is never asked; the DLL's own
  // folder is searched for what it depends on.
  HMODULE module = LoadLibraryExW(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  FARPROC procedure = GetProcAddress(module, name);
  if (procedure == nullptr) {
    FreeLibrary(module);
    error = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  return procedure;
}

}  // namespace

std::optional<std::wstring> ExecutableFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const std::size_t separator = path.find_last_of(L"\\/");
      if (separator == std::wstring::npos) return std::nullopt;
      return path.substr(0, separator);
    }
    // Truncated: try again with more room, up to the longest path Windows has.
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool IsUnavailable(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

HRESULT CreateEnvironmentThroughLoader(const std::wstring& dllPath, const std::wstring& userDataFolder,
                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  HRESULT error = S_OK;
  FARPROC procedure = LoadExport(dllPath, kCreateEnvironmentExport, error);
  if (procedure == nullptr) return error;
  const auto create = reinterpret_cast<CreateEnvironmentWithOptionsFunction>(reinterpret_cast<void*>(procedure));
  return create(nullptr, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), nullptr, handler);
}

HRESULT CreateEnvironmentThroughRuntime(const std::wstring& dllPath, const std::wstring& userDataFolder,
                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  HRESULT error = S_OK;
  FARPROC procedure = LoadExport(dllPath, kRuntimeCreateEnvironmentExport, error);
  if (procedure == nullptr) return error;
  const auto create = reinterpret_cast<CreateRuntimeEnvironmentFunction>(reinterpret_cast<void*>(procedure));
  // Joining a running browser process of the same data folder is what the
  // loader does too: a second start of the program shares it.
  return create(true, kInstalledRuntime, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), nullptr, handler);
}

EnvironmentFactory LoaderEnvironmentFactory(std::optional<std::wstring> executableFolder,
                                            std::function<std::optional<std::wstring>()> findRuntime) {
  return [executableFolder, findRuntime](const std::wstring& userDataFolder,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    HRESULT result = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    if (executableFolder) {
      result = CreateEnvironmentThroughLoader(LoaderDllPath(*executableFolder), userDataFolder, handler);
      if (!IsUnavailable(result)) return result;
    }
    const std::optional<std::wstring> runtime = findRuntime ? findRuntime() : std::nullopt;
    if (!runtime) return result;
    return CreateEnvironmentThroughRuntime(*runtime, userDataFolder, handler);
  };
}

}  // namespace tarnel::platform::win32::webview2
