/*
 * Connects to the session bus, or to a given address, asynchronously on first use. WithConnection
 * runs callers at once when connected, queues them while connecting, and drops them once the
 * attempt has failed. Both async callbacks end in Connected, which either stores the connection
 * and runs the queue or marks the bus as absent. The destructor cancels a pending attempt so that
 * no callback touches a freed object.
 */
#include "platform/gtk/session_bus.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace tarnel::platform::gtk {

SessionBus::SessionBus(std::string address) : address_(std::move(address)), cancellable_(g_cancellable_new()) {}

SessionBus::~SessionBus() {
  // A connection still being made finds this object gone: its callback
  // sees the cancellation and touches nothing.
  g_cancellable_cancel(cancellable_.get());
}

void SessionBus::WithConnection(std::function<void(GDBusConnection*)> use) {
  switch (state_) {
    case State::kConnected: use(connection_.get()); return;
    case State::kNone: return;
    // kNone is final: no second attempt is made, and the callback is discarded.
    case State::kConnecting: waiting_.push_back(std::move(use)); return;
    case State::kNotAsked: break;
  }
  state_ = State::kConnecting;
  waiting_.push_back(std::move(use));
  if (address_.empty()) {
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), OnSessionBus, this);
  } else {
    // A bus at an explicit address is also authenticated as a client and registered as a message
    // bus connection, as the session bus is.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address_.c_str(), flags, nullptr, cancellable_.get(), OnAddressBus, this);
  }
}

void SessionBus::OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_finish(result, &error);
  Connected(data, connection, error);
}

void SessionBus::OnAddressBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  Connected(data, connection, error);
}

void SessionBus::Connected(gpointer data, GDBusConnection* connection, GError* error) {
  const GErrorPtr owned(error);
  auto* self = static_cast<SessionBus*>(data);
  // Cancellation comes only from the destructor, so self must not be dereferenced here.
  if (owned && g_error_matches(owned.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `self` is gone
  std::vector<std::function<void(GDBusConnection*)>> waiting;
  // The queue is taken before callbacks run. After that, any WithConnection call from inside them
  // finds kConnected and runs at once.
  waiting.swap(self->waiting_);
  if (connection == nullptr) {
    self->state_ = State::kNone;
    // Static, so the line appears once per process however many SessionBus objects fail.
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
      std::fprintf(stderr, "tarnel: no session bus (%s); no taskbar progress or desktop notifications\n",
                   owned ? owned->message : "unknown error");
    }
    return;
  }
  // The finish call returns a reference that connection_ now owns.
  self->connection_.reset(connection);
  self->state_ = State::kConnected;
  for (auto& use : waiting) use(connection);
}

}  // namespace tarnel::platform::gtk
