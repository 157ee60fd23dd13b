/*
 * Checks the COM callback objects the host hands the runtime, the ComPtr wrapper, and the policy
 * functions that judge message origins, main-frame navigations, frame loads and new-window
 * targets. Callbacks start with one reference, answer QueryInterface for IUnknown and their own
 * interface, and are tallied in LiveComCallbacks until their last Release, so each test releases
 * exactly what it took and ends with the tally at zero.
 */
#include "platform/win32/webview2/com_callback.h"

#include <gtest/gtest.h>

#include <unknwn.h>

#include "platform/win32/webview2/com_ptr.h"
#include "platform/win32/webview2/webview2_callbacks.h"
#include "platform/win32/webview2/webview2_policy.h"
#include "platform/win32/webview2/webview2_sdk.h"

namespace tarnel::platform::win32::webview2 {
namespace {

TEST(ComCallbackTest, AnswersIUnknownAndItsOwnInterfaceOnly) {
  // Create returns an object already holding one reference, even with a null function.
  ICoreWebView2WebMessageReceivedEventHandler* handler = WebMessageReceivedCallback::Create(nullptr);
  EXPECT_EQ(LiveComCallbacks().load(), 1);
  void* result = nullptr;
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, &result), S_OK);
  EXPECT_EQ(result, handler);
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventHandler, &result), S_OK);
  EXPECT_EQ(result, handler);
  // Preset to non-null so the refused query is seen to clear the out pointer.
  result = handler;
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NewWindowRequestedEventHandler, &result), E_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // One reference of its own plus the two that QueryInterface handed out.
  EXPECT_EQ(handler->Release(), 2u);
  EXPECT_EQ(handler->Release(), 1u);
  // The live tally drops only when the count reaches zero, not on each Release.
  EXPECT_EQ(LiveComCallbacks().load(), 1);
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(LiveComCallbacks().load(), 0);
}

TEST(ComCallbackTest, InvokePassesItsArguments) {
  HRESULT seen = S_OK;
  ICoreWebView2Environment* seenEnvironment = nullptr;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler =
      EnvironmentCompletedCallback::Create([&](HRESULT result, ICoreWebView2Environment* environment) {
        seen = result;
        seenEnvironment = environment;
      });
  // Any distinct pointer serves as a marker: the lambda only stores it, so the test checks that
  // Invoke forwards it unchanged.
  auto* marker = reinterpret_cast<ICoreWebView2Environment*>(&seen);
  // Invoke answers S_OK even when the result it forwards is a failure.
  EXPECT_EQ(handler->Invoke(E_ABORT, marker), S_OK);
  EXPECT_EQ(seen, E_ABORT);
  EXPECT_EQ(seenEnvironment, marker);
  handler->Release();
  EXPECT_EQ(LiveComCallbacks().load(), 0);
}

TEST(ComCallbackTest, ComPtrBalancesItsReferences) {
  ICoreWebView2NavigationStartingEventHandler* handler = NavigationStartingCallback::Create(nullptr);
  {
    ComPtr<ICoreWebView2NavigationStartingEventHandler> shared =
        ComPtr<ICoreWebView2NavigationStartingEventHandler>::Share(handler);
    // The copy and the queried IUnknown each take their own reference; any left unreleased at
    // scope end would keep the final Release below from returning zero.
    ComPtr<ICoreWebView2NavigationStartingEventHandler> copy = shared;
    ComPtr<IUnknown> unknown = copy.Query<IUnknown>(IID_IUnknown);
    EXPECT_TRUE(unknown);
    EXPECT_FALSE(copy.Query<IUnknown>(IID_ICoreWebView2));
  }
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(LiveComCallbacks().load(), 0);
}

TEST(WebView2PolicyTest, MessagesOnlyFromTheTrustedOrigin) {
  EXPECT_TRUE(AcceptsMessageFrom("https://vendor.example/a/b?c#d", "https://vendor.example"));
  // Scheme and host compare without regard to case, port 443 counts as the https default, and
  // path, query and fragment are ignored.
  EXPECT_TRUE(AcceptsMessageFrom("HTTPS://Vendor.Example:443/", "https://vendor.example"));
  // A host that merely starts with the trusted one, a different scheme, or an empty trusted origin
  // is refused.
  EXPECT_FALSE(AcceptsMessageFrom("https://vendor.example.evil/", "https://vendor.example"));
  EXPECT_FALSE(AcceptsMessageFrom("http://vendor.example/", "https://vendor.example"));
  EXPECT_FALSE(AcceptsMessageFrom("about:blank", "https://vendor.example"));
  EXPECT_FALSE(AcceptsMessageFrom("https://vendor.example/", ""));
  EXPECT_FALSE(AcceptsMessageFrom("", ""));
}

TEST(WebView2PolicyTest, NavigationStaysOnTheTrustedOrigin) {
  const std::string trusted = "https://vendor.example";
  // The third argument separates clicked navigations from scripted ones: only with true does a
  // foreign web address come back in openOutside.
  NavigationDecision same = DecideNavigation("https://vendor.example/next", trusted, true);
  EXPECT_FALSE(same.cancel);
  EXPECT_FALSE(same.openOutside);
  NavigationDecision clicked = DecideNavigation("https://other.example/", trusted, true);
  EXPECT_TRUE(clicked.cancel);
  EXPECT_EQ(clicked.openOutside, std::optional<std::string>("https://other.example/"));
  NavigationDecision scripted = DecideNavigation("https://other.example/", trusted, false);
  EXPECT_TRUE(scripted.cancel);
  EXPECT_FALSE(scripted.openOutside);
  // A file address is cancelled and never handed outside, even when clicked.
  NavigationDecision file = DecideNavigation("file:///c:/x", trusted, true);
  EXPECT_TRUE(file.cancel);
  EXPECT_FALSE(file.openOutside);
  EXPECT_TRUE(DecideNavigation("https://vendor.example/", "", false).cancel);
}

TEST(WebView2PolicyTest, FramesLoadWebPagesAndSrcdocOnly) {
  EXPECT_TRUE(AllowsFrameNavigation("https://vendor.example/frame"));
  EXPECT_TRUE(AllowsFrameNavigation("http://other.example:8080/x?y#z"));
  EXPECT_TRUE(AllowsFrameNavigation("about:srcdoc"));
  EXPECT_FALSE(AllowsFrameNavigation("about:blank"));
  // Only the exact about:srcdoc passes; about:blank and srcdoc with a query are refused.
  EXPECT_FALSE(AllowsFrameNavigation("about:srcdoc?x"));
  EXPECT_FALSE(AllowsFrameNavigation("file:///c:/x"));
  EXPECT_FALSE(AllowsFrameNavigation("data:text/html,x"));
  EXPECT_FALSE(AllowsFrameNavigation("javascript:alert(1)"));
  EXPECT_FALSE(AllowsFrameNavigation("ms-settings:privacy"));
  EXPECT_FALSE(AllowsFrameNavigation(""));
}

TEST(WebView2PolicyTest, NewWindowsOnlyForWebAddresses) {
  // Only web addresses come back as targets; script, mail and empty addresses give nullopt.
  EXPECT_EQ(NewWindowTarget("http://a.example/x"), std::optional<std::string>("http://a.example/x"));
  EXPECT_FALSE(NewWindowTarget("javascript:alert(1)"));
  EXPECT_FALSE(NewWindowTarget("mailto:a@b.example"));
  EXPECT_FALSE(NewWindowTarget(""));
}

}  // namespace
}  // namespace tarnel::platform::win32::webview2
