// Owners for the system's handles and COM pointers, so that every path releases what it got.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace qv::platform::win32 {

// A handle released by `Release` once its owner goes; the null handle is never released.
template <class T, auto Release>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, T{}));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }
  T release() { return std::exchange(value_, T{}); }
  void reset(T value = T{}) {
    if (value_ != T{}) Release(value_);
    value_ = value;
  }

 private:
  T value_{};
};

namespace detail {
inline void delete_gdi_object(HGDIOBJ object) {
  DeleteObject(object);
}
inline void destroy_icon(HICON icon) {
  DestroyIcon(icon);
}
inline void destroy_window(HWND window) {
  DestroyWindow(window);
}
inline void release_screen_dc(HDC dc) {
  ReleaseDC(nullptr, dc);
}
}  // namespace detail

using IconHandle = Owned<HICON, &detail::destroy_icon>;
using BitmapHandle = Owned<HBITMAP, &detail::delete_gdi_object>;
using WindowHandle = Owned<HWND, &detail::destroy_window>;
using ScreenDc = Owned<HDC, &detail::release_screen_dc>;

// A COM interface pointer holding one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For functions that hand out a new reference: releases the old one first.
  T** put() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace qv::platform::win32
