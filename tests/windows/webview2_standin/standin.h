// The stand-in's common parts: the control channel to the test, the UI thread's task queue, the
// object template with its reference counts and census, and text conversions.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "json.h"

namespace standin {

// Connects to the test named by QV_STANDIN_CONTROL (or notes that there is none) and makes the
// hidden window on the calling thread, which becomes the thread every completion and event is
// delivered on. Idempotent.
void start_channel();
// One report line to the test (or to standard error without one).
void report(const Json& line);
// Runs `task` later on the UI thread, from the message loop, never inside the caller.
void post(std::function<void()> task);
// The test's commands, called on the UI thread (engine.cpp).
void handle_command(const Json& command);

std::string utf8(const wchar_t* text);
std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);
// A copy for the program to free with CoTaskMemFree, as the engine's strings are.
LPWSTR engine_string(const std::wstring& text);
LPWSTR engine_string(const std::string& text);
std::string base64(const std::string& bytes);
std::string hresult_hex(HRESULT result);

// The stand-in's live objects by kind, for the census.
void census_add(const char* kind);
void census_remove(const char* kind);
Json census();

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A COM object of one interface chain (a generated stub class): QueryInterface answers IUnknown
// and every interface of the chain; counted in the census while alive.
template <typename Stub>
class Object : public Stub {
 public:
  Object() { census_add(Stub::kInterfaceName); }
  virtual ~Object() { census_remove(Stub::kInterfaceName); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      last_release();
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || Stub::answers(iid)) {
      *object = static_cast<typename Stub::Interface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  typename Stub::Interface* get() { return this; }

 protected:
  virtual void last_release() {}

 private:
  std::atomic<ULONG> references_{1};
};

#pragma GCC diagnostic pop

// An owning pointer to a COM object, as the program's own ComPtr.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns.
  static Ref adopt(T* pointer) {
    Ref ref;
    ref.pointer_ = pointer;
    return ref;
  }
  // Takes a new reference.
  static Ref retain(T* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    return adopt(pointer);
  }
  Ref(const Ref& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // A new reference for an out parameter.
  template <typename U>
  HRESULT hand_out(U** out) const {
    if (out == nullptr) return E_POINTER;
    *out = pointer_;
    if (pointer_ != nullptr) pointer_->AddRef();
    return S_OK;
  }

 private:
  T* pointer_ = nullptr;
};

template <typename T, typename... Arguments>
Ref<T> make(Arguments&&... arguments) {
  return Ref<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace standin
