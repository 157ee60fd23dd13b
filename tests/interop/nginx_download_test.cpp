// The download job against nginx as Debian ships it: HTTP/2 over TLS with a
// certificate from an authority the system trusts, plain HTTP on loopback,
// its own redirects (each with its short HTML page), chunked answers, its own
// ETag, Range and If-Range, and a worker killed in the middle of a transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "interop/interop_fixture.h"
#include "net/transfer_setup.h"

namespace tarnel::interop {
namespace {

using download::FailureReason;
using download::jobtest::JobRun;

TEST_F(RealServerTest, TheFileComesOverHttp2WithTarnelsUserAgent) {
  JobRun run(Fetch(nginx_->Https("/files/setup.exe")));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished()) << static_cast<int>(run.Reason());
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
  const auto lines = nginx_->Requests("/files/setup.exe");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" HTTP/2.0 GET /files/setup.exe 200 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"" + net::UserAgent() + "\""), std::string::npos) << lines[0];
}

class NginxRedirect : public RealServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(NginxRedirect, AbsoluteAndRelativeAreFollowedPastTheirPages) {
  const std::string status = std::to_string(GetParam());
  int n = 0;
  for (const std::string& url : {nginx_->Https("/r/" + status), nginx_->Https("/rel/" + status),
                                 nginx_->Plain("/rel/" + status), nginx_->Plain("/r/" + status)}) {
    SCOPED_TRACE(url);
    const std::string name = "setup-" + std::to_string(++n) + ".exe";
    JobRun run(Fetch(url, name));
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_TRUE(run.Finished()) << "reason " << static_cast<int>(run.Reason()) << " status " << run.Status();
    EXPECT_EQ(test::ReadFile(dir.file(name)), installer_);
  }
  // nginx sent its page with every redirect: the file never held it.
  for (const std::string& line : nginx_->Requests("/r/" + status)) {
    EXPECT_EQ(line.find(" " + status + " \"\" \"\" 0 "), std::string::npos) << "no page sent: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStatus, NginxRedirect, ::testing::Values(301, 302, 303, 307, 308));

TEST_F(RealServerTest, TenRedirectsAreFollowedAndElevenAreNot) {
  JobRun ten(Fetch(nginx_->Https("/chain/10"), "ten.exe"));
  ASSERT_TRUE(ten.WaitForEnd());
  EXPECT_TRUE(ten.Finished());
  JobRun eleven(Fetch(nginx_->Https("/chain/11"), "eleven.exe"));
  ASSERT_TRUE(eleven.WaitForEnd());
  EXPECT_EQ(eleven.Reason(), FailureReason::kNetwork);
  EXPECT_EQ(nginx_->Requests("/files/setup.exe").size(), 1u);
}

TEST_F(RealServerTest, ARedirectToAnotherHostIsFollowedButNotOneToThisMachine) {
  JobRun other(Fetch(nginx_->Https("/to-other-host"), "other.exe"));
  ASSERT_TRUE(other.WaitForEnd());
  EXPECT_TRUE(other.Finished());
  JobRun local(Fetch(nginx_->Https("/to-this-machine"), "local.exe"));
  ASSERT_TRUE(local.WaitForEnd());
  EXPECT_EQ(local.Reason(), FailureReason::kInsecure);
  EXPECT_EQ(nginx_->Requests("/files/setup.exe").size(), 1u);  // only the other host's
}

TEST_F(RealServerTest, AChunkedAnswerGivesTheWholeFile) {
  JobRun run(Fetch(nginx_->Https("/chunked/files/setup.exe")));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
  // Over HTTP/1.1 the same answer is chunked.
  JobRun plain(Fetch(nginx_->Plain("/chunked/files/setup.exe"), "plain.exe"));
  ASSERT_TRUE(plain.WaitForEnd());
  ASSERT_TRUE(plain.Finished());
  EXPECT_EQ(test::ReadFile(dir.file("plain.exe")), installer_);
}

TEST_F(RealServerTest, AWorkerKilledMidTransferIsResumedAgainstNginxsOwn206) {
  download::JobRequest request = Fetch(nginx_->Https("/slow/files/setup.exe"));
  JobRun run(std::move(request));
  ASSERT_TRUE(WaitForPart(dir.file("setup.exe.part"), 1 << 20));
  ASSERT_TRUE(nginx_->KillWorker());
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(60)));
  ASSERT_TRUE(run.Finished()) << static_cast<int>(run.Reason());
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
  // The killed worker never logged its request; the resumed one asked for
  // the rest with the ETag nginx gave and got it as a 206.
  const auto lines = nginx_->Requests("/slow/files/setup.exe");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" 206 \"bytes="), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().find("\"\" 0 "), std::string::npos) << "If-Range missing: " << lines.back();
}

TEST_F(RealServerTest, AFileChangedOnTheServerBetweenAttemptsIsFetchedWholeAgain) {
  download::JobRequest request = Fetch(nginx_->Https("/slow/files/setup.exe"));
  request.maxRetries = 0;
  std::optional<download::KeptPart> kept;
  {
    JobRun first(request);
    ASSERT_TRUE(WaitForPart(dir.file("setup.exe.part"), 1 << 20));
    ASSERT_TRUE(nginx_->KillWorker());
    ASSERT_TRUE(first.WaitForEnd(std::chrono::seconds(30)));
    ASSERT_EQ(first.Reason(), FailureReason::kNetwork);
    kept = first.job().TakeKeptPart();
  }
  ASSERT_TRUE(kept);
  // A new build of the installer, with a new ETag.
  const std::string rebuilt = download::jobtest::Body(3 << 20, 9);
  WriteServed("/files/setup.exe", rebuilt);
  request.resume = kept;
  request.maxRetries = 2;
  JobRun second(request);
  ASSERT_TRUE(second.WaitForEnd(std::chrono::seconds(60)));
  ASSERT_TRUE(second.Finished());
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), rebuilt);
  const auto lines = nginx_->Requests("/slow/files/setup.exe");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" 200 \"bytes="), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace tarnel::interop
