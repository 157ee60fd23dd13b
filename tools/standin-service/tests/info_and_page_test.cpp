// The info request and the reference page that its answer points at.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service_fixture.h"

namespace tarnel::standin::test {
namespace {

using nlohmann::json;

// Two names over the same fixture, to group the info tests apart from the page tests.
class InfoRequest : public ServiceFixture {};
class ReferencePage : public ServiceFixture {};

// Path and query of an absolute http address on the service.
std::string PathOf(const std::string& url, const std::string& base) {
  // EXPECT rather than ASSERT, so a wrong prefix is reported and the rest of the test still runs
  // on the cut string.
  EXPECT_EQ(url.rfind(base, 0), 0u) << url << " does not start with " << base;
  return url.substr(base.size());
}

TEST_F(InfoRequest, KnownIdAnswersNameAndPageAddressOnThisService) {
  StartService();
  auto answer = client().Get("/downloader.php/index/info?id=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
  const json body = json::parse(answer->body);
  const json expected = {
      {"code", 200}, {"data", {{"name", "Tarnel 演示安装包"}, {"url1", service().BaseUrl() + "/pages/1/index.html"}}}};
  EXPECT_EQ(body, expected);

  // Follows url1 back into the service, so the info answer and the page route agree.
  auto page = client().Get(PathOf(body["data"]["url1"], service().BaseUrl()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The page loads "page.js" by a relative reference, which is why the bare folder is redirected.
  EXPECT_NE(page->body.find("<script src=\"page.js\""), std::string::npos);
}

TEST_F(InfoRequest, UnknownMissingOrMalformedIdAnswers404) {
  StartService();
  // Unknown id, empty or missing id, letters, trailing text, signs, an encoded space and
  // 18446744073709551617 (2^64 + 1, beyond 64 bits) all give the same JSON 404.
  for (const char* target :
       {"/downloader.php/index/info?id=2", "/downloader.php/index/info?id=", "/downloader.php/index/info",
        "/downloader.php/index/info?id=abc", "/downloader.php/index/info?id=1a", "/downloader.php/index/info?id=-1",
        "/downloader.php/index/info?id=+1", "/downloader.php/index/info?id=%201",
        "/downloader.php/index/info?id=18446744073709551617"}) {
    SCOPED_TRACE(target);
    auto answer = client().Get(target);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(json::parse(answer->body), json({{"code", 404}}));
  }
}

// The page address is built from the Host header when it is well formed.
TEST_F(InfoRequest, PageAddressFollowsTheHostHeaderAndIgnoresAMalformedOne) {
  StartService();
  const std::string port = std::to_string(service().port());
  auto byName = client().Get("/downloader.php/index/info?id=1", {{"Host", "localhost:" + port}});
  ASSERT_TRUE(byName);
  EXPECT_EQ(json::parse(byName->body)["data"]["url1"], "http://localhost:" + port + "/pages/1/index.html");

  // A Host value with a slash and a query is not used; the address falls back to the listening
  // base URL.
  auto malformed = client().Get("/downloader.php/index/info?id=1", {{"Host", "evil.example/x?"}});
  ASSERT_TRUE(malformed);
  EXPECT_EQ(json::parse(malformed->body)["data"]["url1"], service().BaseUrl() + "/pages/1/index.html");
}

TEST_F(ReferencePage, FilesAreServedWithTheirTypes) {
  StartService();
  // The folder and index.html are the same page and so share a type.
  const std::pair<const char*, const char*> files[] = {
      {"/pages/1/", "text/html; charset=utf-8"},
      {"/pages/1/index.html", "text/html; charset=utf-8"},
      {"/pages/1/page.css", "text/css; charset=utf-8"},
      {"/pages/1/page.js", "text/javascript; charset=utf-8"},
  };
  for (const auto& [path, type] : files) {
    SCOPED_TRACE(path);
    auto answer = client().Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), type);
    EXPECT_FALSE(answer->body.empty());
  }
}

TEST_F(ReferencePage, PackageJsonNamesThePackageAndAnInstallerOnThisService) {
  StartService();
  auto answer = client().Get("/pages/1/package.json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  const json body = json::parse(answer->body);
  EXPECT_EQ(body["id"], 1);
  EXPECT_EQ(body["name"], "Tarnel 演示安装包");
  const std::string installer = body["installer_url"];
  // The built-in package's installer is the demo installer, served under /files/ on this service.
  EXPECT_EQ(installer, service().BaseUrl() + "/files/tarnel-demo-setup.sh");

  // Range bytes 0-9 is inclusive, so a 206 answer carries exactly ten bytes.
  auto file = client().Get(PathOf(installer, service().BaseUrl()), {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 206);
  EXPECT_EQ(file->body, "#!/bin/sh\n");
}

TEST_F(ReferencePage, UnknownPackagesAndFilesAnswer404AndABareFolderRedirects) {
  StartService();
  // An unknown package, a missing asset, a dot name and a non-numeric id, which matches no route
  // at all.
  for (const char* path : {"/pages/2/index.html", "/pages/1/missing.js", "/pages/1/.hidden", "/pages/x/index.html"}) {
    SCOPED_TRACE(path);
    auto answer = client().Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
  }
  // The bare folder gets a 301 to its slash form with a relative Location.
  auto bare = client().Get("/pages/1");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301);
  EXPECT_EQ(bare->get_header_value("Location"), "/pages/1/");
}

}  // namespace
}  // namespace tarnel::standin::test
