// The desktop on Linux against a real session bus (the run's private one) and
// the real window under Xvfb: launcher entry progress as a dock receives it,
// the window class, and attention as a notification server and the X server
// see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bus_doubles.h"
#include "gtk_test_support.h"
#include "window/desktop_feedback.h"

namespace tarnel::platform::gtk::test {
namespace {

constexpr char kDesktopId[] = "tarnel-4711";
constexpr char kAppUri[] = "application://tarnel-4711.desktop";

bool HaveBus() {
  const char* have = std::getenv("TARNEL_TEST_HAVE_BUS");
  return have != nullptr && std::string(have) == "1";
}

// Gives the keyboard focus to `window` (no window manager: GDK sets it itself).
bool Activate(GtkWindow* window) {
  gtk_window_present(window);
  return RunLoopUntil([&] { return gtk_window_is_active(window); }, 5000);
}

download::Notice Finish() {
  download::Notice notice;
  notice.kind = download::Notice::Kind::kFinish;
  return notice;
}

class GtkDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveBus()) GTEST_SKIP() << "no dbus-daemon for a private session bus";
    Platform().desktop().SetDesktopId(kDesktopId);
  }
};

TEST_F(GtkDesktopTest, ProgressReachesTheLauncherEntryOfTheDesktopId) {
  LauncherListener listener;
  RecordingTarget target;
  RunModal(target, [&] {
    IDesktop& desktop = Platform().desktop();
    // Until the bus is there only the newest state waits: the first is lost.
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 10, 20});
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 0, 0});
    ASSERT_TRUE(RunLoopUntil([&] { return !listener.updates.empty(); }));
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 50, 200});
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 50, 200});  // the same again: nothing new to say
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 200, 200});
    desktop.SetTaskbarProgress({TaskbarState::kNone, 0, 0});
    desktop.SetTaskbarProgress({TaskbarState::kNormal, 30, 60});
    desktop.SetTaskbarProgress({TaskbarState::kError, 30, 60});
    ASSERT_TRUE(RunLoopUntil([&] { return listener.updates.size() >= 6; }));
    DrainEvents();
  });
  ASSERT_EQ(listener.updates.size(), 6u);
  const double expected[] = {0.0, 0.25, 1.0, 0.0, 0.5, 0.0};
  const bool visible[] = {true, true, true, false, true, false};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listener.updates[i].appUri, kAppUri);
    EXPECT_EQ(listener.updates[i].path.rfind("/com/canonical/unity/launcherentry/", 0), 0u);
    EXPECT_DOUBLE_EQ(listener.updates[i].progress, expected[i]);
    ASSERT_TRUE(listener.updates[i].hasVisible);
    EXPECT_EQ(listener.updates[i].visible, visible[i]);
  }
}

TEST_F(GtkDesktopTest, TheWindowClassIsTheDesktopId) {
  RecordingTarget target;
  std::string name, windowClass;
  RunModal(target, [&] {
    GtkWindow* window = Platform().window().Widget();
    const auto hint = ClassHintOnServer(window);
    name = hint.first;
    windowClass = hint.second;
  });
  EXPECT_EQ(name, kDesktopId);
  EXPECT_EQ(windowClass, kDesktopId);
}

TEST_F(GtkDesktopTest, AFinishInTheBackgroundNotifiesOnceAndAClickBringsTheWindowBack) {
  NotificationServer server;
  ASSERT_TRUE(RunLoopUntil([&] { return server.Ready(); }));
  RecordingTarget target;
  RunModal(target, [&] {
    GtkWindow* window = Platform().window().Widget();
    window::DesktopFeedback feedback(Platform().platform());
    feedback.SetPackageName("Acme Setup");

    // Active: nothing is asked for.
    ASSERT_TRUE(Activate(window));
    EXPECT_TRUE(Platform().desktop().IsWindowActive());
    feedback.OnNotices({Finish()});
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(server.calls.empty());
    EXPECT_FALSE(UrgencyHintOnServer(window));

    // Another window is active: one notification, and the window is urgent.
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(other), 100, 100);
    gtk_widget_show(other);
    ASSERT_TRUE(Activate(GTK_WINDOW(other)));
    ASSERT_TRUE(RunLoopUntil([&] { return !gtk_window_is_active(window); }));
    EXPECT_FALSE(Platform().desktop().IsWindowActive());
    window::DesktopFeedback background(Platform().platform());
    background.SetPackageName("Acme Setup");
    background.OnNotices({Finish()});
    background.OnNotices({Finish()});  // a repeat of the finish asks for nothing more
    ASSERT_TRUE(RunLoopUntil([&] { return !server.calls.empty(); }));
    RunLoopUntil([] { return false; }, 300);
    ASSERT_EQ(server.calls.size(), 1u);
    const NotifyCall& call = server.calls[0];
    EXPECT_EQ(call.appName, "Acme Setup");
    EXPECT_EQ(call.summary, "Acme Setup");
    EXPECT_EQ(call.body, "Download complete");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, kDesktopId);
    EXPECT_EQ(call.desktopEntry, kDesktopId);
    EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Show"}));
    EXPECT_GT(call.imageWidth, 0);
    EXPECT_LE(call.imageWidth, 128);
    EXPECT_GT(call.imageHeight, 0);
    DrainEvents();
    EXPECT_TRUE(UrgencyHintOnServer(window));

    // Another notification's click is not ours; ours brings the window back.
    server.EmitActionInvoked(999, "default");
    RunLoopUntil([] { return false; }, 300);
    EXPECT_FALSE(gtk_window_is_active(window));
    server.EmitActionInvoked(41, "default");
    EXPECT_TRUE(RunLoopUntil([&] { return gtk_window_is_active(window); }));
    DrainEvents();
    EXPECT_FALSE(UrgencyHintOnServer(window));
    gtk_widget_destroy(other);
  });
}

TEST(GtkDesktopWithoutBus, NothingFailsAndOneLineSaysSo) {
  RecordingTarget target;
  testing::internal::CaptureStderr();
  RunModal(target, [&] {
    for (int i = 0; i < 2; ++i) {
      GtkDesktop desktop(Platform().window(), "unix:path=/nonexistent/tarnel-test-bus");
      desktop.SetTaskbarProgress({TaskbarState::kNormal, 1, 2});
      desktop.RequestAttention({"Acme", "Acme", "Download complete", false});
      RunLoopUntil([] { return false; }, 300);
      desktop.SetTaskbarProgress({TaskbarState::kNone, 0, 0});
    }
    // Gone while still connecting: its answer finds nothing to touch.
    GtkDesktop leaving(Platform().window(), "unix:path=/nonexistent/tarnel-test-bus");
    leaving.SetTaskbarProgress({TaskbarState::kNormal, 1, 2});
  });
  RunLoopUntil([] { return false; }, 200);
  const std::string output = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = output.find("no session bus"); at != std::string::npos; at = output.find("no session bus", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << output;
}

}  // namespace
}  // namespace tarnel::platform::gtk::test
