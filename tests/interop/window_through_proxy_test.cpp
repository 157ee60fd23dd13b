// The real tarnel window, as a user behind a proxy with a password meets it:
// the service, the page and the installer all come from nginx over HTTP/2 and
// TLS under another machine's name, through tinyproxy; the download starts at
// a redirect that carries nginx's page.
// (WebKit asks through the proxy's tunnel over HTTP/1.1; our own transfers
// get HTTP/2, which the other suites check.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e_support.h"
#include "interop/interop_fixture.h"

namespace tarnel::interop {
namespace {

namespace fs = std::filesystem;

// Reports each notification back to nginx as a request its log shows.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Interop</title></head>
<body style="margin:0;background:#1d6f5f;color:#fff;font:20px sans-serif">
<p style="padding:24px">Installer through the proxy</p>
<script>
const webview = window.chrome.webview;
webview.addEventListener("message", (e) => {
  new Image().src = "/seen/" + e.data.msg_type + "/" + (e.data.status_text || "progress");
});
webview.postMessage(JSON.stringify({msg_type: "resize_window", msg_data: {width: 480, height: 320}}));
webview.postMessage(JSON.stringify({msg_type: "dnld", msg_data: {url: location.origin + "/latest/setup.exe", silent: true}}));
</script></body></html>
)";

class WindowThroughProxy : public RealServerTest {};

TEST_F(WindowThroughProxy, ServicePageAndInstallerAllComeThroughTheProxy) {
  Tinyproxy proxy("tarnel", "s3cret-pw");
  WriteServed("/page.html", kPage);
  WriteServed("/service.json",
              R"({"code":200,"data":{"name":"Interop","url1":")" + nginx_->Https("/page.html") + R"("}})");
  e2e::VirtualDisplay display;
  const std::string proxyUrl = proxy.Url("tarnel", "s3cret-pw");
  const std::string config = "[root]\ndownloader_id=0\napi_url=" + nginx_->Https("/service.json") +
                             "\n[user]\nuuid=0123456789ABCDEFabcdefghijklmnop\n";
  auto tarnel = e2e::StartTarnelFrom(TARNEL_EXE, dir.path(), display.name(), 0, "",
                                     {{"http_proxy", proxyUrl}, {"https_proxy", proxyUrl}, {"no_proxy", ""}}, config);
  const std::string installed = dir.file("home/Downloads/setup.exe");
  const bool finished =
      e2e::WaitFor([&] { return !nginx_->Requests("/seen/dnld/dnld_finished").empty(); }, std::chrono::seconds(60));
  const std::string shot = TheWorld().root + "/window-through-proxy.png";
  e2e::Capture({"import", "-window", "root", shot}, {{"DISPLAY", display.name()}});
  ASSERT_TRUE(finished) << test::ReadFile(dir.file("tarnel.log")) << proxy.Log();
  EXPECT_EQ(test::ReadFile(installed), installer_);
  EXPECT_FALSE(fs::exists(installed + ".part"));

  // The service's answer, the page (and what it loads) and the installer:
  // all tunnelled; the page came over HTTP/2.
  const std::string remote = std::string(kRemoteHost) + ":" + std::to_string(nginx_->tlsPort());
  const std::string log = proxy.Log();
  int tunnels = 0;
  for (auto at = log.find("CONNECT " + remote); at != std::string::npos; at = log.find("CONNECT " + remote, at + 1)) {
    ++tunnels;
  }
  // Ours are three (the service, the redirect, the file); the rest are WebKit's.
  EXPECT_GE(tunnels, 4) << log;
  for (const char* uri : {"/service.json", "/page.html", "/latest/setup.exe", "/files/setup.exe"}) {
    EXPECT_EQ(nginx_->Requests(uri).size(), 1u) << uri;
  }
  // Event reports go to the build's service address on this machine: never
  // through the proxy.
  EXPECT_EQ(log.find("CONNECT 127."), std::string::npos);
  EXPECT_EQ(log.find("GET http://127."), std::string::npos);
  const std::string copy = std::string(TARNEL_INTEROP_SHOTS) + "/window-through-proxy.png";
  fs::create_directories(TARNEL_INTEROP_SHOTS);
  fs::copy_file(shot, copy, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace tarnel::interop
