// A program linked the way tarnel.exe is (the DLL search restriction and the
// delay-import libraries): it calls one function of each delay-loaded system
// DLL and then checks where each DLL came from. Exit code 0 when every one was
// loaded from System32; 10 + i when DLL i is not loaded, 20 + i when it came
// from anywhere else.
#include <bcrypt.h>
#define SECURITY_WIN32
#include <security.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <wintrust.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
  UCHAR random[4] = {};
  BCryptGenRandom(nullptr, random, sizeof(random), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (store != nullptr) CertCloseStore(store, 0);
  wchar_t name[256] = {};
  ULONG size = 256;
  GetUserNameExW(NameSamCompatible, name, &size);
  WinHttpCheckPlatform();
  WTHelperProvDataFromStateData(nullptr);

  wchar_t system[MAX_PATH] = {};
  const std::wstring systemFolder(system, GetSystemDirectoryW(system, MAX_PATH));
  const wchar_t* const dlls[] = {L"bcrypt.dll", L"crypt32.dll", L"secur32.dll", L"winhttp.dll", L"wintrust.dll"};
  for (int i = 0; i < 5; ++i) {
    HMODULE module = GetModuleHandleW(dlls[i]);
    if (module == nullptr) {
      std::printf("%ls is not loaded\n", dlls[i]);
      return 10 + i;
    }
    wchar_t path[MAX_PATH] = {};
    const std::wstring loaded(path, GetModuleFileNameW(module, path, MAX_PATH));
    std::printf("%ls\n", loaded.c_str());
    if (_wcsnicmp(loaded.c_str(), (systemFolder + L"\\").c_str(), systemFolder.size() + 1) != 0) return 20 + i;
  }
  return 0;
}
