/*
 * Builds the text of the desktop notification for a failed download, one fixed sentence per
 * failure reason. Only the HTTP case takes the server's status from the caller.
 */
#include "window/download_texts.h"

namespace tarnel::window {

std::string DownloadFailedText(download::FailureReason reason, long httpStatus) {
  using download::FailureReason;
  switch (reason) {
    case FailureReason::kNetwork: return "Download failed: the connection to the server was lost.";
    case FailureReason::kHttp:
      // For example, kHttp with status 404 gives "Download failed: the server answered with error
      // 404."
      return "Download failed: the server answered with error " + std::to_string(httpStatus) + ".";
    case FailureReason::kDiskFull: return "Download failed: the disk is full.";
    case FailureReason::kFile: return "Download failed: the file could not be saved.";
    case FailureReason::kChecksum: return "Download failed: the file is damaged (its checksum does not match).";
    case FailureReason::kCancelled: return "Download cancelled.";
    case FailureReason::kInsecure: return "Download failed: the download address is not secure.";
    case FailureReason::kSignature: return "Download failed: the file's signature could not be verified.";
  }
  // Reached only when reason holds a value outside the listed enumerators.
  return "Download failed.";
}

}  // namespace tarnel::window
