// The download on the taskbar button and the call for attention at its end,
// fed from the same notices as the page, on the fake platform against a
// loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "window/dlg_harness.h"
#include "window/download_routes.h"
#include "window/download_texts.h"
#include "window/page_texts.h"

namespace tarnel::test {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;

// 384 * 1024 = 393216 bytes, served by the shared routes; kSizeText is that number as text, the
// total in every expected "Progress normal done/total" call.
constexpr size_t kPayloadSize = 384 * 1024;
const std::string kSizeText = std::to_string(kPayloadSize);

// SetUp registers the routes before the file server starts and points the Downloads folder at a
// fresh folder before the window starts, so finished files land inside the test's own folder.
class DesktopFeedback : public ::testing::Test {
 protected:
  void SetUp() override {
    AddSharedDownloadRoutes(files, payload);
    files.Start();
    std::filesystem::create_directory(h.dir.file("Downloads"));
    h.fake.downloadsFolder = h.dir.file("Downloads");
    // Runs before h.Start so a subclass's change to the harness, such as infoBody, is in place
    // when the window starts.
    BeforeStart();
    h.Start();
    h.fake.TakeDesktopCalls();  // the harness's start is not what these tests are about
  }
  void TearDown() override { files.Release(); }
  virtual void BeforeStart() {}

  void Dnld(const std::string& path) { h.Dnld(files.Url(path)); }
  bool WaitForPageMessage(const std::string& text, long count = 1) { return h.WaitForPageMessage(text, count); }
  // Counts the page's "dl_progress" notices, the bound for how often the taskbar progress may
  // change.
  long PageProgressCount() {
    const auto messages = h.fake.pageMessages();
    return std::count_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.find("dl_progress") != std::string::npos; });
  }

  std::string payload = std::string(kPayloadSize, 'x');
  HttpTestServer files;
  DlgHarness h;
};

// Expected: "Progress normal 0/0" at the start, rising counters, the full size, then "Progress
// none".
TEST_F(DesktopFeedback, ProgressRunsFromStartToFinishAtMostAsOftenAsThePageHearsOfIt) {
  Dnld("/files/slow.exe");
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  const Lines calls = h.fake.TakeDesktopCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "Progress normal 0/0");
  EXPECT_EQ(calls[calls.size() - 2], "Progress normal " + kSizeText + "/" + kSizeText);
  EXPECT_EQ(calls.back(), "Progress none");
  // Between the start and the finish only rising progress of the whole size.
  std::uint64_t last = 0;
  // Skips the opening 0/0 and the closing "none", so the full-size call at size - 2 is checked too
  // and each counter must exceed the one before.
  for (size_t i = 1; i + 1 < calls.size(); ++i) {
    ASSERT_EQ(calls[i].rfind("Progress normal ", 0), 0u) << calls[i];
    // 16 is the length of "Progress normal ", leaving "done/total".
    const std::string counters = calls[i].substr(16);
    EXPECT_EQ(counters.substr(counters.find('/') + 1), kSizeText);
    const std::uint64_t now = std::stoull(counters.substr(0, counters.find('/')));
    EXPECT_GT(now, last);
    last = now;
  }
  // Subtracting 2 leaves only the counter updates, none of which may outnumber the page's progress
  // notices.
  EXPECT_LE(static_cast<long>(calls.size() - 2), PageProgressCount());
  // The window was active: no attention.
  EXPECT_TRUE(
      std::none_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Attention", 0) == 0; }));

  // "dnld" after the finish repeats it to the page; the taskbar stays as it is.
  Dnld("/files/slow.exe");
  // A count of 2 because the first finish is already among the page messages.
  ASSERT_TRUE(WaitForPageMessage(kFinish, 2));
  EXPECT_TRUE(h.fake.TakeDesktopCalls().empty());
}

// A 404 leaves the taskbar in its error state; the next start sets it back to normal at 0/0.
TEST_F(DesktopFeedback, AFailureShowsAnErrorUntilTheNextStart) {
  Dnld("/files/missing.exe");
  ASSERT_TRUE(WaitForPageMessage(kFailed404));
  EXPECT_EQ(h.fake.TakeDesktopCalls(), (Lines{"Progress normal 0/0", "Progress error 0/0"}));

  Dnld("/files/slow.exe");
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  const Lines calls = h.fake.TakeDesktopCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), "Progress normal 0/0");
  EXPECT_EQ(calls.back(), "Progress none");
}

// With the window in the background each end adds one "Attention" call, named after the "name" in
// infoBody; a failure carries its sentence and "failed".
TEST_F(DesktopFeedback, AnEndInTheBackgroundAsksForAttentionOnce) {
  h.fake.windowActive = false;
  Dnld("/files/missing.exe");
  ASSERT_TRUE(WaitForPageMessage(kFailed404));
  EXPECT_EQ(h.fake.TakeDesktopCalls(),
            (Lines{"Progress normal 0/0", "Progress error 0/0",
                   "Attention Demo 演示 | Demo 演示 | Download failed: the server answered with error 404. | failed"}));

  Dnld("/files/slow.exe");
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  Lines calls = h.fake.TakeDesktopCalls();
  ASSERT_GE(calls.size(), 3u);
  // The progress is cleared before the attention call.
  EXPECT_EQ(calls[calls.size() - 2], "Progress none");
  EXPECT_EQ(calls.back(), "Attention Demo 演示 | Demo 演示 | Download complete");
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Attention", 0) == 0; }), 1);
  // Repeats of the finish ask for nothing more.
  Dnld("/files/slow.exe");
  ASSERT_TRUE(WaitForPageMessage(kFinish, 2));
  EXPECT_TRUE(h.fake.TakeDesktopCalls().empty());
}

TEST_F(DesktopFeedback, AnEndWhileTheWindowIsActiveAsksForNothing) {
  h.fake.windowActive = true;
  Dnld("/files/missing.exe");
  ASSERT_TRUE(WaitForPageMessage(kFailed404));
  EXPECT_EQ(h.fake.TakeDesktopCalls(), (Lines{"Progress normal 0/0", "Progress error 0/0"}));
}

// Waiting for a first page progress notice makes sure the cancel comes while the job runs; the
// expected calls show 1000 bytes of the full size and then a plain clear, with no error state.
TEST_F(DesktopFeedback, ACancelClearsTheProgressWithoutErrorOrAttention) {
  h.fake.windowActive = false;
  Dnld("/files/stalled.exe");
  ASSERT_TRUE(h.fake.RunPostedUntil([&] { return PageProgressCount() > 0; }, std::chrono::seconds(10)));
  h.Page(R"({"msg_type":"dnld_cancel"})");
  ASSERT_TRUE(WaitForPageMessage(kCancelled));
  EXPECT_EQ(h.fake.TakeDesktopCalls(),
            (Lines{"Progress normal 0/0", "Progress normal 1000/" + kSizeText, "Progress none"}));
}

// The service gave no name.
class DesktopFeedbackWithoutName : public DesktopFeedback {
 protected:
  // The info answer carries no "name".
  void BeforeStart() override { h.infoBody = R"({"code":200,"data":{"url1":"http://127.0.0.1:1/page.html"}})"; }
};

// The title from "resize_window" stands in for the missing name in both places of the attention
// call.
TEST_F(DesktopFeedbackWithoutName, TheTitleNamesTheNotification) {
  h.fake.windowActive = false;
  h.Page(R"({"msg_type":"resize_window","msg_data":{"width":400,"height":300,"window_text":"Page title"}})");
  Dnld("/files/missing.exe");
  ASSERT_TRUE(WaitForPageMessage(kFailed404));
  const Lines calls = h.fake.TakeDesktopCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(),
            "Attention Page title | Page title | Download failed: the server answered with error 404. | failed");
}

// Builds the sentence of each of the eight reasons with status 503.
TEST(DownloadTexts, EveryReasonHasItsOwnSentence) {
  using download::FailureReason;
  std::vector<std::string> texts;
  for (auto reason :
       {FailureReason::kNetwork, FailureReason::kHttp, FailureReason::kDiskFull, FailureReason::kFile,
        FailureReason::kChecksum, FailureReason::kCancelled, FailureReason::kInsecure, FailureReason::kSignature}) {
    texts.push_back(window::DownloadFailedText(reason, 503));
  }
  // Index 1 is kHttp, the only sentence that quotes the status.
  EXPECT_EQ(texts[1], "Download failed: the server answered with error 503.");
  // After sorting, unique returns end only when no two sentences are equal.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace
}  // namespace tarnel::test
