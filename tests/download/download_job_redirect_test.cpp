// Redirects as servers really send them: with a short page as body, absolute
// or relative, and every hop held to the transport rules with the address
// read as libcurl reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download/job_test_support.h"

namespace tarnel::download::jobtest {
namespace {

// What nginx, Apache and most CDNs send with a redirect: a small HTML page.
ScriptedResponse RedirectWithPage(int status, const std::string& location) {
  ScriptedResponse response;
  response.status = status;
  response.headers = {{"Location", location}, {"Content-Type", "text/html"}};
  response.body = "<html><head><title>" + std::to_string(status) +
                  " Moved</title></head><body><center><h1>Moved</h1></center><hr><center>nginx</center></body>"
                  "</html>\r\n";
  return response;
}

class RedirectWithBody : public DownloadJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(RedirectWithBody, AbsoluteOrRelativeLeadsToTheFileAndTheRedirectPageStaysOut) {
  const int status = GetParam();
  ScriptedServer server([&](const ScriptedRequest& request, int) {
    if (request.target == "/download") return RedirectWithPage(status, "/files/setup.exe");
    if (request.target == "/moved") return RedirectWithPage(status, server.Url("/download"));
    if (request.target == "/sibling/start") return RedirectWithPage(status, "../files/setup.exe");
    return Ranged(request, body);
  });
  for (const char* start : {"/moved", "/sibling/start"}) {
    SCOPED_TRACE(start);
    const std::string name = std::string("setup") + (start[1] == 'm' ? "-a" : "-b") + ".exe";
    JobRun run(Request(server.Url(start), name));
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_TRUE(run.Finished()) << "reason " << static_cast<int>(run.Reason()) << ", status " << run.Status();
    EXPECT_EQ(test::ReadFile(dir.file(name)), body);
  }
  std::vector<std::string> targets;
  for (const auto& request : server.Requests()) targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/moved", "/download", "/files/setup.exe", "/sibling/start",
                                               "/files/setup.exe"}));
}

INSTANTIATE_TEST_SUITE_P(EveryRedirectStatus, RedirectWithBody, ::testing::Values(301, 302, 303, 307, 308));

TEST_F(DownloadJobTest, ARedirectPageWithoutALengthIsSwallowedToo) {
  ScriptedServer server([&](const ScriptedRequest& request, int) {
    if (request.target != "/go") return Ranged(request, body);
    ScriptedResponse response = RedirectWithPage(302, "setup.exe");
    response.unannounced = true;  // the page ends when the connection closes
    return response;
  });
  JobRun run(Request(server.Url("/go")));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(server.Requests().back().target, "/setup.exe");
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), body);
}

TEST_F(DownloadJobTest, ARedirectThatNamesNoAddressIsAFailureWithItsStatus) {
  ScriptedServer server([&](const ScriptedRequest&, int) {
    ScriptedResponse response;
    response.status = 302;
    response.body = "nowhere";
    return response;
  });
  JobRun run(Request(server.Url("/go")));
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.Reason(), FailureReason::kHttp);
  EXPECT_EQ(run.Status(), 302);
  EXPECT_EQ(Folder(), std::vector<std::string>{});
}

// libcurl reads "127.0.0.1\" as user information and connects to the host
// after the '@'; the rules must judge that same host.
TEST_F(DownloadJobTest, AnAddressIsJudgedByTheHostLibcurlWouldConnectTo) {
  ScriptedServer server([&](const ScriptedRequest& request, int) { return Ranged(request, body); });
  const std::string port = std::to_string(server.port());
  for (const std::string& url : {"http://127.0.0.1\\@files.tarnel.test:" + port + "/setup.exe",
                                 "http://127.0.0.1:" + port + "@files.tarnel.test:" + port + "/setup.exe"}) {
    SCOPED_TRACE(url);
    JobRequest request = Request(url);
    request.transfer.resolve = {"files.tarnel.test:" + port + ":127.0.0.1"};
    JobRun run(std::move(request));
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Reason(), FailureReason::kInsecure);
  }
  // And through a redirect's Location.
  ScriptedServer redirecting([&](const ScriptedRequest&, int) {
    return RedirectWithPage(302, "http://127.0.0.1\\@files.tarnel.test:" + port + "/setup.exe");
  });
  JobRequest request = Request(redirecting.Url("/go"));
  request.transfer.resolve = {"files.tarnel.test:" + port + ":127.0.0.1"};
  JobRun run(std::move(request));
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.Reason(), FailureReason::kInsecure);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadJobTest, AnotherMachineCannotRedirectTheDownloadToThisOne) {
  ScriptedServer local([&](const ScriptedRequest& request, int) { return Ranged(request, body); });
  // "Another machine" over plain http, allowed because the digest is given.
  ScriptedServer remote([&](const ScriptedRequest&, int) { return RedirectWithPage(302, local.Url("/setup.exe")); });
  JobRequest request = Request("http://files.tarnel.test:" + std::to_string(remote.port()) + "/setup.exe");
  request.transfer.resolve = {"files.tarnel.test:" + std::to_string(remote.port()) + ":127.0.0.1"};
  request.expectedSha256 = DigestOf(body);
  JobRun run(std::move(request));
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.Reason(), FailureReason::kInsecure);
  EXPECT_EQ(remote.Requests().size(), 1u);
  EXPECT_TRUE(local.Requests().empty());
}

TEST_F(DownloadJobTest, TheProxyIsLookedUpForEveryHop) {
  // One forward proxy answers both hops; the second host is another name.
  ScriptedServer proxy([&](const ScriptedRequest& request, int) {
    if (request.target.find("first.tarnel.test") != std::string::npos) {
      return RedirectWithPage(307, "http://second.tarnel.test/setup.exe");
    }
    return Whole(body);
  });
  std::vector<std::string> asked;
  JobRequest request = Request("http://first.tarnel.test/start");
  request.expectedSha256 = DigestOf(body);
  request.transfer.proxy = [&](const std::string& url) -> std::optional<std::string> {
    asked.push_back(url);
    return "http://127.0.0.1:" + std::to_string(proxy.port());
  };
  JobRun run(std::move(request));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(asked, (std::vector<std::string>{"http://first.tarnel.test/start", "http://second.tarnel.test/setup.exe"}));
}

TEST_F(DownloadJobTest, AProxyThatRefusesTheCredentialsFailsAtOnceWithItsStatus) {
  ScriptedServer proxy([&](const ScriptedRequest&, int) {
    ScriptedResponse response;
    response.status = 407;
    response.headers = {{"Proxy-Authenticate", "Basic realm=\"proxy\""}};
    response.body = "Proxy Authentication Required";
    return response;
  });
  JobRequest request = Request("http://files.tarnel.test/setup.exe");
  request.expectedSha256 = DigestOf(body);
  request.transfer.proxy = [&](const std::string&) -> std::optional<std::string> {
    return "http://user:wrong@127.0.0.1:" + std::to_string(proxy.port());
  };
  JobRun run(std::move(request));
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.Reason(), FailureReason::kHttp);
  EXPECT_EQ(run.Status(), 407);
  EXPECT_EQ(run.job().Outcome().attempts, 1);
}

}  // namespace
}  // namespace tarnel::download::jobtest
