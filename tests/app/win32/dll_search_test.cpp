// DLLs planted beside a program under system DLLs' names (as a browser may
// leave them in Downloads) are never loaded by tarnel.exe. Each program runs
// under Wine in a fresh folder with a planted DLL for each name; a planted
// DLL that is loaded leaves a marker file. Wine prefers its own system DLLs
// unless told otherwise, so ctest runs this with WINEDLLOVERRIDES asking for
// DLLs of those names from the search path first, as Windows does.
#include <gtest/gtest.h>

#include <psapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The names a planted DLL takes: the system DLLs tarnel.exe delay-loads, and
// the WebView2 SDK's loader it once looked for beside itself.
const std::vector<std::wstring> kPlantedNames = {L"bcrypt.dll",  L"crypt32.dll",  L"secur32.dll",
                                                 L"winhttp.dll", L"wintrust.dll", L"WebView2Loader.dll"};

std::wstring TestFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const std::wstring path(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::vector<std::wstring> FilesMatching(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.emplace_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() && _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
         path[folder.size()] == L'\\';
}

class DllSearchTest : public ::testing::Test {
 protected:
  // A fresh folder holding `program` (from beside the tests) and the planted DLLs.
  void Prepare(const std::wstring& program) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // Wine reuses process ids: the tick count keeps every run's folder apart.
    folder_ = std::wstring(temp) + L"tarnel_dll_search_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter_);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    program_ = folder_ + L"\\" + program;
    ASSERT_TRUE(CopyFileW((TestFolder() + L"\\" + program).c_str(), program_.c_str(), FALSE)) << "no " << program;
    const std::wstring planted = TestFolder() + L"\\planted_dll.dll";
    for (const std::wstring& name : kPlantedNames) {
      ASSERT_TRUE(CopyFileW(planted.c_str(), (folder_ + L"\\" + name).c_str(), FALSE));
    }
  }

  void TearDown() override {
    if (folder_.empty()) return;
    for (const std::wstring& name : FilesMatching(folder_ + L"\\*")) DeleteFileW((folder_ + L"\\" + name).c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  std::vector<std::wstring> Markers() const { return FilesMatching(folder_ + L"\\*.loaded"); }

  // Starts the program in its folder; its exit code, or nothing when it had
  // to be ended after 60 s. `whileRunning` runs every 100 ms until it says
  // it is done with the process.
  std::optional<DWORD> Run(const std::function<bool(const PROCESS_INFORMATION&)>& whileRunning = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + program_ + L"\"";
    if (!CreateProcessW(program_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(),
                        &startup, &process)) {
      ADD_FAILURE() << "could not start the program: " << GetLastError();
      return std::nullopt;
    }
    bool watching = static_cast<bool>(whileRunning);
    std::optional<DWORD> exitCode;
    for (int waited = 0; waited < 600; ++waited) {
      if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        exitCode = code;
        break;
      }
      if (watching) watching = !whileRunning(process);
    }
    if (!exitCode) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
  }

  static inline int counter_ = 0;
  std::wstring folder_;
  std::wstring program_;
};

// Without this the test could not tell: the environment does load a DLL
// planted beside a program that imports it directly.
TEST_F(DllSearchTest, APlantedDllIsLoadedByAProgramThatImportsItDirectly) {
  ASSERT_NO_FATAL_FAILURE(Prepare(L"direct_import_probe.exe"));
  EXPECT_EQ(Run(), std::optional<DWORD>(0));
  const std::vector<std::wstring> markers = Markers();
  EXPECT_EQ(markers.size(), 5u) << "the environment does not load planted DLLs; this test proves nothing";
}

TEST_F(DllSearchTest, DelayLoadedSystemDllsComeFromSystem32) {
  ASSERT_NO_FATAL_FAILURE(Prepare(L"delay_load_probe.exe"));
  EXPECT_EQ(Run(), std::optional<DWORD>(0)) << "10+i: DLL i not loaded, 20+i: loaded from elsewhere";
  EXPECT_TRUE(Markers().empty()) << Markers().front();
}

// The real program: no runtime under Wine, so it tells the user in a message
// box (closed here) and ends with exit code 2. Its info request fails at
// once (nothing listens on the port).
TEST_F(DllSearchTest, TarnelLoadsNoPlantedDll) {
  ASSERT_NO_FATAL_FAILURE(Prepare(L"tarnel.exe"));
  const std::wstring config = folder_ + L"\\config.ini";
  HANDLE file = CreateFileW(config.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const char text[] = "[root]\r\ndownloader_id=0\r\napi_url=http://127.0.0.1:1/info\r\n";
  DWORD written = 0;
  WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
  CloseHandle(file);

  std::vector<std::wstring> modules;
  bool boxClosed = false;
  const std::optional<DWORD> exitCode = Run([&](const PROCESS_INFORMATION& process) {
    struct Search {
      DWORD processId;
      HWND box;
    } search{process.dwProcessId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* search = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[32] = {};
          GetClassNameW(window, name, 32);
          if (owner != search->processId || std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
          search->box = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.box == nullptr) return false;
    // What the program has loaded by the time it tells the user.
    HMODULE handles[512] = {};
    DWORD bytes = 0;
    if (EnumProcessModules(process.hProcess, handles, sizeof(handles), &bytes)) {
      for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        wchar_t path[MAX_PATH] = {};
        if (GetModuleFileNameExW(process.hProcess, handles[i], path, MAX_PATH)) modules.emplace_back(path);
      }
    }
    PostMessageW(search.box, WM_CLOSE, 0, 0);
    boxClosed = true;
    return true;
  });
  EXPECT_TRUE(boxClosed) << "the runtime message box never showed";
  EXPECT_EQ(exitCode, std::optional<DWORD>(2));
  const std::vector<std::wstring> markers = Markers();
  EXPECT_TRUE(markers.empty()) << "loaded: " << (markers.empty() ? std::wstring() : markers.front());

  ASSERT_FALSE(modules.empty()) << "the program's modules could not be read";
  wchar_t system[MAX_PATH] = {};
  const std::wstring systemFolder(system, GetSystemDirectoryW(system, MAX_PATH));
  std::wstring loaded;
  bool secur32Seen = false;
  for (const std::wstring& module : modules) {
    loaded += module + L"\n";
    if (module == program_) continue;
    EXPECT_FALSE(StartsWithFolder(module, folder_)) << module;
    const std::wstring name = module.substr(module.find_last_of(L'\\') + 1);
    for (const std::wstring& planted : kPlantedNames) {
      if (_wcsicmp(name.c_str(), planted.c_str()) == 0) {
        EXPECT_TRUE(StartsWithFolder(module, systemFolder)) << module;
      }
    }
    if (_wcsicmp(name.c_str(), L"secur32.dll") == 0) secur32Seen = true;
  }
  // libcurl's Schannel set-up at start has delay-loaded Secur32 by then:
  // the delay-load path of the real program was taken.
  EXPECT_TRUE(secur32Seen) << loaded;
}

}  // namespace
