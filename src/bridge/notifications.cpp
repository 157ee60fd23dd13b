/*
 * Builds the JSON notifications sent about a download and its window. Each is an object with a
 * msg_type taken from the protocol header and a status, and SerializeNotification turns any of
 * them into compact text.
 */
#include "bridge/notifications.h"

#include <string_view>

#include "bridge/protocol.h"

namespace tarnel::bridge {

using nlohmann::json;

namespace {
json MakeDnld(int status, std::string_view text) {
  json notification;
  notification["msg_type"] = protocol::kNotifyDnld;
  notification["status"] = status;
  notification["status_text"] = text;
  return notification;
}
}  // namespace

json MakeStartNotification() { return MakeDnld(1, protocol::kDnldStart); }

// Unlike the other notifications, the status here is the caller's state rather than a fixed 0 or
// 1.
json MakeFinishNotification(unsigned state) {
  json notification;
  notification["msg_type"] = protocol::kNotifyDnld;
  notification["status"] = state;
  notification["status_text"] = protocol::kDnldFinished;
  return notification;
}

json MakeProgressNotification(std::uint64_t dlNow, std::int64_t dlTotal) {
  // The progress is a percentage held as a double: 512 of 2048 bytes gives 25.0.
  const double progress = static_cast<double>(dlNow) / static_cast<double>(dlTotal) * 100.0;
  json notification;
  notification["msg_type"] = protocol::kNotifyProgress;
  // The status here is a JSON boolean, while the other notifications use an integer.
  notification["status"] = true;
  notification["dl_now"] = dlNow;
  notification["dl_total"] = dlTotal;
  notification["dl_progress"] = progress;
  return notification;
}

json MakeCloseNotification() {
  json notification;
  notification["msg_type"] = protocol::kNotifyClose;
  notification["status"] = 1;
  notification["status_text"] = protocol::kDnldRunning;
  return notification;
}

json MakeFailedNotification(protocol::FailureReason reason, long httpStatus) {
  json notification = MakeDnld(0, protocol::kDnldFailed);
  notification["reason"] = std::string(protocol::ReasonText(reason));
  // http_status is added only for HTTP failures; other reasons carry just the reason text.
  if (reason == protocol::FailureReason::kHttp) notification["http_status"] = httpStatus;
  return notification;
}

std::string SerializeNotification(const json& notification) { return notification.dump(); }

}  // namespace tarnel::bridge
