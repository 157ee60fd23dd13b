/*
 * Stands in for the whole platform in tests. Each call with an effect is written as one text line
 * to `calls` (desktop calls go to `desktopCalls`), and answers come from public fields the test
 * sets. Browser setup works through queued tasks: CreateEnvironment queues a FakeEnvironment, and
 * that environment's CreateController queues a FakeController owning the FakeView that the
 * platform keeps in `view_`, where DeliverPageMessage later finds the page handler. Window
 * messages go through the WindowHandle made in Create, or straight to the target in DeliverHeld.
 * Posts become tasks that RunPosted drains on the caller's thread. One mutex guards the call
 * lists, tasks, held messages and page messages.
 */
#include "support/fake_platform.h"

#include <algorithm>

namespace tarnel::test {

using namespace platform;

namespace {
// Formats a rectangle as "left top right bottom", e.g. {0, 0, 480, 325} becomes "0 0 480 325".
std::string RectText(const Rect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}
std::string Flag(bool value) { return value ? "1" : "0"; }
// Window positions stay in the 16-bit range X11 gives them.
int Clamp16(int value) { return std::max(-32768, std::min(32767, value)); }
// Each edge is clamped on its own, so a rectangle from 0 to 40000 becomes 0 to 32767 and its width
// shrinks with it.
Rect ClampRect(const Rect& r) { return Rect{Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom)}; }
}  // namespace

// Keeps no values: each setter only records a "Settings.<name> 1|0" line, so tests check the
// settings through the order of recorded calls.
class FakeSettings : public IWebViewSettings {
 public:
  explicit FakeSettings(FakePlatform& p) : p_(p) {}
  void PutIsScriptEnabled(bool v) override { p_.Record("Settings.IsScriptEnabled " + Flag(v)); }
  void PutAreDefaultScriptDialogsEnabled(bool v) override {
    p_.Record("Settings.AreDefaultScriptDialogsEnabled " + Flag(v));
  }
  void PutIsWebMessageEnabled(bool v) override { p_.Record("Settings.IsWebMessageEnabled " + Flag(v)); }
  void PutAreDevToolsEnabled(bool v) override { p_.Record("Settings.AreDevToolsEnabled " + Flag(v)); }
  void PutAreDefaultContextMenusEnabled(bool v) override {
    p_.Record("Settings.AreDefaultContextMenusEnabled " + Flag(v));
  }

 private:
  FakePlatform& p_;
};

class FakeView : public IWebView {
 public:
  // The settings share the platform, so their lines fall into the same call list, between the
  // view's own calls.
  explicit FakeView(FakePlatform& p) : p_(p), settings_(p) {}
  IWebViewSettings& GetSettings() override { return settings_; }
  void Navigate(const std::string& url) override { p_.Record("Navigate " + url); }
  // Only the last handler is kept; DeliverPageMessage calls it.
  void AddWebMessageReceived(WebMessageReceived handler) override {
    p_.Record("AddWebMessageReceived");
    handler_ = std::move(handler);
  }
  // Besides the call line, the text goes to `pageMessages_` under the mutex, because
  // pageMessages() copies that list under the same lock.
  void PostWebMessageAsJson(const std::string& json) override {
    p_.Record("PostWebMessageAsJson " + json);
    std::lock_guard lock(p_.mutex_);
    p_.pageMessages_.push_back(json);
  }
  // Public so that FakePlatform::DeliverPageMessage can call it; empty until
  // AddWebMessageReceived.
  WebMessageReceived handler_;

 private:
  FakePlatform& p_;
  FakeSettings settings_;
};

class FakeController : public IWebController {
 public:
  FakeController(FakePlatform& p, std::shared_ptr<FakeView> view) : p_(p), view_(std::move(view)) {}
  // Each call returns the same view, which is also the platform's `view_`.
  std::shared_ptr<IWebView> GetCoreWebView2() override { return view_; }
  void PutBounds(const Rect& bounds) override { p_.Record("PutBounds " + RectText(bounds)); }

 private:
  FakePlatform& p_;
  std::shared_ptr<FakeView> view_;
};

class FakeEnvironment : public IWebEnvironment {
 public:
  explicit FakeEnvironment(FakePlatform& p) : p_(p) {}
  // The call is recorded at once, but the completion runs only when the queued task runs. On
  // failure it gets nullptr and `view_` is left as it was. Otherwise a new view replaces `view_`,
  // so page messages go to the newest one.
  void CreateController(ControllerCompleted completed) override {
    p_.Record("CreateController");
    // The environment may be gone when the task runs; only the platform is used.
    p_.Schedule([&p = p_, completed = std::move(completed)] {
      if (p.createControllerFails) return completed(nullptr);
      p.view_ = std::make_shared<FakeView>(p);
      completed(std::make_shared<FakeController>(p, p.view_));
    });
  }

 private:
  FakePlatform& p_;
};

// The same object is passed for all five parts of `platform_`, so each interface reached through
// it lands here.
FakePlatform::FakePlatform() : platform_{*this, *this, *this, *this, *this} {}

// Destroys the window handle so that nothing posted after the platform is gone reaches the window.
FakePlatform::~FakePlatform() { DestroyWindow(); }

// Swapping under the lock hands back everything recorded so far and leaves an empty list, so the
// next comparison sees only newer calls.
std::vector<std::string> FakePlatform::TakeCalls() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  result.swap(calls);
  return result;
}

void FakePlatform::Record(std::string line) {
  std::lock_guard lock(mutex_);
  calls.push_back(std::move(line));
}

std::vector<std::string> FakePlatform::TakeDesktopCalls() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  result.swap(desktopCalls);
  return result;
}

void FakePlatform::RecordDesktop(std::string line) {
  std::lock_guard lock(mutex_);
  desktopCalls.push_back(std::move(line));
}

void FakePlatform::SetTaskbarProgress(const TaskbarProgress& progress) {
  switch (progress.state) {
    case TaskbarState::kNone: RecordDesktop("Progress none"); break;
    case TaskbarState::kNormal:
      RecordDesktop("Progress normal " + std::to_string(progress.now) + "/" + std::to_string(progress.total));
      break;
    case TaskbarState::kError:
      RecordDesktop("Progress error " + std::to_string(progress.now) + "/" + std::to_string(progress.total));
      break;
  }
}

void FakePlatform::RequestAttention(const AttentionRequest& request) {
  RecordDesktop("Attention " + request.appName + " | " + request.summary + " | " + request.body +
                (request.failed ? " | failed" : ""));
}

std::vector<std::string> FakePlatform::pageMessages() const {
  std::lock_guard lock(mutex_);
  return pageMessages_;
}

// The notify comes after the lock is released, so a woken RunPostedUntil does not block at once on
// the mutex.
void FakePlatform::Schedule(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  arrived_.notify_all();
}

// The handle gets two callbacks. Posts go to Schedule. Dispatch goes to the target, except that
// with `holdPosts` a message from WM_USER up is stored instead. `heldCount_` is incremented before
// use, so the first held id is 1, and the held message answers 0. The result of WM_CREATE is
// returned, and DoModal treats -1 as a failed creation.
LRESULT FakePlatform::Create(IMessageTarget& target) {
  target_ = &target;
  handle_ = WindowHandle::Create([this](std::function<void()> task) { Schedule(std::move(task)); },
                                 [this](std::uint32_t m, WPARAM w, LPARAM l) {
                                   if (holdPosts && m >= WM_USER) {
                                     std::lock_guard lock(mutex_);
                                     held_.push_back(HeldMessage{++heldCount_, m, w, l});
                                     return LRESULT{0};
                                   }
                                   return target_->WindowProc(m, w, l);
                                 });
  return handle_->SendMessage(WM_CREATE, 0, 0);
}

LRESULT FakePlatform::InitDialog() { return handle_->SendMessage(WM_INITDIALOG, 0, 0); }

// Each task is taken under the lock but run outside it, so it may Schedule more; those run in this
// same call. Once EndDialog has set a result, the rest stays queued.
size_t FakePlatform::RunPosted() {
  size_t count = 0;
  while (!ended()) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++count;
  }
  return count;
}

// Drains the queue, checks `done`, then waits for a new task or the deadline. Because the wait's
// predicate reads `tasks_` under the lock, a task scheduled between RunPosted and the wait is not
// missed. For example, with a 100 ms timeout and a task arriving at 30 ms, the wait wakes, the
// task runs and `done` is checked again. On timeout `done` gets one last check.
bool FakePlatform::RunPostedUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    RunPosted();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
      // `done` may read what the lock guards.
      lock.unlock();
      return done();
    }
  }
}

std::vector<FakePlatform::HeldMessage> FakePlatform::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

// The message is copied and erased under the lock, but WindowProc runs outside it, because the
// window may post or record, and those take the same non-recursive mutex. `holdPosts` is not
// consulted here, so the message is not held a second time.
bool FakePlatform::DeliverHeld(std::uint64_t id) {
  HeldMessage message;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(held_.begin(), held_.end(), [id](const HeldMessage& m) { return m.id == id; });
    if (found == held_.end()) return false;
    message = *found;
    held_.erase(found);
  }
  target_->WindowProc(message.message, message.wParam, message.lParam);
  return true;
}

// The text is passed on unchanged, nullopt included.
bool FakePlatform::DeliverPageMessage(const std::optional<std::string>& text) {
  if (!view_ || !view_->handler_) return false;
  view_->handler_(text);
  return true;
}

// Does nothing before Create. `handle_` stays set, so Handle() still returns the destroyed handle.
void FakePlatform::DestroyWindow() {
  if (handle_) handle_->Destroy();
}

// The modal run is Create, InitDialog, draining the queue, DestroyWindow. If WM_CREATE answers -1,
// WM_INITDIALOG is never sent. The result is -1 when the queue emptied without EndDialog.
int FakePlatform::DoModal(IMessageTarget& target) {
  Record("DoModal");
  if (Create(target) == -1) {
    DestroyWindow();
    return -1;
  }
  InitDialog();
  RunPosted();
  DestroyWindow();
  return endResult_.value_or(-1);
}

// RunPosted notices `ended()` and stops after the task that called this.
void FakePlatform::EndDialog(int result) {
  Record("EndDialog " + std::to_string(result));
  endResult_ = result;
}

// Before Create there is no handle, so size changes only update `windowRect_` and send no WM_SIZE.
void FakePlatform::Resize(int cx, int cy, unsigned kind) {
  if (handle_) handle_->SendMessage(WM_SIZE, kind, MakeSizeLParam(cx, cy));
}

// Without SWP_NOMOVE the window moves and keeps its size; without SWP_NOSIZE the size changes from
// the (new) top-left. WM_SIZE follows only if width or height changed. Example: from
// {0,0,480,325}, SetWindowPos(100,50,800,600,0) gives {100,50,900,650} and sends an 800x600
// WM_SIZE. A move with SWP_NOSIZE sends none.
void FakePlatform::SetWindowPos(int x, int y, int cx, int cy, unsigned flags) {
  Record("SetWindowPos " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " " +
         std::to_string(cy) + " " + std::to_string(flags));
  Rect r = windowRect_;
  if (!(flags & SWP_NOMOVE)) r = Rect{x, y, x + r.Width(), y + r.Height()};
  if (!(flags & SWP_NOSIZE)) r.right = r.left + cx, r.bottom = r.top + cy;
  r = ClampRect(r);
  const bool resized = r.Width() != windowRect_.Width() || r.Height() != windowRect_.Height();
  windowRect_ = r;
  if (resized) Resize(r.Width(), r.Height(), SIZE_RESTORED);
}

void FakePlatform::SetAppIcon() { Record("SetAppIcon"); }

// Both minimise commands make the window iconic, but only SW_SHOWMINIMIZED sends WM_SIZE (0x0).
// Maximising takes `workArea` as the rectangle, unclamped. Other commands only record and clear
// `iconic_`.
void FakePlatform::ShowWindow(int command) {
  Record("ShowWindow " + std::to_string(command));
  iconic_ = command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
  if (command == SW_SHOWMAXIMIZED) {
    windowRect_ = workArea;
    Resize(windowRect_.Width(), windowRect_.Height(), SIZE_MAXIMIZED);
  } else if (command == SW_SHOWMINIMIZED) {
    Resize(0, 0, SIZE_MINIMIZED);
  } else if (command == SW_SHOWNORMAL) {
    Resize(windowRect_.Width(), windowRect_.Height(), SIZE_RESTORED);
  }
}

void FakePlatform::SetWindowText(const std::string& text) {
  Record("SetWindowText " + text);
  windowText_ = text;
}

// There is no frame, so the client area is the whole window size placed at the origin.
Rect FakePlatform::GetClientRect() { return Rect{0, 0, windowRect_.Width(), windowRect_.Height()}; }

// Adds the window's top-left, e.g. window at (100,50) and point (10,20) give (110,70).
Point FakePlatform::ClientToScreen(Point point) { return Point{point.x + windowRect_.left, point.y + windowRect_.top}; }

// Unlike SetWindowPos, this sends no WM_SIZE even when the size changes.
void FakePlatform::MoveWindow(const Rect& rect, bool repaint) {
  Record("MoveWindow " + RectText(rect) + " " + Flag(repaint));
  windowRect_ = ClampRect(rect);
}

void FakePlatform::SetCapture() {
  Record("SetCapture");
  captured_ = true;
}

void FakePlatform::ReleaseCapture() {
  Record("ReleaseCapture");
  captured_ = false;
}

// Centres in the work area, then keeps the top-left inside it. With a work area of 1920x1040 and a
// window of 480x325, left is 720 and top is (1040-325)/2 = 357. A window wider than the work area
// is pinned to its left edge, because the max wins over the min.
void FakePlatform::CenterWindow() {
  Record("CenterWindow");
  const int w = windowRect_.Width(), h = windowRect_.Height();
  int left = workArea.left + (workArea.Width() - w) / 2;
  int top = workArea.top + (workArea.Height() - h) / 2;
  left = std::max(workArea.left, std::min(left, workArea.right - w));
  top = std::max(workArea.top, std::min(top, workArea.bottom - h));
  windowRect_ = Rect{left, top, left + w, top + h};
}

// The hook runs after the line is recorded and before the answer is returned, so lines it causes
// follow the MessageBox line.
int FakePlatform::MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  Record("MessageBox " + text + " | " + caption + " | " + std::to_string(type));
  // Like a real box, its nested loop may go on delivering page messages.
  if (whileMessageBox) whileMessageBox();
  return messageBoxResult;
}

// Each filter is appended as " [name|pattern]". Without a `saveDialog` hook the answer is nullopt,
// as when the dialog is cancelled.
std::optional<std::string> FakePlatform::ShowSaveDialog(const SaveDialogOptions& options) {
  std::string line = "ShowSaveDialog " + options.initialName + " ext=" + options.defaultExtension +
                     " overwritePrompt=" + Flag(options.overwritePrompt);
  for (const auto& f : options.filters) line += " [" + f.name + "|" + f.pattern + "]";
  Record(line);
  return saveDialog ? saveDialog(options) : std::nullopt;
}

// `createEnvironmentFails` is read when the task runs, not now, so a test can change it between
// this call and RunPosted. The same holds for `createControllerFails`.
void FakePlatform::CreateEnvironment(EnvironmentCompleted completed) {
  Record("CreateEnvironment");
  Schedule([this, completed = std::move(completed)] {
    if (createEnvironmentFails) return completed(nullptr);
    completed(std::make_shared<FakeEnvironment>(*this));
  });
}

// Reports success every time; the URL appears only in the call line.
bool FakePlatform::OpenUrl(const std::string& url) {
  Record("OpenUrl " + url);
  return true;
}

// The failure callback is queued only when `elevationRefused` is set; otherwise it is dropped
// uncalled.
void FakePlatform::RunElevated(const ElevatedProgram& program, std::function<void()> failed) {
  Record("RunElevated " + program.path);
  elevated = program;
  if (elevationRefused) Schedule(std::move(failed));
}

void FakePlatform::RevealFile(const std::string& path) { Record("RevealFile " + path); }
void FakePlatform::OpenFolder(const std::string& folder) { Record("OpenFolder " + folder); }

}  // namespace tarnel::test
