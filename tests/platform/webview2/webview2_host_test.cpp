// The controller and view over the fakes: bounds, settings, messages, navigation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/script_text.h"
#include "webview2_host_fixture.h"

namespace tarnel::platform::win32::webview2 {
namespace {

TEST_F(WebView2HostTest, ControllerArrivesLaterVisibleWithBackground) {
  std::shared_ptr<IWebEnvironment> environment = MakeEnvironment();
  ASSERT_NE(environment, nullptr);
  int calls = 0;
  std::shared_ptr<IWebController> result;
  environment->CreateController([&](std::shared_ptr<IWebController> controller) {
    ++calls;
    result = controller;
  });
  // The controller is created under the window that ParentWindow returns.
  ASSERT_EQ(environment_.parents.size(), 1u);
  EXPECT_EQ(environment_.parents[0], ParentWindow());
  // The completion runs inside the runtime's call, but the caller hears of it only when the
  // scheduler runs.
  environment_.CompleteController(S_OK, controller_.Get());
  EXPECT_EQ(calls, 0);
  scheduler_.RunAll();
  ASSERT_EQ(calls, 1);
  ASSERT_NE(result, nullptr);
  // A new controller is made visible once and given one background with alpha 255.
  EXPECT_EQ(controller_.visibility, (std::vector<BOOL>{TRUE}));
  ASSERT_EQ(controller_.backgrounds.size(), 1u);
  EXPECT_EQ(controller_.backgrounds[0].A, 255);
  std::shared_ptr<IWebView> view = result->GetCoreWebView2();
  ASSERT_NE(view, nullptr);
  // Each GetCoreWebView2 call returns the same view object.
  EXPECT_EQ(view, result->GetCoreWebView2());
  view->Navigate("https://vendor.example/");
  // Navigating sets no further background.
  EXPECT_FALSE(controller_.backgroundAfterNavigation);
  view.reset();
  result.reset();
  // Releasing the last holders closes the runtime controller exactly once.
  EXPECT_EQ(controller_.closes, 1);
}

TEST_F(WebView2HostTest, NoBackgroundWithoutController2) {
  // false builds a fake without Controller2: the controller still becomes visible, but no
  // background is set.
  FakeController plain(&view_, false);
  std::shared_ptr<IWebController> result = MakeController(&plain);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(plain.visibility, (std::vector<BOOL>{TRUE}));
  EXPECT_TRUE(plain.backgrounds.empty());
  result.reset();
  // One reference left: the host returned every reference it took.
  EXPECT_EQ(plain.References(), 1u);
}

TEST_F(WebView2HostTest, ControllerFailuresGiveNull) {
  std::shared_ptr<IWebEnvironment> environment = MakeEnvironment();
  std::vector<std::shared_ptr<IWebController>> results;
  int calls = 0;
  auto record = [&](std::shared_ptr<IWebController> controller) {
    ++calls;
    results.push_back(controller);
  };
  // Completed with a failure.
  environment->CreateController(record);
  environment_.CompleteController(E_FAIL, nullptr);
  // Refused at once.
  environment_.createResult = E_UNEXPECTED;
  environment->CreateController(record);
  // Restored at once so the next creation is accepted.
  environment_.createResult = S_OK;
  // A controller without a view.
  controller_.getWebviewResult = E_FAIL;
  environment->CreateController(record);
  // The runtime hands over a controller, but getting its view fails, so the result is null.
  environment_.CompleteController(S_OK, controller_.Get());
  // None of the three failures is delivered inside a call; all wait for the scheduler.
  EXPECT_EQ(calls, 0);
  scheduler_.RunAll();
  EXPECT_EQ(calls, 3);
  for (const auto& result : results) EXPECT_EQ(result, nullptr);
  // The controller without a view is closed rather than kept.
  EXPECT_EQ(controller_.closes, 1);
}

TEST_F(WebView2HostTest, BoundsFollowPutBounds) {
  std::shared_ptr<IWebController> controller = MakeController();
  ASSERT_NE(controller, nullptr);
  // Rect is left, top, right, bottom: 810 and 620 are edges, not sizes, and they reach the runtime
  // unchanged.
  controller->PutBounds(Rect{10, 20, 810, 620});
  ASSERT_EQ(controller_.bounds.size(), 1u);
  EXPECT_EQ(controller_.bounds[0].left, 10);
  EXPECT_EQ(controller_.bounds[0].top, 20);
  EXPECT_EQ(controller_.bounds[0].right, 810);
  EXPECT_EQ(controller_.bounds[0].bottom, 620);
}

TEST_F(WebView2HostTest, SettingsPassThrough) {
  std::shared_ptr<IWebController> controller = MakeController();
  IWebViewSettings& settings = controller->GetCoreWebView2()->GetSettings();
  settings.PutIsScriptEnabled(true);
  settings.PutAreDefaultScriptDialogsEnabled(false);
  settings.PutIsWebMessageEnabled(true);
  settings.PutAreDevToolsEnabled(false);
  settings.PutAreDefaultContextMenusEnabled(false);
  // Each setter reaches the runtime in call order, recorded as name=0 or name=1.
  EXPECT_EQ(settings_.calls,
            (std::vector<std::string>{"IsScriptEnabled=1", "AreDefaultScriptDialogsEnabled=0", "IsWebMessageEnabled=1",
                                      "AreDevToolsEnabled=0", "AreDefaultContextMenusEnabled=0"}));
}

TEST_F(WebView2HostTest, MessagesFromTheTrustedOriginArriveLater) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  // The navigated address reaches the runtime unchanged as UTF-16.
  EXPECT_EQ(view_.navigations, (std::vector<std::wstring>{L"https://vendor.example/start?x=1"}));
  // Only path and fragment differ from the navigated page, so the origin matches and the text is
  // delivered.
  FakeMessageArgs text(L"https://vendor.example/other/page#x", L"{\"action\":\"download\"}");
  view_.RaiseWebMessage(text.Get());
  EXPECT_TRUE(messages_.empty());
  scheduler_.RunAll();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], std::optional<std::string>("{\"action\":\"download\"}"));
  // By the end the host has released the event arguments.
  EXPECT_EQ(text.References(), 1u);
}

TEST_F(WebView2HostTest, MessagesFromAnotherOriginAreDropped) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  for (const wchar_t* source :
       {L"https://evil.example/", L"http://vendor.example/", L"https://vendor.example:8443/", L"about:blank", L""}) {
    FakeMessageArgs message(source, L"hello");
    view_.RaiseWebMessage(message.Get());
    // A rejected message's text is never even read.
    EXPECT_EQ(message.stringReads, 0) << "read a message from " << base::WideToUtf8(source);
  }
  scheduler_.RunAll();
  EXPECT_TRUE(messages_.empty());
}

TEST_F(WebView2HostTest, NothingIsTrustedBeforeTheFirstNavigation) {
  std::shared_ptr<IWebController> controller = MakeController();
  std::shared_ptr<IWebView> view = controller->GetCoreWebView2();
  view->AddWebMessageReceived([this](const std::optional<std::string>& text) { messages_.push_back(text); });
  // Before any Navigate there is no trusted origin, so even the vendor's own messages are dropped.
  FakeMessageArgs message(L"https://vendor.example/", L"hello");
  view_.RaiseWebMessage(message.Get());
  scheduler_.RunAll();
  EXPECT_TRUE(messages_.empty());
}

TEST_F(WebView2HostTest, NonStringAndNonAsciiMessages) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  // nullopt stands for a message that is not a string; it is delivered as nullopt rather than
  // dropped.
  FakeMessageArgs object(L"https://vendor.example/", std::nullopt);
  FakeMessageArgs accented(L"https://vendor.example/", std::wstring(L"caf\u00e9 \u2713 \U0001F600"));
  view_.RaiseWebMessage(object.Get());
  view_.RaiseWebMessage(accented.Get());
  scheduler_.RunAll();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], std::nullopt);
  // Converted to UTF-8: the accented e takes two bytes, the check mark three, and the surrogate
  // pair of the emoji becomes four.
  EXPECT_EQ(messages_[1], std::optional<std::string>("caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"));
}

TEST_F(WebView2HostTest, ATextLongerThanAnyPageMessageIsDroppedUnread) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  // All characters are ASCII, so one character is one byte: exactly kMaxPageMessageBytes is
  // delivered, one more is dropped, and the next message still arrives.
  FakeMessageArgs fits(L"https://vendor.example/", std::wstring(base::kMaxPageMessageBytes, L'a'));
  FakeMessageArgs huge(L"https://vendor.example/", std::wstring(base::kMaxPageMessageBytes + 1, L'b'));
  FakeMessageArgs after(L"https://vendor.example/", std::wstring(L"after"));
  for (FakeMessageArgs* args : {&fits, &huge, &after}) view_.RaiseWebMessage(args->Get());
  scheduler_.RunAll();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], std::optional<std::string>(std::string(base::kMaxPageMessageBytes, 'a')));
  EXPECT_EQ(messages_[1], std::optional<std::string>("after"));
}

TEST_F(WebView2HostTest, EveryReceiverGetsEachMessageOverOneRegistration) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  std::vector<std::optional<std::string>> second;
  view->AddWebMessageReceived([&](const std::optional<std::string>& text) { second.push_back(text); });
  // A second receiver shares the single registration with the runtime.
  EXPECT_EQ(view_.messageRegistrations, 1);
  FakeMessageArgs message(L"https://vendor.example/", L"ping");
  view_.RaiseWebMessage(message.Get());
  scheduler_.RunAll();
  EXPECT_EQ(messages_.size(), 1u);
  // Each receiver gets the message once.
  EXPECT_EQ(second.size(), 1u);
}

TEST_F(WebView2HostTest, EveryStringTheRuntimeHandsOutIsFreed) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  FakeMessageArgs text(L"https://vendor.example/", L"hello");
  FakeMessageArgs object(L"https://vendor.example/", std::nullopt);
  FakeMessageArgs foreign(L"https://evil.example/", L"hello");
  FakeNewWindowArgs web(L"https://help.vendor.example/");
  FakeNewWindowArgs script(L"javascript:void(0)");
  FakeNavigationArgs same(L"https://vendor.example/next", true);
  FakeNavigationArgs other(L"https://other.example/", true);
  testing::ComAllocationSpy spy;
  // Registered only around the raises, so it counts just the strings handed out while they are
  // handled.
  ASSERT_TRUE(spy.Register());
  for (FakeMessageArgs* args : {&text, &object, &foreign}) view_.RaiseWebMessage(args->Get());
  for (FakeNewWindowArgs* args : {&web, &script}) view_.RaiseNewWindow(args->Get());
  for (FakeNavigationArgs* args : {&same, &other}) view_.RaiseNavigationStarting(args->Get());
  spy.Revoke();
  // Three sources, one message text, two window addresses, two navigation addresses.
  EXPECT_EQ(spy.Allocations(), 8u);
  // None outstanding: every one was freed, including those from the rejected source and the
  // refused window address.
  EXPECT_EQ(spy.Outstanding(), 0u);
  scheduler_.RunAll();
}

TEST_F(WebView2HostTest, PostedJsonReachesTheViewAsUtf16) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  // UTF-8 JSON with two-byte accents and a four-byte emoji is posted as the equivalent UTF-16.
  view->PostWebMessageAsJson(
      "{\"state\":\"t\xC3\xA9l\xC3\xA9"
      "charg\xC3\xA9\",\"n\":\"\xF0\x9F\x98\x80\"}");
  ASSERT_EQ(view_.postedJson.size(), 1u);
  EXPECT_EQ(view_.postedJson[0], L"{\"state\":\"t\u00e9l\u00e9charg\u00e9\",\"n\":\"\U0001F600\"}");
}

TEST_F(WebView2HostTest, NewWindowsAreHandledAndWebAddressesHandedOver) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  FakeNewWindowArgs web(L"https://help.vendor.example/faq");
  FakeNewWindowArgs script(L"javascript:alert(1)");
  view_.RaiseNewWindow(web.Get());
  view_.RaiseNewWindow(script.Get());
  // Both requests are marked handled, so the runtime opens no window of its own, and no new window
  // is handed back.
  EXPECT_EQ(web.handled, (std::vector<BOOL>{TRUE}));
  EXPECT_EQ(script.handled, (std::vector<BOOL>{TRUE}));
  EXPECT_EQ(web.newWindowsGiven, 0);
  EXPECT_TRUE(opened_.empty());
  scheduler_.RunAll();
  // Only the web address reaches the opener, and only after the scheduler runs; the script address
  // is dropped.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://help.vendor.example/faq"}));
}

TEST_F(WebView2HostTest, ForeignNavigationsAreCancelled) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  FakeNavigationArgs same(L"https://vendor.example/next", false);
  FakeNavigationArgs clicked(L"https://other.example/page", true);
  FakeNavigationArgs scripted(L"https://other.example/page", false);
  FakeNavigationArgs file(L"file:///c:/windows/win.ini", true);
  for (FakeNavigationArgs* args : {&same, &clicked, &scripted, &file}) view_.RaiseNavigationStarting(args->Get());
  // Same origin passes even when not clicked; every foreign or file navigation is cancelled, and
  // only the clicked web one is opened outside.
  EXPECT_TRUE(same.cancels.empty());
  EXPECT_EQ(clicked.cancels, (std::vector<BOOL>{TRUE}));
  EXPECT_EQ(scripted.cancels, (std::vector<BOOL>{TRUE}));
  EXPECT_EQ(file.cancels, (std::vector<BOOL>{TRUE}));
  // Opening outside waits for the scheduler like every other hand-off.
  EXPECT_TRUE(opened_.empty());
  scheduler_.RunAll();
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://other.example/page"}));
}

TEST_F(WebView2HostTest, FramesLoadWebPagesOfAnyOriginAndSrcdocOnly) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  // A separate handler watches frame navigations.
  ASSERT_NE(view_.frameNavigationHandler, nullptr);
  FakeNavigationArgs own(L"https://vendor.example/frame", false);
  FakeNavigationArgs other(L"https://video.other.example/embed", false);
  // A clicked navigation to another origin is allowed inside a frame and not opened outside.
  FakeNavigationArgs clicked(L"http://other.example/next", true);
  FakeNavigationArgs srcdoc(L"about:srcdoc", false);
  for (FakeNavigationArgs* args : {&own, &other, &clicked, &srcdoc}) view_.RaiseFrameNavigationStarting(args->Get());
  for (FakeNavigationArgs* args : {&own, &other, &clicked, &srcdoc}) EXPECT_TRUE(args->cancels.empty()) << args->uri;

  FakeNavigationArgs blank(L"about:blank", false);
  FakeNavigationArgs file(L"file:///c:/windows/win.ini", true);
  FakeNavigationArgs script(L"javascript:top.location='https://evil.example/'", false);
  FakeNavigationArgs data(L"data:text/html,<p>x</p>", false);
  FakeNavigationArgs protocol(L"ms-settings:privacy", true);
  FakeNavigationArgs unreadable(L"https://vendor.example/frame", false);
  // The address cannot be read, so the navigation is cancelled although the address itself would
  // pass.
  unreadable.uriFails = true;
  for (FakeNavigationArgs* args : {&blank, &file, &script, &data, &protocol, &unreadable}) {
    view_.RaiseFrameNavigationStarting(args->Get());
    EXPECT_EQ(args->cancels, (std::vector<BOOL>{TRUE})) << args->uri;
  }
  // A frame's navigations never go to the desktop's browser, and never reach the main frame's policy.
  scheduler_.RunAll();
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(view_.navigations.size(), 1u);
}

TEST_F(WebView2HostTest, EveryDownloadTheBrowserStartsIsCancelled) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  ASSERT_NE(view_.downloadHandler, nullptr);
  FakeDownloadArgs first;
  FakeDownloadArgs second;
  // Two downloads show that every start is cancelled, not only the first.
  view_.RaiseDownloadStarting(first.Get());
  view_.RaiseDownloadStarting(second.Get());
  EXPECT_EQ(first.cancels, (std::vector<BOOL>{TRUE}));
  EXPECT_EQ(second.cancels, (std::vector<BOOL>{TRUE}));
  // Nothing is redirected to a file of ours instead.
  EXPECT_TRUE(first.resultPaths.empty());
  scheduler_.RunAll();
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(messages_.empty());
  // The host gave back its reference to the download arguments.
  EXPECT_EQ(first.References(), 1u);
}

TEST_F(WebView2HostTest, ARuntimeWithoutDownloadEventsStillGetsEveryOtherPolicy) {
  // The view refuses the interface that carries download events, so that handler is skipped while
  // the other three are still added.
  view_.answersWebView4 = false;
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  EXPECT_EQ(view_.downloadHandler, nullptr);
  EXPECT_NE(view_.navigationHandler, nullptr);
  EXPECT_NE(view_.frameNavigationHandler, nullptr);
  EXPECT_NE(view_.newWindowHandler, nullptr);
  controller.reset();
  EXPECT_EQ(view_.HandlersHeld(), 0);
  // Four removals: exactly the handlers that were added, the message handler included.
  EXPECT_EQ(view_.removals, 4);
}

TEST_F(WebView2HostTest, HandlersAreGoneWhenTheControllerGoes) {
  std::shared_ptr<IWebView> view;
  std::shared_ptr<IWebController> controller = MakeNavigatedView(view);
  // Navigations, frame navigations, new windows, downloads and messages.
  EXPECT_EQ(view_.HandlersHeld(), 5);
  controller.reset();
  EXPECT_EQ(view_.HandlersHeld(), 0);
  // One removal per handler added, and the controller closed once.
  EXPECT_EQ(view_.removals, 5);
  EXPECT_EQ(controller_.closes, 1);
  // The core may still hold the view: it does nothing now.
  view->Navigate("https://vendor.example/again");
  view->PostWebMessageAsJson("{}");
  // Neither call reaches the runtime: the count stays at the first navigation and nothing is
  // posted.
  EXPECT_EQ(view_.navigations.size(), 1u);
  EXPECT_TRUE(view_.postedJson.empty());
}

TEST_F(WebView2HostTest, DroppedCompletionsReleaseWhatTheyHeld) {
  std::shared_ptr<IWebEnvironment> environment = MakeEnvironment();
  // The task is queued but never run, so this must not be called.
  environment->CreateController([](std::shared_ptr<IWebController>) { ADD_FAILURE() << "delivered a dropped task"; });
  environment_.CompleteController(S_OK, controller_.Get());
  // The queued delivery holds a reference to the controller.
  EXPECT_GT(controller_.References(), 1u);
  // Dropping the task must release that reference, which TearDown checks by expecting one
  // reference left.
  scheduler_.Drop();
}

}  // namespace
}  // namespace tarnel::platform::win32::webview2
