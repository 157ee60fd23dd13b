/*
 * Formats the benchmark's figures and prints the session summary. PrintSummary picks the fastest
 * run of each kind and derives throughput ratios from their times. It takes the worst resume
 * figures over the dropping runs, pools the page delays, and compares the large runs' peak memory
 * growth with the small run's. It then prints each goal with PASS or FAIL. The small helpers turn
 * bytes into MiB, rates and text, and the per-run lines use them too.
 */
#include "download_summary.h"

#include <algorithm>
#include <cstdio>

#include "delay_stats.h"

namespace tarnel::bench {
namespace {

// Throughput of the job over that of curl: plain, and checking the SHA-256.
constexpr double kGoalRatio = 1.0;
// Looser than kGoalRatio, so the job hashing every byte may fall to 90 % of curl's throughput.
constexpr double kGoalRatioSha256 = 0.9;
// Throughput of the job checking a minisign signature over that of the job
// without: the extra hash in the same pass may cost at most 10 %.
constexpr double kGoalRatioSignature = 0.9;
// Throughput of the job with the window's part store (a sync of the part and
// a record every 2 s and 8 MiB) over that of the job without: within noise.
constexpr double kGoalRatioKept = 0.95;
// Bytes the dropping server sent in all over the file's size: a resume
// fetches only what is missing.
constexpr double kGoalSentOverSize = 1.01;
// The largest page message delay over all large job runs must not exceed this.
constexpr double kGoalPageDelayMs = 50.0;
// How much more the large run's peak may grow than the small run's before
// memory counts as growing with the file size.
constexpr double kGoalMemorySlackMiB = 8.0;

// Returns the run with the fewest seconds; the vector must hold at least one run, and on a tie the
// first one wins.
template <typename Run>
const Run& Fastest(const std::vector<Run>& runs) {
  return *std::min_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

}  // namespace

// Binary mebibytes as a double: 3145728 bytes gives 3.0.
double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }
// Returns zero instead of dividing by zero or giving a negative rate when the time is not
// positive.
double Rate(std::uint64_t bytes, double seconds) { return seconds > 0 ? MiB(bytes) / seconds : 0; }

// Needs both VmHWM readings and keeps the sign of their KiB difference over 1024: 51200 before and
// 53248 after give 2.0.
std::optional<double> PeakGrowthMiB(const JobRun& run) {
  if (!run.peakBeforeKiB || !run.peakAfterKiB) return std::nullopt;
  return (static_cast<double>(*run.peakAfterKiB) - static_cast<double>(*run.peakBeforeKiB)) / 1024.0;
}

std::string KiBText(const std::optional<std::uint64_t>& kib) {
  if (!kib) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(*kib) / 1024.0);
  return text;
}

// The + flag always prints a sign, so growth reads as +1.5 MiB and shrinkage as -0.5 MiB.
std::string GrowthText(const std::optional<double>& mib) {
  if (!mib) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f MiB", *mib);
  return text;
}

// For example, 1.01 when a 1 GiB file cost 1.01 GiB of body bytes; the callers pass the option
// size, which ParseOptions never lets be zero.
double SentOverSize(const ServerCounters& counters, std::uint64_t size) {
  return static_cast<double>(counters.bodyBytes) / static_cast<double>(size);
}

void PrintSummary(const Options& options, const DownloadRuns& runs) {
  const std::uint64_t size = options.size;
  const std::uint64_t smallSize = runs.smallSize;
  const JobRun& small = runs.small;
  const std::vector<JobRun>& jobs = runs.jobs;
  const std::vector<CurlCliRun>& curls = runs.curls;
  const std::vector<JobRun>& shaJobs = runs.shaJobs;
  const std::vector<JobRun>& sigJobs = runs.sigJobs;
  const std::vector<JobRun>& keptJobs = runs.keptJobs;
  const std::vector<DropRun>& drops = runs.drops;
  const JobRun& bestJob = Fastest(jobs);
  const JobRun& bestSha = Fastest(shaJobs);
  const JobRun& bestSig = Fastest(sigJobs);
  const JobRun& bestKept = Fastest(keptJobs);
  const CurlCliRun& bestCurl = Fastest(curls);
  // DropRun holds its JobRun beside the server counters, so the jobs are copied out for Fastest
  // and for the growth and delay loops below.
  std::vector<JobRun> dropJobs;
  for (const DropRun& drop : drops) dropJobs.push_back(drop.job);
  const JobRun& bestDrop = Fastest(dropJobs);
  // Fastest curl time with its fsync added; 0 means none seen yet, and a negative syncSeconds
  // counts as no sync.
  double bestCurlSynced = 0;
  for (const CurlCliRun& curl : curls) {
    const double synced = curl.seconds + std::max(curl.syncSeconds, 0.0);
    if (bestCurlSynced == 0 || synced < bestCurlSynced) bestCurlSynced = synced;
  }
  // For the same size, time ratios equal throughput ratios: curl at 2.0 s and the job at 1.6 s
  // give 1.25, the job being faster; the result is 0 when the job time is not positive.
  const double ratio = bestJob.seconds > 0 ? bestCurl.seconds / bestJob.seconds : 0;
  const double ratioSha = bestSha.seconds > 0 ? bestCurl.seconds / bestSha.seconds : 0;
  // The signature and part-store ratios compare with the plain job rather than curl, so each
  // measures only the cost of its extra work.
  const double ratioSig = bestSig.seconds > 0 ? bestJob.seconds / bestSig.seconds : 0;
  const double ratioKept = bestKept.seconds > 0 ? bestJob.seconds / bestKept.seconds : 0;
  // The resume figures are the worst of the rounds: every run must waste nothing.
  double worstSent = 0;
  // Starts at the largest value so the first run always lowers it.
  std::uint64_t fewestRequests = ~std::uint64_t{0};
  std::uint64_t mostRequests = 0;
  for (const DropRun& drop : drops) {
    worstSent = std::max(worstSent, SentOverSize(drop.server, size));
    fewestRequests = std::min(fewestRequests, drop.server.requests);
    mostRequests = std::max(mostRequests, drop.server.requests);
  }

  std::vector<double> allDelays;
  std::optional<double> largeGrowth;
  std::optional<double> shaGrowth;
  std::optional<double> dropGrowth;
  // Keeps the largest growth seen; runs without readings are skipped, and the optional stays empty
  // when no run had both.
  auto widen = [](std::optional<double>& largest, const JobRun& run) {
    if (const auto growth = PeakGrowthMiB(run)) largest = std::max(largest.value_or(*growth), *growth);
  };
  for (const JobRun& job : jobs) widen(largeGrowth, job);
  for (const JobRun& job : shaJobs) widen(shaGrowth, job);
  for (const JobRun& job : dropJobs) widen(dropGrowth, job);
  // Delays from every large run of all five kinds are pooled; the small run's are left out.
  const std::vector<JobRun>* kinds[] = {&jobs, &shaJobs, &sigJobs, &keptJobs, &dropJobs};
  for (const std::vector<JobRun>* kind : kinds) {
    for (const JobRun& job : *kind) {
      allDelays.insert(allDelays.end(), job.window.pageDelaysMs.begin(), job.window.pageDelaysMs.end());
    }
  }
  const DelaySummary delays = SummarizeDelays(allDelays);
  // The part store's runs are summarised again on their own.
  std::vector<double> keptDelays;
  for (const JobRun& job : keptJobs) {
    keptDelays.insert(keptDelays.end(), job.window.pageDelaysMs.begin(), job.window.pageDelaysMs.end());
  }
  const DelaySummary kept = SummarizeDelays(keptDelays);
  const std::optional<double> smallGrowth = PeakGrowthMiB(small);
  // Notifications of the fastest plain run, printed per second of that run.
  const std::uint64_t notes = bestJob.window.progressNotifications;

  std::printf("\nSummary (best of %d rounds, %.1f MiB each)\n", options.rounds, MiB(size));
  std::printf("  download job                      %7.3f s  %7.1f MiB/s\n", bestJob.seconds,
              Rate(size, bestJob.seconds));
  std::printf("  download job, SHA-256 checked     %7.3f s  %7.1f MiB/s\n", bestSha.seconds,
              Rate(size, bestSha.seconds));
  std::printf("  download job, signature checked   %7.3f s  %7.1f MiB/s\n", bestSig.seconds,
              Rate(size, bestSig.seconds));
  std::printf("  download job, part store on       %7.3f s  %7.1f MiB/s\n", bestKept.seconds,
              Rate(size, bestKept.seconds));
  std::printf("  curl command line                 %7.3f s  %7.1f MiB/s\n", bestCurl.seconds,
              Rate(size, bestCurl.seconds));
  std::printf(
      "  curl, then fsync of its file      %7.3f s  %7.1f MiB/s  (informative: the job syncs its file before"
      " naming it, curl does not)\n",
      bestCurlSynced, Rate(size, bestCurlSynced));
  std::printf("  ratio job / curl                  %7.3f  (throughput of the job over that of curl)\n", ratio);
  std::printf("  ratio job with SHA-256 / curl     %7.3f\n", ratioSha);
  std::printf("  ratio job with signature / job    %7.3f  (the cost of BLAKE2b-512 and the signature check)\n",
              ratioSig);
  std::printf("  ratio job with part store / job   %7.3f  (the cost of the checkpoints: sync and record)\n", ratioKept);
  std::printf("  ratio job / (curl + fsync)        %7.3f  (informative)\n",
              bestJob.seconds > 0 ? bestCurlSynced / bestJob.seconds : 0);
  // Resume cost is shown as the fastest dropping run's time minus the fastest undisturbed run's.
  std::printf("  dropped every %.1f MiB, resumed  %7.3f s  %7.1f MiB/s  (undisturbed: %.3f s; difference %+.3f s)\n",
              MiB(options.dropEvery), bestDrop.seconds, Rate(size, bestDrop.seconds), bestJob.seconds,
              bestDrop.seconds - bestJob.seconds);
  std::printf("    requests the server saw: %llu to %llu per run (the job counted %d attempts in its fastest run)\n",
              static_cast<unsigned long long>(fewestRequests), static_cast<unsigned long long>(mostRequests),
              bestDrop.attempts);
  std::printf("    body bytes sent in all / file size: %.4f (the largest of %d runs)\n", worstSent, options.rounds);
  std::printf("    backoff the job asked for and the benchmark skipped: %d wait(s), %.2f s in its fastest run\n",
              bestDrop.retryWaits, bestDrop.retryWaitSeconds);
  std::printf("  progress notifications built and serialised in the best job run: %llu, %.1f per second\n",
              static_cast<unsigned long long>(notes), static_cast<double>(notes) / bestJob.seconds);
  std::printf(
      "  page message delay, posting to handling, all %.1f MiB job runs (%zu messages):"
      " largest %.2f ms, p99 %.2f ms\n",
      MiB(size), delays.count, delays.largestMs, delays.p99Ms);
  std::printf("  page message delay, the part store's runs only (%zu messages): largest %.2f ms, p99 %.2f ms\n",
              kept.count, kept.largestMs, kept.p99Ms);
  // The wording follows the small run's peakReset flag alone.
  std::printf("  peak memory (VmHWM%s) growth during a job run:\n",
              small.peakReset ? ", reset to the current resident size before each run" : ", never reset");
  std::printf("    %8.1f MiB run: %s\n", MiB(smallSize), GrowthText(smallGrowth).c_str());
  std::printf("    %8.1f MiB run: %s (the largest of %d runs)\n", MiB(size), GrowthText(largeGrowth).c_str(),
              options.rounds);
  std::printf("    %8.1f MiB run, SHA-256 checked: %s; dropped and resumed: %s (the largest of each)\n", MiB(size),
              GrowthText(shaGrowth).c_str(), GrowthText(dropGrowth).c_str());

  // Passes only with both readings: small +3.0 and large +10.5 MiB differ by 7.5, within the 8 MiB
  // slack; a missing reading fails.
  const bool memoryPass = smallGrowth && largeGrowth && *largeGrowth - *smallGrowth <= kGoalMemorySlackMiB;
  std::printf("\n");
  std::printf("goal: ratio >= %.2f                   %s  (%.3f)\n", kGoalRatio, Verdict(ratio >= kGoalRatio), ratio);
  std::printf("goal: ratio with SHA-256 >= %.2f      %s  (%.3f)\n", kGoalRatioSha256,
              Verdict(ratioSha >= kGoalRatioSha256), ratioSha);
  std::printf("goal: signature / job >= %.2f        %s  (%.3f)\n", kGoalRatioSignature,
              Verdict(ratioSig >= kGoalRatioSignature), ratioSig);
  std::printf("goal: part store / job >= %.2f        %s  (%.3f)\n", kGoalRatioKept,
              Verdict(ratioKept >= kGoalRatioKept), ratioKept);
  std::printf("goal: resumed, sent / size <= %.2f    %s  (%.4f)\n", kGoalSentOverSize,
              Verdict(worstSent <= kGoalSentOverSize), worstSent);
  // count > 0 makes the goal fail when no page message was recorded.
  std::printf("goal: page messages within %.0f ms      %s  (largest %.2f ms)\n", kGoalPageDelayMs,
              Verdict(delays.count > 0 && delays.largestMs <= kGoalPageDelayMs), delays.largestMs);
  // A missing reading prints as 0 here, while memoryPass has already failed.
  std::printf(
      "goal: memory independent of size     %s  (peak growth of the %.1f MiB run minus that of the"
      " %.1f MiB run: %+.1f MiB, at most +%.0f MiB allowed)\n",
      Verdict(memoryPass), MiB(size), MiB(smallSize), largeGrowth.value_or(0) - smallGrowth.value_or(0),
      kGoalMemorySlackMiB);
}

}  // namespace tarnel::bench
