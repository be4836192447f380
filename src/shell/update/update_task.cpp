#include "shell/update/update_task.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "platform/main_thread_call.h"
#include "shell/update/installer_kind_marker.h"
#include "shell/update/update_check.h"
#include "shell/update/update_launch.h"
#include "shell/update/update_target.h"
#include "shell/update/update_texts.h"
#include "shell/update/updater.h"

namespace qv {
namespace {

// Names the folder the installer is written to, under the user's temporary folder.
constexpr char kInstallerFolderPrefix[] = "quorvane-update-";

void log_failure(std::string_view phase, std::string_view error) {
  std::string line = kUpdaterLogPrefix;
  line += phase;
  line += error;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Result<std::filesystem::path> temporary_directory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  if (error) return fail(error.message());
  return path;
}

// Everything the task needs, taken on the main thread when it starts: the application itself is
// reached only through work handed to the main thread, which runs only while the event loop does.
// When the loop ends the platform cuts the task's waits and requests short and waits for it.
struct TaskInput {
  platform::Application* app = nullptr;
  std::shared_ptr<platform::MainThreadPort> main_thread;
  std::shared_ptr<platform::HttpClient> http;
  platform::UpdateSettings settings;
  std::string product_name;
  UpdaterEnvironment environment;
  // Handed on to the installer, which starts the program again with them.
  std::vector<std::string> arguments;
  std::optional<std::string> system_root;
  // The form in which this system takes installers.
  platform::InstallerHandoff::Form installer_form = platform::InstallerHandoff::Form::kPackage;
};

Result<bool> ask_user(TaskInput& input, const AvailableUpdate& update) {
  platform::Application* app = input.app;
  const platform::MessageDialogRequest request{
      kUpdateDialogTitle,          update_dialog_text(update.version, update.current_version),
      platform::DialogKind::kInfo, platform::DialogButtons::kOkCancel,
      kUpdateConfirmButton,        kUpdateDeclineButton};
  return platform::call_on_main_thread<bool>(*input.main_thread, [app, &request]() -> Result<bool> {
    platform::MessageDialogs* dialogs = app->message_dialogs();
    if (dialogs == nullptr) return fail("the message dialog facility is not registered");
    return dialogs->ask(request) == platform::DialogAnswer::kOk;
  });
}

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Writes the verified installer, closes the application and hands the installer to the system
// in the system's own way: the desktop's package installer opens a package; the system shell
// starts an installer program (msiexec for a package) in its unattended mode, told to start the
// program again with this run's arguments. Returns only on failure; on success the process has
// ended.
Result<void> install(TaskInput& input, const Updater& updater, const AvailableUpdate& update) {
  auto installer = updater.download_update(update);
  if (!installer) return fail(std::move(installer.error()));
  if (auto fits = check_installer_kind(installer->kind, input.installer_form,
                                       input.environment.running.target);
      !fits) {
    return fail(std::move(fits.error()));
  }
  const std::string file_name =
      installer_file_name(input.product_name, update.version, installer->kind);
  const std::filesystem::path folder = updater.extract_directory();
  platform::Application* app = input.app;
  platform::InstallerHandoff handoff = installer_handoff(installer->kind);
  // Nothing is closed before the system is known to take the installer.
  Result<std::filesystem::path> written = platform::call_on_main_thread<std::filesystem::path>(
      *input.main_thread, [&]() -> Result<std::filesystem::path> {
        if (auto checked = app->system().check_installer(handoff); !checked) {
          return fail(std::move(checked.error()));
        }
        return app->private_files().write_private_file(folder, kInstallerFolderPrefix, file_name,
                                                       installer->bytes);
      });
  if (!written) return fail(std::move(written.error()));

  handoff.file = *written;
  if (handoff.form == platform::InstallerHandoff::Form::kProgram) {
    const std::string path = utf8_path(*written);
    const InstallerLaunch launch = installer->kind == InstallerKind::Msi
                                       ? msi_launch(path, input.arguments, input.system_root)
                                       : nsis_launch(path, input.arguments);
    handoff.program = launch.program;
    handoff.parameters = launch.parameters();
  }
  bool closed = false;
  Result<void> started =
      platform::call_on_main_thread<void>(*input.main_thread, [&]() -> Result<void> {
        app->exit_cleanup();
        closed = true;
        return app->system().hand_over_installer(handoff);
      });
  // The application ended before it was closed here: it goes on ending by itself.
  if (!closed) return fail(std::move(started.error()));
  if (!started) {
    // The windows are gone: there is no shell left to keep running.
    log_failure(kUpdateInstallFailed, started.error());
    end_process(EXIT_FAILURE);
  }
  end_process(EXIT_SUCCESS);
}

void run_task(TaskInput& input) {
  // Closing the window ends the wait: the task then has nothing left to do.
  if (input.main_thread->wait_for_end(kUpdateCheckDelay)) return;
  // A step that fails because the application has ended meanwhile is no failure to report.
  const auto report = [&input](std::string_view phase, std::string_view error) {
    if (!input.main_thread->wait_for_end(std::chrono::milliseconds(0))) log_failure(phase, error);
  };

  auto updater = Updater::create(input.settings, input.environment, input.http);
  if (!updater) return report(kUpdateInitFailed, updater.error());

  auto update = updater->check_for_update();
  if (!update) return report(kUpdateCheckFailed, update.error());
  if (!*update) return;

  auto confirmed = ask_user(input, **update);
  if (!confirmed) return report(kUpdateDialogJoinFailed, confirmed.error());
  if (!*confirmed) return;

  if (auto installed = install(input, *updater, **update); !installed) {
    report(kUpdateInstallFailed, installed.error());
  }
}

}  // namespace

void start_update_check(platform::Application& app) {
  const platform::AppConfig& config = app.config();
  auto input = std::make_shared<TaskInput>();
  input->app = &app;
  input->main_thread = app.threads().main_thread_port();
  input->http = app.http_client();
  input->settings = config.updater;
  input->product_name = config.product_name;
  input->environment = UpdaterEnvironment{
      RunningCopy{config.version, config.semantic_version, std::string(kUpdateTarget),
                  std::string(kUpdateArch), installer_kind_marker()},
      app.system().executable_path(), temporary_directory()};
  input->arguments = app.system().command_line_arguments();
  input->installer_form = app.system().installer_form();
  // Where msiexec is; an unreadable value counts as unset.
  if (auto root = environment_variable("SYSTEMROOT"); root) input->system_root = *root;
  app.threads().spawn([input]() noexcept {
    try {
      run_task(*input);
    } catch (const std::exception& error) {
      // Nothing may leave a thread's entry; the task ends like any failed one.
      log_failure(kUpdateCheckFailed, error.what());
    } catch (...) {
      log_failure(kUpdateCheckFailed, "unexpected failure");
    }
  });
}

}  // namespace qv
