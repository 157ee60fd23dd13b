// Validators, answers cut short on purpose, and the checksums the service
// publishes: what a resuming, verifying client relies on.
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "catalog.h"
#include "command_line.h"
#include "service_fixture.h"

namespace tarnel::standin::test {
namespace {

using nlohmann::json;
constexpr const char* kDemoPath = "/files/tarnel-demo-setup.sh";

// Hashes with OpenSSL's one-shot EVP_Digest, which sets length to 32 for SHA-256, then writes each
// byte as two lowercase hex digits, high nibble first: 0xa5 gives "a5", 64 characters in all.
std::string Sha256Hex(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a terminating NUL: 32 digest bytes
// give 44 characters ending in one '=', so 64 bytes of room suffice; the returned count leaves out
// the NUL.
std::string Sha256Base64(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::array<unsigned char, 64> text{};
  const int written = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(length));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(written));
}

// One GET through libcurl, which tells a body cut short from a whole one.
struct Fetched {
  // CURLE_PARTIAL_FILE here means the connection closed before the promised Content-Length
  // arrived.
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
};

// Sends any extra headers from the list and gives up after 30 s; the header list and handle are
// freed before returning.
Fetched CurlGet(const std::string& url, const std::vector<std::string>& headers = {}) {
  Fetched fetched;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, n);
        return n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
  fetched.result = curl_easy_perform(curl);
  // Read even after a failed transfer; stays 0 if no response line arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return fetched;
}

class Resume : public ServiceFixture {};

TEST_F(Resume, FilesCarryAStrongETagThatFollowsTheContent) {
  WriteTempFile("files/tool.bin", std::string(5000, 'a'));
  ServiceOptions options;
  options.demoSize = 100000;
  options.filesDir = temp() / "files";
  StartService(options);
  auto demo = client().Get(kDemoPath);
  ASSERT_TRUE(demo);
  const std::string etag = demo->get_header_value("ETag");
  EXPECT_EQ(etag.front(), '"');
  EXPECT_EQ(etag.back(), '"');
  // A weak tag would start with W/; If-Range needs a strong tag to match.
  EXPECT_NE(etag.substr(0, 3), "W/\"");
  EXPECT_EQ(client().Get(kDemoPath)->get_header_value("ETag"), etag);

  const std::string before = client().Get("/files/tool.bin")->get_header_value("ETag");
  EXPECT_NE(before, etag);
  // Same size, new content; a moment later, as file times are coarse.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Same length as before, so a tag built from the size alone would not change.
  WriteTempFile("files/tool.bin", std::string(5000, 'b'));
  const std::string after = client().Get("/files/tool.bin")->get_header_value("ETag");
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, before);
}

TEST_F(Resume, IfRangeWithTheCurrentETagGivesTheRangeAndAnythingElseTheWholeFile) {
  ServiceOptions options;
  options.demoSize = 100000;
  StartService(options);
  auto whole = client().Get(kDemoPath);
  ASSERT_TRUE(whole);
  const std::string etag = whole->get_header_value("ETag");

  // With the current tag the range holds: 100000 - 1000 = 99000 bytes.
  auto part = client().Get(kDemoPath, {{"Range", "bytes=1000-"}, {"If-Range", etag}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 1000-99999/100000");
  EXPECT_EQ(part->body, whole->body.substr(1000));

  // A different tag, a date and a weak form each fail the match, so the range is ignored and the
  // whole file comes back.
  for (const char* validator : {"\"other\"", "Wed, 09 Dec 2026 10:00:00 GMT", "W/\"186a0-demo\""}) {
    SCOPED_TRACE(validator);
    auto answer = client().Get(kDemoPath, {{"Range", "bytes=1000-"}, {"If-Range", validator}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_FALSE(answer->has_header("Content-Range"));
    EXPECT_EQ(answer->body, whole->body);
  }
}

TEST_F(Resume, DropAfterCutsTheFirstAnswersAndTheRestResumes) {
  ServiceOptions options;
  options.demoSize = 300000;
  // Answers with more than 100000 body bytes are cut after 100000, for the first 2 such answers.
  options.dropAfter = 100000;
  options.dropCount = 2;
  StartService(options);
  const std::string url = service().BaseUrl() + kDemoPath;

  // Shorter than the cut: whole, and no cut is used up.
  auto small = CurlGet(url, {"Range: bytes=0-99"});
  EXPECT_EQ(small.result, CURLE_OK);
  EXPECT_EQ(small.body.size(), 100u);

  auto first = CurlGet(url);
  // The headers promised 300000 bytes, so libcurl reports the short body although the status is
  // 200.
  EXPECT_EQ(first.result, CURLE_PARTIAL_FILE);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body.size(), 100000u);

  // Resuming at 100000 promises 200000 bytes and is cut again, using up the second cut.
  auto second = CurlGet(url, {"Range: bytes=100000-"});
  EXPECT_EQ(second.result, CURLE_PARTIAL_FILE);
  EXPECT_EQ(second.status, 206);
  EXPECT_EQ(second.body.size(), 100000u);

  // No cuts are left, so the last 100000 bytes arrive whole.
  auto third = CurlGet(url, {"Range: bytes=200000-"});
  EXPECT_EQ(third.result, CURLE_OK);
  EXPECT_EQ(third.status, 206);
  EXPECT_EQ(third.body.size(), 100000u);

  const auto traffic = service().FileTraffic();
  // Four requests; body bytes count what was actually sent, 100 + 100000 * 3 = 300100, not the
  // 600100 promised.
  EXPECT_EQ(traffic.requests, 4u);
  EXPECT_EQ(traffic.bodyBytes, 100u + 300000u);

  auto whole = CurlGet(url);
  ASSERT_EQ(whole.result, CURLE_OK);
  // The three pieces join into the whole file, so the content is the same on every request.
  EXPECT_EQ(first.body + second.body + third.body, whole.body);
}

TEST_F(Resume, DropAfterZeroEndsRightAfterTheHeaders) {
  ServiceOptions options;
  options.demoSize = 5000;
  // Zero: the headers are sent, then the connection closes before any body byte.
  options.dropAfter = 0;
  StartService(options);
  const std::string url = service().BaseUrl() + kDemoPath;
  auto cut = CurlGet(url);
  EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE);
  EXPECT_TRUE(cut.body.empty());
  auto next = CurlGet(url);  // the default count is one
  EXPECT_EQ(next.result, CURLE_OK);
  EXPECT_EQ(next.body.size(), 5000u);
}

TEST_F(Resume, DropAfterTakesBytesAndAnOptionalCountOnTheCommandLine) {
  // M multiplies by 1 << 20, so 1M is 1048576; the number after the colon is the count.
  auto parsed = ParseCommandLine({"--drop-after", "1M:3"});
  ASSERT_TRUE(parsed.options.dropAfter);
  EXPECT_EQ(*parsed.options.dropAfter, 1u << 20);
  EXPECT_EQ(parsed.options.dropCount, 3u);
  parsed = ParseCommandLine({"--drop-after=4096"});
  EXPECT_EQ(*parsed.options.dropAfter, 4096u);
  EXPECT_EQ(parsed.options.dropCount, 1u);
  EXPECT_FALSE(ParseCommandLine({}).options.dropAfter);
  // Refused: no size, an empty size, an empty, zero or non-numeric count, a word, and a third
  // field.
  for (const char* bad : {"", ":2", "1M:", "1M:0", "1M:x", "many", "1M:2:3"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseCommandLine({"--drop-after", bad}), UsageError);
  }
}

class Checksums : public ServiceFixture {};

TEST_F(Checksums, BuiltInPackagePublishesTheDemoInstallersSha256) {
  ServiceOptions options;
  options.demoSize = 123457;
  StartService(options);
  auto file = client().Get(kDemoPath);
  ASSERT_TRUE(file);
  auto package = client().Get("/pages/1/package.json");
  ASSERT_TRUE(package);
  // package.json gives the hex digest; the header gives the same digest in base64 between colons.
  EXPECT_EQ(json::parse(package->body)["sha256"], Sha256Hex(file->body));
  EXPECT_EQ(file->get_header_value("Repr-Digest"), "sha-256=:" + Sha256Base64(file->body) + ":");
  // A range carries the digest of the whole file.
  auto part = client().Get(kDemoPath, {{"Range", "bytes=10-20"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->get_header_value("Repr-Digest"), file->get_header_value("Repr-Digest"));
}

TEST_F(Checksums, CatalogueGivesAChecksumOrAskedForOneToBeComputed) {
  const std::string tool(70000, 'x');
  WriteTempFile("files/tool.bin", tool);
  // 64 uppercase A's are valid hex; the page below gives them back lowercase.
  const std::string given(64, 'A');
  // Three packages: a checksum given, one computed from tool.bin in the files folder through
  // "auto", and none.
  const auto catalog =
      WriteTempFile("catalog.json", json{{"packages",
                                          {{{"id", 1}, {"name", "Given"}, {"sha256", given}},
                                           {{"id", 2}, {"name", "Auto"}, {"installer", "tool.bin"}, {"sha256", "auto"}},
                                           {{"id", 3}, {"name", "None"}}}}}
                                        .dump());
  ServiceOptions options;
  options.catalogFile = catalog;
  options.filesDir = temp() / "files";
  StartService(options);
  EXPECT_EQ(json::parse(client().Get("/pages/1/package.json")->body)["sha256"], std::string(64, 'a'));
  EXPECT_EQ(json::parse(client().Get("/pages/2/package.json")->body)["sha256"], Sha256Hex(tool));
  // With no checksum the key is left out, not set to null.
  EXPECT_FALSE(json::parse(client().Get("/pages/3/package.json")->body).contains("sha256"));
  EXPECT_EQ(client().Get("/files/tool.bin")->get_header_value("Repr-Digest"), "sha-256=:" + Sha256Base64(tool) + ":");
  // Only a computed checksum is sent as the file's digest.
  EXPECT_FALSE(client().Get(kDemoPath)->has_header("Repr-Digest"));
}

TEST_F(Checksums, AChangedFileLosesItsDigestHeader) {
  // 13 bytes; the new content below has the same length.
  WriteTempFile("files/tool.bin", "first content");
  const auto catalog = WriteTempFile(
      "catalog.json",
      json{{"packages", {{{"id", 2}, {"name", "Auto"}, {"installer", "tool.bin"}, {"sha256", "auto"}}}}}.dump());
  ServiceOptions options;
  options.catalogFile = catalog;
  options.filesDir = temp() / "files";
  StartService(options);
  EXPECT_TRUE(client().Get("/files/tool.bin")->has_header("Repr-Digest"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // file times are coarse
  WriteTempFile("files/tool.bin", "other content");
  auto changed = client().Get("/files/tool.bin");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->body, "other content");
  // The body is already the new content, but the header is gone rather than recomputed.
  EXPECT_FALSE(changed->has_header("Repr-Digest"));
}

TEST(CatalogChecksum, MalformedChecksumsAreRefused) {
  // Wraps one package in a catalogue object and loads it through Catalog::FromJson.
  const auto load = [](const json& package) { return Catalog::FromJson(json{{"packages", json::array({package})}}); };
  // 63 digits is one short of SHA-256's 64.
  EXPECT_THROW(load({{"id", 1u}, {"name", "n"}, {"sha256", std::string(63, 'a')}}), CatalogError);
  // Right length, but not hex.
  EXPECT_THROW(load({{"id", 1u}, {"name", "n"}, {"sha256", std::string(64, 'g')}}), CatalogError);
  EXPECT_THROW(load({{"id", 1u}, {"name", "n"}, {"sha256", 5}}), CatalogError);
  // "auto" with a URL installer is refused.
  EXPECT_THROW(load({{"id", 1u}, {"name", "n"}, {"installer", "https://cdn.example/x.exe"}, {"sha256", "auto"}}),
               CatalogError);
  // Uppercase hex is accepted and stored lowercase.
  EXPECT_EQ(load({{"id", 1u}, {"name", "n"}, {"sha256", std::string(64, 'F')}}).packages()[0].sha256,
            std::string(64, 'f'));
}

}  // namespace
}  // namespace tarnel::standin::test
