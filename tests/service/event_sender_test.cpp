/*
 * Tests SendEventReport, which posts one report (downloader id, event text and uuid) as a
 * multipart form to a log address. It also tests EventSender, which queues reports and sends them
 * one at a time from a background thread. A local HttpTestServer records every request, and its
 * Hold and Release let a test keep a transfer waiting for an answer. The single-report tests check
 * the form's parts and their order, how the numbers and text are sent, that nothing is printed to
 * standard output, cancellation, and which redirects are followed. The sender tests check order
 * under a slow endpoint, that Enqueue does not wait, how the destructor drains the queue within
 * its time budget, and the queue limit.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "service/event_report.h"
#include "service/event_sender.h"
#include "support/http_test_server.h"
#include "support/test_tls.h"

namespace tarnel::service {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::HttpTestServer;
using test::RecordedRequest;

// The process holds libcurl's global state for its whole life; so does this
// test program.
[[maybe_unused]] const bool kCurlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

// The form fields as the server parsed them.
struct Form {
  std::string downloaderId;
  std::string event;
  std::string uuid;
  // The defaulted == compares all three fields, and operator<< below prints a Form so that a
  // failed check shows its values.
  bool operator==(const Form&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Form& form) {
  return out << "{" << form.downloaderId << ", \"" << form.event << "\", " << form.uuid << "}";
}

// Each field is looked up by name among the parsed parts; a missing part reads as "<missing>",
// which matches none of the values the tests expect.
Form FormOf(const RecordedRequest& request) {
  auto field = [&](const char* name) {
    const auto it = request.files.find(name);
    return it == request.files.end() ? std::string("<missing>") : it->second.content;
  };
  return {field("downloader_id"), field("event"), field("uuid")};
}

class LogEndpoint : public ::testing::Test {
 protected:
  // Serves "/log" with a short answer after `handler` (if any) has run.
  void StartLog(std::function<void()> handler = nullptr) {
    // The handler runs before the answer is set, so a handler that holds the server keeps the
    // transfer in flight. Tests that need more routes add them before calling this, since it
    // starts the server.
    server_.Post("/log", [handler](const httplib::Request&, httplib::Response& res) {
      if (handler) handler();
      res.set_content(R"({"code":200,"msg":"LOG-ANSWER-7f3a"})", "application/json");
    });
    server_.Start();
  }
  std::string LogUrl() const { return server_.Url("/log"); }

  HttpTestServer server_;
};

// ---- One report --------------------------------------------------------------

TEST_F(LogEndpoint, ReportIsAMultipartPostOfThreePartsInOrder) {
  StartLog();

  // The report's fields are, in order, the downloader id, the event and the uuid.
  SendEventReport(LogUrl(), {1234, "open-page", "5f0c2a1e-uuid"});

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/log");
  const auto contentType = request.headers.find("Content-Type");
  ASSERT_NE(contentType, request.headers.end());
  // rfind with a start of 0 returns 0 only when the header begins with that prefix.
  EXPECT_EQ(contentType->second.rfind("multipart/form-data; boundary=", 0), 0u);

  EXPECT_EQ(FormOf(request), (Form{"1234", "open-page", "5f0c2a1e-uuid"}));
  EXPECT_EQ(request.files.size(), 3u);
  // Each part is a plain form field, with no filename and no content type of its own.
  for (const auto& [name, part] : request.files) {
    EXPECT_TRUE(part.filename.empty()) << name;
    EXPECT_TRUE(part.content_type.empty()) << name;
  }
  // The parts in the order they came on the wire.
  ASSERT_EQ(request.parts.size(), 3u);
  EXPECT_EQ(request.parts[0].name, "downloader_id");
  EXPECT_EQ(request.parts[0].content, "1234");
  EXPECT_EQ(request.parts[1].name, "event");
  EXPECT_EQ(request.parts[1].content, "open-page");
  EXPECT_EQ(request.parts[2].name, "uuid");
  EXPECT_EQ(request.parts[2].content, "5f0c2a1e-uuid");
}

TEST_F(LogEndpoint, DownloaderIdIsWrittenAsUnsignedDecimal) {
  StartLog();

  // Both 0 and 4294967295, the largest 32-bit unsigned value, go out as unsigned decimal text.
  SendEventReport(LogUrl(), {0, "5", "u"});
  SendEventReport(LogUrl(), {4294967295u, "5", "u"});

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(FormOf(requests[0]).downloaderId, "0");
  EXPECT_EQ(FormOf(requests[1]).downloaderId, "4294967295");
}

TEST_F(LogEndpoint, EventTextIsSentUpToItsFirstNul) {
  StartLog();

  SendEventReport(LogUrl(), {9, "", "u-1"});
  // This string is five bytes long with a NUL in the middle, and only "ab" reaches the server. The
  // empty event still sends an "event" part in second place, and the UTF-8 bytes of the third
  // report pass through unchanged.
  SendEventReport(LogUrl(), {9, std::string("ab\0cd", 5), "u-2"});
  SendEventReport(LogUrl(), {9, "kauf \xC3\xBC ok", "u-3"});

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(FormOf(requests[0]), (Form{"9", "", "u-1"}));
  ASSERT_EQ(requests[0].parts.size(), 3u);
  EXPECT_EQ(requests[0].parts[1].name, "event");
  EXPECT_EQ(FormOf(requests[1]), (Form{"9", "ab", "u-2"}));
  EXPECT_EQ(FormOf(requests[2]), (Form{"9", "kauf \xC3\xBC ok", "u-3"}));
}

TEST_F(LogEndpoint, AnswerIsNotWrittenToStandardOutput) {
  StartLog();

  // gtest's capture holds everything written to standard output during the call, so it can be
  // searched for the server's distinctive answer text.
  testing::internal::CaptureStdout();
  SendEventReport(LogUrl(), {1, "4", "u"});
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(printed.find("LOG-ANSWER-7f3a"), std::string::npos) << printed;
}

TEST_F(LogEndpoint, CancelFlagAbortsATransferInFlight) {
  StartLog([&] { server_.Hold(); });
  std::atomic<bool> cancel{false};

  // The empty braces pass default transfer settings, and the last argument is the cancel flag.
  // Because the handler holds the server, the transfer waits until the flag set from this thread
  // makes it give up.
  std::jthread sender([&] { SendEventReport(LogUrl(), {1, "4", "u"}, {}, &cancel); });
  ASSERT_TRUE(server_.WaitForRequests(1));  // the transfer waits for an answer
  const auto start = steady_clock::now();
  cancel = true;
  sender.join();

  // The transfer looks at the flag at least every 50 ms.
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

// A redirect from the log address is followed, and the form reaches the final
// endpoint as a POST whatever the redirect's status.
class LogRedirect : public LogEndpoint, public ::testing::WithParamInterface<int> {};

TEST_P(LogRedirect, IsFollowedAsPostWithTheWholeForm) {
  // Absolute and relative, with the short page real servers send along.
  server_.Post("/old-log", [&](const httplib::Request&, httplib::Response& res) {
    // The first hop redirects with an absolute URL to /moved/log, which then redirects relatively
    // with "../log", resolving to /log. All three requests are recorded, and the last one is a
    // POST carrying the whole form, even for 301, 302 and 303, after which HTTP clients may turn a
    // POST into a GET.
    res.set_redirect(server_.Url("/moved/log"), GetParam());
    res.set_content("<html><body>Moved</body></html>", "text/html");
  });
  server_.Post("/moved/log", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("../log", GetParam());
    res.set_content("<html><body>Moved</body></html>", "text/html");
  });
  StartLog();

  SendEventReport(server_.Url("/old-log"), {77, "post-data-3", "uuid-r"});

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/old-log");
  EXPECT_EQ(requests[1].path, "/moved/log");
  EXPECT_EQ(requests[2].path, "/log");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(FormOf(requests[2]), (Form{"77", "post-data-3", "uuid-r"}));
}

// Held to the rules of the service address at every hop: never plain http to
// another machine, never from https down to plain http on this one, and not
// round the houses.
TEST_F(LogEndpoint, RedirectsTheServiceAddressWouldNotBeAllowedAreNotFollowed) {
  server_.Post("/to-plain", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://log.tarnel.test:" + std::to_string(server_.port()) + "/log", 302);
  });
  // A redirect to a file: address is not followed.
  server_.Post("/to-file",
               [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd", 302); });
  // /loop redirects to itself; the expected paths show six requests to /loop in all, the first one
  // plus five followed redirects, before the sender gives up.
  server_.Post("/loop", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 307); });
  StartLog();
  net::TransferSettings settings;
  // Each resolve entry has the form host:port:address.
  settings.resolve = {"log.tarnel.test:" + std::to_string(server_.port()) + ":127.0.0.1"};

  SendEventReport(server_.Url("/to-plain"), {1, "a", "u"}, settings);
  SendEventReport(server_.Url("/to-file"), {1, "b", "u"}, settings);
  SendEventReport(server_.Url("/loop"), {1, "c", "u"}, settings);
  // Plain http to another machine is not even asked first.
  SendEventReport("http://log.tarnel.test:" + std::to_string(server_.port()) + "/log", {1, "d", "u"}, settings);

  // Report "d" never reaches the server, so it adds nothing to the recorded paths.
  std::vector<std::string> paths;
  for (const auto& request : server_.Requests()) paths.push_back(request.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/to-plain", "/to-file", "/loop", "/loop", "/loop", "/loop", "/loop", "/loop"}));
}

// Each of the five redirect statuses runs the redirect test once.
INSTANTIATE_TEST_SUITE_P(AllRedirectStatuses, LogRedirect, ::testing::Values(301, 302, 303, 307, 308));

#ifndef _WIN32
// The test HTTPS server is OpenSSL's; the Windows build has Schannel only.
TEST(LogEndpointTls, AddressWithoutSchemeIsSentOverHttps) {
  // The address has no scheme, and caFile trusts the test's certificate authority; a request
  // arriving at the TLS server shows that https was used.
  test::TlsTestServer tls;
  tls.http().Post("/log", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  tls.http().Start();
  net::TransferSettings trusting;
  trusting.caFile = tls.certificates().caFile;

  SendEventReport("127.0.0.1:" + std::to_string(tls.http().port()) + "/log", {3, "5", "u"}, trusting);

  const auto requests = tls.http().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(FormOf(requests[0]), (Form{"3", "5", "u"}));
}
#endif  // _WIN32

// ---- The background sender ---------------------------------------------------

EventReport Numbered(int i) {
  // Report i carries id 100 + i and i-numbered text, and NumberedForm gives the same values as
  // strings, so request i can be matched to report i.
  return {static_cast<unsigned>(100 + i), "event-" + std::to_string(i), "uuid-" + std::to_string(i)};
}

Form NumberedForm(int i) {
  return {std::to_string(100 + i), "event-" + std::to_string(i), "uuid-" + std::to_string(i)};
}

TEST_F(LogEndpoint, SenderDeliversABurstInOrderWhileTheEndpointIsSlow) {
  // Each answer takes 20 ms. All 20 reports are queued at once and must arrive in the order they
  // were enqueued, and WaitForRequests runs before the sender's destructor does.
  StartLog([] { std::this_thread::sleep_for(milliseconds(20)); });  // a slow service
  constexpr int kReports = 20;
  {
    EventSender sender(LogUrl());
    for (int i = 0; i < kReports; ++i) sender.Enqueue(Numbered(i));
    ASSERT_TRUE(server_.WaitForRequests(kReports));
  }

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(kReports));
  for (int i = 0; i < kReports; ++i) EXPECT_EQ(FormOf(requests[i]), NumberedForm(i)) << "report " << i;
}

// While the first report is held, the other 49 Enqueue calls must finish within 100 ms; the count
// staying at 1 shows that no second transfer starts. After Release, all 50 reports arrive in
// order.
TEST_F(LogEndpoint, EnqueueDoesNotWaitForTheEndpoint) {
  StartLog([&] { server_.Hold(); });  // answers only when released
  constexpr int kReports = 50;
  EventSender sender(LogUrl());
  sender.Enqueue(Numbered(0));
  ASSERT_TRUE(server_.WaitForRequests(1));  // the first report hangs in flight

  const auto start = steady_clock::now();
  for (int i = 1; i < kReports; ++i) sender.Enqueue(Numbered(i));
  const auto elapsed = steady_clock::now() - start;

  EXPECT_LT(elapsed, milliseconds(100));
  EXPECT_EQ(server_.RequestCount(), 1u);  // one at a time
  server_.Release();
  ASSERT_TRUE(server_.WaitForRequests(kReports));
  const auto requests = server_.Requests();
  for (int i = 0; i < kReports; ++i) EXPECT_EQ(FormOf(requests[i]), NumberedForm(i)) << "report " << i;
}

// The requests are read right after the scope ends, without waiting, so the destructor must return
// only after all five queued reports were sent.
TEST_F(LogEndpoint, DestructorLetsQueuedReportsGoOut) {
  StartLog();
  {
    EventSender sender(LogUrl());
    for (int i = 0; i < 5; ++i) sender.Enqueue(Numbered(i));
  }

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FormOf(requests[i]), NumberedForm(i));
}

TEST_F(LogEndpoint, DestructorGivesUpOnAHangingEndpointAfterItsBudget) {
  StartLog([&] { server_.Hold(); });  // never answers while the sender lives
  const milliseconds budget(300);
  // A budget of 300 ms: the destructor should wait about that long (checked with 20 ms of slack
  // below and 500 ms above) and then return while the first transfer is still held.
  auto sender = std::make_unique<EventSender>(LogUrl(), net::ServiceCallSettings(), budget);
  for (int i = 0; i < 5; ++i) sender->Enqueue(Numbered(i));
  ASSERT_TRUE(server_.WaitForRequests(1));

  const auto start = steady_clock::now();
  sender.reset();
  const auto elapsed = steady_clock::now() - start;

  EXPECT_GE(elapsed, budget - milliseconds(20));
  EXPECT_LT(elapsed, budget + milliseconds(500));
  // The sender thread is gone: nothing more can arrive, the other four were dropped.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(LogEndpoint, ReportsBeyondTheQueueLimitAreDropped) {
  StartLog([&] { server_.Hold(); });
  {
    // With maxQueued set to 3, report 0 is already in flight and no longer counts. Of reports 1 to
    // 9, only 1, 2 and 3 fit and the rest are dropped, so after Release the destructor drains
    // three, for four requests in all.
    EventSender sender(LogUrl(), net::ServiceCallSettings(), std::chrono::seconds(10), /*maxQueued=*/3);
    sender.Enqueue(Numbered(0));
    ASSERT_TRUE(server_.WaitForRequests(1));  // in flight, no longer queued
    for (int i = 1; i < 10; ++i) sender.Enqueue(Numbered(i));
    server_.Release();
  }  // drains what was queued

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FormOf(requests[i]), NumberedForm(i));
}

}  // namespace
}  // namespace tarnel::service
