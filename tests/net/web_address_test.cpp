// Addresses as libcurl reads them, and which of them are this machine.
#include <gtest/gtest.h>

#include <string>

#include "net/web_address.h"

namespace tarnel::net {
namespace {

WebAddress At(const std::string& url) { return *WebAddress::Parse(url); }

TEST(WebAddress, OnlyAbsoluteWebAddressesWithAHostParse) {
  for (const char* good : {"https://dl.example.com/setup.exe", "HTTP://127.0.0.1:8765/x", "http://[::1]:80/"}) {
    EXPECT_TRUE(WebAddress::Parse(good)) << good;
  }
  for (const char* bad : {"", "file:///etc/passwd", "ftp://example.com/x", "/files/setup.exe", "example.com/x",
                          "javascript:alert(1)", "https://exa mple.com/", "https://a.com/\n", "http://[::1/"}) {
    EXPECT_FALSE(WebAddress::Parse(bad)) << bad;
  }
  // Without a scheme only where https is the default.
  const auto defaulted = WebAddress::Parse("api.example.com/log", /*defaultHttps=*/true);
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->Text(), "https://api.example.com/log");
}

TEST(WebAddress, TheHostIsTheOneLibcurlConnectsTo) {
  // A backslash ends nothing for libcurl: what stands before '@' is user
  // information, and the host is what follows.
  const auto tricky = WebAddress::Parse("http://127.0.0.1\\@other-host:8080/setup.sh");
  if (tricky) {
    EXPECT_EQ(tricky->Host(), "other-host");
    EXPECT_FALSE(tricky->IsThisMachine());
    EXPECT_FALSE(tricky->IsTrustedTransport());
  }
  const auto mixed = WebAddress::Parse("https://DL.Example.COM:443/Setup.EXE");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->Scheme(), "https");
  EXPECT_EQ(mixed->Host(), "dl.example.com");
}

TEST(WebAddress, ThisMachineInEveryFormItCanBeWritten) {
  for (const char* local : {"http://127.0.0.1/", "http://127.255.0.9:1/", "http://localhost/", "http://LOCALHOST./",
                            "http://a.localhost/", "http://[::1]/", "http://[::]/", "http://0.0.0.0:8080/",
                            "http://[::ffff:127.0.0.1]/", "http://127.1/", "http://2130706433/"}) {
    const auto address = WebAddress::Parse(local);
    ASSERT_TRUE(address) << local;
    EXPECT_TRUE(address->IsThisMachine()) << local << " read as " << address->Host();
    EXPECT_TRUE(address->IsTrustedTransport()) << local;
  }
  for (const char* remote : {"http://127.0.0.1.example.com/", "http://localhost.example.com/", "http://10.0.0.1/",
                             "http://[::2]/", "http://128.0.0.1/", "http://example.com/"}) {
    const auto address = WebAddress::Parse(remote);
    ASSERT_TRUE(address) << remote;
    EXPECT_FALSE(address->IsThisMachine()) << remote;
    EXPECT_FALSE(address->IsTrustedTransport()) << remote;
  }
  EXPECT_TRUE(WebAddress::Parse("https://example.com/")->IsTrustedTransport());
}

TEST(WebAddress, ALocationIsReadAgainstTheAddressItCameFrom) {
  const auto base = WebAddress::Parse("https://dl.example.com/a/b/setup?x=1");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"/files/x.exe", "https://dl.example.com/files/x.exe"},
      {"x.exe", "https://dl.example.com/a/b/x.exe"},
      {"../x.exe", "https://dl.example.com/a/x.exe"},
      {"//cdn.example.net/x.exe", "https://cdn.example.net/x.exe"},
      {"?v=2", "https://dl.example.com/a/b/setup?v=2"},
      {"http://other.example.org:8080/y", "http://other.example.org:8080/y"},
      {"/with space.exe", "https://dl.example.com/with%20space.exe"},
  };
  for (const auto& [location, expected] : cases) {
    const auto next = base->Resolve(location);
    ASSERT_TRUE(next) << location;
    EXPECT_EQ(next->Text(), expected) << location;
  }
  EXPECT_FALSE(base->Resolve("file:///etc/passwd"));
  EXPECT_FALSE(base->Resolve("ftp://example.com/x"));
  EXPECT_FALSE(base->Resolve(""));
}

TEST(WebAddress, CopiesAreIndependentAndRedactionDropsCredentials) {
  auto original = WebAddress::Parse("https://user:secret@dl.example.com/x");
  ASSERT_TRUE(original);
  const WebAddress copy = *original;
  *original = *WebAddress::Parse("http://127.0.0.1/");
  EXPECT_EQ(copy.Host(), "dl.example.com");
  EXPECT_EQ(copy.Redacted(), "https://dl.example.com/x");
  EXPECT_EQ(copy.Redacted().find("secret"), std::string::npos);
  EXPECT_NE(copy.Handle(), original->Handle());
}

TEST(WebAddress, ACompanionFileSitsBesideTheFileWithTheQueryKept) {
  const auto suffixed = [](const std::string& url) { return At(url).WithPathSuffix(".minisig")->Text(); };
  EXPECT_EQ(suffixed("https://dl.example.com/a/setup.exe?build=7&x=%20#frag"),
            "https://dl.example.com/a/setup.exe.minisig?build=7&x=%20");
  EXPECT_EQ(suffixed("https://dl.example.com/my%20setup.exe"), "https://dl.example.com/my%20setup.exe.minisig");
  EXPECT_EQ(suffixed("https://dl.example.com"), "https://dl.example.com/.minisig");

  const WebAddress address = At("https://dl.example.com/a%2Fb/my%20setup.exe?name=other.exe");
  EXPECT_EQ(address.LastPathSegment(), "my%20setup.exe");
  EXPECT_EQ(address.DecodedLastPathSegment(), "my setup.exe");
  EXPECT_EQ(At("https://dl.example.com/a/b%2Fc.exe").DecodedLastPathSegment(), "b/c.exe");
  EXPECT_EQ(At("https://dl.example.com/dir/").LastPathSegment(), "");
}

}  // namespace
}  // namespace tarnel::net
