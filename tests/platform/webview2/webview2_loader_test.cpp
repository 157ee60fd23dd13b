#include "platform/win32/webview2/webview2_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_runtime/fake_runtime_record.h"
#include "platform/win32/webview2/com_callback.h"
#include "platform/win32/webview2/webview2_callbacks.h"
#include "platform/win32/webview2/webview2_paths.h"
#include "platform/win32/webview2/webview2_registry.h"
#include "webview2_fakes.h"

namespace tarnel::platform::win32::webview2 {
namespace {

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, length);
}

// The folder of the test executable.
std::wstring TestFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const std::wstring path(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
  return path.substr(0, path.find_last_of(L"\\/"));
}

TEST(WebView2LoaderTest, MissingDllOrExportIsReportedAndNeverInvokes) {
  bool invoked = false;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler =
      EnvironmentCompletedCallback::Create([&](HRESULT, ICoreWebView2Environment*) { invoked = true; });
  EXPECT_EQ(
      CreateEnvironmentThroughRuntime(TestFolder() + L"\\no-such-folder\\EmbeddedBrowserWebView.dll", L"", handler),
      HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  // A DLL that is there but is not the runtime.
  EXPECT_EQ(CreateEnvironmentThroughRuntime(SystemFolder() + L"\\version.dll", L"", handler),
            HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(CreateEnvironmentThroughRuntime(SystemFolder() + L"\\version.dll", L"", nullptr), E_POINTER);
  EXPECT_FALSE(invoked);
  handler->Release();
  EXPECT_EQ(LiveComCallbacks().load(), 0);
}

// No runtime is installed under Wine: the platform reports the runtime as
// missing, then completes with null, both later.
TEST(WebView2LoaderTest, PlatformOverTheRealFactoryReportsMissingRuntime) {
  ASSERT_FALSE(FindInstalledRuntimeDll().has_value());
  testing::FakeScheduler scheduler;
  std::vector<std::string> events;
  WebView2BrowserPlatform platform([] { return HWND(nullptr); }, scheduler.Scheduler(), [](const std::string&) {},
                                   [&] { events.push_back("missing"); }, RuntimeEnvironmentFactory());
  platform.SetUserDataKey("wine-test");
  platform.CreateEnvironment(
      [&](std::shared_ptr<IWebEnvironment> environment) { events.push_back(environment ? "environment" : "null"); });
  EXPECT_TRUE(events.empty());
  scheduler.RunAll();
  EXPECT_EQ(events, (std::vector<std::string>{"missing", "null"}));
  EXPECT_EQ(LiveComCallbacks().load(), 0);
}

// What the fake runtime DLL recorded, read from the copy loaded from `path`.
const FakeRuntimeRecord* RecordOf(const std::wstring& path) {
  HMODULE module = GetModuleHandleW(path.c_str());
  if (module == nullptr) return nullptr;
  using Reader = const FakeRuntimeRecord* (*)();
  return reinterpret_cast<Reader>(reinterpret_cast<void*>(GetProcAddress(module, "FakeRuntimeRecordOf")))();
}

void CompleteWith(const std::wstring& path, HRESULT result) {
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(module, nullptr);
  using Setter = void (*)(HRESULT);
  reinterpret_cast<Setter>(reinterpret_cast<void*>(GetProcAddress(module, "FakeRuntimeCompleteWith")))(result);
}

// A copy of the fake DLL where an installed runtime version would be, and
// one named as the SDK's loader beside the test executable. Each copy is its
// own module.
class RuntimeChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = TestFolder() + L"\\fake_webview2_runtime.dll";
    ASSERT_NE(GetFileAttributesW(fake_.c_str()), INVALID_FILE_ATTRIBUTES);
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // A fresh root per test: loaded DLLs cannot be deleted while loaded.
    root_ = std::wstring(temp) + L"tarnel_wv2_chain_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter_);
    runtimeRoot_ = root_ + L"\\EdgeWebView \u00e9";
    for (const std::wstring& folder :
         {root_, runtimeRoot_, runtimeRoot_ + L"\\131.0.2903.70", runtimeRoot_ + L"\\131.0.2903.70\\EBWebView",
          runtimeRoot_ + L"\\131.0.2903.70\\EBWebView\\x64"}) {
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    runtime_ = EmbeddedBrowserDllPath(runtimeRoot_, L"131.0.2903.70");
    ASSERT_TRUE(CopyFileW(fake_.c_str(), runtime_.c_str(), FALSE));
    besideExecutable_ = TestFolder() + L"\\WebView2Loader.dll";
    ASSERT_TRUE(CopyFileW(fake_.c_str(), besideExecutable_.c_str(), FALSE));
  }
  void TearDown() override {
    EXPECT_EQ(GetModuleHandleW(besideExecutable_.c_str()), nullptr) << "the DLL beside the executable was loaded";
    DeleteFileW(besideExecutable_.c_str());
  }

  // Starts one creation through `factory`; the results of the start and of the completion.
  std::pair<HRESULT, std::optional<HRESULT>> Start(const EnvironmentFactory& factory, const std::wstring& folder) {
    std::optional<HRESULT> completed;
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler =
        EnvironmentCompletedCallback::Create([&](HRESULT result, ICoreWebView2Environment*) { completed = result; });
    const HRESULT started = factory(folder, handler);
    handler->Release();
    return {started, completed};
  }

  std::optional<std::wstring> FindRuntime() const { return FindRuntimeDllIn({root_ + L"\\none", runtimeRoot_}); }

  static inline int counter_ = 0;
  std::wstring fake_, root_, runtimeRoot_, runtime_, besideExecutable_;
};

TEST_F(RuntimeChainTest, TheInstalledRuntimeIsStartedDirectly) {
  CompleteWith(runtime_, E_ABORT);
  const auto [started, completed] = Start(RuntimeEnvironmentFactory([this] { return FindRuntime(); }), L"C:\\data");
  EXPECT_EQ(started, S_OK);
  EXPECT_EQ(completed, E_ABORT);
  const FakeRuntimeRecord* runtime = RecordOf(runtime_);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->runtimeCalls, 1);
  EXPECT_TRUE(runtime->joinRunningInstance);
  EXPECT_EQ(runtime->runtimeKind, kInstalledRuntime);
  EXPECT_FALSE(runtime->hadOptions);
  EXPECT_STREQ(runtime->userDataFolder, L"C:\\data");

  // An empty data folder is passed as none, so the runtime picks its default.
  Start(RuntimeEnvironmentFactory([this] { return FindRuntime(); }), L"");
  EXPECT_EQ(runtime->runtimeCalls, 2);
  EXPECT_STREQ(runtime->userDataFolder, L"<null>");
  EXPECT_EQ(LiveComCallbacks().load(), 0);
}

TEST_F(RuntimeChainTest, WithoutAnInstalledRuntimeTheLoaderBesideTheExecutableIsNotTried) {
  const auto [started, completed] = Start(RuntimeEnvironmentFactory([] { return std::optional<std::wstring>(); }), L"");
  EXPECT_EQ(started, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(IsUnavailable(started));
  EXPECT_FALSE(completed.has_value());
  // A runtime folder whose DLL lacks the export is no runtime either.
  const auto [wrong, never] = Start(
      RuntimeEnvironmentFactory([] { return std::optional<std::wstring>(SystemFolder() + L"\\version.dll"); }), L"");
  EXPECT_EQ(wrong, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  EXPECT_FALSE(never.has_value());
  EXPECT_FALSE(IsUnavailable(E_FAIL));
}

}  // namespace
}  // namespace tarnel::platform::win32::webview2
