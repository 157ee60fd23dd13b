/*
 * Gives fakes a copy of a wide string in CoTaskMemAlloc memory, terminator included, for the
 * receiver to free; null if allocation fails.
 */
#include "webview2_fakes.h"

#include <objbase.h>

#include <cstring>

namespace tarnel::platform::win32::webview2::testing {

LPWSTR ComStringCopy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

}  // namespace tarnel::platform::win32::webview2::testing
