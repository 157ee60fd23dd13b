// A download that outlives its window: the real tarnel under a virtual X
// server downloads from the stand-in service at a limited rate, its window
// closes half-way, and the next run of the program continues the same
// download from where it stopped, with the part kept in between.
#include <gtest/gtest.h>

#include <atomic>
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

constexpr int kServicePort = TARNEL_API_PORT;
const char kUuid[] = "E2E0000000000000uuidKeptPart0000";
constexpr std::uint64_t kSize = 6 << 20;
constexpr std::uint64_t kRate = 2 << 20;
// The crash case: long enough for the job to record its part on the way.
constexpr std::uint64_t kCrashSize = 24 << 20;
constexpr std::uint64_t kCrashRate = 6 << 20;

// Downloads the demo installer and reports its progress and finish; the
// first run's page closes the window when /close answers.
std::string KeptPartPage(bool first) {
  return std::string(kPageScriptStart) + R"(
wv.addEventListener("message", (e) => {
  if (e.data.msg_type === "dnld" && e.data.status_text === "dnld_finished") post("post_data", {event_id: "finished"});
  if (e.data.msg_type === "dl_progress") post("post_data", {event_id: "progress:" + e.data.dl_now});
});
if ()" + std::string(first ? "true" : "false") +
         R"() fetch("/close").then(() => post("close", {force_close: true}));
post("dnld", {url: "http://127.0.0.1:)" +
         std::to_string(kServicePort) + R"(/files/tarnel-demo-setup.sh", silent: true});
</script>)";
}

class KeptPartE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.pages.Get("/kept.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(KeptPartPage(pagesServed_++ == 0), "text/html");
    });
    world_.pages.Get("/close", [this](const httplib::Request&, httplib::Response& res) {
      world_.pages.Hold();
      res.set_content("close", "text/plain");
    });
    world_.pages.Start();
  }
  void StartService(std::uint64_t size, std::uint64_t rate) {
    standin::ServiceOptions options;
    options.demoSize = size;
    options.rate = rate;
    world_.StartService(
        nlohmann::json::array({{{"id", 51}, {"name", "E2E kept"}, {"page", world_.pages.Url("/kept.html")}}}), options);
  }
  void TearDown() override {
    world_.pages.Release();
    PrintTarnelLogOnFailure(dir_);
  }
  std::string Part() const { return dir_.file("home/Downloads/tarnel-demo-setup.sh.part"); }
  std::string Installer() const { return dir_.file("home/Downloads/tarnel-demo-setup.sh"); }
  bool SawEvent(const std::string& code) const { return world_.SawEvent(code); }

  std::atomic<int> pagesServed_{0};
  E2eWorld world_;
  test::TempDir dir_;
};

TEST_F(KeptPartE2e, AWindowClosedHalfWayLeavesItsPartAndTheNextRunContinuesIt) {
  StartService(kSize, kRate);
  std::uint64_t kept = 0;
  {
    auto tarnel = StartTarnel(dir_.path(), world_.display.name(), 51, kUuid);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Part()) && fs::file_size(Part()) >= 2 * kRate; }, 20s))
        << ReadFile(dir_.file("tarnel.log"));
    world_.pages.Release();
    ASSERT_TRUE(tarnel->WaitForExit(10s).has_value()) << "the window did not close";
    ASSERT_TRUE(fs::exists(Part())) << "closing the window removed the part";
    kept = fs::file_size(Part());
    EXPECT_LT(kept, kSize);
  }
  const auto first = world_.service().FileTraffic();

  auto tarnel = StartTarnel(dir_.path(), world_.display.name(), 51, kUuid);
  ASSERT_TRUE(WaitFor([&] { return SawEvent("finished"); }, 30s)) << ReadFile(dir_.file("tarnel.log"));
  EXPECT_FALSE(fs::exists(Part()));
  EXPECT_EQ(fs::file_size(Installer()), kSize);
  // The second run asked once, for the rest: its progress starts at the kept
  // size, and the bytes sent in all stay within 1 % of the file (plus what
  // was in flight when the window closed).
  const auto total = world_.service().FileTraffic();
  std::printf("kept part: %llu of %llu bytes; sent in the first run %llu, in all %llu (%.4f x the file)\n",
              static_cast<unsigned long long>(kept), static_cast<unsigned long long>(kSize),
              static_cast<unsigned long long>(first.bodyBytes), static_cast<unsigned long long>(total.bodyBytes),
              static_cast<double>(total.bodyBytes) / kSize);
  EXPECT_EQ(total.requests, first.requests + 1);
  EXPECT_EQ(total.bodyBytes - first.bodyBytes, kSize - kept);
  EXPECT_LE(static_cast<double>(total.bodyBytes), 1.01 * kSize + static_cast<double>(first.bodyBytes - kept));
  EXPECT_FALSE(SawEvent("progress:0"));
  // The whole file is the service's demo installer, byte for byte.
  httplib::Client client("127.0.0.1", kServicePort);
  const auto whole = client.Get("/files/tarnel-demo-setup.sh");
  ASSERT_TRUE(whole);
  EXPECT_EQ(ReadFile(Installer()), whole->body);
}

TEST_F(KeptPartE2e, AProgramKilledHalfWayLeavesARecordedPartTheNextRunContinues) {
  StartService(kCrashSize, kCrashRate);
  pagesServed_ = 1;  // no page closes its window here
  const std::string records = dir_.file("home/.local/share/tarnel/51/parts");
  {
    auto tarnel = StartTarnel(dir_.path(), world_.display.name(), 51, kUuid);
    // Killed (SIGKILL: no word to anybody) once its part was recorded on the way.
    ASSERT_TRUE(WaitFor(
        [&] {
          return fs::exists(records) && !fs::is_empty(records) && fs::exists(Part()) &&
                 fs::file_size(Part()) >= 14u << 20;
        },
        20s))
        << ReadFile(dir_.file("tarnel.log"));
  }
  ASSERT_TRUE(fs::exists(Part()));
  const std::uint64_t left = fs::file_size(Part());
  const auto first = world_.service().FileTraffic();

  auto tarnel = StartTarnel(dir_.path(), world_.display.name(), 51, kUuid);
  ASSERT_TRUE(WaitFor([&] { return SawEvent("finished"); }, 30s)) << ReadFile(dir_.file("tarnel.log"));
  const auto total = world_.service().FileTraffic();
  std::printf("killed with a part of %llu bytes; the next run fetched %llu more of %llu; in all %.4f x the file\n",
              static_cast<unsigned long long>(left), static_cast<unsigned long long>(total.bodyBytes - first.bodyBytes),
              static_cast<unsigned long long>(kCrashSize), static_cast<double>(total.bodyBytes) / kCrashSize);
  EXPECT_EQ(total.requests, first.requests + 1);
  // Resumed from the recorded size, at most what was written after it again.
  EXPECT_GT(total.bodyBytes - first.bodyBytes, 0u);
  EXPECT_LT(total.bodyBytes - first.bodyBytes, kCrashSize - (8u << 20));
  EXPECT_FALSE(SawEvent("progress:0"));
  EXPECT_FALSE(fs::exists(Part()));
  EXPECT_TRUE(fs::is_empty(records)) << "the record outlived the finish";
  httplib::Client client("127.0.0.1", kServicePort);
  const auto whole = client.Get("/files/tarnel-demo-setup.sh");
  ASSERT_TRUE(whole);
  EXPECT_EQ(ReadFile(Installer()), whole->body);
}

}  // namespace
}  // namespace tarnel::e2e
