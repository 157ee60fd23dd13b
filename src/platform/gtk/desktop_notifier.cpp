/*
 * Sends one desktop notification over the session bus and reacts to its click. Notify waits for a
 * bus connection. Send then subscribes once to the ActionInvoked and NotificationClosed signals on
 * that connection and calls the service's Notify with shownId_ as the id to replace. OnNotified
 * stores the id the server returns, and OnSignal matches incoming signals against it: a click on
 * the "default" action runs activated_, and a close resets shownId_ to 0. The destructor cancels
 * pending calls and drops both subscriptions, because both callbacks hold a raw pointer to this
 * object.
 */
#include "platform/gtk/desktop_notifier.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/app_icon.h"

namespace tarnel::platform::gtk {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int kImageSize = 128;  // the largest side of the image sent along
constexpr gint32 kServerDecidesTimeout = -1;

// The build's icon as an "image-data" hint value (iiibiiay); null without one.
GVariant* IconImageData() {
  GObjectPtr<GdkPixbuf> icon = LoadAppIcon();
  if (!icon) return nullptr;
  const int width = gdk_pixbuf_get_width(icon.get());
  const int height = gdk_pixbuf_get_height(icon.get());
  // Icons are only ever shrunk. A 256×192 icon gives scale 0.5 and becomes 128×96, and the max
  // with 1 keeps a 1000×2 icon from scaling to a height of zero.
  if (width > kImageSize || height > kImageSize) {
    const double scale = static_cast<double>(kImageSize) / std::max(width, height);
    icon.reset(gdk_pixbuf_scale_simple(icon.get(), std::max(1, static_cast<int>(width * scale)),
                                       std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR));
    if (!icon) return nullptr;
  }
  // Copied into the value.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(icon.get()),
                                              gdk_pixbuf_get_byte_length(icon.get()), 1);
  // The floating bytes value is taken over by this tuple, and the tuple in turn by the hints
  // builder's "v" entry.
  return g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(icon.get()), gdk_pixbuf_get_height(icon.get()),
                       gdk_pixbuf_get_rowstride(icon.get()), gdk_pixbuf_get_has_alpha(icon.get()),
                       gdk_pixbuf_get_bits_per_sample(icon.get()), gdk_pixbuf_get_n_channels(icon.get()), bytes);
}

}  // namespace

DesktopNotifier::DesktopNotifier(SessionBus& bus, std::function<void()> activated)
    : bus_(bus), activated_(std::move(activated)), cancellable_(g_cancellable_new()) {}

DesktopNotifier::~DesktopNotifier() {
  // Cancelling first makes a Notify reply still in flight arrive as G_IO_ERROR_CANCELLED, which
  // OnNotified returns on before it touches this object.
  g_cancellable_cancel(cancellable_.get());
  if (subscribedOn_ != nullptr) {
    g_dbus_connection_signal_unsubscribe(subscribedOn_, actionSubscription_);
    g_dbus_connection_signal_unsubscribe(subscribedOn_, closedSubscription_);
  }
}

void DesktopNotifier::Notify(const AttentionRequest& request, const std::string& desktopId) {
  bus_.WithConnection(
      [this, request, desktopId](GDBusConnection* connection) { Send(connection, request, desktopId); });
}

void DesktopNotifier::Subscribe(GDBusConnection* connection) {
  // Only the first connection is subscribed; later calls keep that subscription.
  if (subscribedOn_ != nullptr) return;
  subscribedOn_ = connection;
  // Before the first notification, so no click on it can come first.
  actionSubscription_ = g_dbus_connection_signal_subscribe(connection, nullptr, kService, "ActionInvoked", kPath,
                                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr);
  closedSubscription_ = g_dbus_connection_signal_subscribe(connection, nullptr, kService, "NotificationClosed", kPath,
                                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr);
}

void DesktopNotifier::Send(GDBusConnection* connection, const AttentionRequest& request, const std::string& desktopId) {
  Subscribe(connection);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Show");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopId.c_str()));
  // In the notification spec, urgency 2 is critical and 1 is normal, so a failed download is
  // marked critical.
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(request.failed ? 2 : 1));
  if (GVariant* image = IconImageData()) g_variant_builder_add(&hints, "{sv}", "image-data", image);
  // shownId_ is the replaces_id: 0 asks the server for a new notification, while any other id
  // replaces the one on screen.
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", request.appName.c_str(), shownId_, desktopId.c_str(), request.summary.c_str(),
                    request.body.c_str(), &actions, &hints, kServerDecidesTimeout);
  g_dbus_connection_call(connection, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), OnNotified, this);
}

void DesktopNotifier::OnNotified(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  const GErrorPtr owned(error);
  const GVariantPtr ownedReply(reply);
  if (owned && g_error_matches(owned.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `data` is gone
  // No notification service is no error: the window's urgency remains.
  if (!reply) return;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  // Kept so that the next Notify replaces this notification and OnSignal recognises a click on it.
  static_cast<DesktopNotifier*>(data)->shownId_ = id;
}

void DesktopNotifier::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  // With no notification of ours on screen, every signal is ignored, including those for other
  // applications' notifications from the same service.
  if (self->shownId_ == 0) return;
  guint32 id = 0;
  if (g_str_equal(signal, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (id == self->shownId_ && g_str_equal(action, "default") && self->activated_) self->activated_();
  } else if (g_str_equal(signal, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Once closed, its id is neither replaced nor matched again, so the next Notify asks for a new
    // notification.
    if (id == self->shownId_) self->shownId_ = 0;
  }
}

}  // namespace tarnel::platform::gtk
