#pragma once
// The publisher a build requires of the installers it runs. On Windows the
// held installer's Authenticode signature is verified by the system
// (WinVerifyTrust) and the leaf signer certificate's simple display name must
// be the required publisher exactly; other systems have no such check.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::download {

// Nothing when the signer's name is the required publisher (byte for byte:
// no case folding, no trimming); otherwise the reason, one line, with both
// names quoted and any control, bidirectional or malformed character escaped.
std::optional<std::string> PublisherMismatch(std::string_view signerName, std::string_view requiredPublisher);

// `text` quoted for a log line: in double quotes, with quotes, backslashes,
// control and bidirectional characters and bytes of no well-formed UTF-8
// character written as escapes.
std::string QuotedForLog(std::string_view text);

// Windows builds only: nothing when the file open as `fileHandle` (a HANDLE,
// opened for reading; `path` names it) carries a valid Authenticode signature
// from a trusted root whose leaf signer is `requiredPublisher`; otherwise why
// not, one line. Reads the file through that handle from its start.
std::optional<std::string> CheckPublisher(std::intptr_t fileHandle, const std::string& path,
                                          std::string_view requiredPublisher);

}  // namespace tarnel::download
