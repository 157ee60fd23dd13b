// A signed build end to end: the real tarnel with a key compiled in, under a
// virtual X server, a real page, files signed by the real minisign tool and
// served by the stand-in service beside their signatures. Only the signed
// file is kept and installed.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "standin_service.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace tarnel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::WriteFile;

constexpr int kServicePort = TARNEL_API_PORT;
const char kUuid[] = "E2E0000000000000uuidSignedBuild0";
const char kGenuine[] = "Tarnel signed installer";

// Downloads /files/<file> of the service; reports how it ended as an event
// ("finished", or "failed:<reason>") and installs a finished file.
std::string SignedPage() {
  return std::string(kPageScriptStart) + R"(const file = new URLSearchParams(location.search).get("file");
wv.addEventListener("message", (e) => {
  if (e.data.msg_type !== "dnld") return;
  if (e.data.status_text === "dnld_failed") post("post_data", {event_id: "failed:" + e.data.reason});
  if (e.data.status_text !== "dnld_finished") return;
  post("post_data", {event_id: "finished"});
  post("install");
});
post("dnld", {url: "http://127.0.0.1:)" +
         std::to_string(kServicePort) + R"(/files/" + file, silent: true});
</script>)";
}

std::string Script(const std::string& says) { return "#!/bin/sh\necho " + says + "\nexit 0\n"; }

void Sign(const std::string& file) {
  Capture({TARNEL_MINISIGN_TOOL, "-S", "-s", TARNEL_E2E_KEY, "-m", file});
  ASSERT_TRUE(fs::exists(file + ".minisig")) << file;
}

class SignedBuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new VirtualDisplay();
    pages_ = new test::HttpTestServer();
    pages_->Get("/signed.html",
                [](const httplib::Request&, httplib::Response& res) { res.set_content(SignedPage(), "text/html"); });
    pages_->Start();
    folder_ = new test::TempDir();
    // setup.sh signed as it is; tampered.sh changed after it was signed;
    // unsigned.sh with no signature beside it.
    fs::create_directory(folder_->file("files"));
    const std::string files = folder_->file("files");
    WriteFile(files + "/setup.sh", Script(kGenuine));
    Sign(files + "/setup.sh");
    WriteFile(files + "/tampered.sh", Script("Tarnel signed installer"));
    Sign(files + "/tampered.sh");
    WriteFile(files + "/tampered.sh", Script("Tarnel signed installeR"));
    WriteFile(files + "/unsigned.sh", Script(kGenuine));
    nlohmann::json packages = nlohmann::json::array();
    int id = 41;
    for (const char* file : {"setup.sh", "tampered.sh", "unsigned.sh"}) {
      packages.push_back({{"id", id++}, {"name", "E2E signed"}, {"page", pages_->Url("/signed.html?file=") + file}});
    }
    WriteFile(folder_->file("catalog.json"), nlohmann::json{{"packages", packages}}.dump());
    standin::ServiceOptions options;
    options.port = kServicePort;
    options.catalogFile = folder_->file("catalog.json");
    options.filesDir = files;
    service_ = new standin::StandinService(options);
    service_->Start();
  }
  static void TearDownTestSuite() {
    delete service_;
    delete pages_;
    delete folder_;
    delete display_;
  }
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "--- tarnel's output ---\n%s\n", ReadFile(dir_.file("tarnel.log")).c_str());
  }

  // Runs the signed tarnel for package `id` until its page reports how the
  // download ended; that event.
  std::string Run(int id) {
    WriteFile(dir_.file("pkexec.run"), "0\n");
    const std::size_t before = service_->RecordedEvents().size();
    auto tarnel = StartTarnelFrom(TARNEL_SIGNED_EXE, dir_.path(), display_->name(), id, kUuid);
    std::string ended;
    EXPECT_TRUE(WaitFor(
        [&] {
          const auto events = service_->RecordedEvents();
          for (std::size_t i = before; i < events.size(); ++i) {
            const std::string event = events[i]["event"];
            if (event == "finished" || event.starts_with("failed:")) {
              ended = event;
              return true;
            }
          }
          return false;
        },
        30s))
        << ReadFile(dir_.file("tarnel.log"));
    if (ended == "finished") {
      EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_.file("pkexec.out")); }, 20s));
    }
    return ended;
  }
  std::string Downloaded(const std::string& name) const { return dir_.file("home/Downloads/" + name); }
  void ExpectNothingLeftOrRun(const std::string& name) {
    EXPECT_FALSE(fs::exists(Downloaded(name)));
    EXPECT_FALSE(fs::exists(Downloaded(name + ".part")));
    EXPECT_FALSE(fs::exists(dir_.file("pkexec.args")));
  }

  static VirtualDisplay* display_;
  static test::HttpTestServer* pages_;
  static test::TempDir* folder_;
  static standin::StandinService* service_;
  test::TempDir dir_;
};

VirtualDisplay* SignedBuild::display_ = nullptr;
test::HttpTestServer* SignedBuild::pages_ = nullptr;
test::TempDir* SignedBuild::folder_ = nullptr;
standin::StandinService* SignedBuild::service_ = nullptr;

TEST_F(SignedBuild, TheSignedInstallerIsKeptAndRunsElevated) {
  EXPECT_EQ(Run(41), "finished");
  EXPECT_EQ(ReadFile(Downloaded("setup.sh")), Script(kGenuine));
  EXPECT_EQ(ElevationMismatch(dir_.path(), Downloaded("setup.sh")), "");
  EXPECT_NE(ReadFile(dir_.file("pkexec.out")).find(kGenuine), std::string::npos);
}

TEST_F(SignedBuild, AnInstallerChangedAfterSigningIsRemovedAndNeverRuns) {
  EXPECT_EQ(Run(42), "failed:signature");
  ExpectNothingLeftOrRun("tampered.sh");
  EXPECT_NE(ReadFile(dir_.file("tarnel.log")).find("tarnel: download refused: file does not match its signature"),
            std::string::npos);
}

TEST_F(SignedBuild, AnUnsignedInstallerIsNeverFetched) {
  const auto before = service_->FileTraffic();
  EXPECT_EQ(Run(43), "failed:signature");
  // One request, for the signature that is not there.
  EXPECT_EQ(service_->FileTraffic().requests, before.requests + 1);
  ExpectNothingLeftOrRun("unsigned.sh");
  EXPECT_NE(ReadFile(dir_.file("tarnel.log")).find("tarnel: download refused: no valid signature file"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnel::e2e
