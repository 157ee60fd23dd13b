// The tarnel-service command line, and the executable itself.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "command_line.h"

namespace tarnel::standin {
namespace {

// The defaults equal the initializers of ServiceOptions.
TEST(CommandLine, WithoutArgumentsGivesTheDefaults) {
  const CommandLine parsed = ParseCommandLine({});
  EXPECT_FALSE(parsed.show_help);
  EXPECT_EQ(parsed.options.port, 8765);
  EXPECT_EQ(parsed.options.bindAddress, "127.0.0.1");
  EXPECT_TRUE(parsed.options.catalogFile.empty());
  EXPECT_TRUE(parsed.options.filesDir.empty());
  EXPECT_TRUE(parsed.options.logFile.empty());
  EXPECT_EQ(parsed.options.demoSize, 8u * 1024 * 1024);
  EXPECT_EQ(parsed.options.rate, 0u);
}

// Both "--opt value" and "--opt=value" are read; size suffixes are powers of 1024, so "5G" is 5 <<
// 30 and "256K" is 262144.
TEST(CommandLine, ValuesAreTakenFromTheNextArgumentOrAfterEquals) {
  const CommandLine parsed =
      ParseCommandLine({"--port", "9000", "--bind=0.0.0.0", "--catalog", "c.json", "--files=dl", "--log-file",
                        "events.jsonl", "--demo-size=5G", "--rate", "256K", "--help"});
  EXPECT_TRUE(parsed.show_help);
  EXPECT_EQ(parsed.options.port, 9000);
  EXPECT_EQ(parsed.options.bindAddress, "0.0.0.0");
  EXPECT_EQ(parsed.options.catalogFile, "c.json");
  EXPECT_EQ(parsed.options.filesDir, "dl");
  EXPECT_EQ(parsed.options.logFile, "events.jsonl");
  EXPECT_EQ(parsed.options.demoSize, 5ULL << 30);
  EXPECT_EQ(parsed.options.rate, 256u * 1024);
}

TEST(CommandLine, UnusableArgumentsAreRefused) {
  // Missing value, port out of range or with trailing text, unknown suffix, empty value, unknown
  // option, a number beyond 64 bits, and 17179869184G, which is 2^34 × 2^30 = 2^64 bytes and so
  // overflows.
  const std::vector<std::vector<std::string>> bad = {{"--port"},
                                                     {"--port", "65536"},
                                                     {"--port", "-1"},
                                                     {"--port", "80x"},
                                                     {"--rate", "fast"},
                                                     {"--demo-size", "1T"},
                                                     {"--demo-size=", ""},
                                                     {"--bind="},
                                                     {"--verbose"},
                                                     {"--demo-size", "99999999999999999999"},
                                                     {"--rate", "17179869184G"}};
  for (const auto& arguments : bad) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_THROW(ParseCommandLine(arguments), UsageError);
  }
}

// Reads the child's standard output up to the first line break.
std::string ReadLine(int fd) {
  // Reads one byte at a time so nothing after the line break is consumed; the next call then finds
  // the event line. At end of input it returns what was read.
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

TEST(ServiceExecutable, PrintsItsAddressWhenReadyAndStopsCleanlyOnSigterm) {
  int out[2];
  // A pipe for the child's standard output.
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's stdout becomes the pipe's write end; both original descriptors are closed so the
    // parent sees end of input once the child exits.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Port 0 makes the service choose a free port and print it; _exit(127) ends the child if exec
    // fails without running the test process's exit handlers.
    execl(TARNEL_SERVICE_PATH, TARNEL_SERVICE_PATH, "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its write end, otherwise ReadLine would never see end of input if the child
  // died.
  close(out[1]);
  // Whatever fails below, the child does not outlive the test.
  struct Reaper {
    // Non-zero until the child has been waited for; the destructor kills and reaps it only then.
    pid_t pid;
    int fd;
    ~Reaper() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      close(fd);
    }
  } reaper{child, out[0]};
  // Blocks until the service prints its ready line, so the port is listening before the client
  // connects.
  const std::string line = ReadLine(out[0]);
  const std::string prefix = "tarnel-service listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const int port = std::stoi(line.substr(prefix.size()));

  httplib::Client client("127.0.0.1", port);
  auto answer = client.Get("/downloader.php/index/info?id=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(nlohmann::json::parse(answer->body)["code"], 200);
  auto logged = client.Post(
      "/downloader.php/index/log",
      httplib::MultipartFormDataItems{{"downloader_id", "1", "", ""}, {"event", "5", "", ""}, {"uuid", "x", "", ""}});
  ASSERT_TRUE(logged);
  // With no log file, the logged event arrives on standard output as the next JSON line.
  const nlohmann::json event = nlohmann::json::parse(ReadLine(out[0]));
  EXPECT_EQ(event["event"], "5");

  // SIGTERM must lead to a normal exit with status 0, not to death by the signal.
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Cleared after the successful wait so the Reaper does not signal a process that was already
  // reaped.
  reaper.pid = 0;
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tarnel::standin
