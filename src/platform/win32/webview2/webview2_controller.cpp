/*
 * Wraps a WebView2 controller and its core view for the rest of the program, and creates them
 * asynchronously from an environment. CreateController asks the environment for a controller, and
 * its completion handler checks the outcome. It then hands a factory to a once-only deliver step,
 * which runs the factory and the caller's callback later through the UI scheduler. The resulting
 * WebView2Controller owns the controller and a shared WebView2View, and its destructor detaches
 * that view before closing the browser.
 */
#include "platform/win32/webview2/webview2_controller.h"

#include <iostream>

#include "platform/win32/webview2/webview2_callbacks.h"

namespace tarnel::platform::win32::webview2 {

WebView2Controller::WebView2Controller(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view,
                                       const WebView2Context& context)
    : controller_(std::move(controller)) {
  controller_->put_IsVisible(TRUE);
  SetBackground setBackground;
  // Without ICoreWebView2Controller2 the background stays the runtime's own, and setBackground
  // reaches the view empty.
  if (ComPtr<ICoreWebView2Controller2> controller2 =
          controller_.Query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    controller2->put_DefaultBackgroundColor(kDefaultBackground);
    setBackground = [controller2](COREWEBVIEW2_COLOR colour) { controller2->put_DefaultBackgroundColor(colour); };
  }
  view_ = std::make_shared<WebView2View>(std::move(view), context.schedule, context.openInBrowser,
                                         std::move(setBackground), context.scheduleLater);
}

WebView2Controller::~WebView2Controller() {
  // The core may keep the view longer; it stays inert once the browser is closed.
  view_->Detach();
  controller_->Close();
}

void WebView2Controller::PutBounds(const Rect& bounds) {
  const RECT rect{bounds.left, bounds.top, bounds.right, bounds.bottom};
  controller_->put_Bounds(rect);
}

void WebView2Environment::CreateController(ControllerCompleted completed) {
  const UiScheduler schedule = context_.schedule;
  // Without a scheduler nothing can be delivered, so the completion is never called.
  if (!schedule) return;
  // Delivered once, whichever way creation ends.
  auto pending = std::make_shared<ControllerCompleted>(std::move(completed));
  auto deliver = [schedule, pending](std::function<std::shared_ptr<IWebController>()> make) {
    if (!*pending) return;
    // Exchanging the stored callback for null before scheduling makes any later deliver a no-op;
    // the controller itself is built inside the scheduled task, on the UI thread.
    schedule([done = std::exchange(*pending, nullptr), make = std::move(make)] { done(make()); });
  };
  const WebView2Context context = context_;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler =
      ControllerCompletedCallback::Create([deliver, context](HRESULT result, ICoreWebView2Controller* created) {
        ComPtr<ICoreWebView2Controller> controller = ComPtr<ICoreWebView2Controller>::Share(created);
        ComPtr<ICoreWebView2> view;
        // Success needs a succeeded HRESULT and a non-null controller and view; anything else
        // falls through to the failure path.
        if (SUCCEEDED(result) && controller && SUCCEEDED(controller->get_CoreWebView2(view.Receive())) && view) {
          deliver([controller, view, context]() -> std::shared_ptr<IWebController> {
            return std::make_shared<WebView2Controller>(controller, view, context);
          });
          return;
        }
        std::cerr << "tarnel: WebView2 could not create the browser (0x" << std::hex << result << std::dec << ")\n";
        // A controller without its view is closed again.
        if (controller) controller->Close();
        deliver([] { return nullptr; });
      });
  const HWND parent = context_.parent_window ? context_.parent_window() : nullptr;
  const HRESULT started = environment_->CreateCoreWebView2Controller(parent, handler);
  handler->Release();
  // When the start itself fails, null is delivered here; should the handler also report, pending
  // is already empty and that delivery is dropped.
  if (FAILED(started)) {
    std::cerr << "tarnel: WebView2 refused to create the browser (0x" << std::hex << started << std::dec << ")\n";
    deliver([] { return nullptr; });
  }
}

}  // namespace tarnel::platform::win32::webview2
