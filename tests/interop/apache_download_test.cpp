// The download job against a second server family, Apache httpd as Debian
// ships it: HTTP/2 over TLS, its own ETag, Range and If-Range, mod_alias
// redirects with their pages, a CGI answer without a length, and its worker
// processes killed in the middle of a transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "interop/interop_fixture.h"

namespace tarnel::interop {
namespace {

using download::FailureReason;
using download::jobtest::JobRun;

class ApacheTest : public RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    apache_ = std::make_unique<Apache>(files_);
  }
  // Downloads the rate-limited file, kills Apache's workers once 1 MiB is in,
  // and checks the file and the status of the request that finished it.
  void ResumeAfterKilledWorkers(const std::string& finalStatus) {
    JobRun run(Fetch(apache_->Https("/slow/files/setup.exe")));
    ASSERT_TRUE(WaitForPart(dir.file("setup.exe.part"), 1 << 20));
    ASSERT_TRUE(apache_->KillWorkers());
    ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(60)));
    ASSERT_TRUE(run.Finished()) << static_cast<int>(run.Reason()) << " " << run.Status();
    EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), installer_);
    const auto lines = apache_->Requests("/slow/files/setup.exe");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" " + finalStatus + " \"bytes="), std::string::npos) << lines.back();
  }
  std::unique_ptr<Apache> apache_;
};

TEST_F(ApacheTest, TheFileComesOverHttp2AndOverPlainHttp) {
  JobRun tls(Fetch(apache_->Https("/files/setup.exe"), "tls.exe"));
  JobRun plain(Fetch(apache_->Plain("/files/setup.exe"), "plain.exe"));
  ASSERT_TRUE(tls.WaitForEnd());
  ASSERT_TRUE(plain.WaitForEnd());
  ASSERT_TRUE(tls.Finished()) << static_cast<int>(tls.Reason()) << " " << tls.Status();
  ASSERT_TRUE(plain.Finished());
  EXPECT_EQ(test::ReadFile(dir.file("tls.exe")), installer_);
  EXPECT_EQ(test::ReadFile(dir.file("plain.exe")), installer_);
  const auto lines = apache_->Requests("/files/setup.exe");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE((lines[0] + lines[1]).find(" HTTP/2.0 GET /files/setup.exe 200 "), std::string::npos);
}

TEST_F(ApacheTest, EveryRedirectWithItsPageIsFollowed) {
  int n = 0;
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const std::string& url :
         {apache_->Https("/r/" + std::to_string(status)), apache_->Plain("/r/" + std::to_string(status))}) {
      SCOPED_TRACE(url);
      const std::string name = "r" + std::to_string(++n) + ".exe";
      JobRun run(Fetch(url, name));
      ASSERT_TRUE(run.WaitForEnd());
      ASSERT_TRUE(run.Finished()) << static_cast<int>(run.Reason()) << " " << run.Status();
      EXPECT_EQ(test::ReadFile(dir.file(name)), installer_);
    }
  }
  // Apache sent its "Moved" page with each.
  const auto redirects = apache_->Requests("/r/302");
  ASSERT_EQ(redirects.size(), 2u);
  EXPECT_EQ(redirects[0].find("\"\" \"\" - "), std::string::npos) << redirects[0];
}

TEST_F(ApacheTest, AnAnswerWithoutALengthGivesTheWholeFile) {
  for (const std::string& url : {apache_->Plain("/cgi/setup.exe"), apache_->Https("/cgi/setup.exe")}) {
    SCOPED_TRACE(url);
    JobRun run(Fetch(url, url.rfind("https", 0) == 0 ? "tls.exe" : "plain.exe"));
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_TRUE(run.Finished()) << static_cast<int>(run.Reason()) << " " << run.Status();
  }
  EXPECT_EQ(test::ReadFile(dir.file("plain.exe")), installer_);
  EXPECT_EQ(test::ReadFile(dir.file("tls.exe")), installer_);
}

TEST_F(ApacheTest, WorkersKilledMidTransferAreResumedAgainstApachesOwn206) { ResumeAfterKilledWorkers("206"); }

// Apache gives a file written within the last second only weak validators
// and answers a resume of it with the whole file: the job starts over and
// the file is still right.
TEST_F(ApacheTest, AFileJustWrittenIsFetchedWholeAgainAfterADrop) {
  WriteServed("/files/setup.exe", installer_, /*aged=*/false);
  ResumeAfterKilledWorkers("200");
}

}  // namespace
}  // namespace tarnel::interop
