// tarnel-service: runs the stand-in download service until SIGINT or SIGTERM.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <pthread.h>

#include "command_line.h"
#include "standin_service.h"

int main(int argc, char** argv) {
  using namespace tarnel::standin;
  CommandLine command_line;
  try {
    command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "tarnel-service: " << error.what() << "\n";
    return 2;
  }
  if (command_line.show_help) {
    std::cout << UsageText();
    return 0;
  }

  // Block the stop signals before any thread starts, so every server thread
  // inherits the mask and the main thread alone receives them in sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that goes away mid-transfer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  command_line.options.eventOutput = &std::cout;
  StandinService service(command_line.options);
  try {
    service.Start();
  } catch (const StartError& error) {
    std::cerr << "tarnel-service: " << error.what() << "\n";
    return 1;
  }
  std::cout << "tarnel-service listening on " << service.BaseUrl() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  service.Stop();
  std::cerr << "tarnel-service: stopped\n";
  return 0;
}
