// The download job end to end on the fake platform against a real loopback
// server: notifications, files on disk and the failures that must not pass
// for a finished installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "download/sha256.h"
#include "window/dlg_harness.h"
#include "window/download_routes.h"
#include "window/page_texts.h"

namespace tarnel::test {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;
namespace fs = std::filesystem;

// Fills the buffer with letters in a fixed pattern, 'a' + (i * 7) % 26, so no byte is zero and a
// file cut short or shifted compares unequal. Since 7 and 26 share no factor, each run of 26 bytes
// holds every letter: i=0 gives 'a', i=1 'h', i=4 'c' (28 % 26 = 2).
std::string Payload(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7) % 26);
  return data;
}

// Each test gets a fresh loopback server and window harness. SetUp registers every route before
// files.Start, then sets the harness up and starts it. payload is declared before files, so it is
// built before any route reads it and destroyed after the server; the routes capture `this` or
// `payload` by reference.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plain case: the whole payload in one answer with its length, for tests that only need a
    // download to succeed.
    files.Get("/files/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload, "application/octet-stream");
    });
    // The shared routes keep a reference to the member payload, which outlives `files` because
    // members are destroyed in reverse order.
    AddSharedDownloadRoutes(files, payload);
    files.Get("/files/chunked.exe", [this](const httplib::Request&, httplib::Response& res) {
      // No length is announced, so the client cannot know the total, which is why the chunked test
      // expects no progress messages. Each call writes at most 8192 bytes from `offset`: 512 KiB
      // takes 64 calls, and the 65th sees offset == size and ends the stream.
      res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
        if (offset >= payload.size()) {
          sink.done();
          return true;
        }
        sink.write(payload.data() + offset, std::min<size_t>(payload.size() - offset, 8192));
        return true;
      });
    });
    files.Get("/files/broken.exe", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<html>error</html>", "text/html");
    });
    // /r/N redirects to /r/(N-1), and /r/0 to setup.exe, so /r/9 costs ten redirects (9 down to 0,
    // then the file) and /r/10 costs eleven.
    files.Get("/r/(\\d+)", [this](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? files.Url("/files/setup.exe") : files.Url("/r/" + std::to_string(n - 1)));
    });
    // A redirect to another scheme, used to check that a redirect may not leave HTTP for a local
    // file.
    files.Get("/to-file",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
    // Announces more than it sends, then drops the connection.
    files.Get("/files/dropped.exe", [this](const httplib::Request&, httplib::Response& res) {
      // Promises payload.size() bytes but writes only the first half, 256 KiB, then returns false
      // on the next call, which ends the connection early.
      res.set_content_provider(payload.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(payload.data(), payload.size() / 2);
                                 return true;
                               });
    });
    // Answers, then sends nothing at all.
    files.Get("/files/silent.exe", [this](const httplib::Request&, httplib::Response& res) {
      // Writes no body byte: the handler thread waits in Hold until Release, so the client can
      // only give up through its low-speed limit.
      res.set_content_provider(payload.size(), "application/octet-stream", [this](size_t, size_t, httplib::DataSink&) {
        files.Hold();
        return false;
      });
    });
    // Points at this same server under the name tarnel.test, which the resolve entry below maps to
    // loopback.
    files.Get("/to-plain-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://tarnel.test:" + std::to_string(files.port()) + "/files/setup.exe");
    });
    files.Start();
    // A host of another machine, as far as the rules can tell, that is this one.
    h.downloadSettings.resolve = {"tarnel.test:" + std::to_string(files.port()) + ":127.0.0.1"};
    fs::create_directory(downloads());
    h.fake.downloadsFolder = downloads();
    // Shortened so the silent route fails after about a second per try instead of the default
    // limit.
    h.downloadSettings.lowSpeedTime = std::chrono::seconds(1);
    // Two retries mean up to three requests per job, as the dropped and 500 tests count.
    h.downloadRetries = 2;
    h.Start();
  }
  // Frees handlers still blocked in Hold (stalled, silent), so the server can stop when the
  // fixture is destroyed.
  void TearDown() override { files.Release(); }

  std::string downloads() const { return h.dir.file("Downloads"); }
  std::string target(const std::string& name) const { return downloads() + "/" + name; }
  void Dnld(const std::string& url, bool silent = true) { h.Dnld(url, silent); }
  bool WaitForPageMessage(const std::string& text, long count = 1) { return h.WaitForPageMessage(text, count); }
  // Page messages other than progress.
  Lines Statuses() {
    Lines result;
    for (const auto& m : h.fake.pageMessages()) {
      if (m.find("dl_progress") == std::string::npos) result.push_back(m);
    }
    return result;
  }

  // 512 KiB = 524288 bytes; slow.exe sends it as 32 pieces of 16 KiB, at least 160 ms in all, long
  // enough for progress to be reported.
  std::string payload = Payload(512 * 1024);
  HttpTestServer files;
  DlgHarness h;
};

TEST_F(Download, StartProgressFinishInOrderAndTheFileIsComplete) {
  Dnld(files.Url("/files/slow.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  const auto messages = h.fake.pageMessages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), kStart);
  EXPECT_EQ(messages.back(), kFinish);
  std::uint64_t last = 0;
  // Skips the first (start) and last (finish) messages; everything between must be progress with a
  // constant total and a dl_now that never goes down.
  for (size_t i = 1; i + 1 < messages.size(); ++i) {
    const json progress = json::parse(messages[i]);
    EXPECT_EQ(progress["msg_type"], "dl_progress");
    EXPECT_EQ(progress["status"], true);
    EXPECT_EQ(progress["dl_total"], payload.size());
    EXPECT_GE(progress["dl_now"].get<std::uint64_t>(), last);
    last = progress["dl_now"];
  }
  // The last counters reach the page before the finish.
  EXPECT_EQ(json::parse(messages[messages.size() - 2])["dl_progress"], 100.0);
  // The job writes to a .part file next to the target; after the finish only the full-named file
  // remains.
  EXPECT_EQ(ReadFile(target("slow.exe")), payload);
  EXPECT_FALSE(fs::exists(target("slow.exe.part")));
  // The state matches the finish notification's status 2; after failures below it is 0, as in
  // their notifications.
  EXPECT_EQ(h.dlg->DnldState(), 2u);
  EXPECT_EQ(h.dlg->DnldPath(), target("slow.exe"));
}

TEST_F(Download, ChunkedAnswerGivesNoProgressButFinishes) {
  Dnld(files.Url("/files/chunked.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  // Exact equality proves no dl_progress message was sent at all.
  EXPECT_EQ(h.fake.pageMessages(), (Lines{kStart, kFinish}));
  EXPECT_EQ(ReadFile(target("chunked.exe")), payload);
}

TEST_F(Download, ErrorAnswersFailLeaveNoFileAndKeepAnExistingOne) {
  // A file already named like the target must survive a failed download of that name.
  WriteFile(target("missing.exe"), "the user's own file");
  Dnld(files.Url("/files/missing.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFailed404));
  EXPECT_EQ(h.dlg->DnldState(), 0u);
  // A 404 is final; a 500 is tried again before the page hears of it.
  EXPECT_EQ(files.RequestCount(), 1u);
  Dnld(files.Url("/files/broken.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFailed500));
  EXPECT_EQ(h.dlg->DnldState(), 0u);
  // One request for the 404 plus three for the 500: the first try and the two retries set in
  // SetUp.
  EXPECT_EQ(files.RequestCount(), 1u + 3u);
  EXPECT_EQ(Statuses(), (Lines{kStart, kFailed404, kStart, kFailed500}));
  EXPECT_EQ(ReadFile(target("missing.exe")), "the user's own file");
  EXPECT_FALSE(fs::exists(target("broken.exe")));
  // Only the user's file remains: no .part and no broken.exe.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 1);
  // After a failure the download can be tried again.
  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(target("setup.exe")), payload);
}

TEST_F(Download, RedirectChainIsFollowedToTheFile) {
  // Ten redirects, the most that is followed.
  Dnld(files.Url("/r/9"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  // The name comes from the address the page gave.
  EXPECT_EQ(ReadFile(target("9")), payload);
}

TEST_F(Download, MoreThanTenRedirectsFail) {
  // /r/10 needs eleven redirects, one more than are followed.
  Dnld(files.Url("/r/10"));
  ASSERT_TRUE(WaitForPageMessage(kFailed));
  EXPECT_FALSE(fs::exists(target("10")));
}

TEST_F(Download, RedirectToALocalFileIsRefused) {
  Dnld(files.Url("/to-file"));
  // Both the redirect to file: and a file: address given directly fail with the network reason of
  // kFailed.
  ASSERT_TRUE(WaitForPageMessage(kFailed));
  EXPECT_FALSE(fs::exists(target("to-file")));
  Dnld("file:///etc/passwd");
  ASSERT_TRUE(WaitForPageMessage(kFailed, 2));
  EXPECT_EQ(Statuses(), (Lines{kStart, kFailed, kStart, kFailed}));
  EXPECT_FALSE(fs::exists(target("passwd")));
}

TEST_F(Download, ConnectionsThatKeepDroppingOrStallingFailAfterTheRetries) {
  Dnld(files.Url("/files/dropped.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFailed));
  // Without a validator every retry starts over, and gets no further.
  EXPECT_EQ(files.RequestCount(), 3u);
  EXPECT_FALSE(fs::exists(target("dropped.exe")));
  EXPECT_FALSE(fs::exists(target("dropped.exe.part")));

  // Silent.exe is cut about one second into each of its three tries; 15 seconds leaves slack for a
  // slow machine.
  const auto started = std::chrono::steady_clock::now();
  Dnld(files.Url("/files/silent.exe"));
  // Count 2 because the dropped download already produced one kFailed.
  ASSERT_TRUE(WaitForPageMessage(kFailed, 2));
  EXPECT_EQ(Statuses(), (Lines{kStart, kFailed, kStart, kFailed}));
  // Below one byte a second for the shortened one-second limit, three times.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_FALSE(fs::exists(target("silent.exe")));
  EXPECT_FALSE(fs::exists(target("silent.exe.part")));
}

TEST_F(Download, NamesThatCannotBeAFileFailWithoutTouchingTheFolder) {
  // A chosen path that names no file of its own.
  long failures = 0;
  // Each chosen path ends in "/", "/." or "/..", so it has no file name of its own.
  for (const char* chosen : {"/", "/.", "/.."}) {
    h.fake.saveDialog = [&](const platform::SaveDialogOptions&) {
      return std::optional<std::string>(downloads() + chosen);
    };
    // Not silent, so the fake save dialog's answer becomes the target.
    Dnld(files.Url("/files/setup.exe"), false);
    // failures counts up to 1, 2, 3, as each round adds one more kFailedFile to the page messages.
    ASSERT_TRUE(WaitForPageMessage(kFailedFile, ++failures)) << chosen;
  }
  EXPECT_EQ(Statuses(), (Lines{kStart, kFailedFile, kStart, kFailedFile, kStart, kFailedFile}));
  EXPECT_EQ(fs::directory_iterator(downloads()), fs::directory_iterator());
  // The bad name is rejected before any request is made.
  EXPECT_EQ(files.RequestCount(), 0u);
}

TEST_F(Download, SilentDownloadsNeverReplaceAFileAndInstallRunsTheNewOne) {
  WriteFile(target("setup.exe"), "the user's own file");
  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(target("setup.exe")), "the user's own file");
  // The silent download picks " (1)" before the extension instead of overwriting the existing
  // file.
  EXPECT_EQ(ReadFile(target("setup (1).exe")), payload);
  EXPECT_EQ(h.dlg->DnldPath(), target("setup (1).exe"));
  // Drops the calls recorded so far, so the next TakeCalls shows only what install did.
  h.fake.TakeCalls();
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), Lines{"RunElevated " + target("setup (1).exe")});
}

TEST_F(Download, CancelStopsTheTransferAndTheNextDnldStartsOver) {
  // No job: nothing happens.
  h.Page(R"({"msg_type":"dnld_cancel"})");
  EXPECT_TRUE(h.fake.pageMessages().empty());

  Dnld(files.Url("/files/stalled.exe"));
  // Pumps posted messages until the first 1000 bytes have created the .part file, so the cancel
  // hits a transfer in progress.
  ASSERT_TRUE(h.fake.RunPostedUntil([&] { return fs::exists(target("stalled.exe.part")); }, std::chrono::seconds(10)));
  const auto cancelled = std::chrono::steady_clock::now();
  h.Page(R"({"msg_type":"dnld_cancel","msg_data":"ignored"})");
  ASSERT_TRUE(WaitForPageMessage(kCancelled));
  // The server handler is still blocked in Hold, so the cancel must not wait for the server to
  // answer.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(1000));
  EXPECT_EQ(h.dlg->DnldState(), 0u);
  EXPECT_FALSE(fs::exists(target("stalled.exe.part")));
  EXPECT_FALSE(fs::exists(target("stalled.exe")));

  // The cancelled job leaves no state behind: a new job downloads normally.
  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(target("setup.exe")), payload);
}

TEST_F(Download, TheGivenSha256DecidesWhetherTheFileIsKept) {
  // Not 64 hex digits: an error of the message, nothing starts.
  for (const char* bad : {R"("abc")", "7", R"("zz00000000000000000000000000000000000000000000000000000000000000")"}) {
    // The JSON is built by concatenation so each bad value goes in raw: a short string, a number,
    // and a string with non-hex characters.
    h.Page(std::string(R"({"msg_type":"dnld","msg_data":{"url":")") + files.Url("/files/setup.exe") +
           R"(","silent":true,"sha256":)" + bad + "}}");
  }
  EXPECT_TRUE(h.fake.pageMessages().empty());
  EXPECT_EQ(files.RequestCount(), 0u);
  EXPECT_EQ(h.dlg->DnldState(), 0u);

  // Well formed but not the payload's digest: the file is downloaded, then discarded with reason
  // checksum, leaving the folder empty.
  const std::string wrong(64, '0');
  h.Page(json{{"msg_type", "dnld"},
              {"msg_data", {{"url", files.Url("/files/setup.exe")}, {"silent", true}, {"sha256", wrong}}}}
             .dump());
  ASSERT_TRUE(WaitForPageMessage(R"({"msg_type":"dnld","reason":"checksum","status":0,"status_text":"dnld_failed"})"));
  EXPECT_EQ(fs::directory_iterator(downloads()), fs::directory_iterator());
}

TEST_F(Download, RepeatedDnldRepeatsTheLastNotificationAndStartsNoSecondJob) {
  Dnld(files.Url("/files/stalled.exe"));
  ASSERT_TRUE(WaitForPageMessage(kStart));
  // A second dnld while the first job runs only repeats kStart; it starts no request of its own.
  Dnld(files.Url("/files/setup.exe"));
  EXPECT_EQ(Statuses(), (Lines{kStart, kStart}));
  // Lets the stalled handler return, which ends the first job with kFailed.
  files.Release();
  ASSERT_TRUE(WaitForPageMessage(kFailed));

  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  // After a finish, dnld repeats kFinish and fetches nothing, so slow.exe is never written.
  Dnld(files.Url("/files/slow.exe"));
  EXPECT_EQ(Statuses(), (Lines{kStart, kStart, kFailed, kStart, kFinish, kFinish}));
  EXPECT_FALSE(fs::exists(target("slow.exe")));
}

TEST_F(Download, SaveDialogChoosesTheTargetAndADnldMeanwhileIsIgnored) {
  int dialogs = 0;
  // The callback calls Dnld while the dialog is open; dialogs == 1 and one request show that the
  // nested call opened no dialog and started no job.
  h.fake.saveDialog = [&](const platform::SaveDialogOptions&) -> std::optional<std::string> {
    // The page asks again while the dialog is open.
    if (++dialogs == 1) Dnld(files.Url("/files/slow.exe"));
    return h.dir.file("chosen.exe");
  };
  // The suggested name in the dialog drops the query string "?v=2".
  Dnld(files.Url("/files/setup.exe?v=2"), false);
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(dialogs, 1);
  const Lines calls = h.fake.TakeCalls();
  EXPECT_EQ(calls.front(),
            "ShowSaveDialog setup.exe ext=txt overwritePrompt=1 [应用程序(*.exe)|*.exe] [所有文件(*.*)|*.*]");
  EXPECT_EQ(ReadFile(h.dir.file("chosen.exe")), payload);
  EXPECT_EQ(files.RequestCount(), 1u);
}

TEST_F(Download, CancelledDialogPostsNothingAndTheNextDnldAsksAgain) {
  // An empty optional is a cancelled dialog: nothing is posted and no job starts.
  h.fake.saveDialog = [](const platform::SaveDialogOptions&) { return std::optional<std::string>(); };
  Dnld(files.Url("/files/setup.exe"), false);
  Dnld(files.Url("/files/setup.exe"), false);
  const Lines calls = h.fake.TakeCalls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& l) { return l.rfind("ShowSaveDialog", 0) == 0; }),
            2);
  EXPECT_TRUE(h.fake.pageMessages().empty());
  EXPECT_EQ(h.dlg->DnldState(), 0u);
  EXPECT_EQ(files.RequestCount(), 0u);
}

TEST_F(Download, NoDownloadsFolderMeansTheDialogEvenWhenSilent) {
  // Without a downloads folder even a silent download must ask where to save, so the dialog is the
  // one recorded call.
  h.fake.downloadsFolder.clear();
  h.fake.saveDialog = [](const platform::SaveDialogOptions&) { return std::optional<std::string>(); };
  Dnld(files.Url("/files/setup.exe"), true);
  EXPECT_EQ(h.fake.TakeCalls().size(), 1u);
}

TEST_F(Download, ClosingDuringATransferStopsTheWorkerAndRemovesThePartialFile) {
  Dnld(files.Url("/files/stalled.exe"));
  ASSERT_TRUE(WaitForPageMessage(kStart));
  ASSERT_TRUE(h.fake.RunPostedUntil([&] { return fs::exists(target("stalled.exe.part")); }, std::chrono::seconds(10)));
  // A forced close while the handler is blocked in Hold; destroying the window and the dialog must
  // stop the worker within three seconds.
  h.Page(R"({"msg_type":"close","msg_data":{"force_close":true}})");
  EXPECT_TRUE(h.fake.ended());
  const auto closing = std::chrono::steady_clock::now();
  h.fake.DestroyWindow();
  h.dlg.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
  EXPECT_FALSE(fs::exists(target("stalled.exe.part")));
  EXPECT_FALSE(fs::exists(target("stalled.exe")));
}

TEST_F(Download, AProgressMessageWithNoNewCountersSendsNothing) {
  // The counters come from the job's mailbox only: a progress message that
  // arrives late, or with no job at all, repeats nothing old to the page.
  h.dlg->WindowProc(download::WM_DL_PROGRESS, 5'000'000'000ULL, 10'000'000'000LL);
  EXPECT_TRUE(h.fake.pageMessages().empty());
}

TEST_F(Download, InstallRunsOnlyAFinishedFileAndFailsVisibly) {
  const std::string failure = "MessageBox 运行安装程序失败，请手动执行... | 运行失败 | 0";
  // Before any download: the failure path, and the folder downloads go to.
  h.Page(R"({"msg_type":"install"})");
  // With nothing downloaded, the failure box is followed by opening the downloads folder; later
  // failures reveal the file instead.
  EXPECT_EQ(h.fake.TakeCalls(), (Lines{failure, "OpenFolder " + downloads()}));

  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  h.fake.TakeCalls();
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), Lines{"RunElevated " + target("setup.exe")});

  // While that elevation runs, another "install" does nothing at all.
  h.fake.elevationRunning = true;
  h.Page(R"({"msg_type":"install"})");
  EXPECT_TRUE(h.fake.TakeCalls().empty());
  h.fake.elevationRunning = false;

  // Elevation is tried, refused, and then the failure path runs with the file revealed.
  h.fake.elevationRefused = true;
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(),
            (Lines{"RunElevated " + target("setup.exe"), failure, "RevealFile " + target("setup.exe")}));

  // The message's data, 7, is ignored; the last finished file is revealed.
  h.Page(R"({"msg_type":"open_dnld_dir","msg_data":7})");
  EXPECT_EQ(h.fake.TakeCalls(), Lines{"RevealFile " + target("setup.exe")});
}

TEST_F(Download, PlainHttpToAnotherMachineIsRefusedUnlessTheDigestIsChecked) {
  const char kInsecure[] = R"({"msg_type":"dnld","reason":"insecure","status":0,"status_text":"dnld_failed"})";
  // tarnel.test resolves to loopback, yet by its name counts as another machine.
  const std::string plain = "http://tarnel.test:" + std::to_string(files.port()) + "/files/setup.exe";
  Dnld(plain);
  ASSERT_TRUE(WaitForPageMessage(kInsecure));
  // Refused before anything was asked, and not tried again.
  EXPECT_EQ(files.RequestCount(), 0u);
  // A redirect there from a trusted address is refused at that hop.
  Dnld(files.Url("/to-plain-http"));
  ASSERT_TRUE(WaitForPageMessage(kInsecure, 2));
  // The one request is the loopback hop to /to-plain-http; the plain hop it redirects to is never
  // asked.
  EXPECT_EQ(files.RequestCount(), 1u);
  EXPECT_EQ(fs::directory_iterator(downloads()), fs::directory_iterator());

  // With the digest to check, the path may be plain.
  const std::string digest = download::Sha256Hex([&] {
    download::Sha256 sha;
    sha.Update(payload.data(), payload.size());
    return sha.Final();
  }());
  h.Page(json{{"msg_type", "dnld"},
              {"msg_data", {{"url", files.Url("/to-plain-http")}, {"silent", true}, {"sha256", digest}}}}
             .dump());
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  EXPECT_EQ(ReadFile(target("to-plain-http")), payload);
}

TEST_F(Download, OnlyOneDialogIsOpenAtATimeWhateverThePageSends) {
  int nested = 0;
  h.fake.whileMessageBox = [&] {
    // The page floods "install" while the box is open, and asks for a save dialog.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(h.fake.DeliverPageMessage(R"({"msg_type":"install"})"));
    Dnld(files.Url("/files/setup.exe"), false);
    ++nested;
  };
  h.fake.saveDialog = [](const platform::SaveDialogOptions&) { return std::optional<std::string>(); };
  h.Page(R"({"msg_type":"install"})");
  // The hook ran once, so no message it delivered opened another box.
  EXPECT_EQ(nested, 1);
  const Lines calls = h.fake.TakeCalls();
  // Only the first box and its folder call: no ShowSaveDialog, although the nested Dnld was not
  // silent.
  EXPECT_EQ(calls, (Lines{"MessageBox 运行安装程序失败，请手动执行... | 运行失败 | 0", "OpenFolder " + downloads()}));
  // Once it is closed, the next one may open.
  h.fake.whileMessageBox = nullptr;
  h.Page(R"({"msg_type":"install"})");
  // With the hook gone the next install opens its box, followed by the folder call.
  EXPECT_EQ(h.fake.TakeCalls().size(), 2u);
}

TEST_F(Download, InstallRunsOnlyTheFileTheJobWroteAndMakesItExecutable) {
  const std::string failure = "MessageBox 运行安装程序失败，请手动执行... | 运行失败 | 0";
  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  h.fake.TakeCalls();
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), Lines{"RunElevated " + target("setup.exe")});
  // What is started holds the bytes the job wrote.
  ASSERT_TRUE(h.fake.elevated.has_value());
  // What elevation ran holds exactly the downloaded bytes.
  EXPECT_EQ(ReadFile(h.fake.elevated->runPath), payload);
  h.fake.elevated.reset();
#ifndef _WIN32
  // The job sets the owner's execute bit on the finished file.
  EXPECT_NE(fs::status(target("setup.exe")).permissions() & fs::perms::owner_exec, fs::perms::none);
#endif

  // Keeps the job's own file aside so it can be put back later.
  fs::rename(target("setup.exe"), h.dir.file("moved"));

#ifndef _WIN32
  // Swapped for a link to another program after the finish: not run.
  WriteFile(h.dir.file("other"), "#!/bin/sh\n");
  fs::create_symlink(h.dir.file("other"), target("setup.exe"));
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), (Lines{failure, "RevealFile " + target("setup.exe")}));
  // The refused link's target was not made executable either.
  EXPECT_EQ(fs::status(h.dir.file("other")).permissions() & fs::perms::owner_exec, fs::perms::none);
  fs::remove(target("setup.exe"));
#endif

  // Replaced by another regular file of the same size: not run either.
  WriteFile(target("setup.exe"), std::string(payload.size(), 'x'));
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), (Lines{failure, "RevealFile " + target("setup.exe")}));

  // The very file again: run.
  fs::remove(target("setup.exe"));
  // The very file moved back by rename passes the check again.
  fs::rename(h.dir.file("moved"), target("setup.exe"));
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), Lines{"RunElevated " + target("setup.exe")});
  h.fake.elevated.reset();

  // Rewritten in place at the same size, its modification time set back: not run.
  const auto modified = fs::last_write_time(target("setup.exe"));
  {
    std::fstream out(target("setup.exe"), std::ios::in | std::ios::out | std::ios::binary);
    out.write(std::string(payload.size(), 'x').data(), static_cast<std::streamsize>(payload.size()));
  }
  // Size and modification time match the finished file, yet the changed content is refused.
  fs::last_write_time(target("setup.exe"), modified);
  h.Page(R"({"msg_type":"install"})");
  EXPECT_EQ(h.fake.TakeCalls(), (Lines{failure, "RevealFile " + target("setup.exe")}));
}

// A build that requires a publisher of its installers.
class DownloadRequiringAPublisher : public Download {
 protected:
  void SetUp() override {
    // Set before the base SetUp because that method ends by starting the harness.
    h.requiredPublisher = "Tarnel Test Publisher";
    Download::SetUp();
  }
};

TEST_F(DownloadRequiringAPublisher, AnUnsignedInstallerIsRefusedOnWindowsAndRunElsewhere) {
  Dnld(files.Url("/files/setup.exe"));
  ASSERT_TRUE(WaitForPageMessage(kFinish));
  h.fake.TakeCalls();
  // Captures standard error around install, where a refusal writes its reason.
  testing::internal::CaptureStderr();
  h.Page(R"({"msg_type":"install"})");
  const std::string log = testing::internal::GetCapturedStderr();
#ifdef _WIN32
  // Not signed at all (not even a program): the failure path, with the reason
  // on standard error.
  EXPECT_EQ(h.fake.TakeCalls(),
            (Lines{"MessageBox 运行安装程序失败，请手动执行... | 运行失败 | 0", "RevealFile " + target("setup.exe")}));
  EXPECT_FALSE(h.fake.elevated.has_value());
  EXPECT_NE(log.find("tarnel: install refused: the file "), std::string::npos) << log;
#else
  // Only Windows builds check signatures: the requirement changes nothing here.
  EXPECT_EQ(h.fake.TakeCalls(), Lines{"RunElevated " + target("setup.exe")});
  EXPECT_EQ(log.find("install refused"), std::string::npos) << log;
#endif
}

TEST_F(Download, InstallWhileTheFileIsStillBeingWrittenTakesTheFailurePath) {
  Dnld(files.Url("/files/stalled.exe"));
  ASSERT_TRUE(WaitForPageMessage(kStart));
  h.fake.TakeCalls();
  h.Page(R"({"msg_type":"install"})");
  // The transfer goes on meanwhile: its progress may reach the page too.
  Lines calls = h.fake.TakeCalls();
  // The fake records progress sent to the page among the calls; they are removed so only the
  // failure box and the reveal are compared.
  std::erase_if(calls, [](const std::string& call) { return call.find("\"dl_progress\"") != std::string::npos; });
  EXPECT_EQ(calls, (Lines{"MessageBox 运行安装程序失败，请手动执行... | 运行失败 | 0",
                          "RevealFile " + target("stalled.exe")}));
}

}  // namespace
}  // namespace tarnel::test
