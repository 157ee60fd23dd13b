#pragma once
// Stand-ins on the tests' private session bus, each on a connection of its
// own as another program's would be: a listener that records launcher entry
// "Update" signals, and a minimal notification server. UI thread only; both
// are served by the default main loop.
#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::platform::gtk::test {

struct LauncherUpdate {
  std::string appUri;
  std::string path;
  double progress = -1;
  bool hasVisible = false;
  bool visible = false;
};

class LauncherListener {
 public:
  LauncherListener();
  ~LauncherListener();
  std::vector<LauncherUpdate> updates;

 private:
  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
};

struct NotifyCall {
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string appIcon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string desktopEntry;  // the "desktop-entry" hint
  int imageWidth = 0;        // the "image-data" hint's, 0 without one
  int imageHeight = 0;
};

class NotificationServer {
 public:
  // Owns org.freedesktop.Notifications once Ready().
  NotificationServer();
  ~NotificationServer();
  bool Ready() const { return owned_; }
  std::vector<NotifyCall> calls;
  // Says that the user clicked `action` of notification `id`.
  void EmitActionInvoked(std::uint32_t id, const std::string& action);

 private:
  static void OnMethod(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint ownership_ = 0;
  bool owned_ = false;
  std::uint32_t nextId_ = 41;
};

}  // namespace tarnel::platform::gtk::test
