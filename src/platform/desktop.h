#pragma once
// What the application shows of itself outside its window: the download's
// progress on its taskbar button (or launcher entry), and a call for the
// user's attention when a download ends while the window is in the
// background. UI thread only; nothing here waits for the desktop to answer.
#include <cstdint>
#include <string>

namespace tarnel::platform {

enum class TaskbarState {
  kNone,    // no progress shown
  kNormal,  // a download runs: now of total
  kError,   // the last download failed
};

struct TaskbarProgress {
  TaskbarState state = TaskbarState::kNone;
  std::uint64_t now = 0;    // bytes so far
  std::uint64_t total = 0;  // bytes in all; 0 while unknown
  bool operator==(const TaskbarProgress&) const = default;
};

// What the user is told when the window wants attention.
struct AttentionRequest {
  std::string appName;  // the package's name
  std::string summary;  // the package's name
  std::string body;     // "Download complete", or why the download failed
  bool failed = false;
};

class IDesktop {
 public:
  virtual ~IDesktop() = default;
  // Before the main window is made: the name the desktop knows this build by,
  // "tarnel-<downloader_id>", the id of the menu entry a vendor installs. The
  // window is matched to that entry (and its icon) by it.
  virtual void SetDesktopId(const std::string& id) = 0;
  // The progress on the window's taskbar button or launcher entry. Cheap:
  // called with every progress notice the page gets.
  virtual void SetTaskbarProgress(const TaskbarProgress& progress) = 0;
  // Whether the main window is the active one (it has the keyboard focus).
  virtual bool IsWindowActive() = 0;
  // Draws the user to the window (flashes its button, marks it urgent, shows
  // a desktop notification where there is one); undone once the window
  // comes to the front.
  virtual void RequestAttention(const AttentionRequest& request) = 0;
};

}  // namespace tarnel::platform
