// A build with a signing key, on the fake platform against a real loopback
// server: the page can give the signature or leave it beside the file, and
// nothing it sends lets an unsigned file through.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "signature_fixtures.h"
#include "window/dlg_harness.h"
#include "window/page_texts.h"

namespace tarnel::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using download::signaturetest::Fixture;

// The exact text the page must receive last when a download is refused over its signature; it is
// compared as one whole string, so key order and spacing matter.
constexpr char kSignatureFailed[] =
    R"({"msg_type":"dnld","reason":"signature","status":0,"status_text":"dnld_failed"})";

class SignedBuild : public ::testing::Test {
 protected:
  // Both routes are registered before the server starts. The pattern route serves the same
  // installer bytes under /signed/ and /unsigned/, so the only difference between them is whether
  // a .minisig is served beside the file.
  void SetUp() override {
    // /signed/ has its signature beside it; /unsigned/ has none.
    files.Get("/(un)?signed/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(installer, "application/octet-stream");
    });
    files.Get("/signed/setup.exe.minisig", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Fixture("setup.exe.minisig"), "text/plain");
    });
    files.Start();
    fs::create_directory(downloads());
    h.fake.downloadsFolder = downloads();
    // The signing key is set before h.Start, so the dialog starts with it.
    h.signingKey = download::signaturetest::Key();
    h.Start();
  }
  std::string downloads() const { return h.dir.file("Downloads"); }
  void Dnld(json data) {
    data["silent"] = true;
    h.Page(json{{"msg_type", "dnld"}, {"msg_data", data}}.dump());
  }
  // Runs posted tasks until the text appears among the page messages, for up to 20 seconds;
  // returns false on timeout.
  bool WaitForPageMessage(const std::string& text) {
    return h.fake.RunPostedUntil(
        [&] {
          const auto messages = h.fake.pageMessages();
          return std::find(messages.begin(), messages.end(), text) != messages.end();
        },
        std::chrono::seconds(20));
  }
  bool DownloadsEmpty() const { return fs::directory_iterator(downloads()) == fs::directory_iterator(); }

  const std::string installer = Fixture("setup.exe");
  HttpTestServer files;
  DlgHarness h;
};

TEST_F(SignedBuild, AMinisigOfAnotherTypeIsAnErrorOfTheMessage) {
  // Each wrong-typed minisig is refused before any download starts: no page message, no request to
  // the server and the download state stays 0.
  for (const json& bad : {json(7), json::array({"x"}), json(nullptr), json::object()}) {
    Dnld({{"url", files.Url("/signed/setup.exe")}, {"minisig", bad}});
  }
  EXPECT_TRUE(h.fake.pageMessages().empty());
  EXPECT_EQ(files.RequestCount(), 0u);
  EXPECT_EQ(h.dlg->DnldState(), 0u);
}

TEST_F(SignedBuild, TheSignatureBesideTheFileOrFromThePageLetsItFinish) {
  Dnld({{"url", files.Url("/signed/setup.exe")}});
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(downloads() + "/setup.exe"), installer);
}

TEST_F(SignedBuild, ThePageGivesTheSignatureForAFileWithoutOne) {
  Dnld({{"url", files.Url("/unsigned/setup.exe")}, {"minisig", Fixture("setup.exe.minisig")}});
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(downloads() + "/setup.exe"), installer);
  // A single request shows that only the installer was fetched, since the page supplied the
  // signature itself.
  EXPECT_EQ(files.RequestCount(), 1u);
}

TEST_F(SignedBuild, NothingThePageSendsLetsAnUnsignedFileThrough) {
  // No signature anywhere; an empty one; a digest that matches; another key's.
  const std::string digest = download::Sha256Hex([&] {
    download::Sha256 sha;
    sha.Update(installer.data(), installer.size());
    return sha.Final();
  }());
  for (const json& data :
       {json{{"url", files.Url("/unsigned/setup.exe")}},
        json{{"url", files.Url("/unsigned/setup.exe")}, {"minisig", ""}},
        json{{"url", files.Url("/unsigned/setup.exe")}, {"sha256", digest}},
        json{{"url", files.Url("/signed/setup.exe")}, {"minisig", Fixture("setup.exe.other.minisig")}}}) {
    h.fake.TakeCalls();
    // Counting from `before` keeps earlier rounds' messages out; each case waits for at least two
    // new ones, of which the last must be the refusal.
    const std::size_t before = h.fake.pageMessages().size();
    Dnld(data);
    ASSERT_TRUE(
        h.fake.RunPostedUntil([&] { return h.fake.pageMessages().size() >= before + 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(h.fake.pageMessages().back(), kSignatureFailed) << data.dump();
    // The refused file is not left in the downloads folder.
    EXPECT_TRUE(DownloadsEmpty()) << data.dump();
    EXPECT_EQ(h.dlg->DnldState(), 0u);
  }
}

}  // namespace
}  // namespace tarnel::test
