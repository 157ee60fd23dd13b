// A download whose window closes half way: the part stays in Downloads, and
// the next window's "dnld" of the same URL asks the server for the rest only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "window/dlg_harness.h"
#include "window/page_texts.h"

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t kSize = 768 * 1024;
constexpr size_t kFirstRun = 256 * 1024;  // what the first window gets before the server stalls

class KeptPartWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < kSize; ++i) payload[i] = static_cast<char>('A' + (i * 13) % 47);
    // Without a range: a part of the file, then nothing. With one: the rest
    // (httplib cuts the range out of the whole), as long as the validator holds.
    files.Get("/files/setup.exe", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("ETag", "\"v1\"");
      const std::string range = req.get_header_value("Range");
      if (!range.empty() && req.get_header_value("If-Range") == "\"v1\"") {
        res.set_content(payload, "application/octet-stream");
        return;
      }
      res.set_content_provider(kSize, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(payload.data(), kFirstRun);
                                 files.Hold();
                                 return false;
                               });
    });
    files.Start();
    fs::create_directory(downloads());
  }
  void TearDown() override { files.Release(); }

  // A window of its own over the shared Downloads and kept parts.
  void Open(DlgHarness& h) {
    h.fake.downloadsFolder = downloads();
    h.keptPartsFolder = first.dir.file("parts");
    h.downloadSettings.lowSpeedTime = std::chrono::seconds(30);
    h.Start();
    h.Dnld(files.Url("/files/setup.exe"));
  }
  // Runs the window's loop until the page has heard of `bytes` received.
  static bool WaitForBytes(DlgHarness& h, std::uint64_t bytes) {
    return h.fake.RunPostedUntil(
        [&] {
          for (const std::string& message : h.fake.pageMessages()) {
            const json parsed = json::parse(message);
            if (parsed["msg_type"] == "dl_progress" && parsed["dl_now"].get<std::uint64_t>() >= bytes) return true;
          }
          return false;
        },
        std::chrono::seconds(20));
  }
  std::string downloads() const { return first.dir.file("Downloads"); }
  std::string target() const { return downloads() + "/setup.exe"; }

  std::string payload = std::string(kSize, '\0');
  HttpTestServer files;
  DlgHarness first;
};

TEST_F(KeptPartWindow, TheNextWindowContinuesFromWhereTheClosedOneStopped) {
  Open(first);
  ASSERT_TRUE(WaitForBytes(first, kFirstRun));
  first.Page(R"({"msg_type":"close","msg_data":{"force_close":true}})");
  first.dlg.reset();
  ASSERT_TRUE(fs::exists(target() + ".part")) << "closing the window removed the part";
  EXPECT_EQ(fs::file_size(target() + ".part"), kFirstRun);
  ASSERT_EQ(files.RequestCount(), 1u);

  DlgHarness next;
  Open(next);
  ASSERT_TRUE(next.WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(target()), payload);
  EXPECT_FALSE(fs::exists(target() + ".part"));
  const auto requests = files.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto range = requests[1].headers.find("Range");
  ASSERT_NE(range, requests[1].headers.end());
  EXPECT_EQ(range->second, "bytes=" + std::to_string(kFirstRun) + "-");
  // Progress starts at the kept size.
  for (const std::string& message : next.fake.pageMessages()) {
    const json parsed = json::parse(message);
    if (parsed["msg_type"] == "dl_progress") {
      EXPECT_GE(parsed["dl_now"].get<std::uint64_t>(), kFirstRun);
    }
  }
}

TEST_F(KeptPartWindow, ACancelledDownloadLeavesNothingForTheNextWindow) {
  Open(first);
  ASSERT_TRUE(WaitForBytes(first, kFirstRun));
  first.Page(R"({"msg_type":"dnld_cancel"})");
  ASSERT_TRUE(first.WaitForPageMessage(kCancelled));
  first.dlg.reset();
  EXPECT_FALSE(fs::exists(target() + ".part"));
  EXPECT_TRUE(!fs::exists(first.dir.file("parts")) || fs::is_empty(first.dir.file("parts")));
}

}  // namespace
}  // namespace tarnel::test
