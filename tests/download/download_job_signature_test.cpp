// The download job with a signing key: where the signature comes from, when
// the file gets its name, and what is left when it does not.
#include <gtest/gtest.h>

#include "job_test_support.h"
#include "signature_fixtures.h"

namespace tarnel::download {
namespace {

using namespace jobtest;
using namespace signaturetest;

class SignedDownload : public DownloadJobTest {
 protected:
  JobRequest Signed(const std::string& url) {
    JobRequest request = Request(url);
    request.signingKey = Key();
    return request;
  }
  // Serves the file (honouring Range) and `signature` beside it.
  ScriptedServer::Handler Serving(std::string signature, std::optional<std::size_t> dropFileAfter = std::nullopt) {
    return [this, signature, dropFileAfter](const ScriptedRequest& request, int) {
      if (request.target.find(".minisig") != std::string::npos) return Whole(signature);
      ScriptedResponse response = Ranged(request, file);
      if (dropFileAfter && request.Header("range").empty()) response.dropAfter = *dropFileAfter;
      return response;
    };
  }
  std::vector<std::string> Targets(const ScriptedServer& server) {
    std::vector<std::string> targets;
    for (const auto& request : server.Requests()) targets.push_back(request.target);
    return targets;
  }
  const std::string file = Fixture("setup.exe");
};

TEST_F(SignedDownload, TheSignatureBesideTheFileIsFetchedFirstWithTheQueryKept) {
  for (const char* name : {"setup.exe.minisig", "setup.exe.legacy.minisig"}) {
    ScriptedServer server(Serving(Fixture(name)));
    JobRun run(Signed(server.Url("/dl/setup.exe?build=7#top")));
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_TRUE(run.Finished()) << name << " " << ReasonText(run.Reason());
    EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), file);
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/dl/setup.exe.minisig?build=7", "/dl/setup.exe?build=7"}));
    fs::remove(dir.file("setup.exe"));
  }
}

TEST_F(SignedDownload, ASignatureThePageGaveIsUsedAndNothingIsFetchedForIt) {
  ScriptedServer server(Serving("not a signature"));
  JobRequest request = Signed(server.Url("/setup.exe"));
  request.signatureText = Fixture("setup.exe.minisig");
  JobRun run(std::move(request));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(Targets(server), std::vector<std::string>{"/setup.exe"});
}

TEST_F(SignedDownload, AMissingOrUselessSignatureEndsTheJobBeforeTheFileIsAsked) {
  std::vector<std::pair<std::string, ScriptedServer::Handler>> cases;
  cases.emplace_back("404", [](const ScriptedRequest&, int) {
    ScriptedResponse response;
    response.status = 404;
    response.body = "<html>not found</html>";
    return response;
  });
  cases.emplace_back("5 MiB", [](const ScriptedRequest&, int) { return Whole(std::string(5 << 20, 'A')); });
  cases.emplace_back("truncated", Serving(Fixture("setup.exe.minisig").substr(0, 150)));
  cases.emplace_back("other key", Serving(Fixture("setup.exe.other.minisig")));
  cases.emplace_back("other file", Serving(Fixture("another.exe.minisig")));
  for (auto& [name, handler] : cases) {
    ScriptedServer server(handler);
    JobRun run(Signed(server.Url("/setup.exe")));
    ASSERT_TRUE(run.WaitForEnd()) << name;
    EXPECT_FALSE(run.Finished()) << name;
    EXPECT_EQ(run.Reason(), FailureReason::kSignature) << name;
    EXPECT_EQ(Targets(server), std::vector<std::string>{"/setup.exe.minisig"}) << name;
    EXPECT_TRUE(Folder().empty()) << name;
    EXPECT_TRUE(run.waits.empty()) << name;  // nothing there to wait for
  }
}

TEST_F(SignedDownload, AFileThatIsNotTheSignedOneIsRemoved) {
  std::string corrupted = file;
  corrupted[file.size() / 3] ^= 0x40;
  for (const char* name : {"setup.exe.minisig", "setup.exe.legacy.minisig"}) {
    ScriptedServer server([&](const ScriptedRequest& request, int) {
      return request.target.ends_with(".minisig") ? Whole(Fixture(name)) : Whole(corrupted);
    });
    JobRun run(Signed(server.Url("/setup.exe")));
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Reason(), FailureReason::kSignature) << name;
    EXPECT_TRUE(Folder().empty()) << name;
  }
}

TEST_F(SignedDownload, ABusySignatureServerIsRetriedAndANetworkFailureStaysOne) {
  ScriptedServer busy([this](const ScriptedRequest& request, int index) {
    if (index == 0) {
      ScriptedResponse response;
      response.status = 503;
      return response;
    }
    return Serving(Fixture("setup.exe.minisig"))(request, index);
  });
  JobRun run(Signed(busy.Url("/setup.exe")));
  ASSERT_TRUE(run.WaitForEnd());
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(run.waits.size(), 1u);

  ScriptedServer down([](const ScriptedRequest&, int) {
    ScriptedResponse response;
    response.status = 503;
    return response;
  });
  JobRequest request = Signed(down.Url("/other.exe"));
  request.maxRetries = 2;
  JobRun failed(std::move(request));
  ASSERT_TRUE(failed.WaitForEnd());
  EXPECT_EQ(failed.Reason(), FailureReason::kHttp);
  EXPECT_EQ(failed.Status(), 503);
  EXPECT_EQ(down.Requests().size(), 3u);
}

TEST_F(SignedDownload, AResumedDownloadIsVerifiedOverTheWholeFile) {
  // Within one job: the transfer drops after 1.2 MB and continues.
  {
    ScriptedServer server(Serving(Fixture("setup.exe.minisig"), 1200000));
    JobRun run(Signed(server.Url("/setup.exe")));
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_TRUE(run.Finished()) << ReasonText(run.Reason());
    EXPECT_EQ(server.Requests().back().Header("range"), "bytes=1200000-");
    fs::remove(dir.file("setup.exe"));
  }
  // Across jobs: the part one job kept is hashed from disk by the next.
  ScriptedServer server(Serving(Fixture("setup.exe.minisig"), 1700000));
  JobRequest first = Signed(server.Url("/setup.exe"));
  first.maxRetries = 0;
  JobRun dropped(first);
  ASSERT_TRUE(dropped.WaitForEnd());
  ASSERT_EQ(dropped.Reason(), FailureReason::kNetwork);
  std::optional<KeptPart> kept = dropped.job().TakeKeptPart();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->identity.size, 1700000u);
  JobRequest second = Signed(server.Url("/setup.exe"));
  second.resume = kept;
  JobRun resumed(std::move(second));
  ASSERT_TRUE(resumed.WaitForEnd());
  ASSERT_TRUE(resumed.Finished()) << ReasonText(resumed.Reason());
  EXPECT_EQ(server.Requests().back().Header("range"), "bytes=1700000-");
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), file);
}

TEST_F(SignedDownload, AKeptPartOutlivesASignatureFetchThatFailedOnTheNetwork) {
  ScriptedServer server(Serving(Fixture("setup.exe.minisig"), 1000000));
  JobRequest first = Signed(server.Url("/setup.exe"));
  first.maxRetries = 0;
  JobRun dropped(first);
  ASSERT_TRUE(dropped.WaitForEnd());
  std::optional<KeptPart> kept = dropped.job().TakeKeptPart();
  ASSERT_TRUE(kept);

  // Later the signature's server cuts every answer short: a network
  // failure, after which the part still waits to be resumed.
  ScriptedServer broken([](const ScriptedRequest&, int) {
    ScriptedResponse response;
    response.body = "untrusted comment: x";
    response.contentLength = 300;
    response.dropAfter = 5;
    return response;
  });
  JobRequest second = Signed(broken.Url("/setup.exe"));
  second.maxRetries = 0;
  kept->url = second.url;  // the same download, now from this server
  second.resume = kept;
  JobRun failed(std::move(second));
  ASSERT_TRUE(failed.WaitForEnd());
  EXPECT_EQ(failed.Reason(), FailureReason::kNetwork);
  const std::optional<KeptPart> stillKept = failed.job().TakeKeptPart();
  ASSERT_TRUE(stillKept);
  EXPECT_TRUE(fs::exists(stillKept->partPath));
}

}  // namespace
}  // namespace tarnel::download
