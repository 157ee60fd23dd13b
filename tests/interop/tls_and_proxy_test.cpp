// Certificates as users' systems judge them, and a real forward proxy with a
// password, for the download, the info request and event reports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <regex>

#include "interop/interop_fixture.h"
#include "service/event_report.h"
#include "service/info_request.h"

namespace tarnel::interop {
namespace {

using download::FailureReason;
using download::jobtest::JobRun;

TEST_F(RealServerTest, TheSystemsTrustStoreDecidesAndNothingElse) {
  // The service's answer over HTTP/2, trusted through the system's bundle.
  EXPECT_TRUE(service::FetchInfo(nginx_->Https("/info.json")));
  // An authority the system does not know, and a certificate for another
  // name than the one asked: refused at once, not retried.
  for (const std::string& url : {nginx_->Untrusted("/files/setup.exe"),
                                 "https://127.0.0.1:" + std::to_string(nginx_->tlsPort()) + "/files/setup.exe"}) {
    SCOPED_TRACE(url);
    JobRun run(Fetch(url));
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Reason(), FailureReason::kNetwork);
    EXPECT_EQ(run.job().Outcome().attempts, 1);
    EXPECT_FALSE(service::FetchInfo(url));
  }
  EXPECT_EQ(Folder(), std::vector<std::string>{});
}

// Sets the proxy variables for one test.
class WithProxy : public RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    proxy_ = std::make_unique<Tinyproxy>("tarnel", "s3cret-pw");
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(name);
  }
  void UseProxy(const std::string& url) {
    setenv("http_proxy", url.c_str(), 1);
    setenv("https_proxy", url.c_str(), 1);
  }
  // The CONNECT requests tinyproxy logged for `hostPort`.
  int Tunnels(const std::string& hostPort) {
    const std::string log = proxy_->Log();
    int n = 0;
    for (std::size_t at = log.find("CONNECT " + hostPort); at != std::string::npos;
         at = log.find("CONNECT " + hostPort, at + 1)) {
      ++n;
    }
    return n;
  }
  std::unique_ptr<Tinyproxy> proxy_;
};

TEST_F(WithProxy, RemoteAddressesGoThroughTheProxyAndThisMachineNever) {
  UseProxy(proxy_->Url("tarnel", "s3cret-pw"));
  JobRun run(Fetch(nginx_->Https("/files/setup.exe")));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished()) << static_cast<int>(run.Reason()) << " " << run.Status();
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
  EXPECT_TRUE(service::FetchInfo(nginx_->Https("/info.json")));
  service::SendEventReport(nginx_->Https("/log"), {1, "5", "uuid"});
  const std::string remote = std::string(kRemoteHost) + ":" + std::to_string(nginx_->tlsPort());
  EXPECT_EQ(Tunnels(remote), 3) << proxy_->Log();

  // The same files on this machine's address: straight to nginx.
  JobRun local(Fetch(nginx_->Plain("/files/setup.exe"), "local.exe"));
  ASSERT_TRUE(local.WaitForEnd());
  ASSERT_TRUE(local.Finished());
  EXPECT_TRUE(service::FetchInfo(nginx_->Plain("/info.json")));
  EXPECT_EQ(proxy_->Log().find("127.0.0.1:" + std::to_string(nginx_->plainPort())), std::string::npos);
  // Nothing of the password reaches the proxy's log.
  EXPECT_EQ(proxy_->Log().find("s3cret-pw"), std::string::npos);
}

TEST_F(WithProxy, WrongCredentialsFailWithTheProxysStatusAtOnce) {
  UseProxy(proxy_->Url("tarnel", "wrong"));
  const auto started = std::chrono::steady_clock::now();
  JobRun run(Fetch(nginx_->Https("/files/setup.exe")));
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(20)));
  EXPECT_EQ(run.Reason(), FailureReason::kHttp);
  // The proxy's own refusal: 407 by the book; tinyproxy answers a tunnel
  // with the wrong password with 401.
  EXPECT_TRUE(run.Status() == 407 || run.Status() == 401) << run.Status();
  EXPECT_EQ(run.job().Outcome().attempts, 1);
  EXPECT_FALSE(service::FetchInfo(nginx_->Https("/info.json")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(nginx_->Requests("/files/setup.exe").empty());
}

}  // namespace
}  // namespace tarnel::interop
