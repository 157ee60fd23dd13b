// tarnel_startup_benchmark: how long tarnel takes from its start to the first
// line of its page's script, against the least a WebKitGTK program does to
// show the same page (tarnel_bare_webview), both with WebKit's sandbox, on a
// virtual X server.
//
// Each round starts each program once in a fresh home folder and measures
// from just before the process is started to the page's first request back
// to the page server (the page's script asks for /mark as its first
// statement). tarnel also reads its config.ini and asks the stand-in service
// (in this process, on the build's API address) for the package, as it does
// for a user. The first round of each is a warm-up and not counted.
//
//   tarnel_startup_benchmark [--rounds N]
//
// Prints the median and the fastest of each and the ratio of the medians
// with its goal. Exit status 0 unless a program never reached its page.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "standin_service.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tarnel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalRatio = 1.05;
constexpr int kPackage = 41;
const char kUuid[] = "BENCH00000000000uuidFromConfigIn";

// The page server: the page, and the mark its script asks for first.
class PageServer {
 public:
  PageServer() {
    server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><meta charset=utf-8><script>fetch('/mark');</script><body>startup</body>",
                      "text/html");
    });
    server_.Get("/mark", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        marked_ = Clock::now();
      }
      changed_.notify_all();
      res.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page.html"; }
  void Reset() {
    std::lock_guard lock(mutex_);
    marked_.reset();
  }
  std::optional<Clock::time_point> WaitForMark(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return marked_.has_value(); });
    return marked_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> marked_;
};

struct Figures {
  std::vector<double> ms;
  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  double Fastest() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
};

std::map<std::string, std::string> HomeEnv(const fs::path& folder, const std::string& display) {
  fs::create_directories(folder / "home");
  fs::create_directories(folder / "runtime");
  fs::permissions(folder / "runtime", fs::perms::owner_all);
  return {{"DISPLAY", display},
          {"HOME", (folder / "home").string()},
          {"XDG_CONFIG_HOME", (folder / "home/.config").string()},
          {"XDG_DATA_HOME", (folder / "home/.local/share").string()},
          {"XDG_CACHE_HOME", (folder / "home/.cache").string()},
          {"XDG_RUNTIME_DIR", (folder / "runtime").string()},
          {"GSETTINGS_BACKEND", "memory"},
          {"NO_AT_BRIDGE", "1"},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
}

// Milliseconds from start to the page's mark; nothing when it never came.
std::optional<double> Measure(PageServer& pages, const std::function<std::unique_ptr<e2e::Process>()>& start) {
  pages.Reset();
  const Clock::time_point started = Clock::now();
  const std::unique_ptr<e2e::Process> process = start();
  const std::optional<Clock::time_point> marked = pages.WaitForMark(std::chrono::seconds(30));
  if (!marked) return std::nullopt;
  return std::chrono::duration<double, std::milli>(*marked - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: tarnel_startup_benchmark [--rounds N]\n");
      return 2;
    }
  }
  test::TempDir work;
  e2e::VirtualDisplay display(work.file("xvfb.log"));
  PageServer pages;

  nlohmann::json packages = nlohmann::json::array();
  packages.push_back({{"id", kPackage}, {"name", "Startup"}, {"page", pages.Url()}});
  const std::string catalog = work.file("catalog.json");
  test::WriteFile(catalog, nlohmann::json{{"packages", packages}}.dump());
  standin::ServiceOptions options;
  options.port = TARNEL_STARTUP_SERVICE_PORT;
  options.catalogFile = catalog;
  standin::StandinService service(options);
  service.Start();

  Figures tarnelRuns, bareRuns;
  for (int round = 0; round <= rounds; ++round) {
    const fs::path folder = work.path() / ("round" + std::to_string(round));
    const auto tarnel = Measure(
        pages, [&] { return e2e::StartTarnelFrom(TARNEL_EXE, folder / "tarnel", display.name(), kPackage, kUuid); });
    const auto bare = Measure(pages, [&] {
      return std::make_unique<e2e::Process>(std::vector<std::string>{TARNEL_BARE_WEBVIEW, pages.Url()},
                                            HomeEnv(folder / "bare", display.name()), (folder / "bare.log").string());
    });
    if (!tarnel || !bare) {
      std::fprintf(stderr, "round %d: %s never reached its page\n", round, !tarnel ? "tarnel" : "the bare view");
      return 1;
    }
    std::printf("round %2d%s  tarnel %7.1f ms   bare WebKitGTK %7.1f ms\n", round, round == 0 ? " (warm-up)" : "",
                *tarnel, *bare);
    if (round == 0) continue;
    tarnelRuns.ms.push_back(*tarnel);
    bareRuns.ms.push_back(*bare);
  }
  const double ratio = bareRuns.Median() > 0 ? tarnelRuns.Median() / bareRuns.Median() : 0;
  std::printf("\nStart to the page's first request, %d rounds\n", rounds);
  std::printf("  tarnel           median %7.1f ms   fastest %7.1f ms\n", tarnelRuns.Median(), tarnelRuns.Fastest());
  std::printf("  bare WebKitGTK   median %7.1f ms   fastest %7.1f ms\n", bareRuns.Median(), bareRuns.Fastest());
  std::printf("  ratio of medians %.3f\n\n", ratio);
  std::printf("goal: ratio <= %.2f                 %s  (%.3f)\n", kGoalRatio, ratio <= kGoalRatio ? "PASS" : "MISS",
              ratio);
  return 0;
}
