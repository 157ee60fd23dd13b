// Creating the WebView2 environment: delivery, data folder, missing runtime, retries.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webview2_host_fixture.h"

namespace tarnel::platform::win32::webview2 {
namespace {

TEST_F(WebView2HostTest, EnvironmentArrivesLaterThroughTheScheduler) {
  // CompletingFactory invokes the handler inside the factory call, yet the caller's function still
  // waits for the scheduler as one queued task.
  auto platform = MakePlatform(CompletingFactory(S_OK));
  int calls = 0;
  std::shared_ptr<IWebEnvironment> result;
  platform->CreateEnvironment([&](std::shared_ptr<IWebEnvironment> environment) {
    ++calls;
    result = environment;
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(scheduler_.Pending(), 1u);
  scheduler_.RunAll();
  EXPECT_EQ(calls, 1);
  EXPECT_NE(result, nullptr);
  EXPECT_EQ(missing_, 0);
  result.reset();
}

TEST_F(WebView2HostTest, UserDataFolderFollowsTheKey) {
  auto platform = MakePlatform(CompletingFactory(S_OK));
  // The slash in the key turns up as an underscore in the folder name, as checked below;
  // UserDataFolder gives the whole expected path.
  platform->SetUserDataKey("build/7");
  platform->CreateEnvironment([](std::shared_ptr<IWebEnvironment>) {});
  scheduler_.RunAll();
  const std::optional<std::wstring> localAppData = LocalAppDataFolder();
  ASSERT_TRUE(localAppData.has_value());
  ASSERT_EQ(folders_.size(), 1u);
  EXPECT_EQ(folders_[0], UserDataFolder(*localAppData, "build/7"));
  EXPECT_NE(folders_[0].find(L"build_7"), std::wstring::npos);
}

TEST_F(WebView2HostTest, FactoryFailureReportsMissingRuntimeThenNull) {
  // Fails synchronously with module-not-found, so the completion handler is never invoked.
  auto platform = MakePlatform([](const std::wstring&, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*) {
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  });
  bool called = false;
  platform->CreateEnvironment([&](std::shared_ptr<IWebEnvironment> environment) {
    called = true;
    EXPECT_EQ(environment, nullptr);
    events_.push_back("completed");
  });
  // Both the missing-runtime report and the null result wait for the scheduler, and the report
  // comes first.
  EXPECT_FALSE(called);
  EXPECT_EQ(missing_, 0);
  scheduler_.RunAll();
  EXPECT_EQ(events_, (std::vector<std::string>{"runtime missing", "completed"}));
}

TEST_F(WebView2HostTest, FailedCreationIsTriedAgainAfterAPauseAndMaySucceed) {
  // One outcome per try, picked by how many folders have been recorded so far: try 1 gets E_FAIL,
  // try 2 ERROR_BUSY, try 3 S_OK.
  std::vector<HRESULT> outcomes = {E_FAIL, HRESULT_FROM_WIN32(ERROR_BUSY), S_OK};
  std::vector<std::chrono::milliseconds> pauses;
  auto platform = std::make_unique<WebView2BrowserPlatform>(
      ParentWindow, scheduler_.Scheduler(), [](const std::string&) {}, [this] { ++missing_; },
      [&](const std::wstring& folder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        folders_.push_back(folder);
        const HRESULT result = outcomes.at(folders_.size() - 1);
        handler->Invoke(result, SUCCEEDED(result) ? environment_.Get() : nullptr);
        return S_OK;
      },
      [&](std::chrono::milliseconds pause, std::function<void()> task) {
        pauses.push_back(pause);
        scheduler_.Scheduler()(std::move(task));
      });
  std::shared_ptr<IWebEnvironment> result;
  int calls = 0;
  platform->CreateEnvironment([&](std::shared_ptr<IWebEnvironment> environment) {
    ++calls;
    result = environment;
  });
  EXPECT_EQ(folders_.size(), 1u);  // the next try never starts inside the runtime's call
  scheduler_.RunAll();
  EXPECT_EQ(folders_.size(), 3u);
  // A retry uses the same data folder as the first try.
  EXPECT_EQ(folders_[1], folders_[0]);
  // Two pauses for three tries: 500 ms before the second and 1000 ms before the third.
  EXPECT_EQ(pauses,
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)}));
  // Failed tries are not passed to the caller; only the final success is, once, and the runtime is
  // never called missing.
  EXPECT_EQ(calls, 1);
  EXPECT_NE(result, nullptr);
  EXPECT_EQ(missing_, 0);
  result.reset();
}

TEST_F(WebView2HostTest, NoRuntimeIsNotTriedAgainAndFailuresStopAfterTheLastTry) {
  int starts = 0;
  auto missing = MakePlatform([&](const std::wstring&, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*) {
    ++starts;
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  });
  missing->CreateEnvironment([](std::shared_ptr<IWebEnvironment>) {});
  scheduler_.RunAll();
  // Module-not-found is started once and not retried, and reports the runtime missing.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(missing_, 1);

  // This factory fails every try and gives no environment.
  auto failing = MakePlatform(CompletingFactory(E_FAIL, false));
  int calls = 0;
  failing->CreateEnvironment([&](std::shared_ptr<IWebEnvironment> environment) {
    ++calls;
    EXPECT_EQ(environment, nullptr);
  });
  scheduler_.RunAll();
  // Exactly kEnvironmentAttempts tries, then a single null result and a second missing report, the
  // first coming from the platform above.
  EXPECT_EQ(folders_.size(), static_cast<std::size_t>(kEnvironmentAttempts));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(missing_, 2);
}

// The platform may go before a pending try runs: nothing is left behind.
TEST_F(WebView2HostTest, APendingRetryOutlivesThePlatformHarmlessly) {
  auto platform = MakePlatform(CompletingFactory(E_FAIL, false));
  int calls = 0;
  platform->CreateEnvironment([&](std::shared_ptr<IWebEnvironment>) { ++calls; });
  // Dropping the platform before the queued retries run still lets every try happen and the caller
  // hear back once.
  platform.reset();
  scheduler_.RunAll();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(folders_.size(), static_cast<std::size_t>(kEnvironmentAttempts));
}

TEST_F(WebView2HostTest, FailedOrEmptyCompletionReportsMissingRuntimeThenNull) {
  // Two failing completions: E_FAIL with an environment, and S_OK with none; each counts as a
  // missing runtime and gives null.
  for (const bool withEnvironment : {true, false}) {
    events_.clear();
    auto platform = MakePlatform(CompletingFactory(withEnvironment ? E_FAIL : S_OK, withEnvironment));
    platform->CreateEnvironment([&](std::shared_ptr<IWebEnvironment> environment) {
      EXPECT_EQ(environment, nullptr);
      events_.push_back("completed");
    });
    EXPECT_TRUE(events_.empty());
    scheduler_.RunAll();
    EXPECT_EQ(events_, (std::vector<std::string>{"runtime missing", "completed"}));
  }
}

}  // namespace
}  // namespace tarnel::platform::win32::webview2
