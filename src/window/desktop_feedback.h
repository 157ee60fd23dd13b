#pragma once
// The download as the desktop shows it beside the page: progress on the
// taskbar button, and a call for attention when the download ends while the
// window is in the background. Fed the very notices the page gets, so it is
// called no more often than the page is told of progress. UI thread only.
//
// Progress: none before the first start; normal from a start on (a repeated
// start keeps the counters shown); error after a failure until the next
// start; none after the finish and after a cancel (the user asked for it:
// no error, no attention).
#include <string>

#include "download/download_controller.h"
#include "platform/platform.h"

namespace tarnel::window {

class DesktopFeedback {
 public:
  explicit DesktopFeedback(platform::Platform& platform) : platform_(platform) {}

  // The package's name from the service, for the notification; without one
  // the window's title is used.
  void SetPackageName(std::string name) { packageName_ = std::move(name); }
  // The notices just sent to the page, in the order it got them.
  void OnNotices(const download::Notices& notices);

 private:
  void Show(const platform::TaskbarProgress& progress);
  // Only when the window is not the active one.
  void AttendIfInactive(std::string body, bool failed);

  platform::Platform& platform_;
  std::string packageName_;
  platform::TaskbarProgress shown_;
  bool finished_ = false;  // a finish was shown; its repeats change nothing
};

}  // namespace tarnel::window
