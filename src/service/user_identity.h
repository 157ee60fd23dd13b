#pragma once
// The client identifier kept in a file of the user's own when config.ini
// cannot hold it (an install folder the user may not write, such as one under
// /opt): <config home>/tarnel/<downloader id>/identity.ini, "[user] uuid",
// the folders 0700 and the file 0600. Each package keeps its own.
#include <optional>
#include <string>

namespace tarnel::service {

// The per-user identity file of a downloader id under the user's
// configuration folder; empty when there is no such folder.
std::string UserIdentityFile(const std::string& configHome, unsigned downloaderId);

// The identifier in the file, when the file is the user's own regular file
// and holds one: 1 to 64 ASCII letters, digits, '-' or '_' (the program
// writes letters and digits). Anything else reads as none.
std::optional<std::string> ReadUserIdentity(const std::string& file);

// Keeps the identifier in the file, making its folders and the file first
// when they are missing. A path that holds anything but the user's own
// regular file (a link, a folder, another user's file) is left alone. False
// when the identifier could not be stored.
bool WriteUserIdentity(const std::string& file, const std::string& uuid);

}  // namespace tarnel::service
