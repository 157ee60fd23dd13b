#include "base/url_rules.h"

#include <gtest/gtest.h>

namespace tarnel::base {
namespace {

TEST(OriginOf, WebUrlsGiveSchemeHostAndPort) {
  EXPECT_EQ(OriginOf("http://127.0.0.1:8765/page?x=1#top"), "http://127.0.0.1:8765");
  EXPECT_EQ(OriginOf("https://Example.COM/a/b"), "https://example.com");
  EXPECT_EQ(OriginOf("HTTPS://example.com"), "https://example.com");
  EXPECT_EQ(OriginOf("http://example.com?q"), "http://example.com");
  EXPECT_EQ(OriginOf("http://example.com#f"), "http://example.com");
  EXPECT_EQ(OriginOf("http://[::1]:9000/"), "http://[::1]:9000");
  EXPECT_EQ(OriginOf("http://[::1]/"), "http://[::1]");
}

TEST(OriginOf, DefaultPortsAndUserinfoDoNotChangeTheOrigin) {
  EXPECT_EQ(OriginOf("http://example.com:80/"), OriginOf("http://example.com/"));
  EXPECT_EQ(OriginOf("https://example.com:443/"), OriginOf("https://example.com/"));
  EXPECT_EQ(OriginOf("http://example.com:/"), "http://example.com");
  EXPECT_EQ(OriginOf("http://user:pw@example.com/"), "http://example.com");
  EXPECT_EQ(OriginOf("http://example.com:0443/"), "http://example.com:443");
  EXPECT_NE(OriginOf("http://example.com:443/"), OriginOf("https://example.com/"));
}

TEST(OriginOf, DifferentSchemeHostOrPortAreDifferentOrigins) {
  const auto base = OriginOf("http://127.0.0.1:8000/");
  EXPECT_NE(OriginOf("http://127.0.0.1:8001/"), base);
  EXPECT_NE(OriginOf("https://127.0.0.1:8000/"), base);
  EXPECT_NE(OriginOf("http://localhost:8000/"), base);
  // The host ends at the first '/', '?', '#' or '\', so a look-alike prefix is a different host.
  EXPECT_EQ(OriginOf("http://127.0.0.1:8000\\@evil.example/"), base);
  EXPECT_EQ(OriginOf("http://evil.example\\@127.0.0.1:8000/"), "http://evil.example");
  EXPECT_EQ(OriginOf("http://127.0.0.1:8000@evil.example/"), "http://evil.example");
}

TEST(OriginOf, AnythingButAnAbsoluteWebUrlHasNoOrigin) {
  for (const char* url : {"",
                          "example.com",
                          "/path/page.html",
                          "//example.com/",
                          "file:///etc/passwd",
                          "data:text/html,<p>x</p>",
                          "about:blank",
                          "javascript:alert(1)",
                          "ftp://example.com/",
                          "http:example.com",
                          "http:///path",
                          "http://",
                          "http://:80/",
                          "http://example.com:99999/",
                          "http://example.com:8a/",
                          "http://exa mple.com/",
                          " http://example.com/",
                          "http://example.com/\n",
                          "http://[::1/",
                          "http://[]/",
                          "http://[::1]x/",
                          "http://ex<ample.com/",
                          "-http://example.com/"}) {
    EXPECT_EQ(OriginOf(url), "") << url;
    EXPECT_FALSE(IsWebUrl(url)) << url;
  }
}

TEST(IsWebUrl, AbsoluteHttpAndHttpsOnly) {
  EXPECT_TRUE(IsWebUrl("http://example.com"));
  EXPECT_TRUE(IsWebUrl("https://example.com/setup.exe?x=1"));
  EXPECT_FALSE(IsWebUrl("mailto:someone@example.com"));
}

TEST(IsOpenableUrl, WebAndMailtoAreOpenable) {
  EXPECT_TRUE(IsOpenableUrl("https://example.com/help"));
  EXPECT_TRUE(IsOpenableUrl("http://127.0.0.1:8000/x"));
  EXPECT_TRUE(IsOpenableUrl("mailto:someone@example.com"));
  EXPECT_TRUE(IsOpenableUrl("MAILTO:someone@example.com?subject=Hi%20there"));
}

TEST(IsOpenableUrl, LocalFilesScriptsOptionsAndRelativeTextAreRefused) {
  for (const char* url : {"",
                          "file:///usr/bin/xterm",
                          "FILE:///tmp/x",
                          "javascript:alert(1)",
                          "/usr/bin/xterm",
                          "./setup.sh",
                          "setup.exe",
                          "-x",
                          "--help",
                          "--version http://example.com",
                          "smb://server/share",
                          "vnd.x:foo",
                          "mailto:",
                          "mailto:?subject=x",
                          "mailto:a@b.c\nX-Header: y",
                          "https://example.com/\r\n",
                          "about:blank",
                          "data:text/html,hi",
                          "ssh://host",
                          " https://example.com"}) {
    EXPECT_FALSE(IsOpenableUrl(url)) << url;
  }
}

TEST(IsTrustedTransport, HttpsAnywhereButPlainHttpOnlyToThisMachine) {
  for (const char* url : {"https://example.com/a.exe", "HTTPS://Example.com:8443/", "http://127.0.0.1:8765/x",
                          "http://127.1.2.3/", "http://localhost:1/", "http://LOCALHOST/", "http://[::1]:80/"}) {
    EXPECT_TRUE(IsTrustedTransport(url)) << url;
  }
  for (const char* url : {"http://example.com/a.exe", "http://127.0.0.1.evil.example/", "http://128.0.0.1/",
                          "http://127.0.0/", "http://127.0.0.1.1/", "http://0177.0.0.1/x", "http://localhost.evil/",
                          "http://[::2]/", "http://10.0.0.1/", "ftp://127.0.0.1/", "file:///tmp/a", "", "127.0.0.1"}) {
    EXPECT_FALSE(IsTrustedTransport(url)) << url;
  }
  EXPECT_TRUE(IsLoopbackUrl("http://127.255.255.255:1/"));
  EXPECT_FALSE(IsLoopbackUrl("http://127.0.0.256/"));
}

TEST(WithoutMailAttachments, DropsOnlyTheAttachmentFieldsOfMailto) {
  EXPECT_EQ(WithoutMailAttachments("mailto:a@b.c?subject=Hi&attach=/home/u/.ssh/id_rsa&body=x"),
            "mailto:a@b.c?subject=Hi&body=x");
  EXPECT_EQ(WithoutMailAttachments("MAILTO:a@b.c?ATTACHMENT=%2Fetc%2Fpasswd&Attach=x"), "MAILTO:a@b.c");
  EXPECT_EQ(WithoutMailAttachments("mailto:a@b.c?attach&subject=x&&"), "mailto:a@b.c?subject=x");
  EXPECT_EQ(WithoutMailAttachments("mailto:a@b.c?attached=1"), "mailto:a@b.c?attached=1");
  EXPECT_EQ(WithoutMailAttachments("mailto:a@b.c"), "mailto:a@b.c");
  // Web addresses keep their query whatever it says.
  EXPECT_EQ(WithoutMailAttachments("https://h/x?attach=1"), "https://h/x?attach=1");
}

}  // namespace
}  // namespace tarnel::base
