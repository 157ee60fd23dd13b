#pragma once
// The finished download, taken for running with administrator rights. What
// the elevation is handed is exactly the bytes the job wrote, checked against
// the digest the job computed while writing them, and nothing another
// program does to the Downloads folder meanwhile can change it:
// - POSIX: the file (opened without following a link, still the file the job
//   left) is copied into an anonymous memory file while it is hashed; the
//   copy is sealed against every change and reached through
//   /proc/<pid>/fd/<n> while this process holds it.
// - Windows: the file is opened denying writes, renames and deletes, and
//   hashed through that handle; its path then names those bytes until the
//   handle is closed.
// Either way the downloaded file is also made executable for its owner, so
// the user can still run it by hand. On Windows a build that requires a
// publisher also has the held file's signature checked (publisher_check.h).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "download/part_file.h"
#include "download/sha256.h"

namespace tarnel::download {

struct SealedInstaller {
  std::string runPath;         // what to start
  std::shared_ptr<void> hold;  // keeps runPath naming the checked bytes while held
};

// Nothing when `path` is no longer the regular file `identity` names (a link,
// another file, another size or modification time), when it cannot be read,
// or when its bytes do not have the SHA-256 `digest`. On Windows, with a
// `requiredPublisher`, also nothing when the held file is not signed by it
// (see CheckPublisher; the reason goes to standard error); an empty one asks
// for no signature. Other systems ignore it.
std::optional<SealedInstaller> SealForRunning(const std::string& path, const FileIdentity& identity,
                                              const Sha256Digest& digest, std::string_view requiredPublisher);

}  // namespace tarnel::download
