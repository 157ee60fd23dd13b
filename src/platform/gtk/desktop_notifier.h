#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session
// bus: one notification at a time (a new one replaces the last), with a
// "default" action; when the user clicks it, `activated` runs. Every call is
// asynchronous; without a notification service nothing is shown and nothing
// fails. UI thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/desktop.h"
#include "platform/gtk/session_bus.h"

namespace tarnel::platform::gtk {

class DesktopNotifier {
 public:
  DesktopNotifier(SessionBus& bus, std::function<void()> activated);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // `desktopId` names the menu entry (hint "desktop-entry") and the icon by
  // name; the build's icon also travels as the image itself.
  void Notify(const AttentionRequest& request, const std::string& desktopId);

 private:
  static void OnNotified(GObject* source, GAsyncResult* result, gpointer self);
  static void OnSignal(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                       const gchar* signal, GVariant* parameters, gpointer self);
  void Send(GDBusConnection* connection, const AttentionRequest& request, const std::string& desktopId);
  void Subscribe(GDBusConnection* connection);

  SessionBus& bus_;
  std::function<void()> activated_;
  GObjectPtr<GCancellable> cancellable_;
  GDBusConnection* subscribedOn_ = nullptr;  // owned by the bus
  guint actionSubscription_ = 0;
  guint closedSubscription_ = 0;
  std::uint32_t shownId_ = 0;  // the notification on screen, 0 for none
};

}  // namespace tarnel::platform::gtk
