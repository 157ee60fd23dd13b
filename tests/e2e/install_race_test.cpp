// What runs elevated is what was downloaded, whatever another program of the
// same user does to the Downloads folder between the finish, the install and
// the password prompt: the real tarnel under a virtual X server, a real
// page, a real download, a stand-in pkexec that waits as the prompt would
// and then really runs the program.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
const char kUuid[] = "E2E0000000000000uuidFromConfigIn";
const char kInstallerName[] = "tarnel-demo-setup.sh";
const char kGenuine[] = "Tarnel demo installer";
const char kReplaced[] = "REPLACED";

// Downloads the demo installer; once it is finished, asks for /go and
// installs when that answers, so the test decides when "install" comes.
std::string RacePage() {
  return std::string(kPageScriptStart) + R"(post("resize_window", {width: 300, height: 200});
wv.addEventListener("message", (e) => {
  if (e.data.msg_type !== "dnld" || e.data.status_text !== "dnld_finished") return;
  post("post_data", {event_id: "finished"});
  fetch("/go").then(() => post("install"));
});
post("dnld", {url: "http://127.0.0.1:)" +
         std::to_string(kServicePort) + R"(/files/tarnel-demo-setup.sh", silent: true});
</script>)";
}

class InstallRace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new E2eWorld();
    world_->pages.Get("/race.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(RacePage(), "text/html");
    });
    world_->pages.Get("/go", [](const httplib::Request&, httplib::Response& res) {
      world_->pages.Hold();
      res.set_content("go", "text/plain");
    });
    world_->pages.Start();
    standin::ServiceOptions options;
    options.demoSize = 1 << 20;
    world_->StartService(
        nlohmann::json::array({{{"id", 31}, {"name", "E2E race"}, {"page", world_->pages.Url("/race.html")}}}),
        options);
  }
  static void TearDownTestSuite() {
    world_->pages.Release();
    delete world_;
  }
  void TearDown() override {
    world_->pages.Release();
    PrintTarnelLogOnFailure(dir_);
  }

  // Starts tarnel on the race page and waits for the finished download.
  std::unique_ptr<Process> StartAndDownload() {
    const std::size_t before = world_->EventCount();
    auto tarnel = StartTarnel(dir_.path(), world_->display.name(), 31, kUuid);
    EXPECT_TRUE(WaitFor(
        [&] {
          return !world_->EventSince(before, [](const std::string& event) { return event == "finished"; }).empty();
        },
        30s))
        << ReadFile(dir_.file("tarnel.log"));
    return tarnel;
  }
  std::string Installer() const { return dir_.file(std::string("home/Downloads/") + kInstallerName); }
  // Another program of the same size that says it is not the download.
  std::string Replacement() const {
    std::string script = std::string("#!/bin/sh\necho ") + kReplaced + "\nexit 0\n";
    script.resize(fs::file_size(Installer()) - 1, '#');
    return script + "\n";
  }

  static E2eWorld* world_;
  test::TempDir dir_;
};

E2eWorld* InstallRace::world_ = nullptr;

// Rewritten in place after the finish (same file, same size, modification
// time set back): the install refuses and shows the failure box, then the file.
TEST_F(InstallRace, AnInstallerRewrittenInPlaceAfterTheFinishIsNeverRun) {
  auto tarnel = StartAndDownload();
  const std::string installer = Installer();
  const auto modified = fs::last_write_time(installer);
  {
    std::fstream out(installer, std::ios::in | std::ios::out | std::ios::binary);
    const std::string replacement = Replacement();
    out.write(replacement.data(), static_cast<std::streamsize>(replacement.size()));
  }
  fs::last_write_time(installer, modified);
  world_->pages.Release();
  // The failure box, then (once it is answered) the file in its folder.
  std::string box;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::istringstream tree(XwinInfo(world_->display.name(), {"-root", "-tree"}));
        for (std::string line; std::getline(tree, line);) {
          if (line.find("\"运行失败\"") == std::string::npos) continue;
          box = line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
          return true;
        }
        return false;
      },
      20s));
  EXPECT_FALSE(fs::exists(dir_.file("pkexec.args")));
  Capture({"xdotool", "windowfocus", "--sync", box, "key", "Return"}, {{"DISPLAY", world_->display.name()}});
  EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_.file("xdg-open.args")); }, 20s));
  EXPECT_FALSE(fs::exists(dir_.file("pkexec.args")));
}

// Replaced again and again while pkexec asks for the password (in place and
// by renames over it, from the moment pkexec was called): what runs is the
// download.
TEST_F(InstallRace, AnInstallerReplacedDuringThePasswordPromptIsNotWhatRuns) {
  WriteFile(dir_.file("pkexec.run"), "2\n");
  auto tarnel = StartAndDownload();
  const std::string installer = Installer();
  const std::string replacement = Replacement();
  world_->pages.Release();
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_.file("pkexec.args")); }, 20s));
  std::atomic<bool> stop{false};
  int rounds = 0;
  std::thread racer([&] {
    while (!stop.load()) {
      if (++rounds % 2 == 0) {
        std::fstream out(installer, std::ios::in | std::ios::out | std::ios::binary);
        out.write(replacement.data(), static_cast<std::streamsize>(replacement.size()));
      } else {
        WriteFile(dir_.file("swap"), replacement);
        fs::permissions(dir_.file("swap"), fs::perms::owner_all);
        fs::rename(dir_.file("swap"), installer);
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  const bool ran = WaitFor([&] { return fs::exists(dir_.file("pkexec.out")); }, 20s);
  stop = true;
  racer.join();
  ASSERT_TRUE(ran);
  EXPECT_GT(rounds, 100);
  const std::string output = ReadFile(dir_.file("pkexec.out"));
  EXPECT_NE(output.find(kGenuine), std::string::npos) << output;
  EXPECT_EQ(output.find(kReplaced), std::string::npos) << output;
  // The file itself was replaced all along: the run did not come from it.
  EXPECT_NE(ReadFile(installer).find(kReplaced), std::string::npos);
}

}  // namespace
}  // namespace tarnel::e2e
