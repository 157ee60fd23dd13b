/*
 * Serves shell requests on the UI thread: the downloads folder, opening addresses and folders with
 * ShellExecuteEx, starting a program elevated, and showing a file selected in its folder. Paths
 * are made absolute with FullPath, each COM-using call holds a ComApartment for its duration, and
 * failures go to standard error. An elevation failure reaches the caller only as a task posted
 * through post_, dropped if alive_ is gone by then.
 */
#include "platform/win32/win32_shell.h"

#include <iostream>

#include "base/wide_text.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/install_request.h"
#include "platform/win32/shell_headers.h"
#include "platform/win32/shell_paths.h"

namespace tarnel::platform::win32 {
namespace {

std::wstring FullPath(const std::wstring& path) {
  // The first call asks for the needed size, terminator included; the second fills it.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // A length at or above size means the path did not fit, so the input is kept unchanged, as on
  // any failure.
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// ShellExecuteEx without its error boxes.
bool Execute(const wchar_t* verb, const std::wstring& file) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // NO_UI suppresses the shell's error boxes; NOASYNC makes the call finish its work before it
  // returns.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

std::string Win32Shell::GetDownloadsFolder() {
  PWSTR folder = nullptr;
  std::string result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder != nullptr) {
    result = base::WideToUtf8(folder);
  }
  // CoTaskMemFree accepts null, so this is correct whether or not a buffer was handed out.
  CoTaskMemFree(folder);  // also after a failure, which may hand out a buffer
  return result;
}

bool Win32Shell::OpenUrl(const std::string& url) {
  if (url.empty()) {
    std::cerr << "tarnel: refused to open an empty address\n";
    return false;
  }
  const ComApartment com;  // handlers reached through the shell may use COM
  if (!Execute(L"open", base::Utf8ToWide(url))) {
    std::cerr << "tarnel: cannot open " << url << " (error " << GetLastError() << ")\n";
    return false;
  }
  return true;
}

void Win32Shell::RunElevated(const ElevatedProgram& program, std::function<void()> failed) {
  const std::weak_ptr<int> alive = alive_;
  // Holds alive_ weakly: once the shell is destroyed the lock fails and failed is skipped.
  auto fail = [alive, failed = std::move(failed)] {
    if (alive.lock() && failed) failed();
  };
  if (program.runPath.empty()) {
    // Posted rather than called, so failed always runs later on the UI thread and never inside
    // this call.
    post_(std::move(fail));
    return;
  }
  const ComApartment com;
  const std::wstring file = FullPath(base::Utf8ToWide(program.runPath));
  const std::wstring folder = ParentFolder(file);
  SHELLEXECUTEINFOW request = InstallRequest(file, folder);
  // Blocks while the elevation prompt is up; returns once the program
  // started. The program's hold (the caller's) lasts past this call, so the
  // file cannot change between the check and the start.
  if (!ShellExecuteExW(&request)) {
    const DWORD error = GetLastError();
    // A refused elevation prompt is expected and not logged, but still posts the failure.
    if (error != ERROR_CANCELLED) std::cerr << "tarnel: cannot start " << program.path << " (error " << error << ")\n";
    post_(std::move(fail));
  }
}

void Win32Shell::RevealFile(const std::string& path) {
  if (path.empty()) return;
  const ComApartment com;
  const std::wstring file = FullPath(base::Utf8ToWide(path));
  // Only an existing file gives an item list to select.
  if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str())) {
    const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
    if (SUCCEEDED(shown)) return;
  }
  const std::wstring folder = ParentFolder(file);
  // Falls back to opening the parent folder only when that folder exists.
  if (folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  if (!Execute(L"open", folder)) {
    std::cerr << "tarnel: cannot open the folder of " << path << " (error " << GetLastError() << ")\n";
  }
}

void Win32Shell::OpenFolder(const std::string& folder) {
  const ComApartment com;
  std::wstring target = folder.empty() ? std::wstring() : FullPath(base::Utf8ToWide(folder));
  if (target.empty()) {
    const DWORD size = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (size == 0) return;
    target.resize(size);
    // The second call returns the length without the terminator, so this resize drops it.
    target.resize(GetEnvironmentVariableW(L"USERPROFILE", target.data(), size));
  }
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  if (!Execute(L"open", target)) {
    std::cerr << "tarnel: cannot open the folder " << folder << " (error " << GetLastError() << ")\n";
  }
}

}  // namespace tarnel::platform::win32
