#pragma once
// The little COM the window needs: WebView2 answers through callback objects with one Invoke each,
// made here from lambdas, and hands out strings the caller frees.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <utility>

#include "WebView2.h"
#include "platform/windows/wide.h"

namespace shell::webview2 {

using Microsoft::WRL::ComPtr;

template <class Interface, class Function, class... Args>
class Callback final : public Interface {
 public:
  Callback(const IID& id, Function function) : id_(id), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id != IID_IUnknown && id != id_) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  const IID& id_;
  Function function_;
  std::atomic<ULONG> references_{1};
};

template <class Interface, class Function, class... Args>
ComPtr<Interface> make_callback(const IID& id, Function function, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)) {
  ComPtr<Interface> made;
  made.Attach(new Callback<Interface, Function, Args...>(id, std::move(function)));
  return made;
}

// A handler of the given interface whose Invoke calls the function.
template <class Interface, class Function>
ComPtr<Interface> callback(const IID& id, Function function) {
  return make_callback<Interface>(id, std::move(function), &Interface::Invoke);
}

// A string WebView2 allocated, as UTF-8, freed.
inline std::string take_text(LPWSTR text) {
  std::string utf8 = text ? platform::windows::to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return utf8;
}

}  // namespace shell::webview2
