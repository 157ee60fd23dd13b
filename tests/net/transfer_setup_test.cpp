// What every transfer carries: its User-Agent, and the proxy rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/curl_handles.h"
#include "net/transfer_setup.h"
#include "support/scripted_server.h"

namespace tarnel::net {
namespace {

TEST(TransferSetup, ThisMachineIsAskedDirectlyAndOtherHostsAsTheLookupSays) {
  int lookups = 0;
  TransferSettings settings;
  settings.proxy = [&](const std::string& url) -> std::optional<std::string> {
    ++lookups;
    return url.find("corp") != std::string::npos ? std::optional<std::string>("http://u:p@proxy:3128") : std::nullopt;
  };
  EXPECT_EQ(ProxyFor(*WebAddress::Parse("http://127.0.0.1:8765/x"), settings), "");
  EXPECT_EQ(ProxyFor(*WebAddress::Parse("https://localhost/x"), settings), "");
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(ProxyFor(*WebAddress::Parse("https://corp.example.com/x"), settings), "http://u:p@proxy:3128");
  EXPECT_EQ(ProxyFor(*WebAddress::Parse("https://dl.example.com/x"), settings), std::nullopt);
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(ProxyFor(*WebAddress::Parse("https://dl.example.com/x"), TransferSettings{}), std::nullopt);
}

TEST(TransferSetup, TheNoProxyListGainsThisMachineAndKeepsWhatItHad) {
  EXPECT_EQ(NoProxyWithThisMachine(""), "localhost,*.localhost,127.0.0.0/8,0.0.0.0/8,::1,[::1]");
  EXPECT_EQ(NoProxyWithThisMachine("intranet.example,localhost"),
            "intranet.example,localhost,*.localhost,127.0.0.0/8,0.0.0.0/8,::1,[::1]");
  const std::string full = NoProxyWithThisMachine("a,");
  EXPECT_EQ(NoProxyWithThisMachine(full), full);
}

TEST(TransferSetup, EveryRequestNamesTarnelAndItsVersionAndDoesNotFollowRedirects) {
  test::ScriptedServer server([](const test::ScriptedRequest&, int) {
    test::ScriptedResponse response;
    response.status = 302;
    response.headers = {{"Location", "/elsewhere"}};
    response.body = "moved";
    return response;
  });
  // A proxy variable in the environment never takes this machine's transfers elsewhere.
#ifdef _WIN32
  _putenv_s("http_proxy", "http://127.0.0.1:9");
#else
  setenv("http_proxy", "http://127.0.0.1:9", 1);
#endif
  const WebAddress address = *WebAddress::Parse(server.Url("/x"));
  CurlEasy curl(curl_easy_init());
  const TransferSetup setup(curl.get(), address, TransferSettings{});
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  const CURLcode result = curl_easy_perform(curl.get());
#ifdef _WIN32
  _putenv_s("http_proxy", "");
#else
  unsetenv("http_proxy");
#endif
  ASSERT_EQ(result, CURLE_OK);
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string agent = server.Requests()[0].Header("user-agent");
  EXPECT_EQ(agent.rfind("Tarnel/", 0), 0u) << agent;
  EXPECT_EQ(agent, UserAgent());
  EXPECT_NE(agent.find(" ("), std::string::npos);
}

}  // namespace
}  // namespace tarnel::net
