/*
 * Makes the shared WebKit context and hands out views. SetUserDataKey fixes the key and starts a
 * spare view. TakeView gives out that spare once and fresh views after it. WebContext creates the
 * context lazily from whatever key is set at that moment.
 */
#include "platform/gtk/gtk_browser_platform.h"

#include <iostream>
#include <utility>

#include "platform/gtk/gtk_web_environment.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/web_context.h"

namespace tarnel::platform::gtk {

void GtkBrowserPlatform::CreateEnvironment(EnvironmentCompleted completed) {
  const auto handle = window_.Handle();
  PostToMainLoop([this, handle, completed = std::move(completed)] {
    // A null handle does not drop the request; only a handle whose window has since gone does.
    if (handle && !handle->IsWindow()) return;
    completed(std::make_shared<GtkWebEnvironment>(window_, *this));
  });
}

void GtkBrowserPlatform::SetUserDataKey(const std::string& key) {
  if (context_ && key == userDataKey_) return;  // named again: nothing changes
  if (context_) {
    std::cerr << "tarnel: the browser data key came after the first view; it is ignored\n";
    return;
  }
  userDataKey_ = key;
  // Its processes start now, in parallel with what the application does
  // before its main loop runs.
  spare_ = GtkWebView::Create(shell_, WebContext());
  if (spare_) spare_->StartWebProcess();
}

std::shared_ptr<GtkWebView> GtkBrowserPlatform::TakeView() {
  if (spare_) return std::exchange(spare_, nullptr);
  return GtkWebView::Create(shell_, WebContext());
}

WebKitWebContext* GtkBrowserPlatform::WebContext() {
  if (!context_) context_ = NewWebContext(userDataKey_);
  return context_.get();
}

}  // namespace tarnel::platform::gtk
