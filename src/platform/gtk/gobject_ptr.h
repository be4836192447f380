// Owning pointers for GLib's reference-counted and heap objects.
#pragma once

#include <glib-object.h>

#include <memory>

namespace qv::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to `object` (which may be floating) for the caller to own.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Owns `variant`, sinking it if it is floating.
inline GVariantPtr own(GVariant* variant) {
  return GVariantPtr(variant != nullptr ? g_variant_ref_sink(variant) : nullptr);
}

}  // namespace qv::platform::gtk
