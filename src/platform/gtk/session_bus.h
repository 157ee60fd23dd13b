#pragma once
// The session bus, connected without blocking: the first use starts the
// connection in the background, and what needs it runs once it is there.
// Without a session bus nothing runs and one line on standard error says so
// (once per process). UI thread only.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/glib_handles.h"

namespace tarnel::platform::gtk {

class SessionBus {
 public:
  // `address` empty: the user's session bus; otherwise that bus (for tests).
  explicit SessionBus(std::string address = {});
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Runs `use` with the connection: at once when it is there, from the main
  // loop once it has come, never when there is none.
  void WithConnection(std::function<void(GDBusConnection*)> use);
  // The connection when it is there; null before and without one.
  GDBusConnection* Connection() const { return connection_.get(); }

 private:
  static void OnSessionBus(GObject* source, GAsyncResult* result, gpointer self);
  static void OnAddressBus(GObject* source, GAsyncResult* result, gpointer self);
  static void Connected(gpointer self, GDBusConnection* connection, GError* error);

  enum class State { kNotAsked, kConnecting, kConnected, kNone };
  std::string address_;
  State state_ = State::kNotAsked;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> connection_;
  std::vector<std::function<void(GDBusConnection*)>> waiting_;
};

}  // namespace tarnel::platform::gtk
