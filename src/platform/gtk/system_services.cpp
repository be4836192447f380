/*
 * Finds the application's data folder, its own path and its arguments, and hands packages to the
 * desktop's default application. Installing goes through layers: hand_over_installer() repeats
 * check_installer() and then opens the file, and both steps look the handler up through
 * default_app_info(). Failures come back as a Result with a text, except in
 * command_line_arguments(), which then returns an empty list.
 */
#include "platform/gtk/system_services.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <fstream>
#include <utility>

#include "platform/gtk/disk_room.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rendering_mode.h"

namespace qv::platform::gtk {
namespace {

constexpr int kPrivateDirectoryMode = 0700;

Result<GObjectPtr<GAppInfo>> default_app_info(std::string_view content_type) {
  const std::string type(content_type);
  // FALSE also admits applications that take only local paths and no URIs, which is enough for
  // opening a local file.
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
  // A one-element list on the stack: GIO only reads it during the launch, and `target` keeps its
  // own reference.
  GList files{target.get(), nullptr, nullptr};
  const GObjectPtr<GAppLaunchContext> context = launch_context_for_other_programs();
  GError* raw_error = nullptr;
  if (!g_app_info_launch(info->get(), &files, context.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "the application could not be started");
  }
  return {};
}

Result<std::filesystem::path> LinuxSystemServices::app_data_directory() const {
  const char* data_home = g_get_user_data_dir();
  if (data_home == nullptr || *data_home == '\0') {
    return fail("the user's data directory is unknown");
  }
  return std::filesystem::path(data_home) / identifier_;
}

Result<void> LinuxSystemServices::create_directory(const std::filesystem::path& path) {
  const std::string text = path.string();
  // Succeeds too when the folder is already there; the mode goes only to folders made here,
  // missing parents included.
  if (g_mkdir_with_parents(text.c_str(), kPrivateDirectoryMode) != 0) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    return fail("cannot create directory " + text + ": " + g_strerror(error));
  }
  // The engine writes its files later and quietly; an unusable folder has to show now.
  if (g_access(text.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    return fail("cannot write to directory " + text + ": " + g_strerror(error));
  }
  if (short_of_room(text)) return fail(no_room_text(text));
  return {};
}

Result<std::filesystem::path> LinuxSystemServices::executable_path() const {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot determine the program's own path: " + error.message());
  return path;
}

std::vector<std::string> LinuxSystemServices::command_line_arguments() const {
  // The kernel's copy: NUL-terminated arguments, the program first.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  // The bytes app NUL -v NUL NUL give app, -v and an empty argument, which is kept; the last NUL
  // adds no further one.
  for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

Result<void> LinuxSystemServices::check_installer(const InstallerHandoff& installer) {
  if (installer.form != InstallerHandoff::Form::kPackage) {
    return fail("an installer program cannot be started on this system");
  }
  if (auto handler = default_application_for(installer.content_type); !handler) {
    return fail(std::move(handler.error()));
  }
  return {};
}

Result<void> LinuxSystemServices::hand_over_installer(const InstallerHandoff& installer) {
  // Checked here as well, so that a caller that skipped check_installer() gets the same refusal
  // for a form other than kPackage.
  if (auto checked = check_installer(installer); !checked) return checked;
  return open_file_with_default_application(installer.file, installer.content_type);
}

}  // namespace qv::platform::gtk
