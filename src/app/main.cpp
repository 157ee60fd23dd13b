// Process entry: the one application object, run on the GTK platform.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/tarnel_app.h"
#include "net/curl_handles.h"
#include "net/transfer_setup.h"
#include "platform/gtk/gtk_platform.h"

namespace {
tarnel::app::CTarnelApp theApp;
}

int main(int argc, char** argv) {
  // Before any thread, lookup or browser process starts: this machine is never
  // reached through a proxy, by our transfers nor by the desktop's lookups
  // that the page's loads go through.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* current = std::getenv(name);
    setenv(name, tarnel::net::NoProxyWithThisMachine(current != nullptr ? current : "").c_str(), 1);
  }
  // libcurl's global state is set up once, before any thread starts, and torn
  // down after the last transfer has ended.
  const tarnel::net::CurlGlobal curl;
  // The command line changes nothing; GTK only takes its own display options.
  try {
    tarnel::platform::gtk::GtkPlatform platform(argc, argv);
    theApp.SetPlatform(&platform.platform(), tarnel::app::OptionsForBuild(TARNEL_MINISIGN_KEY_LINE));
    theApp.InitInstance();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarnel: %s\n", error.what());
    return 1;
  }
  return 0;
}
