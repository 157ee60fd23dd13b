// tarnel_download_benchmark: the download job against the curl command line.
//
// Serves a generated file on 127.0.0.1 and, in each round, downloads it
// with the real download job (worker thread, progress mailbox, window handle
// on a stand-in main loop, a page posting every 10 ms), with `curl -s -o`,
// with the job checking the file's SHA-256 or its signature, with the
// window's part store on (checkpoints while writing), and with the job from a server
// that drops the connection every 128 MiB (the job resumes with Range and
// If-Range; its backoff waits are made instant). Checks every file and
// prints throughput, resume cost, progress notifications, page message
// delays and peak memory, each with its goal.
//
//   tarnel_download_benchmark [--size BYTES] [--dir DIR] [--rounds N] [--drop-every BYTES]
//
// BYTES may end in K, M or G (KiB, MiB, GiB). Exit status 0 unless a
// download failed or a file came out wrong; a missed goal is only reported.
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_options.h"
#include "curl_cli.h"
#include "delay_stats.h"
#include "download_summary.h"
#include "file_check.h"
#include "job_run.h"
#include "pattern_digest.h"
#include "pattern_server.h"
#include "pattern_signature.h"

namespace fs = std::filesystem;
using namespace tarnel::bench;

namespace {

constexpr std::uint64_t kSmallSize = 64 * kMiB;
void PrintJobLine(const char* label, const char* kind, std::uint64_t size, const JobRun& run) {
  const DelaySummary delays = SummarizeDelays(run.window.pageDelaysMs);
  const double rate = run.seconds > 0 ? static_cast<double>(run.window.progressNotifications) / run.seconds : 0;
  std::printf(
      "%-8s %-8s %8.1f MiB in %7.3f s = %7.1f MiB/s | progress notifications %llu (%.1f/s)"
      " | page delay largest %.2f ms, p99 %.2f ms (%zu)\n",
      label, kind, MiB(size), run.seconds, Rate(size, run.seconds),
      static_cast<unsigned long long>(run.window.progressNotifications), rate, delays.largestMs, delays.p99Ms,
      delays.count);
  std::printf("%-8s          VmHWM before %s, after %s: peak growth %s | longest queue %zu task(s)\n", "",
              KiBText(run.peakBeforeKiB).c_str(), KiBText(run.peakAfterKiB).c_str(),
              GrowthText(PeakGrowthMiB(run)).c_str(), run.peakQueueLength);
  if (run.window.lastProgress.now != size || run.window.lastProgress.total != static_cast<std::int64_t>(size)) {
    std::printf("%-8s          note: last progress %llu of %lld, not the whole file\n", "",
                static_cast<unsigned long long>(run.window.lastProgress.now),
                static_cast<long long>(run.window.lastProgress.total));
  }
}

void PrintCurlLine(const char* label, std::uint64_t size, const CurlCliRun& run) {
  std::printf("%-8s curl     %8.1f MiB in %7.3f s = %7.1f MiB/s | then fsync of its file %.3f s\n", label, MiB(size),
              run.seconds, Rate(size, run.seconds), run.syncSeconds);
}

// Runs the job once, prints its line, checks and removes its file.
bool JobRound(const char* label, const char* kind, const std::string& url, const std::string& path, std::uint64_t size,
              const JobChecks& checks, bool instantWaits, std::vector<JobRun>& runs) {
  runs.push_back(RunDownloadJob(url, path, checks, instantWaits));
  PrintJobLine(label, kind, size, runs.back());
  if (!runs.back().finished) std::printf("         THE JOB FAILED\n");
  const bool ok = runs.back().finished && CheckAndRemove(path, size);
  std::fflush(stdout);
  return ok;
}

// The small run, then the rounds; 0 when every download succeeded and every
// file came out right.
int RunBenchmark(const Options& options, const fs::path& dir, bool ownDir) {
  const std::uint64_t size = options.size;
  const std::uint64_t smallSize = size > kSmallSize ? kSmallSize : std::max<std::uint64_t>(size / 16, 1);
  PatternServer server;
  if (!server.IsRunning()) {
    std::fprintf(stderr, "cannot start the loopback server\n");
    return 1;
  }
  const std::optional<tarnel::download::Sha256Digest> sha256 = PatternSha256(size);
  if (!sha256) {
    std::fprintf(stderr, "cannot compute the file's SHA-256\n");
    return 1;
  }
  // The signature the job+sig runs check: the served file's name is the
  // last segment of its URL, as the vendor's signed file would be.
  const std::string url = server.UrlFor(size);
  const std::optional<PatternSignature> signature = SignPattern(size, dir, url.substr(url.rfind('/') + 1));
  if (!signature) {
    std::fprintf(stderr, "cannot sign the file with the minisign tool\n");
    return 1;
  }
  std::printf("Tarnel download benchmark\n");
  std::printf(
      "  file size   %llu bytes (%.1f MiB), served by 127.0.0.1:%d from a 1 MiB pattern block,\n"
      "              with a strong ETag, Range and If-Range\n",
      static_cast<unsigned long long>(size), MiB(size), server.Port());
  std::printf("  SHA-256     %s (OpenSSL EVP over the pattern)\n", tarnel::download::Sha256Hex(*sha256).c_str());
  std::printf("  folder      %s%s\n", dir.c_str(), ownDir ? " (temporary, removed at the end)" : "");
  std::printf(
      "  job         download::DownloadJob, progress mailbox, window handle on a stand-in main loop;\n"
      "              a page message posted every 10 ms meanwhile\n");
  std::printf("  job+sha     the same, with the file's true SHA-256 as the expected one\n");
  std::printf(
      "  job+sig     the same as job, in a build with a minisign key: the file's signature (made by the\n"
      "              minisign tool, prehashed) given, BLAKE2b-512 hashed beside the SHA-256 and checked\n");
  std::printf(
      "  job drop    the same as job, from a server that closes every answer after %.1f MiB of body;\n"
      "              the job resumes with Range/If-Range. Its backoff waits (1 s +-20 %% after each\n"
      "              drop) return at once here, so the time is that of the transfers and resumes\n",
      MiB(options.dropEvery));
  std::printf("  reference   curl -s -o FILE URL, the command-line tool as its own process\n");
  std::printf("  libcurl     %s (the job's)\n\n", curl_version_info(CURLVERSION_NOW)->version);
  std::fflush(stdout);

  // The small run first: its peak growth is the yardstick for the large runs.
  DownloadRuns runs;
  runs.smallSize = smallSize;
  std::vector<JobRun> smallRuns;
  bool allOk = JobRound("small", "job", server.UrlFor(smallSize), (dir / "job-small.bin").string(), smallSize, {},
                        false, smallRuns);
  runs.small = smallRuns.front();

  std::vector<JobRun>& jobs = runs.jobs;
  std::vector<CurlCliRun>& curls = runs.curls;
  std::vector<JobRun> dropJobs;
  for (int round = 1; round <= options.rounds && allOk; ++round) {
    const std::string label = "round " + std::to_string(round);
    const std::string n = std::to_string(round);
    allOk = JobRound(label.c_str(), "job", server.UrlFor(size), (dir / ("job-" + n + ".bin")).string(), size, {}, false,
                     jobs);

    const std::string curlPath = (dir / ("curl-" + n + ".bin")).string();
    curls.push_back(RunCurlCli(server.UrlFor(size), curlPath));
    PrintCurlLine(label.c_str(), size, curls.back());
    if (!curls.back().ok) std::printf("         CURL FAILED: %s\n", curls.back().problem.c_str());
    allOk = curls.back().ok && CheckAndRemove(curlPath, size) && allOk;
    std::fflush(stdout);

    allOk = JobRound(label.c_str(), "job+sha", server.UrlFor(size), (dir / ("job-sha-" + n + ".bin")).string(), size,
                     {sha256, std::nullopt, std::nullopt, {}}, false, runs.shaJobs) &&
            allOk;
    allOk = JobRound(label.c_str(), "job+sig", server.UrlFor(size), (dir / ("job-sig-" + n + ".bin")).string(), size,
                     {std::nullopt, signature->key, signature->text, {}}, false, runs.sigJobs) &&
            allOk;

    JobChecks kept;
    kept.keptPartsFolder = (dir / "kept-parts").string();
    allOk = JobRound(label.c_str(), "job+kept", server.UrlFor(size), (dir / ("job-kept-" + n + ".bin")).string(), size,
                     kept, false, runs.keptJobs) &&
            allOk;

    server.ResetCounters();
    allOk = JobRound(label.c_str(), "job drop", server.DroppingUrlFor(size, options.dropEvery),
                     (dir / ("job-drop-" + n + ".bin")).string(), size, {}, true, dropJobs) &&
            allOk;
    runs.drops.push_back({dropJobs.back(), server.Counters()});
    const ServerCounters& seen = runs.drops.back().server;
    std::printf(
        "%-8s          server: %llu requests (%llu answered 200, %llu 206), %llu body bytes = %.4f x the"
        " file | job attempts %d, backoff skipped %d x, %.2f s\n",
        "", static_cast<unsigned long long>(seen.requests), static_cast<unsigned long long>(seen.whole),
        static_cast<unsigned long long>(seen.ranged), static_cast<unsigned long long>(seen.bodyBytes),
        SentOverSize(seen, size), dropJobs.back().attempts, dropJobs.back().retryWaits,
        dropJobs.back().retryWaitSeconds);
    if (allOk)
      std::printf("         all five files: %llu bytes, every block as served\n",
                  static_cast<unsigned long long>(size));
    std::fflush(stdout);
  }
  if (!allOk) {
    std::printf("\nA download failed or a file came out wrong: no summary.\n");
    return 1;
  }
  PrintSummary(options, runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [--size BYTES[K|M|G]] [--dir DIR] [--rounds N] [--drop-every BYTES[K|M|G]]\n",
                 argv[0]);
    return 2;
  }
  std::error_code error;
  fs::path dir = options->dir;
  const bool ownDir = dir.empty();
  if (ownDir) {
    std::string pattern = (fs::temp_directory_path() / "tarnel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  } else if (fs::create_directories(dir, error); error) {
    std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }

  curl_global_init(CURL_GLOBAL_ALL);
  const int status = RunBenchmark(*options, dir, ownDir);
  curl_global_cleanup();
  if (ownDir) fs::remove_all(dir, error);
  return status;
}
