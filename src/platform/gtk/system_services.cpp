#include "platform/gtk/system_services.h"

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rendering_mode.h"

namespace qv::platform::gtk {
namespace {

Result<GObjectPtr<GAppInfo>> default_app_info(std::string_view content_type) {
  const std::string type(content_type);
  GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type(type.c_str(), FALSE));
  if (!info) return fail("no application is set to open files of type " + type);
  return info;
}

}  // namespace

Result<std::string> default_application_for(std::string_view content_type) {
  auto info = default_app_info(content_type);
  if (!info) return fail(std::move(info.error()));
  const char* name = g_app_info_get_display_name(info->get());
  return std::string(name != nullptr ? name : "");
}

Result<void> open_file_with_default_application(const std::filesystem::path& file,
                                                std::string_view content_type) {
  auto info = default_app_info(content_type);
  if (!info) return fail(std::move(info.error()));
  GObjectPtr<GFile> target(g_file_new_for_path(file.c_str()));
  GList files{target.get(), nullptr, nullptr};
  const GObjectPtr<GAppLaunchContext> context = launch_context_for_other_programs();
  GError* raw_error = nullptr;
  if (!g_app_info_launch(info->get(), &files, context.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "the application could not be started");
  }
  return {};
}

}  // namespace qv::platform::gtk
