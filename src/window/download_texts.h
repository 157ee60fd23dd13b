#pragma once
// What the user reads outside the page about a download's end: the body of
// the desktop notification. The page words its own messages.
#include <string>

#include "download/failure_reason.h"

namespace tarnel::window {

inline constexpr char kDownloadCompleteText[] = "Download complete";

// One short sentence per reason; the server's status with an HTTP error.
std::string DownloadFailedText(download::FailureReason reason, long httpStatus);

}  // namespace tarnel::window
