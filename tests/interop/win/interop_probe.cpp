// tarnel_interop_probe URL TARGET [PROXY]: the Windows build's download job
// (libcurl with Schannel) fetching URL into TARGET, for the interoperability
// suite to run under Wine against the real servers. PROXY, when given, is
// the proxy the desktop would name for every address. Prints one line,
// "finished" or "failed <reason> <http status>", and exits 0 when finished.
#include <cstdio>
#include <optional>
#include <string>

#include "download/job_test_support.h"
#include "net/curl_handles.h"
#include "net/transfer_settings.h"

int main(int argc, char** argv) {
  using namespace tarnel;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: tarnel_interop_probe URL TARGET [PROXY]\n");
    return 2;
  }
  const net::CurlGlobal curl;
  download::JobRequest request;
  request.url = argv[1];
  request.path = argv[2];
  request.transfer = net::DownloadSettings();
  request.maxRetries = 1;
  if (argc == 4) {
    const std::string proxy = argv[3];
    request.transfer.proxy = [proxy](const std::string&) { return std::optional<std::string>(proxy); };
  }
  download::jobtest::JobRun run(std::move(request));
  if (!run.WaitForEnd(std::chrono::seconds(60))) {
    std::printf("failed timeout 0\n");
    return 1;
  }
  if (run.Finished()) {
    std::printf("finished\n");
    return 0;
  }
  std::printf("failed %d %ld\n", static_cast<int>(run.Reason()), run.Status());
  return 1;
}
