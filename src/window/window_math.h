#pragma once
// Window arithmetic of the page's window commands.
#include <cstdint>

namespace tarnel::window {

// A page size in device pixels at 96 DPI scaled to the screen's DPI: the
// product as a 32-bit unsigned value, then a truncating division.
constexpr int ScaleForDpi(int value, unsigned dpi) {
  return static_cast<int>(static_cast<std::uint32_t>(dpi * static_cast<std::uint32_t>(value)) / 96u);
}

// The smallest window a page can ask for.
inline constexpr int kMinWindowWidth = 120;
inline constexpr int kMinWindowHeight = 80;

// A window size the screen can show: at least the minimum, at most the work
// area (an empty work area bounds nothing). A page that asks for -1 or
// INT_MAX gets a usable window, not one the window system chokes on.
constexpr int ClampWindowExtent(int value, int minimum, int available) {
  if (available > 0 && value > available) value = available;
  return value < minimum ? minimum : value;
}

}  // namespace tarnel::window
