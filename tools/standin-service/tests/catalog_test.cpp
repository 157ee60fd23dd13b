// Catalogue files: loading, and faults reported when the service starts.
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service_fixture.h"

namespace tarnel::standin::test {
namespace {

using nlohmann::json;

// ServiceFixture supplies the temporary folder, WriteTempFile, StartService, service() and
// client().
class CatalogFile : public ServiceFixture {};

// Covers the three kinds of entry: an external page (7), a local installer with the page on this
// service (8) and a remote installer address (9).
TEST_F(CatalogFile, PackagesOfTheFileAreAnsweredInsteadOfTheBuiltInOne) {
  WriteTempFile("files/viewer-setup.exe", "MZ installer bytes");
  const auto catalog = WriteTempFile("catalog.json", R"({
    "packages": [
      {"id": 7, "name": "Example Viewer", "page": "https://vendor.example/landing.html"},
      {"id": 8, "name": "Viewer Pro", "installer": "viewer-setup.exe", "homepage": "https://vendor.example/",
       "_note": "keys starting with an underscore are comments"},
      {"id": 9, "name": "Remote", "installer": "https://cdn.example/remote-setup.exe"}
    ]
  })");
  ServiceOptions options;
  options.catalogFile = catalog;
  options.filesDir = temp() / "files";
  StartService(options);

  // An entry with "page" answers that address unchanged as url1.
  auto seven = client().Get("/downloader.php/index/info?id=7");
  ASSERT_TRUE(seven);
  EXPECT_EQ(
      json::parse(seven->body),
      json({{"code", 200}, {"data", {{"name", "Example Viewer"}, {"url1", "https://vendor.example/landing.html"}}}}));

  auto eight = client().Get("/downloader.php/index/info?id=8");
  ASSERT_TRUE(eight);
  // Without "page", url1 points at the service's own reference page for the id.
  EXPECT_EQ(json::parse(eight->body)["data"]["url1"], service().BaseUrl() + "/pages/8/index.html");
  auto eightPackage = client().Get("/pages/8/package.json");
  ASSERT_TRUE(eightPackage);
  const json package = json::parse(eightPackage->body);
  // The local installer name is resolved under /files/ on the service's base address and served
  // from the files folder.
  EXPECT_EQ(package["installer_url"], service().BaseUrl() + "/files/viewer-setup.exe");
  EXPECT_EQ(package["homepage"], "https://vendor.example/");
  auto installer = client().Get("/files/viewer-setup.exe");
  ASSERT_TRUE(installer);
  EXPECT_EQ(installer->body, "MZ installer bytes");

  auto ninePackage = client().Get("/pages/9/package.json");
  ASSERT_TRUE(ninePackage);
  // An absolute installer address reaches package.json unchanged.
  EXPECT_EQ(json::parse(ninePackage->body)["installer_url"], "https://cdn.example/remote-setup.exe");

  // With a catalogue file the built-in package 1 is gone, and its id answers the JSON 404.
  auto built_in = client().Get("/downloader.php/index/info?id=1");
  ASSERT_TRUE(built_in);
  EXPECT_EQ(json::parse(built_in->body), json({{"code", 404}}));
}

// One faulty catalogue and a fragment its StartError message must contain.
struct BadCatalog {
  const char* label;
  const char* text;
  const char* reported;  // part of the error message
};

// Makes gtest print the label instead of the struct's raw bytes in failure messages.
void PrintTo(const BadCatalog& bad, std::ostream* out) { *out << bad.label; }

class BadCatalogFile : public ServiceFixture, public ::testing::WithParamInterface<BadCatalog> {};

// Builds the service directly rather than through StartService because Start is expected to throw;
// port 0 avoids clashing with anything on 8765.
TEST_P(BadCatalogFile, IsReportedAsAnErrorAtStart) {
  const auto catalog = WriteTempFile("catalog.json", GetParam().text);
  ServiceOptions options;
  options.catalogFile = catalog;
  options.port = 0;
  StandinService service(options);
  try {
    service.Start();
    // Reached only if Start returned normally.
    FAIL() << "the service started";
  } catch (const StartError& error) {
    // A substring match, so the message may add context such as the file path around the expected
    // fragment.
    EXPECT_NE(std::string(error.what()).find(GetParam().reported), std::string::npos) << error.what();
  }
}

// Most cases fail while the catalogue is parsed; InstallerNotServed parses and is then refused by
// LoadData's installer check. DuplicateId names index 1, the second occurrence. The last argument
// names each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadCatalogFile,
    ::testing::Values(
        BadCatalog{"NotJson", "{\"packages\": [", "not valid JSON"},
        BadCatalog{"CommentInJson", "{\"packages\": []} // note", "not valid JSON"},
        BadCatalog{"NoPackages", "{\"items\": []}", "\"packages\" array"},
        BadCatalog{"TopLevelArray", "[]", "JSON object"},
        BadCatalog{"NegativeId", R"({"packages":[{"id":-1,"name":"A"}]})", "packages[0]: \"id\""},
        BadCatalog{"TextId", R"({"packages":[{"id":"1","name":"A"}]})", "packages[0]: \"id\""},
        BadCatalog{"FractionalId", R"({"packages":[{"id":1.5,"name":"A"}]})", "packages[0]: \"id\""},
        BadCatalog{"DuplicateId", R"({"packages":[{"id":1,"name":"A"},{"id":1,"name":"B"}]})",
                   "packages[1]: id 1 appears more than once"},
        BadCatalog{"EmptyName", R"({"packages":[{"id":1,"name":""}]})", "\"name\""},
        BadCatalog{"UnknownKey", R"({"packages":[{"id":1,"name":"A","url1":"x"}]})", "unknown key \"url1\""},
        BadCatalog{"RelativePage", R"({"packages":[{"id":1,"name":"A","page":"/pages/1"}]})", "\"page\""},
        BadCatalog{"InstallerInAFolder", R"({"packages":[{"id":1,"name":"A","installer":"../etc/passwd"}]})",
                   "\"installer\""},
        BadCatalog{"InstallerNotServed", R"({"packages":[{"id":1,"name":"A","installer":"missing.exe"}]})",
                   "installer \"missing.exe\""}),
    [](const ::testing::TestParamInfo<BadCatalog>& info) { return std::string(info.param.label); });

// Both checks come from LoadData: the catalogue file cannot be read, or filesDir is not an
// existing folder.
TEST_F(CatalogFile, MissingFileOrFilesFolderIsReportedAtStart) {
  ServiceOptions missingCatalog;
  missingCatalog.catalogFile = temp() / "no-such-catalog.json";
  missingCatalog.port = 0;
  StandinService first(missingCatalog);
  EXPECT_THROW(first.Start(), StartError);

  ServiceOptions missingFolder;
  missingFolder.filesDir = temp() / "no-such-folder";
  missingFolder.port = 0;
  StandinService second(missingFolder);
  EXPECT_THROW(second.Start(), StartError);
}

}  // namespace
}  // namespace tarnel::standin::test
