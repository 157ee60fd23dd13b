#pragma once
// The download benchmark's runs of one session, and its summary: the best
// of each kind, the ratios and figures against their goals.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench_options.h"
#include "curl_cli.h"
#include "job_run.h"
#include "pattern_server.h"

namespace tarnel::bench {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A run from the dropping server, with what the server saw during it.
struct DropRun {
  JobRun job;
  ServerCounters server;
};

struct DownloadRuns {
  std::uint64_t smallSize = 0;
  JobRun small;
  std::vector<JobRun> jobs;
  std::vector<CurlCliRun> curls;
  std::vector<JobRun> shaJobs;
  std::vector<JobRun> sigJobs;
  std::vector<JobRun> keptJobs;  // the window's part store on: checkpoints while writing
  std::vector<DropRun> drops;
};

double MiB(std::uint64_t bytes);
double Rate(std::uint64_t bytes, double seconds);
// Peak growth of one job run in MiB; nothing when /proc could not be read.
std::optional<double> PeakGrowthMiB(const JobRun& run);
std::string KiBText(const std::optional<std::uint64_t>& kib);
std::string GrowthText(const std::optional<double>& mib);
// Body bytes a server sent over the file's size.
double SentOverSize(const ServerCounters& counters, std::uint64_t size);

// Best-of figures of the large runs, their goals, and the memory comparison.
void PrintSummary(const Options& options, const DownloadRuns& runs);

}  // namespace tarnel::bench
