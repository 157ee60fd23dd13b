/*
 * Decides whether a path can be reached by the current user alone. On POSIX, lstat's permission
 * bits must equal 0600 for a file or 0700 for a folder. On Windows the path's access list is read
 * and judged by Check, which returns an empty string or a reason. A nonempty reason gets the
 * descriptor's SDDL text appended. Under Wine only whose entries appear is checked.
 */
#include "support/private_access.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/wide_text.h"
#else
#include <sys/stat.h>
#endif

namespace tarnel::test {

#ifdef _WIN32

namespace {

// The SID of the user this process runs as, in its TOKEN_USER.
std::vector<BYTE> CurrentUser() {
  std::vector<BYTE> user;
  HANDLE token = nullptr;
  DWORD size = 0;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    // This first call only learns the needed size; it fails by design for lack of a buffer. If the
    // second call fails, the empty vector makes Check report an unknown user.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
    CloseHandle(token);
  }
  return user;
}

std::string Check(PSECURITY_DESCRIPTOR descriptor, PACL dacl, bool folder) {
  const std::vector<BYTE> user = CurrentUser();
  if (user.empty()) return "the user is unknown";
  const PSID userSid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  // A missing (null) access list grants everyone full access under Windows rules.
  if (dacl == nullptr) return "there is no access list: everyone may open it";
  if (RunningUnderWine()) {
    // Wine keeps no access lists of files: it shows the Unix mode as entries
    // for the user, SYSTEM and everyone. Only the user and SYSTEM may appear.
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize)) return "SYSTEM cannot be named";
    // Only the SID of each entry is looked at; its type and rights are not.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) return "an entry cannot be read";
      const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      if (!EqualSid(sid, userSid) && !EqualSid(sid, system)) return "an entry names someone else";
    }
    return {};
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  void* ace = nullptr;
  // Without SE_DACL_PROTECTED, entries inherited from the parent folder would be added to the one
  // checked here.
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision) || (control & SE_DACL_PROTECTED) == 0) {
    return "the access list takes entries from the folder above";
  }
  if (dacl->AceCount != 1 || !GetAce(dacl, 0, &ace)) return "the access list does not have exactly one entry";
  const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
  // A folder's entry must carry both inherit flags so that files and subfolders made inside get it
  // too; a file's entry must carry neither. A folder entry with only OBJECT_INHERIT_ACE fails.
  const BYTE inherit = folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
  if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !EqualSid(sid, userSid)) {
    return "the entry is not an allowance for this user";
  }
  // Every FILE_ALL_ACCESS bit must be present; extra bits do not fail the check.
  if ((allowed->Mask & FILE_ALL_ACCESS) != FILE_ALL_ACCESS) return "the entry does not give full control";
  if ((allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != inherit) {
    return "the entry is passed down wrongly";
  }
  return {};
}

}  // namespace

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Detects Wine by the wine_get_version export from ntdll.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string PrivateAccessProblem(const std::string& path, bool folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The DACL pointer points into `descriptor`, so only the descriptor is freed, after Check and
  // the SDDL text are done with it.
  if (GetNamedSecurityInfoW(base::Utf8ToWide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "no access list can be read";
  }
  std::string problem = Check(descriptor, dacl, folder);
  LPWSTR text = nullptr;
  if (!problem.empty() && ConvertSecurityDescriptorToStringSecurityDescriptorW(
                              descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    problem += ": " + base::WideToUtf8(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return problem;
}

#else

bool RunningUnderWine() { return false; }

std::string PrivateAccessProblem(const std::string& path, bool folder) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link is judged by its own mode, not its target's.
  if (lstat(path.c_str(), &info) != 0) return "nothing there";
  // Setuid, setgid and sticky bits are kept, so any of them also fails. std::to_string prints
  // decimal, so 0644 against 0600 reads "mode 420 instead of 384".
  const unsigned mode = info.st_mode & 07777;
  const unsigned want = folder ? 0700 : 0600;
  if (mode != want) return "mode " + std::to_string(mode) + " instead of " + std::to_string(want);
  return {};
}

#endif

}  // namespace tarnel::test
