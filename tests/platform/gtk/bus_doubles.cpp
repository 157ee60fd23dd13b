/*
 * Gives the tests two peers on the session bus, each with its own connection to the address in
 * DBUS_SESSION_BUS_ADDRESS. LauncherListener subscribes to com.canonical.Unity.LauncherEntry
 * Update signals and adds each parsed one to updates. NotificationServer exports the interface in
 * kNotificationsXml at /org/freedesktop/Notifications and asks for the well-known name. It records
 * each Notify call in calls, answers it with an id, and can emit ActionInvoked. Both see traffic
 * only while the default main context is iterated, and their destructors undo the constructor's
 * steps.
 */
#include "bus_doubles.h"

#include <cstdlib>
#include <stdexcept>

namespace tarnel::platform::gtk::test {
namespace {

GDBusConnection* NewConnection() {
  // Throws instead of returning null, so a double's constructor fails outright when the run set up
  // no session bus.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) throw std::runtime_error("no session bus address");
  // The message-bus flag makes GDBus send Hello after authenticating, which gives the connection a
  // unique name; without it the connection could neither own a name nor receive routed signals.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
  if (connection == nullptr) {
    // Copies the text before freeing the error, because the message lives inside the GError.
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  return connection;
}

// Introspection data for the served interface. OnMethod relies on it listing only Notify,
// GetCapabilities and GetServerInformation.
constexpr char kNotificationsXml[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

}  // namespace

LauncherListener::LauncherListener() : connection_(NewConnection()) {
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        // Signals with any other body are dropped rather than parsed.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) return;
        LauncherUpdate update;
        update.path = path;
        const gchar* appUri = nullptr;
        GVariant* properties = nullptr;
        // &s borrows appUri from parameters, while @a{sv} returns a new reference that is released
        // after the lookups.
        g_variant_get(parameters, "(&s@a{sv})", &appUri, &properties);
        update.appUri = appUri;
        // A missing key leaves progress at its default of -1. hasVisible records whether
        // progress-visible was sent at all, so an absent flag and a false one stay distinct.
        g_variant_lookup(properties, "progress", "d", &update.progress);
        gboolean visible = FALSE;
        update.hasVisible = g_variant_lookup(properties, "progress-visible", "b", &visible);
        update.visible = visible;
        g_variant_unref(properties);
        // data is the this passed below; the destructor unsubscribes, so this is not used after
        // the listener is gone.
        static_cast<LauncherListener*>(data)->updates.push_back(update);
      },
      this, nullptr);
}

LauncherListener::~LauncherListener() {
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

NotificationServer::NotificationServer() : connection_(NewConnection()) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
  // Static because GDBus keeps using the vtable for as long as the object stays registered; only
  // the method handler is set.
  static const GDBusInterfaceVTable vtable{OnMethod, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  // The registration holds its own reference to the interface info, so the node can be released
  // right away.
  g_dbus_node_info_unref(node);
  // These callbacks run only from the main loop, so Ready() stays false until the loop has been
  // iterated and the bus has granted the name.
  ownership_ = g_bus_own_name_on_connection(
      connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<NotificationServer*>(data)->owned_ = true; },
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<NotificationServer*>(data)->owned_ = false; },
      this, nullptr);
}

NotificationServer::~NotificationServer() {
  g_bus_unown_name(ownership_);
  g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

void NotificationServer::EmitActionInvoked(std::uint32_t id, const std::string& action) {
  g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                "ActionInvoked", g_variant_new("(us)", id, action.c_str()), nullptr);
  // Flushing sends the signal before the call returns, so the test only has to wait for the
  // application's reaction.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void NotificationServer::OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<NotificationServer*>(data);
  if (g_str_equal(method, "GetCapabilities")) {
    const gchar* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    return;
  }
  if (g_str_equal(method, "GetServerInformation")) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "tests", "tarnel", "1", "1.2"));
    return;
  }
  // Any method other than the two above is handled as Notify.
  NotifyCall call;
  const gchar *appName, *appIcon, *summary, *body;
  GVariantIter* actions = nullptr;
  GVariant* hints = nullptr;
  gint32 timeout = 0;
  // The &s strings are borrowed from parameters and copied below; as yields an iterator and @a{sv}
  // a new reference, both freed after use.
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &appName, &call.replacesId, &appIcon, &summary, &body, &actions,
                &hints, &timeout);
  call.appName = appName;
  call.appIcon = appIcon;
  call.summary = summary;
  call.body = body;
  const gchar* action = nullptr;
  while (g_variant_iter_next(actions, "&s", &action)) call.actions.push_back(action);
  g_variant_iter_free(actions);
  const gchar* entry = nullptr;
  if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktopEntry = entry;
  // image-data counts only with the full (iiibiiay) type; children 0 and 1 are width and height,
  // otherwise both stay 0.
  if (GVariant* image = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
    g_variant_get_child(image, 0, "i", &call.imageWidth);
    g_variant_get_child(image, 1, "i", &call.imageHeight);
    g_variant_unref(image);
  }
  g_variant_unref(hints);
  self->calls.push_back(call);
  // A replace is answered with its own id and consumes none. Otherwise ids count up from nextId_:
  // with the header's start of 41, the first fresh notification gets 41 and the next gets 42,
  // while replacesId 7 is answered with 7.
  const std::uint32_t id = call.replacesId != 0 ? call.replacesId : self->nextId_++;
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

}  // namespace tarnel::platform::gtk::test
