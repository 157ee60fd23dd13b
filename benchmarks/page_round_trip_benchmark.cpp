// tarnel_page_round_trip_benchmark: how long the page waits for the window
// while a large download runs, in the real tarnel on a virtual X server.
//
// The page asks the window to resize itself ("resize_window", alternating
// widths) and times, in the page, from posting the message to the page's
// own "resize" event at the new width: the way there through the browser and
// the window's main loop, the way back through the window system and the
// browser. It does so 40 times before the download as a baseline, then
// starts a download of --size bytes (1 GiB by default) from the stand-in
// service (in this process, on the build's API address, --rate bytes a
// second, 0 for unlimited) and goes on until the download has finished. The
// build's part store is on as for every user, so the job syncs and records
// its part every 2 s and 8 MiB meanwhile. The page posts its figures back.
//
//   tarnel_page_round_trip_benchmark [--size BYTES] [--rate BYTES] [--dir DIR]
//
// BYTES may end in K, M or G. Exit status 0 unless the page never reported.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "standin_service.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tarnel;

namespace {

constexpr double kGoalLargestMs = 50.0;
constexpr int kPackage = 43;
const char kUuid[] = "BENCH00000000000uuidRoundTrip000";

// The page: the baseline, then the download, then the figures to /result.
std::string Page(const std::string& fileUrl) {
  return std::string(e2e::kPageScriptStart) + R"(
const idle = [], busy = [];
let phase = "idle", want = 0, sent = 0, timer = 0, downloadStart = 0, downloadSeconds = 0, outcome = "";
function report() {
  fetch("/result", {method: "POST", body: JSON.stringify({idle, busy, downloadSeconds, outcome})});
}
function next() {
  if (outcome !== "") { report(); return; }
  want = window.innerWidth === 800 ? 820 : 800;
  sent = performance.now();
  // A resize that never shows counts as a second's wait.
  timer = setTimeout(() => arrived(1000), 1000);
  post("resize_window", {width: want, height: 600});
}
function arrived(ms) {
  clearTimeout(timer);
  (phase === "idle" ? idle : busy).push(ms);
  if (phase === "idle" && idle.length >= 40) {
    phase = "busy";
    downloadStart = performance.now();
    post("dnld", {url: ")" +
         fileUrl + R"(", silent: true});
  }
  setTimeout(next, 20);
}
window.addEventListener("resize", () => {
  if (window.innerWidth === want && sent > 0) { const ms = performance.now() - sent; sent = 0; arrived(ms); }
});
wv.addEventListener("message", (e) => {
  if (e.data.msg_type !== "dnld" || e.data.status === 1) return;
  downloadSeconds = (performance.now() - downloadStart) / 1000;
  outcome = e.data.status_text;
});
post("resize_window", {width: 800, height: 600});
setTimeout(next, 500);
</script>)";
}

std::optional<std::uint64_t> ParseBytes(const std::string& text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  const std::string unit(end);
  if (unit.empty()) return value;
  if (unit == "K") return value << 10;
  if (unit == "M") return value << 20;
  if (unit == "G") return value << 30;
  return std::nullopt;
}

struct Summary {
  std::size_t count = 0;
  double medianMs = 0;
  double p99Ms = 0;
  double largestMs = 0;
};

Summary Summarize(std::vector<double> ms) {
  Summary summary;
  summary.count = ms.size();
  if (ms.empty()) return summary;
  std::sort(ms.begin(), ms.end());
  summary.medianMs = ms[ms.size() / 2];
  summary.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  summary.largestMs = ms.back();
  return summary;
}

void PrintLine(const char* label, const Summary& s) {
  std::printf("  %-24s %5zu round trips: median %6.2f ms, p99 %6.2f ms, largest %6.2f ms\n", label, s.count, s.medianMs,
              s.p99Ms, s.largestMs);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::uint64_t size = std::uint64_t{1} << 30;
  std::uint64_t rate = 0;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::optional<std::uint64_t> bytes;
    if ((arg == "--size" || arg == "--rate") && i + 1 < argc && (bytes = ParseBytes(argv[i + 1]))) {
      (arg == "--size" ? size : rate) = *bytes;
      ++i;
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tarnel_page_round_trip_benchmark [--size BYTES] [--rate BYTES] [--dir DIR]\n");
      return 2;
    }
  }

  test::TempDir work;
  const fs::path folder = dir.empty() ? work.path() : fs::path(dir);
  fs::create_directories(folder);
  e2e::VirtualDisplay display(work.file("xvfb.log"));

  std::mutex mutex;
  std::condition_variable reported;
  std::optional<nlohmann::json> result;
  test::HttpTestServer pages;
  const std::string fileUrl =
      "http://127.0.0.1:" + std::to_string(TARNEL_ROUND_TRIP_SERVICE_PORT) + "/files/tarnel-demo-setup.sh";
  pages.Get("/page.html",
            [&](const httplib::Request&, httplib::Response& res) { res.set_content(Page(fileUrl), "text/html"); });
  pages.Post("/result", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      result = nlohmann::json::parse(req.body, nullptr, false);
    }
    reported.notify_all();
    res.set_content("ok", "text/plain");
  });
  pages.Start();

  nlohmann::json packages = nlohmann::json::array();
  packages.push_back({{"id", kPackage}, {"name", "Round trip"}, {"page", pages.Url("/page.html")}});
  test::WriteFile(work.file("catalog.json"), nlohmann::json{{"packages", packages}}.dump());
  standin::ServiceOptions options;
  options.port = TARNEL_ROUND_TRIP_SERVICE_PORT;
  options.catalogFile = work.file("catalog.json");
  options.demoSize = size;
  options.rate = rate;
  standin::StandinService service(options);
  service.Start();

  std::printf("Page round trip during a download: %.1f MiB at %s, into %s\n", static_cast<double>(size) / (1 << 20),
              rate == 0 ? "full speed" : (std::to_string(rate >> 20) + " MiB/s").c_str(), folder.c_str());
  const auto tarnel = e2e::StartTarnelFrom(TARNEL_EXE, folder / "tarnel", display.name(), kPackage, kUuid);
  std::unique_lock lock(mutex);
  if (!reported.wait_for(lock, std::chrono::minutes(10), [&] { return result.has_value(); }) || !result->is_object()) {
    std::fprintf(stderr, "the page never reported; tarnel's output:\n%s\n",
                 test::ReadFile((folder / "tarnel/tarnel.log").string()).c_str());
    return 1;
  }
  const Summary idle = Summarize((*result)["idle"].get<std::vector<double>>());
  const Summary busy = Summarize((*result)["busy"].get<std::vector<double>>());
  std::printf("  download: %s in %.2f s (%.1f MiB/s, as the page saw it)\n",
              (*result)["outcome"].get<std::string>().c_str(), (*result)["downloadSeconds"].get<double>(),
              static_cast<double>(size) / (1 << 20) / std::max((*result)["downloadSeconds"].get<double>(), 1e-9));
  PrintLine("before the download", idle);
  PrintLine("during the download", busy);
  const bool pass = busy.count > 0 && busy.largestMs <= kGoalLargestMs;
  std::printf("\ngoal: round trips during the download within %.0f ms   %s  (largest %.2f ms)\n", kGoalLargestMs,
              pass ? "PASS" : "MISS", busy.largestMs);
  return 0;
}
