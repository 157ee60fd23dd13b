// The desktop side: user folders, xdg-open, pkexec and the file manager, with
// fake programs on PATH and a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "gtk_test_support.h"

namespace tarnel::platform::gtk::test {
namespace {

// Every test uses the one shell of the run's platform, so its one-elevation-at-a-time state
// carries from test to test; that is why elevation tests wait for ElevationRunning to turn false
// before they end.
GtkShell& Shell() { return Platform().shell(); }

// PATH without the fake programs for the life of the object.
class EmptyPath {
 public:
  // PATH points at a new empty folder, so neither the fake programs nor any real xdg-open or
  // pkexec can be found; the destructor puts the saved PATH back.
  EmptyPath() : saved_(std::getenv("PATH")) { setenv("PATH", NewFolder("empty-path").c_str(), 1); }
  ~EmptyPath() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// The file gets a shell header and mode 0644, so it is readable but not executable; a test that
// needs it executable widens the permissions itself.
std::string NewFile(const std::string& folder, const std::string& name) {
  const std::string path = (std::filesystem::path(folder) / name).string();
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), 0644);
  return path;
}

// A program as the window hands it over: the file, the path to start (the
// file itself unless given) and nothing held.
ElevatedProgram Program(const std::string& path, std::optional<std::string> runPath = std::nullopt) {
  // The run path falls back to the file itself, and the null third member means nothing is kept
  // alive for the elevation.
  return ElevatedProgram{path, runPath.value_or(path), nullptr};
}

TEST(GtkShell, DownloadsFolderFollowsUserDirsAsTheyAreNow) {
  // GLib keeps a folder it once knew when its entry goes away, so the empty
  // answer comes first.
  const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
  const std::string home = std::getenv("HOME");
  // The file is removed first and the empty answer is checked before any entry is written, for the
  // reason given above.
  std::filesystem::remove(config / "user-dirs.dirs");
  EXPECT_EQ(Shell().GetDownloadsFolder(), "");
  // $HOME in the entry is expanded against HOME, so the expected answer is home + "/Fetched"; each
  // later write truncates and replaces the file.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  EXPECT_EQ(Shell().GetDownloadsFolder(), home + "/Fetched");
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n";
  EXPECT_EQ(Shell().GetDownloadsFolder(), "/srv/incoming");
  // Removed again so later tests see no user-dirs file.
  std::filesystem::remove(config / "user-dirs.dirs");
}

TEST(GtkShell, OpenUrlHandsTheWholeTextToXdgOpenAsOneArgument) {
  ClearRecords();
  const std::string marker = NewFolder("marker") + "/ran";
  // Each separator, command substitution and backtick in this text would run touch on the marker
  // if the text ever went through a shell; one argument equal to the whole text and no marker file
  // show that it did not.
  const std::string url =
      "http://127.0.0.1:9/a b;touch " + marker + ";$(touch " + marker + ")`touch " + marker + "`&x=1|y";
  EXPECT_TRUE(Shell().OpenUrl(url));
  // OpenUrl returns before the fake xdg-open has run, so the loop turns until its record appears.
  ASSERT_TRUE(RunLoopUntil([] { return RecordedCalls("xdg-open").size() == 1; }));
  const auto call = RecordedCalls("xdg-open").front();
  EXPECT_EQ(call.args, (std::vector<std::string>{url}));
  EXPECT_EQ(call.stdinTarget, "/dev/null");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(GtkShell, OpenUrlRefusesOptionsAndEmptyText) {
  ClearRecords();
  // Text starting with a dash would be read by xdg-open as an option; these and the empty text are
  // refused, and the one recorded call afterwards shows that none of them started a program.
  EXPECT_FALSE(Shell().OpenUrl("--help"));
  EXPECT_FALSE(Shell().OpenUrl("-x http://127.0.0.1/"));
  EXPECT_FALSE(Shell().OpenUrl(""));
  EXPECT_TRUE(Shell().OpenUrl("http://127.0.0.1:9/after"));
  ASSERT_TRUE(RunLoopUntil([] { return !RecordedCalls("xdg-open").empty(); }));
  EXPECT_EQ(RecordedCalls("xdg-open").size(), 1u);
  EXPECT_EQ(RecordedCalls("xdg-open").front().args, (std::vector<std::string>{"http://127.0.0.1:9/after"}));
}

TEST(GtkShell, OpenUrlIsFalseWithoutXdgOpen) {
  EmptyPath noPrograms;
  // Without xdg-open on PATH the call answers false at once instead of reporting later.
  EXPECT_FALSE(Shell().OpenUrl("http://127.0.0.1:9/"));
}

TEST(GtkShell, ElevationRunsTheCheckedPathThroughEnvNamingTheInstallerAndReportsARefusalLater) {
  ClearRecords();
  // Exit status 126 from pkexec counts as a failure, so this run is expected to call the failure
  // callback exactly once.
  SetPkexecExit(126);
  const std::string installer = NewFile(NewFolder("elevate"), "setup tool.run");
  std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
  int failures = 0;
  Shell().RunElevated(Program(installer, "/tmp/checked copy"), [&] { ++failures; });
  // The failure must not come from inside RunElevated; it arrives through the main loop, which the
  // next line turns.
  EXPECT_EQ(failures, 0) << "reported inside the call";
  ASSERT_TRUE(RunLoopUntil([&] { return failures == 1; }));
  const auto calls = RecordedCalls("pkexec");
  ASSERT_EQ(calls.size(), 1u);
  // The checked path is what runs; the file's own name is only shown.
  EXPECT_EQ(calls[0].args,
            (std::vector<std::string>{"/usr/bin/env", "TARNEL_INSTALLER=setup tool.run", "/tmp/checked copy"}));
  EXPECT_FALSE(calls[0].programExecutable);
  EXPECT_EQ(calls[0].stdinTarget, "/dev/null");

  // Never a path that pkexec would look up on PATH.
  for (const std::string relative : {"setup.run", "", "-x"}) {
    ClearRecords();
    Shell().RunElevated(Program(installer, relative), [&] { ++failures; });
    ASSERT_TRUE(RunLoopUntil([&] { return failures == 2; }));
    EXPECT_TRUE(RecordedCalls("pkexec").empty());
    // Reset to 1 so that, in the next round, reaching 2 again means exactly one new failure.
    failures = 1;
  }
}

TEST(GtkShell, TheProgramIsHeldUntilPkexecEnds) {
  ClearRecords();
  SetPkexecExit(0);
  SetPkexecSleep(0.3);
  const std::string installer = NewFile(NewFolder("elevate held"), "setup.run");
  // The weak pointer watches the held object after ownership moves into the program: alive while
  // the fake pkexec sleeps 0.3 s, expired once the elevation has ended.
  auto hold = std::make_shared<int>(1);
  const std::weak_ptr<int> held = hold;
  Shell().RunElevated(ElevatedProgram{installer, installer, std::move(hold)}, nullptr);
  ASSERT_TRUE(RunLoopUntil([] { return RecordedCalls("pkexec").size() == 1; }));
  EXPECT_FALSE(held.expired());
  ASSERT_TRUE(RunLoopUntil([] { return !Shell().ElevationRunning(); }));
  // Sleep is reset so later tests do not wait on the fake pkexec.
  SetPkexecSleep(0);
  EXPECT_TRUE(held.expired());
}

TEST(GtkShell, OneElevationAtATime) {
  ClearRecords();
  SetPkexecExit(0);
  SetPkexecSleep(0.5);
  const std::string folder = NewFolder("elevate once");
  Shell().RunElevated(Program(NewFile(folder, "first")), nullptr);
  // These twenty requests arrive while the first pkexec sleeps 0.5 s; the recorded programs at the
  // end show that none of them ran.
  for (int i = 0; i < 20; ++i) Shell().RunElevated(Program(NewFile(folder, "again" + std::to_string(i))), nullptr);
  EXPECT_TRUE(Shell().ElevationRunning());
  ASSERT_TRUE(RunLoopUntil([] { return !Shell().ElevationRunning(); }));
  SetPkexecSleep(0);
  // Once it has ended, the next one starts.
  Shell().RunElevated(Program(NewFile(folder, "after")), nullptr);
  ASSERT_TRUE(RunLoopUntil([] { return RecordedCalls("pkexec").size() == 2 && !Shell().ElevationRunning(); }));
  std::vector<std::string> programs;
  // Argument 2 is the program path, after /usr/bin/env and the TARNEL_INSTALLER entry; sorting is
  // needed because records come in no particular order.
  for (const auto& call : RecordedCalls("pkexec")) programs.push_back(call.args.at(2));
  std::sort(programs.begin(), programs.end());
  EXPECT_EQ(programs, (std::vector<std::string>{folder + "/after", folder + "/first"}));
}

TEST(GtkShell, OnlyExitStatus126Or127IsAFailure) {
  const std::string folder = NewFolder("elevate");
  int failures = 0;
  // Codes 0, 1, 2 and 125 must not count as failures and 127 must count; 126 is checked in the
  // test further up.
  for (const int code : {0, 1, 2, 125, 127}) {
    ClearRecords();
    SetPkexecExit(code);
    const int before = failures;
    Shell().RunElevated(Program(NewFile(folder, "setup" + std::to_string(code))), [&] { ++failures; });
    ASSERT_TRUE(RunLoopUntil([] { return RecordedCalls("pkexec").size() == 1; }));
    if (code == 127) {
      ASSERT_TRUE(RunLoopUntil([&] { return failures == before + 1; }));
    }
    // One elevation at a time: the next starts once this one has ended.
    ASSERT_TRUE(RunLoopUntil([] { return !Shell().ElevationRunning(); }));
  }
  // The 127 run came last and started after the others had ended.
  EXPECT_EQ(failures, 1);
}

TEST(GtkShell, MissingPkexecIsAFailureReportedLater) {
  const std::string installer = NewFile(NewFolder("elevate"), "setup");
  int failures = 0;
  {
    // PATH is restored when this block ends, before the loop runs, so the failure is queued at the
    // call and reported later.
    EmptyPath noPrograms;
    Shell().RunElevated(Program(installer), [&] { ++failures; });
    EXPECT_EQ(failures, 0) << "reported inside the call";
  }
  EXPECT_TRUE(RunLoopUntil([&] { return failures == 1; }));
}

TEST(GtkShell, NoFailureIsReportedAfterTheShellIsGone) {
  ClearRecords();
  SetPkexecExit(126);
  const std::string folder = NewFolder("elevate");
  int lateFailures = 0;
  {
    // This shell is destroyed while its pkexec, set to exit 126, may still be running; its
    // callback must never run after that.
    GtkShell shortLived;
    shortLived.RunElevated(Program(NewFile(folder, "first")), [&] { ++lateFailures; });
  }
  ASSERT_TRUE(RunLoopUntil([] { return RecordedCalls("pkexec").size() == 1; }));
  int failures = 0;
  Shell().RunElevated(Program(NewFile(folder, "second")), [&] { ++failures; });
  // By the time the second run's failure has arrived, the first pkexec has been recorded and had
  // time to exit, so a late report would already have raised lateFailures.
  ASSERT_TRUE(RunLoopUntil([&] { return failures == 1; }));
  EXPECT_EQ(lateFailures, 0);
}

TEST(GtkShell, RevealOpensTheFolderWhenNoFileManagerAnswers) {
  ClearRecords();
  const std::string folder = NewFolder("reveal with space");
  Shell().RevealFile(NewFile(folder, "setup.run"));
  // No file manager is registered in this test, so the reveal falls back to xdg-open on the
  // containing folder; the longer wait leaves room for the file manager request to fail first.
  ASSERT_TRUE(RunLoopUntil([] { return !RecordedCalls("xdg-open").empty(); }, 15000));
  EXPECT_EQ(RecordedCalls("xdg-open").front().args, (std::vector<std::string>{folder}));
}

TEST(GtkShell, OpenFolderOpensThatFolderOrTheHomeFolder) {
  ClearRecords();
  const std::string folder = NewFolder("downloads ü");
  Shell().OpenFolder(folder);
  // An empty folder opens the home folder; the two launches may be recorded in either order, so
  // both lists are sorted before they are compared.
  Shell().OpenFolder("");
  ASSERT_TRUE(RunLoopUntil([] { return RecordedCalls("xdg-open").size() == 2; }, 15000));
  std::vector<std::vector<std::string>> args;
  for (const auto& call : RecordedCalls("xdg-open")) args.push_back(call.args);
  std::sort(args.begin(), args.end());
  std::vector<std::vector<std::string>> expected{{folder}, {g_get_home_dir()}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(args, expected);
}

// A file manager of our own on the private session bus.
class FakeFileManager {
 public:
  FakeFileManager() {
    // This is the session bus of the test run; without one the object stays inert and Ready times
    // out.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (connection_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::OnCall, nullptr, nullptr, {}};
    // The ShowItems method from the XML is exported at the file manager's object path before the
    // well-known name is requested, so no call can arrive at an unregistered path.
    object_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    name_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                         &FakeFileManager::OnAcquired, nullptr, this, nullptr);
  }
  ~FakeFileManager() {
    // Nothing was registered when no connection was had, so there is nothing to release.
    if (connection_ == nullptr) return;
    g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(connection_, object_);
    g_object_unref(connection_);
  }
  bool Ready() {
    // Turns the main loop until OnAcquired reports that the bus name is owned, with the default
    // wait of RunLoopUntil.
    return RunLoopUntil([this] { return acquired_; });
  }

  std::vector<std::string> uris;
  std::string startupId;
  int calls = 0;

 private:
  static void OnAcquired(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<FakeFileManager*>(self)->acquired_ = true;
  }
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    GVariantIter* iter = nullptr;
    const gchar* id = nullptr;
    // "as" yields an iterator that must be freed, and "&s" borrows the startup id from the
    // parameters, so it is copied into startupId before the reply.
    g_variant_get(parameters, "(as&s)", &iter, &id);
    for (const gchar* uri = nullptr; g_variant_iter_next(iter, "&s", &uri);) self->uris.emplace_back(uri);
    g_variant_iter_free(iter);
    self->startupId = id;
    ++self->calls;
    // An empty reply tells the caller the call was answered, which is what keeps the shell from
    // also opening the folder.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* connection_ = nullptr;
  guint object_ = 0;
  guint name_ = 0;
  bool acquired_ = false;
};

TEST(GtkShell, RevealAsksTheFileManagerToShowTheFile) {
  // Skipped unless the run started a private dbus-daemon for this test.
  if (std::string(std::getenv("TARNEL_TEST_HAVE_BUS")) != "1") GTEST_SKIP() << "no dbus-daemon for a private bus";
  ClearRecords();
  FakeFileManager fileManager;
  ASSERT_TRUE(fileManager.Ready());
  const std::string file = NewFile(NewFolder("reveal ü"), "setup #1.run");
  Shell().RevealFile(file);
  ASSERT_TRUE(RunLoopUntil([&] { return fileManager.calls == 1; }));
  // GLib builds the expected URI from the same path, so the space, '#' and 'ü' are escaped exactly
  // as the shell should escape them.
  gchar* expected = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  EXPECT_EQ(fileManager.uris, (std::vector<std::string>{expected}));
  g_free(expected);
  EXPECT_EQ(fileManager.startupId, "");
  // It answered, so the folder is not opened as well; a sentinel shows the
  // fallback would have had its time.
  Shell().OpenUrl("http://127.0.0.1:9/sentinel");
  ASSERT_TRUE(RunLoopUntil([] { return !RecordedCalls("xdg-open").empty(); }));
  // Only the sentinel was recorded, so the reveal did not fall back to opening the folder.
  EXPECT_EQ(RecordedCalls("xdg-open").size(), 1u);
}

TEST(GtkSystem, ModuleFileNameIsThisExecutable) {
  // Expected to be the absolute path of the running test binary.
  const std::string path = Platform().system().GetModuleFileName();
  EXPECT_EQ(std::filesystem::path(path).filename(), "tarnel_platform_gtk_tests");
  EXPECT_TRUE(std::filesystem::path(path).is_absolute());
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tarnel::platform::gtk::test
