/*
 * Shows the shell's Save dialog and returns the chosen file-system path as UTF-8, or nullopt on
 * any failure or cancel. RunSaveDialog keeps a COM apartment for the whole call and creates an
 * IFileSaveDialog. It then sets the flags from SaveDialogFlags, the file types built by
 * DialogFileTypes, the default extension and the initial name, and shows the dialog modally over
 * `owner`. Each ComPtr is declared after `com`, so every interface is released before the
 * apartment ends.
 */
#include "platform/win32/save_dialog.h"

#include "base/wide_text.h"
#include "platform/win32/com_apartment.h"

namespace tarnel::platform::win32 {
namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
class ComPtr {
 public:
  // Holds one reference and releases it once. Copying is deleted, so that reference cannot be
  // released twice.
  ComPtr() = default;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  // Hands out the slot without releasing any held pointer; this file calls it only while the
  // ComPtr is still empty.
  T** out() { return &p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

// A filter with an empty pattern is skipped, and a filter without a name is shown under its
// pattern. Entry i pairs names_[i] with patterns_[i], and its pointers stay valid only while this
// object lives.
DialogFileTypes::DialogFileTypes(const std::vector<FileFilter>& filters) {
  names_.reserve(filters.size());
  patterns_.reserve(filters.size());
  for (const FileFilter& filter : filters) {
    if (filter.pattern.empty()) continue;
    names_.push_back(base::Utf8ToWide(filter.name.empty() ? filter.pattern : filter.name));
    patterns_.push_back(base::Utf8ToWide(filter.pattern));
  }
  // Pointers are taken once the vectors no longer grow.
  entries_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) entries_.push_back({names_[i].c_str(), patterns_[i].c_str()});
}

// Strips every leading dot, so ".txt" and "..txt" both give "txt". "." gives an empty string,
// which RunSaveDialog takes to mean no default extension.
std::wstring DialogDefaultExtension(const std::string& extension) {
  std::size_t start = 0;
  while (start < extension.size() && extension[start] == '.') ++start;
  return base::Utf8ToWide(std::string_view(extension).substr(start));
}

DWORD SaveDialogFlags(DWORD current, bool overwritePrompt) {
  // The result is limited to file-system items, and the dialog does not change the process's
  // current directory.
  DWORD flags = current | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (overwritePrompt) {
    flags |= FOS_OVERWRITEPROMPT;
  } else {
    // Cleared explicitly, because the dialog's current options may already include the overwrite
    // prompt.
    flags &= ~static_cast<DWORD>(FOS_OVERWRITEPROMPT);
  }
  return flags;
}

std::optional<std::string> RunSaveDialog(HWND owner, const SaveDialogOptions& options) {
  const ComApartment com;
  if (!com.ok()) return std::nullopt;
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(dialog.out())))) {
    return std::nullopt;
  }
  // If GetOptions fails, `current` stays 0 and only the flags added here are set.
  FILEOPENDIALOGOPTIONS current = 0;
  dialog->GetOptions(&current);
  dialog->SetOptions(SaveDialogFlags(current, options.overwritePrompt));
  const DialogFileTypes filters(options.filters);
  if (!filters.entries().empty()) {
    dialog->SetFileTypes(static_cast<UINT>(filters.entries().size()), filters.entries().data());
    // The type index is one-based, so 1 selects the first filter.
    dialog->SetFileTypeIndex(1);
  }
  if (const std::wstring extension = DialogDefaultExtension(options.defaultExtension); !extension.empty()) {
    dialog->SetDefaultExtension(extension.c_str());
  }
  // The temporary wide string lasts until the end of the full expression, which covers the
  // SetFileName call.
  if (!options.initialName.empty()) dialog->SetFileName(base::Utf8ToWide(options.initialName).c_str());

  // Cancelling answers HRESULT_FROM_WIN32(ERROR_CANCELLED).
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out())) || item.get() == nullptr) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::string result = base::WideToUtf8(path);
  // GetDisplayName allocated the string with the COM task allocator, so it is freed here once it
  // has been converted.
  CoTaskMemFree(path);
  return result;
}

}  // namespace tarnel::platform::win32
