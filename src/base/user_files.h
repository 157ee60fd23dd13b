#pragma once
// The few file-system calls behind files kept per user: where this user's
// configuration and data folders are, a folder only the user may enter, and a file only
// the user may read. One implementation per system.
#include <string>

namespace tarnel::base::user_files {

// This user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise $HOME/.config (the home folder from the user database when
// $HOME is not an absolute path either); on Windows the roaming application
// data folder. Empty when there is none: callers keep what they would store
// there in memory.
std::string ConfigHome();

// This user's data folder: $XDG_DATA_HOME when it is an absolute path,
// otherwise $HOME/.local/share (the home folder as for ConfigHome); on
// Windows the local application data folder. Empty when there is none.
std::string DataHome();

// Makes the folder and any missing folders above it; the folders it makes are
// the user's alone (mode 0700; on Windows an access list of this user only,
// passed down to what is made in them) and folders that exist are left as
// they are. True when the path is a folder afterwards.
bool MakePrivateFolder(const std::string& path);

enum class FileState {
  kMissing,  // nothing at the path (or a folder on the way is missing)
  // A regular file of this user, not a link (on Windows also one owned as
  // this process owns what it makes, e.g. by Administrators when elevated).
  kOwn,
  kForeign,  // anything else: a link, a folder, a device, another user's file
};

// What is at the path, without following a link in the last place.
FileState Inspect(const std::string& path);

// Creates an empty file only the user may open (mode 0600; on Windows an
// access list of this user only); false when something is already at the
// path or the file cannot be made.
bool CreatePrivateFile(const std::string& path);

}  // namespace tarnel::base::user_files
