// Files kept per user on Windows: the user's roaming and local application
// data folders, folders and files whose access list names this user alone
// (protected from what the folder above would pass down), UTF-16 paths.
#include <windows.h>
// After windows.h: these need its types.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/user_files.h"
#include "base/wide_text.h"

namespace tarnel::base::user_files {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::string folder;
  if (SUCCEEDED(result) && path != nullptr) folder = WideToUtf8(path);
  CoTaskMemFree(path);
  return folder;
}

// A SID from the process's token: the user it runs as (TokenUser), or the
// owner it gives what it makes (TokenOwner: the Administrators group for an
// administrator whose programs run elevated).
std::optional<std::vector<BYTE>> TokenSid(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, what, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  const bool ok = size > 0 && GetTokenInformation(token, what, buffer.data(), size, &size);
  CloseHandle(token);
  if (!ok) return std::nullopt;
  const PSID sid = what == TokenOwner ? reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner
                                      : reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

std::optional<std::vector<BYTE>> CurrentUser() { return TokenSid(TokenUser); }

// Whether `owner` is this user, or the owner this process gives its own files.
bool IsOwnOwner(PSID owner) {
  for (const TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
    auto sid = TokenSid(what);
    if (sid && EqualSid(owner, sid->data())) return true;
  }
  return false;
}

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// Full control for this user alone; for a folder, passed down to everything
// made in it. Nothing when the user cannot be named.
SecurityDescriptor PrivateDescriptor(bool folder) {
  auto user = CurrentUser();
  if (!user) return nullptr;
  LPWSTR sid = nullptr;
  if (!ConvertSidToStringSidW(user->data(), &sid)) return nullptr;
  const std::wstring text = std::wstring(L"D:P(A;") + (folder ? L"OICI" : L"") + L";FA;;;" + sid + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return SecurityDescriptor(descriptor);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the folders that may be made begin: after "C:\" or "\\server\share\".
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t separators = 0;
    for (size_t i = 2; i < path.size(); ++i) {
      if (IsSeparator(path[i]) && ++separators == 2) return i + 1;
    }
    return path.size();
  }
  return 0;
}

}  // namespace

std::string ConfigHome() { return KnownFolder(FOLDERID_RoamingAppData); }

std::string DataHome() { return KnownFolder(FOLDERID_LocalAppData); }

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring wide = Utf8ToWide(path);
  const SecurityDescriptor descriptor = PrivateDescriptor(true);
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  // Every folder on the way below the root, shortest first; only the missing ones are made.
  for (size_t end = RootLength(wide); end <= wide.size(); ++end) {
    if (end != wide.size() && !IsSeparator(wide[end])) continue;
    const std::wstring prefix = wide.substr(0, end);
    if (prefix.empty() || IsSeparator(prefix.back()) || IsFolder(prefix)) continue;
    if (!CreateDirectoryW(prefix.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return IsFolder(wide);
}

FileState Inspect(const std::string& path) {
  // Opened as what is at the path itself (a link or junction is not followed),
  // which may be a folder.
  const HANDLE handle = CreateFileW(Utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileState::kMissing : FileState::kForeign;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool own = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
             (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (own) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    own = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) == ERROR_SUCCESS &&
          owner != nullptr && IsOwnOwner(owner);
    LocalFree(descriptor);
  }
  CloseHandle(handle);
  return own ? FileState::kOwn : FileState::kForeign;
}

bool CreatePrivateFile(const std::string& path) {
  const SecurityDescriptor descriptor = PrivateDescriptor(false);
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  const HANDLE handle =
      CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace tarnel::base::user_files
