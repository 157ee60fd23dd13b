/*
 * Records the values the host sets on the controller and lets the test finish controller creation:
 * the environment holds the creation handler until CompleteController invokes and releases it.
 */
#include "fake_controller.h"

namespace tarnel::platform::win32::webview2::testing {

HRESULT FakeController::put_IsVisible(BOOL value) {
  visibility.push_back(value);
  return S_OK;
}

HRESULT FakeController::put_Bounds(RECT value) {
  bounds.push_back(value);
  return S_OK;
}

HRESULT FakeController::Close() {
  ++closes;
  return S_OK;
}

HRESULT FakeController::get_CoreWebView2(ICoreWebView2** value) {
  *value = nullptr;
  // The out value is already null, so a failure chosen through getWebviewResult hands back
  // nothing; on success the caller owns one added reference to the view.
  if (FAILED(getWebviewResult)) return getWebviewResult;
  view->AddRef();
  *value = view->Get();
  return S_OK;
}

HRESULT FakeController::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  backgrounds.push_back(value);
  // Once set, the flag stays true even when later backgrounds follow.
  if (!view->navigations.empty()) backgroundAfterNavigation = true;
  return S_OK;
}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(HWND parent,
                                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
  parents.push_back(parent);
  if (FAILED(createResult)) return createResult;
  HoldHandler(handler, h);
  return S_OK;
}

void FakeEnvironment::CompleteController(HRESULT result, ICoreWebView2Controller* controller) {
  if (handler == nullptr) return;
  handler->Invoke(result, controller);
  ReleaseHandler(handler);
}

}  // namespace tarnel::platform::win32::webview2::testing
