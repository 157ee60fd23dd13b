// Every order in which the window can handle what happens around one
// download: the job's start message, a second "dnld", the message that one
// posted, the job's end (finish, failure or cancel) and "install". The fake
// platform holds the window's posted messages and the test hands them over in
// the order under test, page messages in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "download/download_controller.h"
#include "window/dlg_harness.h"
#include "window/page_texts.h"

namespace tarnel::test {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;
namespace fs = std::filesystem;

enum class End { kFinish, kFailure, kCancel };
// kRepeat is the handling of whatever the second "dnld" posted.
enum class Step { kStart, kSecondDnld, kRepeat, kEnd, kInstall };

std::string Name(Step step) {
  switch (step) {
    case Step::kStart: return "start";
    case Step::kSecondDnld: return "dnld";
    case Step::kRepeat: return "its-post";
    case Step::kEnd: return "end";
    case Step::kInstall: return "install";
  }
  return {};
}

// What the window must do, step by step: the first job starts, the end
// decides, a second "dnld" repeats the last notification while a job is
// under way or done and starts a new job only once the first has failed;
// a start message counts only while its job has not ended; install runs
// only a finished file.
struct Model {
  enum class State { kStarting, kRunning, kFinished, kIdle };
  enum class Posted { kNothing, kStartRepeat, kFinishRepeat, kSecondStart };

  End end = End::kFinish;
  std::string firstTarget;
  std::string secondTarget;
  State state = State::kStarting;
  Posted posted = Posted::kNothing;
  bool secondJob = false;
  std::string path;  // the path install runs or reveals
  Lines statuses;

  Lines Apply(Step step) {
    switch (step) {
      case Step::kStart:
        if (state == State::kStarting) Started();
        break;
      case Step::kEnd:
        if (end == End::kFinish) {
          state = State::kFinished;
          statuses.push_back(kFinish);
        } else {
          state = State::kIdle;
          statuses.push_back(end == End::kFailure ? kFailed404 : kCancelled);
        }
        break;
      case Step::kSecondDnld:
        if (state == State::kRunning) posted = Posted::kStartRepeat;
        if (state == State::kFinished) posted = Posted::kFinishRepeat;
        if (state == State::kIdle) {
          posted = Posted::kSecondStart;
          secondJob = true;
          state = State::kStarting;
          path = secondTarget;
        }
        break;
      case Step::kRepeat:
        if (posted == Posted::kStartRepeat && state == State::kRunning) statuses.push_back(kStart);
        if (posted == Posted::kFinishRepeat) statuses.push_back(kFinish);
        if (posted == Posted::kSecondStart) Started();
        break;
      case Step::kInstall:
        if (state == State::kFinished) return {"RunElevated " + path};
        return {kInstallFailed, "RevealFile " + path};
    }
    return {};
  }
  void Started() {
    state = State::kRunning;
    statuses.push_back(kStart);
  }
  // The second job, of a file that is there, runs to its finish.
  void SecondJobEnds() {
    state = State::kFinished;
    statuses.push_back(kFinish);
  }
  unsigned StateNumber() const { return state == State::kRunning ? 1u : state == State::kFinished ? 2u : 0u; }
};

// The orders that can happen: the start message is queued before anything
// the job posts, and the second "dnld"'s post exists only once it was handled.
std::vector<std::vector<Step>> PossibleOrders() {
  std::vector<Step> steps = {Step::kStart, Step::kSecondDnld, Step::kRepeat, Step::kEnd, Step::kInstall};
  std::vector<std::vector<Step>> orders;
  do {
    auto at = [&](Step s) { return std::find(steps.begin(), steps.end(), s); };
    if (at(Step::kStart) < at(Step::kEnd) && at(Step::kSecondDnld) < at(Step::kRepeat)) orders.push_back(steps);
  } while (std::next_permutation(steps.begin(), steps.end()));
  return orders;
}

class DownloadOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    files.Get("/files/done.exe", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4096, 'd'), "application/octet-stream");
    });
    files.Get("/files/second.exe", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4096, 's'), "application/octet-stream");
    });
    files.Get("/files/gone.exe", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>not found</html>", "text/html");
    });
    // Trickles on until the client goes (a cancel) or the test ends.
    files.Get("/files/trickle.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1 << 20, "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !stopping && sink.write("t", 1);
      });
    });
    files.Start();
  }
  void TearDown() override { stopping = true; }

  static std::string Dnld(const std::string& url) {
    return json{{"msg_type", "dnld"}, {"msg_data", {{"url", url}, {"silent", true}}}}.dump();
  }
  static Lines Statuses(DlgHarness& h) {
    Lines result;
    for (const auto& m : h.fake.pageMessages()) {
      if (m.find("dl_progress") == std::string::npos) result.push_back(m);
    }
    return result;
  }
  static std::optional<FakePlatform::HeldMessage> HeldEnd(DlgHarness& h, std::uint64_t after) {
    for (const auto& m : h.fake.held()) {
      if (m.id > after && (m.message == download::WM_DNLD_FINISHED || m.message == download::WM_DNLD_FAILED)) return m;
    }
    return std::nullopt;
  }
  // Calls other than those that carry notifications to the page.
  static Lines Actions(DlgHarness& h) {
    Lines calls = h.fake.TakeCalls();
    std::erase_if(calls, [](const std::string& c) { return c.rfind("PostWebMessageAsJson", 0) == 0; });
    return calls;
  }

  void RunOrder(const std::vector<Step>& order, End end);
  // RunOrder for every possible order, stopping at the first that fails.
  void RunEveryOrder(End end) {
    for (const auto& order : PossibleOrders()) {
      std::string name;
      for (const Step step : order) name += Name(step) + " ";
      SCOPED_TRACE(name);
      RunOrder(order, end);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }

  std::atomic<bool> stopping{false};
  HttpTestServer files;
};

void DownloadOrder::RunOrder(const std::vector<Step>& order, End end) {
  DlgHarness h;
  const std::string downloads = h.dir.file("Downloads");
  fs::create_directory(downloads);
  h.fake.downloadsFolder = downloads;
  h.Start();
  h.fake.holdPosts = true;

  const char* first = end == End::kFinish ? "done.exe" : end == End::kFailure ? "gone.exe" : "trickle.exe";
  Model model;
  model.end = end;
  model.firstTarget = model.path = downloads + "/" + first;
  model.secondTarget = downloads + "/second.exe";

  ASSERT_TRUE(h.fake.DeliverPageMessage(Dnld(files.Url(std::string("/files/") + first))));
  h.fake.RunPosted();
  ASSERT_FALSE(h.fake.held().empty());
  const auto startMessage = h.fake.held().front();
  ASSERT_EQ(startMessage.message, download::WM_DNLD_START);
  if (end == End::kCancel) {
    ASSERT_TRUE(h.fake.DeliverPageMessage(R"({"msg_type":"dnld_cancel"})"));
  }
  // The job ends on its own thread; its end waits, held, for its turn.
  ASSERT_TRUE(h.fake.RunPostedUntil([&] { return HeldEnd(h, 0).has_value(); }, std::chrono::seconds(20)));
  const auto endMessage = *HeldEnd(h, 0);
  h.fake.TakeCalls();

  std::optional<std::uint64_t> repeat;
  for (const Step step : order) {
    const Lines expectedActions = model.Apply(step);
    switch (step) {
      case Step::kStart: h.fake.DeliverHeld(startMessage.id); break;
      case Step::kSecondDnld: {
        std::uint64_t before = endMessage.id;
        for (const auto& m : h.fake.held()) before = std::max(before, m.id);
        ASSERT_TRUE(h.fake.DeliverPageMessage(Dnld(files.Url("/files/second.exe"))));
        h.fake.RunPosted();
        // What the window posted comes first: a second job posts only later.
        for (const auto& m : h.fake.held()) {
          if (m.id > before) {
            repeat = m.id;
            break;
          }
        }
        EXPECT_EQ(repeat.has_value(), model.posted != Model::Posted::kNothing);
        break;
      }
      case Step::kRepeat:
        if (repeat) h.fake.DeliverHeld(*repeat);
        break;
      case Step::kEnd:
        // The job's progress messages, then its end.
        for (const auto& m : h.fake.held()) {
          if (m.id < endMessage.id && m.message == download::WM_DL_PROGRESS) h.fake.DeliverHeld(m.id);
        }
        h.fake.DeliverHeld(endMessage.id);
        break;
      case Step::kInstall: ASSERT_TRUE(h.fake.DeliverPageMessage(R"({"msg_type":"install"})")); break;
    }
    EXPECT_EQ(Actions(h), expectedActions) << "at " << Name(step);
    EXPECT_EQ(h.dlg->DnldState(), model.StateNumber()) << "after " << Name(step);
  }
  EXPECT_EQ(Statuses(h), model.statuses);

  // What is left: a second job's messages, in the order it posted them.
  if (model.secondJob) {
    ASSERT_TRUE(h.fake.RunPostedUntil([&] { return HeldEnd(h, endMessage.id).has_value(); }, std::chrono::seconds(20)));
    model.SecondJobEnds();
  }
  for (const auto& m : h.fake.held()) h.fake.DeliverHeld(m.id);
  h.fake.holdPosts = false;
  h.fake.RunPosted();
  EXPECT_EQ(Statuses(h), model.statuses);
  EXPECT_EQ(h.dlg->DnldState(), model.StateNumber());
  h.fake.TakeCalls();

  // From here on the window behaves as after any job that ended that way.
  if (model.state == Model::State::kFinished) {
    h.Page(R"({"msg_type":"install"})");
    EXPECT_EQ(Actions(h), Lines{"RunElevated " + model.path});
    // Repeats of one notification are coalesced within an interval; this one
    // comes after it.
    std::this_thread::sleep_for(download::DownloadController::kRepeatInterval);
    h.Page(Dnld(files.Url("/files/second.exe")));
    model.statuses.push_back(kFinish);
    EXPECT_EQ(Statuses(h), model.statuses);
  } else {
    // A failed or cancelled job: a new "dnld" starts over.
    ASSERT_EQ(model.state, Model::State::kIdle);
    h.Page(Dnld(files.Url("/files/second.exe")));
    ASSERT_TRUE(h.fake.RunPostedUntil([&] { return Statuses(h).size() == model.statuses.size() + 2; },
                                      std::chrono::seconds(20)));
    model.statuses.insert(model.statuses.end(), {kStart, kFinish});
    EXPECT_EQ(Statuses(h), model.statuses);
    EXPECT_TRUE(fs::exists(model.secondTarget));
  }
  EXPECT_EQ(h.dlg->DnldState(), 2u);
  h.fake.TakeCalls();
  h.Page(R"({"msg_type":"close","msg_data":{"force_close":false}})");
  EXPECT_EQ(Actions(h), Lines{"EndDialog 1"});
}

TEST_F(DownloadOrder, EveryOrderAroundAFinishKeepsTheFinishAndInstallsOnlyAfterIt) { RunEveryOrder(End::kFinish); }

TEST_F(DownloadOrder, EveryOrderAroundAFailureLeavesTheWindowReadyToStartAgain) { RunEveryOrder(End::kFailure); }

TEST_F(DownloadOrder, EveryOrderAroundACancelLeavesTheWindowReadyToStartAgain) { RunEveryOrder(End::kCancel); }

TEST(DownloadOrderList, CoversEveryOrderThatCanHappen) {
  // 5! orders, halved by each of the two rules of what comes first.
  EXPECT_EQ(PossibleOrders().size(), 30u);
}

}  // namespace
}  // namespace tarnel::test
