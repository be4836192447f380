/*
 * Obtains the shell's taskbar object and sets or clears the overlay icon on a window's button. A
 * failure in open_taskbar() gives null, which set_taskbar_overlay() accepts.
 */
#include "platform/win32/taskbar_overlay.h"

#include "platform/win32/icons.h"

namespace qv::platform::win32 {

ComPtr<ITaskbarList4> open_taskbar() {
  ComPtr<ITaskbarList4> taskbar;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList4,
                              reinterpret_cast<void**>(taskbar.put())))) {
    return {};
  }
  // ITaskbarList must be initialised before its other methods are used.
  if (FAILED(taskbar->HrInit())) return {};
  return taskbar;
}

Result<void> set_taskbar_overlay(ITaskbarList4* taskbar, HWND window, const OverlayImage* image) {
  if (image == nullptr) {
    if (taskbar != nullptr) (void)taskbar->SetOverlayIcon(window, nullptr, nullptr);
    return {};
  }
  // Made even when there is no taskbar, so an unusable picture is reported either way.
  const IconHandle icon = icon_from_rgba(*image, kOverlayImageSize, kOverlayImageSize);
  if (!icon) return fail("cannot make an icon of the overlay picture");
  // The taskbar keeps a copy of its own, so ours goes at once.
  if (taskbar != nullptr) (void)taskbar->SetOverlayIcon(window, icon.get(), nullptr);
  return {};
}

}  // namespace qv::platform::win32
