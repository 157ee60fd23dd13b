// The Windows build's download job (libcurl with Schannel, Windows' own TLS
// and certificate store) against the same real servers and proxy, run under
// Wine inside this suite's world: Wine's certificate store takes the
// system's bundle (with the test authority) and its resolver /etc/hosts, as
// on a user's machine. Runs when TARNEL_WINDOWS_PROBE names the Windows
// build's tarnel_interop_probe.exe (scripts/windows/test.sh sets it);
// skipped otherwise.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interop/interop_fixture.h"
#include "net/transfer_setup.h"

namespace tarnel::interop {
namespace {

using download::FailureReason;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class WindowsBuild : public RealServerTest {
 protected:
  void SetUp() override {
    const char* probe = std::getenv("TARNEL_WINDOWS_PROBE");
    if (probe == nullptr || *probe == '\0') GTEST_SKIP() << "TARNEL_WINDOWS_PROBE is not set";
    probe_ = probe;
    RealServerTest::SetUp();
  }

  // The probe's one line for a download of `url` into `name` in the test's
  // folder (through `proxy` when given).
  std::string Probe(const std::string& url, const std::string& name, const std::string& proxy = {}) {
    std::string command = "wine " + Quoted(probe_) + " " + Quoted(url) + " " + Quoted("Z:" + dir.file(name));
    if (!proxy.empty()) command += " " + Quoted(proxy);
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
    // The probe's line is the last; Wine may have said something before it.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    const auto last = output.rfind('\n');
    std::string line = last == std::string::npos ? output : output.substr(last + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  static std::string Failed(FailureReason reason, long status = 0) {
    return "failed " + std::to_string(static_cast<int>(reason)) + " " + std::to_string(status);
  }

  std::string probe_;
};

TEST_F(WindowsBuild, TheFileComesOverTlsWithTheWindowsUserAgentAndRedirectsWithPagesAreFollowed) {
  EXPECT_EQ(Probe(nginx_->Https("/files/setup.exe"), "setup.exe"), "finished");
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
  const auto lines = nginx_->Requests("/files/setup.exe");
  ASSERT_EQ(lines.size(), 1u);
  // Over HTTP/1.1: Wine's Schannel offers no ALPN, so libcurl cannot ask for
  // HTTP/2 there (Windows' own does).
  EXPECT_NE(lines[0].find(" GET /files/setup.exe 200 "), std::string::npos) << lines[0];
  std::string agent = net::UserAgent();
  agent.replace(agent.find("(Linux)"), 7, "(Windows)");
  EXPECT_NE(lines[0].find("\"" + agent + "\""), std::string::npos) << lines[0];

  int n = 0;
  for (const std::string path : {"/r/302", "/rel/307", "/chain/10"}) {
    SCOPED_TRACE(path);
    const std::string name = "redirected-" + std::to_string(++n) + ".exe";
    EXPECT_EQ(Probe(nginx_->Https(path), name), "finished");
    EXPECT_EQ(test::ReadFile(dir.file(name)), installer_);
  }
}

TEST_F(WindowsBuild, WindowsTrustsTheAuthorityTheSystemTrustsAndNoOther) {
  EXPECT_EQ(Probe(nginx_->Untrusted("/files/setup.exe"), "untrusted.exe"), Failed(FailureReason::kNetwork));
  const std::string byAddress = "https://127.0.0.1:" + std::to_string(nginx_->tlsPort()) + "/files/setup.exe";
  EXPECT_EQ(Probe(byAddress, "address.exe"), Failed(FailureReason::kNetwork));
  EXPECT_EQ(Folder(), std::vector<std::string>{});
}

TEST_F(WindowsBuild, AProxyWithAPasswordCarriesTheDownloadAndAWrongPasswordIsItsStatus) {
  const Tinyproxy proxy("tarnel", "s3cret-pw");
  EXPECT_EQ(Probe(nginx_->Https("/files/setup.exe"), "setup.exe", proxy.Url("tarnel", "s3cret-pw")), "finished");
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
  EXPECT_NE(proxy.Log().find(std::string("CONNECT ") + kRemoteHost + ":" + std::to_string(nginx_->tlsPort())),
            std::string::npos)
      << proxy.Log();
  const std::string refused = Probe(nginx_->Https("/files/setup.exe"), "refused.exe", proxy.Url("tarnel", "wrong"));
  EXPECT_TRUE(refused == Failed(FailureReason::kHttp, 407) || refused == Failed(FailureReason::kHttp, 401)) << refused;
}

}  // namespace
}  // namespace tarnel::interop
