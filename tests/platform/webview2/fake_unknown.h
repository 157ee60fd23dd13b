#pragma once
// The IUnknown part shared by the recording fakes of the WebView2 COM
// objects. A fake derives from the SDK's interface itself, so a method whose
// signature drifts from the SDK's no longer overrides and the build fails.
// The test owns the fake and its first reference: a balanced host leaves the
// count at 1.
#include "platform/win32/windows_api.h"

#include <unknwn.h>

#include <string>

#include "platform/win32/webview2/webview2_sdk.h"

// A method the host never calls: the fake answers E_NOTIMPL.
#define TARNEL_FAKE_UNUSED(method, ...) \
  HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { return E_NOTIMPL; }

namespace tarnel::platform::win32::webview2::testing {

// A copy of `text` that the receiver frees with CoTaskMemFree, as the runtime hands strings out.
LPWSTR ComStringCopy(const std::wstring& text);

template <typename Interface>
class FakeUnknown : public Interface {
 public:
  FakeUnknown(const FakeUnknown&) = delete;
  FakeUnknown& operator=(const FakeUnknown&) = delete;

  Interface* Get() { return this; }
  ULONG References() const { return references_; }
  int AddRefs() const { return addRefs_; }
  int Releases() const { return releases_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !Answers(iid)) {
      *result = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *result = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++addRefs_;
    return ++references_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ++releases_;
    return --references_;
  }

 protected:
  FakeUnknown() = default;
  virtual ~FakeUnknown() = default;
  // Whether QueryInterface hands out `iid` (IUnknown always).
  virtual bool Answers(REFIID iid) const = 0;

 private:
  ULONG references_ = 1;
  int addRefs_ = 0;
  int releases_ = 0;
};

// Lets go of a handler the fake held.
template <typename Handler>
void ReleaseHandler(Handler*& handler) {
  if (Handler* held = handler) {
    handler = nullptr;
    held->Release();
  }
}

// Holds `handler` (one reference of its own), letting go of the one held before.
template <typename Handler>
void HoldHandler(Handler*& slot, Handler* handler) {
  ReleaseHandler(slot);
  handler->AddRef();
  slot = handler;
}

}  // namespace tarnel::platform::win32::webview2::testing
