// Where tarnel.exe takes DLLs from. The program usually runs from the user's
// Downloads folder, where a browser may have saved a file named like any
// system DLL; Windows searches the executable's folder first for every DLL
// that is not a KnownDLL. So:
// - the executable imports only KnownDLLs directly; the other system DLLs it
//   needs (bcrypt, crypt32, secur32, winhttp, wintrust) are delay-loaded, on
//   their first call (cmake/TarnelDelayLoad.cmake);
// - before any of our code runs, a TLS callback restricts the process's DLL
//   search to System32 (SetDefaultDllDirectories): TLS callbacks of the
//   executable run before its entry point, so before the C runtime starts and
//   before any static constructor;
// - the delay-load helper is told to load from System32 only, whatever the
//   process's search path is.
#include <delayimp.h>

namespace {

void NTAPI RestrictDllSearch(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_PROCESS_ATTACH) return;
  // Only System32 for every later load by name, also those made by system DLLs.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

FARPROC WINAPI LoadDelayedDll(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || info == nullptr) return nullptr;
  // The module handle in place of the helper's own LoadLibraryA.
  return reinterpret_cast<FARPROC>(LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace

// The callback sits in the executable's TLS callback array: mingw's C runtime
// brackets the .CRT$XL* sections (XLA ... XLZ) and the linker orders them by
// name, so it runs before the runtime's own callback (.CRT$XLC).
extern "C" {
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK tarnelRestrictDllSearch = RestrictDllSearch;
// The delay-load helper's notification hook (mingw-w64's __delayLoadHelper2 reads it).
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedDll;
}
