#pragma once
// A COM handler object around a std::function, for the WebView2 SDK's
// handler interfaces (IUnknown plus one Invoke). It overrides the SDK's own
// Invoke, so arguments that do not match the interface do not compile. The
// object answers QueryInterface for IUnknown and its own IID, counts
// references atomically and deletes itself at the last Release.
#include "platform/win32/windows_api.h"

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace tarnel::platform::win32::webview2 {

// Handler objects alive in the process; the tests check that none leak.
inline std::atomic<long>& LiveComCallbacks() {
  static std::atomic<long> count{0};
  return count;
}

template <typename Interface, const IID& kIid, typename... Args>
class ComCallback final : public Interface {
 public:
  using Function = std::function<void(Args...)>;

  // A new object holding one reference, which the caller releases.
  static Interface* Create(Function function) { return new ComCallback(std::move(function)); }

  ComCallback(const ComCallback&) = delete;
  ComCallback& operator=(const ComCallback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kIid)) {
      *result = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *result = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    // Held for the call: the function may drop the last outside reference.
    AddRef();
    if (function_) function_(args...);
    Release();
    return S_OK;
  }

 private:
  explicit ComCallback(Function function) : function_(std::move(function)) { ++LiveComCallbacks(); }
  // Only Release deletes.
  virtual ~ComCallback() { --LiveComCallbacks(); }

  std::atomic<ULONG> references_{1};
  Function function_;
};

}  // namespace tarnel::platform::win32::webview2
