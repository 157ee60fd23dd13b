// A program that imports the delay-loaded system DLLs the ordinary way (a
// direct import of each), and calls none of them: the control that shows a
// DLL planted beside a program is loaded in the test's environment.
#include <bcrypt.h>
#define SECURITY_WIN32
#include <security.h>
#include <softpub.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <cstdio>

int main() {
  // Taking the addresses keeps the imports.
  const void* volatile imports[] = {
      reinterpret_cast<const void*>(&BCryptGenRandom), reinterpret_cast<const void*>(&CertOpenStore),
      reinterpret_cast<const void*>(&GetUserNameExW), reinterpret_cast<const void*>(&WinHttpCheckPlatform),
      reinterpret_cast<const void*>(&WinVerifyTrust)};
  std::printf("%zu imports\n", sizeof(imports) / sizeof(imports[0]));
  return 0;
}
