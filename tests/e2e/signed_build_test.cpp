// A signed build end to end: the real tarnel with a key compiled in, under a
// virtual X server, a real page, files signed by the real minisign tool and
// served by the stand-in service beside their signatures. Only the signed
// file is kept and installed.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "e2e_world.h"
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
    world_ = new E2eWorld();
    world_->pages.Get("/signed.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(SignedPage(), "text/html");
    });
    world_->pages.Start();
    // setup.sh signed as it is; tampered.sh changed after it was signed;
    // unsigned.sh with no signature beside it.
    const std::string files = world_->folder.file("files");
    fs::create_directory(files);
    WriteFile(files + "/setup.sh", Script(kGenuine));
    Sign(files + "/setup.sh");
    WriteFile(files + "/tampered.sh", Script("Tarnel signed installer"));
    Sign(files + "/tampered.sh");
    WriteFile(files + "/tampered.sh", Script("Tarnel signed installeR"));
    WriteFile(files + "/unsigned.sh", Script(kGenuine));
    nlohmann::json packages = nlohmann::json::array();
    int id = 41;
    for (const char* file : {"setup.sh", "tampered.sh", "unsigned.sh"}) {
      packages.push_back(
          {{"id", id++}, {"name", "E2E signed"}, {"page", world_->pages.Url("/signed.html?file=") + file}});
    }
    standin::ServiceOptions options;
    options.filesDir = files;
    world_->StartService(packages, options);
  }
  static void TearDownTestSuite() { delete world_; }
  void TearDown() override { PrintTarnelLogOnFailure(dir_); }

  // Runs the signed tarnel for package `id` until its page reports how the
  // download ended; that event.
  std::string Run(int id) {
    WriteFile(dir_.file("pkexec.run"), "0\n");
    const std::size_t before = world_->EventCount();
    auto tarnel = StartTarnelFrom(TARNEL_SIGNED_EXE, dir_.path(), world_->display.name(), id, kUuid);
    std::string ended;
    EXPECT_TRUE(WaitFor(
        [&] {
          ended = world_->EventSince(
              before, [](const std::string& event) { return event == "finished" || event.starts_with("failed:"); });
          return !ended.empty();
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

  static E2eWorld* world_;
  test::TempDir dir_;
};

E2eWorld* SignedBuild::world_ = nullptr;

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
  const auto before = world_->service().FileTraffic();
  EXPECT_EQ(Run(43), "failed:signature");
  // One request, for the signature that is not there.
  EXPECT_EQ(world_->service().FileTraffic().requests, before.requests + 1);
  ExpectNothingLeftOrRun("unsigned.sh");
  EXPECT_NE(ReadFile(dir_.file("tarnel.log")).find("tarnel: download refused: no valid signature file"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnel::e2e
