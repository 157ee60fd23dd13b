// The finished download held open, unchangeable by others, for running.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "base/wide_text.h"
#include "download/publisher_check.h"
#include "download/sealed_installer.h"

namespace tarnel::download {

std::optional<SealedInstaller> SealForRunning(const std::string& path, const FileIdentity& identity,
                                              const Sha256Digest& digest, std::string_view requiredPublisher) {
  // Others may read it (the elevation does), never write, rename or delete it
  // while the handle is open; a link is opened as itself, not followed.
  const HANDLE handle = CreateFileW(base::Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::shared_ptr<void> hold(handle, [](void* held) { CloseHandle(held); });
  if (IdentityOfOpenFile(reinterpret_cast<std::intptr_t>(handle)) != identity) return std::nullopt;
  Sha256 hash;
  std::vector<char> buffer(std::size_t{1} << 20);
  DWORD got = 0;
  while (true) {
    if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    hash.Update(buffer.data(), got);
  }
  if (hash.Final() != digest) return std::nullopt;
  // The signature is read through the same handle: what it covers is what runs.
  if (!requiredPublisher.empty()) {
    if (const auto refusal = CheckPublisher(reinterpret_cast<std::intptr_t>(handle), path, requiredPublisher)) {
      std::fprintf(stderr, "tarnel: install refused: %s\n", refusal->c_str());
      return std::nullopt;
    }
  }
  return SealedInstaller{path, std::move(hold)};
}

}  // namespace tarnel::download
