#include "net/transfer_settings.h"

namespace tarnel::net {

TransferSettings ServiceCallSettings() { return TransferSettings{}; }

TransferSettings DownloadSettings() {
  TransferSettings settings;
  settings.connectTimeout = std::chrono::seconds(30);
  settings.totalTimeout = std::chrono::milliseconds(0);
  // A stalled attempt ends instead of hanging for ever.
  settings.lowSpeedLimit = 1;
  settings.lowSpeedTime = std::chrono::seconds(60);
  settings.maxRedirects = 10;
  // Large blocks mean fewer callbacks at high rates.
  settings.receiveBuffer = 512 * 1024;
  return settings;
}

}  // namespace tarnel::net
