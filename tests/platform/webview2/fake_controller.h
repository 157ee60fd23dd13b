/*
 * Declares the controller fake and the environment fake that hands it to the host. The environment
 * records each parent window and keeps the creation handler of the last successful create, and
 * CompleteController does nothing unless such a create came first. Once the host has the
 * controller, the controller's public vectors show what it set, in call order. Both fakes get
 * their reference counting from FakeUnknown and choose through Answers which interfaces
 * QueryInterface hands out.
 */
#pragma once
// Recording fakes of the controller (an ICoreWebView2Controller2 that can
// answer as a plain ICoreWebView2Controller only) and of the environment.
#include <vector>

#include "fake_unknown.h"
#include "fake_web_view.h"

namespace tarnel::platform::win32::webview2::testing {

class FakeController final : public FakeUnknown<ICoreWebView2Controller2> {
 public:
  // `withController2`: answers ICoreWebView2Controller2.
  FakeController(FakeWebView* view, bool withController2) : view(view), withController2(withController2) {}

  TARNEL_FAKE_UNUSED(get_IsVisible, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
  TARNEL_FAKE_UNUSED(get_Bounds, RECT*)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
  TARNEL_FAKE_UNUSED(get_ZoomFactor, double*)
  TARNEL_FAKE_UNUSED(put_ZoomFactor, double)
  TARNEL_FAKE_UNUSED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_ZoomFactorChanged, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(SetBoundsAndZoomFactor, RECT, double)
  TARNEL_FAKE_UNUSED(MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON)
  TARNEL_FAKE_UNUSED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_MoveFocusRequested, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_GotFocus, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_LostFocus, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler*,
                     EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_AcceleratorKeyPressed, EventRegistrationToken)
  TARNEL_FAKE_UNUSED(get_ParentWindow, HWND*)
  TARNEL_FAKE_UNUSED(put_ParentWindow, HWND)
  TARNEL_FAKE_UNUSED(NotifyParentWindowPositionChanged)
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override;
  TARNEL_FAKE_UNUSED(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR*)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;

  // Not reference counted here: each successful get_CoreWebView2 adds a reference to it, and
  // put_DefaultBackgroundColor reads its navigations.
  FakeWebView* view;
  bool withController2;
  // A failure here is returned by get_CoreWebView2 with a null view.
  HRESULT getWebviewResult = S_OK;
  // Each put_ call appends, so these vectors keep every value in call order, duplicates included.
  std::vector<BOOL> visibility;
  std::vector<RECT> bounds;
  std::vector<COREWEBVIEW2_COLOR> backgrounds;
  // Counts Close calls; the fake still answers every method afterwards.
  int closes = 0;
  // Set when the first navigation already happened as a background was set.
  bool backgroundAfterNavigation = false;

 private:
  // IUnknown is answered by FakeUnknown; ICoreWebView2Controller always, ICoreWebView2Controller2
  // only with withController2, so a host can be tested against both.
  bool Answers(REFIID iid) const override {
    return IsEqualIID(iid, IID_ICoreWebView2Controller) ||
           (withController2 && IsEqualIID(iid, IID_ICoreWebView2Controller2));
  }
};

class FakeEnvironment final : public FakeUnknown<ICoreWebView2Environment> {
 public:
  FakeEnvironment() = default;
  // Invokes the handler of the last CreateCoreWebView2Controller call, then lets it go.
  void CompleteController(HRESULT result, ICoreWebView2Controller* controller);

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  TARNEL_FAKE_UNUSED(CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**)
  TARNEL_FAKE_UNUSED(get_BrowserVersionString, LPWSTR*)
  TARNEL_FAKE_UNUSED(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                     EventRegistrationToken*)
  TARNEL_FAKE_UNUSED(remove_NewBrowserVersionAvailable, EventRegistrationToken)

  HRESULT createResult = S_OK;
  // Appended on every create call, even one that fails through createResult.
  std::vector<HWND> parents;
  // Holds one reference from a successful create; a second create releases the first handler, so
  // only the last one can be completed.
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler = nullptr;

 private:
  // Only the environment interface, besides IUnknown, is answered.
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2Environment); }
};

}  // namespace tarnel::platform::win32::webview2::testing
