// Parts that outlive the window: the records of the store, what it refuses
// to hand back, what it prunes, and a download that stops with its window and
// continues in the next run from where it stopped.
#include "download/kept_part_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "download/download_controller.h"
#include "job_test_support.h"
#include "support/private_access.h"

namespace tarnel::download {
namespace {

using namespace jobtest;

// A window that only tells when a job's end message came.
class EndWatch {
 public:
  EndWatch()
      : handle(platform::WindowHandle::Create([](std::function<void()> task) { task(); },
                                              [this](std::uint32_t message, platform::WPARAM, platform::LPARAM) {
                                                if (message == WM_DNLD_FINISHED || message == WM_DNLD_FAILED) {
                                                  std::lock_guard lock(mutex_);
                                                  end_ = message;
                                                  ended_.notify_all();
                                                }
                                                return platform::LRESULT{0};
                                              })) {}
  ~EndWatch() { handle->Destroy(); }
  bool WaitForFinish() {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, 30s, [this] { return end_ != 0; });
    return end_ == WM_DNLD_FINISHED;
  }
  std::shared_ptr<platform::WindowHandle> handle;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::uint32_t end_ = 0;
};

class KeptParts : public DownloadJobTest {
 protected:
  KeptPartRecord Record(const std::string& name, std::uint64_t size, std::int64_t savedAt) {
    const std::string target = dir.file(name);
    PartFile file;
    EXPECT_EQ(PartFile::CreateNew(target + ".part", file), FileError::kNone);
    const std::string bytes(size, 'x');
    EXPECT_EQ(file.Write(bytes.data(), bytes.size()), FileError::kNone);
    const FileIdentity identity = *file.Identity();
    file.Close();
    return KeptPartRecord{
        KeptPart{"https://dl.example.com/" + name, target, target + ".part", identity, Validators{"\"v1\"", ""}},
        std::nullopt, savedAt};
  }
  // A folder name outside ASCII, as a user's profile may have.
  const std::string folder = Utf8(dir.path() / u8"Daten für Tarnel" / "tarnel" / "7" / "parts");
  const KeptPartStore store{folder};

  static std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  static fs::path Native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
};

TEST_F(KeptParts, ARecordComesBackOnceForItsUrlAndTargetOnly) {
  KeptPartRecord record = Record("setup.exe", 1000, 1'700'000'000);
  record.expectedSha256 = DigestOf("abc");
  // A second save of the same download replaces the first.
  ASSERT_TRUE(store.Save(KeptPartRecord{record.part, std::nullopt, 1}));
  ASSERT_TRUE(store.Save(record));
  // Private: the folders made are the user's alone, and so is the record.
  EXPECT_EQ(test::PrivateAccessProblem(folder, true), "");
  EXPECT_EQ(test::PrivateAccessProblem(Utf8(Native(folder).parent_path()), true), "");
  int records = 0;
  for (const auto& entry : fs::directory_iterator(Native(folder))) {
    EXPECT_EQ(test::PrivateAccessProblem(Utf8(entry.path()), false), "");
    ++records;
  }
  EXPECT_EQ(records, 1);
  EXPECT_FALSE(store.Take(record.part.url + "?x", record.part.target));
  EXPECT_FALSE(store.Take(record.part.url, record.part.target + "2"));
  const auto taken = store.Take(record.part.url, record.part.target);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->part.partPath, record.part.partPath);
  EXPECT_EQ(taken->part.identity, record.part.identity);
  EXPECT_EQ(taken->part.validators, record.part.validators);
  EXPECT_EQ(taken->expectedSha256, record.expectedSha256);
  EXPECT_EQ(taken->savedAt, record.savedAt);
  EXPECT_FALSE(store.Take(record.part.url, record.part.target));
  EXPECT_FALSE(KeptPartStore().Save(record));
}

TEST_F(KeptParts, ARecordNamingAnyOtherFileThanAPartOfItsTargetIsRefused) {
  const KeptPartRecord good = Record("setup.exe", 10, 1);
  EXPECT_TRUE(ParseRecord(RecordText(good)));
  for (const std::string& other : {good.part.target, dir.file(".bashrc"), good.part.target + ".partx",
                                   good.part.target + ".1234.part", good.part.target + ".x.part"}) {
    KeptPartRecord bad = good;
    bad.part.partPath = other;
    EXPECT_FALSE(ParseRecord(RecordText(bad))) << other;
  }
  KeptPartRecord numbered = good;
  numbered.part.partPath = good.part.target + ".3.part";
  EXPECT_TRUE(ParseRecord(RecordText(numbered)));
  KeptPartRecord unvalidated = good;
  unvalidated.part.validators = {};
  EXPECT_FALSE(ParseRecord(RecordText(unvalidated)));
  for (const char* text : {"", "{}", "[1]", R"({"url":"u"})", "not json"}) EXPECT_FALSE(ParseRecord(text)) << text;
}

TEST_F(KeptParts, OldRecordsAndTheOldestBeyondTheBoundGoWithTheirParts) {
  constexpr std::int64_t kNow = 1'800'000'000;
  const std::int64_t week = std::chrono::duration_cast<std::chrono::seconds>(KeptPartStore::kMaxAge).count();
  const KeptPartRecord stale = Record("stale.exe", 100, kNow - week - 1);
  const KeptPartRecord fresh = Record("fresh.exe", 100, kNow - week + 60);
  ASSERT_TRUE(store.Save(stale) && store.Save(fresh));
  std::ofstream(Native(folder) / "broken.part.json") << "{";
  store.Prune(kNow);
  EXPECT_FALSE(fs::exists(stale.part.partPath));
  EXPECT_TRUE(fs::exists(fresh.part.partPath));
  EXPECT_FALSE(fs::exists(Native(folder) / "broken.part.json"));
  EXPECT_FALSE(store.Take(stale.part.url, stale.part.target));
  EXPECT_TRUE(store.Take(fresh.part.url, fresh.part.target));

  // Beyond the bound the oldest go first (sizes as recorded).
  KeptPartRecord older = Record("older.exe", 10, kNow - 100);
  KeptPartRecord newer = Record("newer.exe", 10, kNow - 50);
  older.part.identity.size = KeptPartStore::kMaxTotalBytes / 2 + 1;
  newer.part.identity.size = KeptPartStore::kMaxTotalBytes / 2 + 1;
  ASSERT_TRUE(store.Save(older) && store.Save(newer));
  store.Prune(kNow);
  EXPECT_FALSE(store.Take(older.part.url, older.part.target));
  EXPECT_TRUE(store.Take(newer.part.url, newer.part.target));
}

TEST_F(KeptParts, ADownloadStoppedWithItsWindowContinuesInTheNextRunFromWhereItStopped) {
  const std::string file = Body(3 << 20, 5);
  std::atomic<bool> slow{true};
  // The first run closes its window during the job's wait before a retry.
  ScriptedServer server([&](const ScriptedRequest& request, int index) {
    ScriptedResponse response = Ranged(request, file);
    // In the first run the answer breaks off after 1 MiB and the server is
    // busy for a minute after that: the window closes while the job waits.
    if (slow.load()) {
      response.dropAfter = 1 << 20;
      if (index > 0) response = ScriptedResponse{503, {{"Retry-After", "60"}}, "", {}, false, {}, false};
    }
    return response;
  });
  const std::string url = server.Url("/setup.exe");
  {
    DownloadController first({}, store);
    first.Begin();
    first.Launch(Request(url));
    // Until the first MiB is on disk.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(dir.file("setup.exe.part")) && fs::file_size(dir.file("setup.exe.part")) >= (1u << 20))) {
      std::this_thread::sleep_for(10ms);
    }
    first.Stop();
  }
  EXPECT_EQ(fs::file_size(dir.file("setup.exe.part")), 1u << 20);
  slow = false;

  EndWatch next;
  DownloadController second({}, store);
  second.Begin();
  JobRequest request = Request(url);
  request.window = next.handle;
  second.Launch(std::move(request));
  ASSERT_TRUE(next.WaitForFinish());
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), file);
  // The next run asked once more, for the rest only; the bytes sent in all
  // are the file's (1 MiB of it twice at most would mean a start over).
  const auto requests = server.Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.back().Header("range"), "bytes=1048576-");
  EXPECT_EQ(requests.back().Header("if-range"), "\"v1\"");
  EXPECT_EQ(server.BodyBytesSent(), file.size());
  second.Stop();
}

TEST_F(KeptParts, APartRecordedWhileWrittenIsResumedAfterACrashFromWhatWasOnDiskThen) {
  const std::string file = Body(4 << 20, 9);
  // The first answer breaks off after 3 MiB; the job is not asked to retry.
  ScriptedServer server([&](const ScriptedRequest& request, int index) {
    ScriptedResponse response = Ranged(request, file);
    if (index == 0) response.dropAfter = 3 << 20;
    return response;
  });
  std::vector<KeptPart> checkpoints;
  std::mutex mutex;
  {
    JobRequest request = Request(server.Url("/setup.exe"));
    request.maxRetries = 0;
    request.checkpointInterval = std::chrono::milliseconds(0);
    request.checkpointBytes = 1 << 20;
    request.checkpoint = [&](const KeptPart& part) {
      std::lock_guard lock(mutex);
      checkpoints.push_back(part);
    };
    JobRun run(std::move(request));
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_EQ(run.Reason(), FailureReason::kNetwork);
    // As after a crash: the part stays on disk, only the checkpoint speaks for it.
    ASSERT_TRUE(run.job().TakeKeptPart());
  }
  ASSERT_FALSE(checkpoints.empty());
  for (const KeptPart& part : checkpoints) {
    EXPECT_TRUE(part.checkpoint);
    EXPECT_EQ(part.validators.etag, "\"v1\"");
    EXPECT_EQ(part.partPath, dir.file("setup.exe.part"));
  }
  // What was written after the last checkpoint (here also bytes that never
  // reached the disk whole, as after a power cut) is cut off before resuming.
  const KeptPart last = checkpoints.back();
  ASSERT_LE(last.identity.size, fs::file_size(last.partPath));
  {
    std::ofstream tail(last.partPath, std::ios::binary | std::ios::app);
    tail << std::string(1000, 'Z');
  }
  // Through the store, as the next run finds it.
  ASSERT_TRUE(store.Save(KeptPartRecord{last, std::nullopt, 1}));
  const auto record = store.Take(last.url, last.target);
  ASSERT_TRUE(record && record->part.checkpoint);

  JobRequest next = Request(server.Url("/setup.exe"));
  next.resume = record->part;
  JobRun resumed(std::move(next));
  ASSERT_TRUE(resumed.WaitForEnd());
  ASSERT_TRUE(resumed.Finished()) << ReasonText(resumed.Reason());
  EXPECT_EQ(test::ReadFile(dir.file("setup.exe")), file);
  EXPECT_EQ(server.Requests().back().Header("range"), "bytes=" + std::to_string(last.identity.size) + "-");
}

}  // namespace
}  // namespace tarnel::download
