// The Win32 backend on a real display, driven line by line from standard input by
// display_test.py, which looks at the windows from the X side. Each command's answer is one line
// on standard output; window events and dialog answers come as lines of their own when they
// happen. Commands (labels and titles are UTF-8):
//   window LABEL TITLE    a window with a test web view, 1280x800, at least 1024x640
//   state LABEL           title (as the system has it), inner size, client size, focus, minimised
//   unminimize|show|focus LABEL
//   icon LABEL            whether the window's large icon has the pixels of resource 32512
//   ask TITLE             asks an OK/Cancel question from a background task
//   buttons TITLE         the buttons of the dialog with that title: caption and centre on screen
//   close LABEL           asks the window to close, as its close button does
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_buttons.h"
#include "platform/backend.h"
#include "platform/win32/icons.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/toolkit_delegate.h"
#include "shell/config.h"
#include "test_web_view.h"

namespace {

using namespace qv;
using namespace qv::platform;
using namespace qv::platform::win32;

std::mutex output_mutex;

void say(const std::string& line) {
  std::lock_guard lock(output_mutex);
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

const char* kind_name(WindowEvent::Kind kind) {
  switch (kind) {
    case WindowEvent::Kind::Focus:
      return "focus";
    case WindowEvent::Kind::Resized:
      return "resized";
    case WindowEvent::Kind::Moved:
      return "moved";
    case WindowEvent::Kind::CloseRequested:
      return "close-requested";
    case WindowEvent::Kind::Destroyed:
      return "destroyed";
    case WindowEvent::Kind::ScaleFactorChanged:
      return "scale-factor-changed";
    case WindowEvent::Kind::DragDrop:
      return "drag-drop";
    case WindowEvent::Kind::ThemeChanged:
      return "theme-changed";
  }
  return "?";
}

const char* answer_name(DialogAnswer answer) {
  switch (answer) {
    case DialogAnswer::kOk:
      return "ok";
    case DialogAnswer::kCancel:
      return "cancel";
    case DialogAnswer::kYes:
      return "yes";
    case DialogAnswer::kNo:
      return "no";
    case DialogAnswer::kDismissed:
      return "dismissed";
  }
  return "?";
}

HWND handle_of(Window& window) {
  return static_cast<Win32Window&>(window).hwnd();
}

void handle(ApplicationCore& app, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  std::string argument;
  words >> command >> argument;
  std::string rest;
  std::getline(words >> std::ws, rest);

  if (command == "window") {
    Result<Window*> window =
        app.create_window({argument, rest, {1280, 800}, {1024, 640}}, WebViewDescription{});
    if (!window) return say("error " + window.error());
    const std::string label = argument;
    (*window)->add_event_listener([label](const WindowEvent& event) {
      say("event " + label + " " + kind_name(event.kind) +
          (event.kind == WindowEvent::Kind::Focus ? (event.focused ? " 1" : " 0") : ""));
    });
    const auto x_window =
        reinterpret_cast<std::uintptr_t>(GetPropW(handle_of(**window), L"__wine_x11_whole_window"));
    return say("window " + label + " " + std::to_string(x_window));
  }
  if (command == "ask") {
    const std::string title = argument + (rest.empty() ? "" : " " + rest);
    app.spawn([&app, title] {
      MessageDialogRequest request{title,
                                   "Доступна версия 0.2.0 (сейчас установлена 0.1.9).",
                                   DialogKind::kInfo,
                                   DialogButtons::kOkCancel,
                                   "Обновить",
                                   "Позже"};
      const bool worker = !app.is_main_thread();
      const DialogAnswer answer = app.message_dialogs()->ask(request);
      say(std::string("answer ") + answer_name(answer) + (worker ? " worker" : " main"));
    });
    return say("asked");
  }
  if (command == "buttons")
    return say(qv::testing::buttons_line(argument + (rest.empty() ? "" : " " + rest)));

  Window* window = app.find_window(argument);
  if (window == nullptr) return say("error no window " + argument);
  if (command == "state") {
    RECT client{};
    GetClientRect(handle_of(*window), &client);
    const Size inner = window->inner_size();
    return say("state " + qv::testing::window_text(handle_of(*window)) + "\t" +
               std::to_string(inner.width) + "x" + std::to_string(inner.height) + "\t" +
               std::to_string(client.right) + "x" + std::to_string(client.bottom) + "\t" +
               (window->is_focused() ? "focused" : "unfocused") + "\t" +
               (window->is_minimized() ? "minimized" : "normal"));
  }
  if (command == "unminimize" || command == "show" || command == "focus") {
    const Result<void> done = command == "unminimize" ? window->unminimize()
                              : command == "show"     ? window->show()
                                                      : window->focus();
    return say(done ? "ok" : "error " + done.error());
  }
  if (command == "icon") {
    const auto icon =
        reinterpret_cast<HICON>(SendMessageW(handle_of(*window), WM_GETICON, ICON_BIG, 0));
    const std::optional<RgbaImage> shown = icon_pixels(icon);
    const std::optional<RgbaImage> own = read_default_window_icon();
    if (!shown || !own) return say("icon missing");
    return say(std::string("icon ") + (*shown == *own ? "equal " : "differs ") +
               std::to_string(shown->width) + "x" + std::to_string(shown->height));
  }
  if (command == "close") {
    PostMessageW(handle_of(*window), WM_CLOSE, 0, 0);
    return say("ok");
  }
  say("error unknown command " + command);
}

}  // namespace

int main() {
  ApplicationAssembly assembly;
  assembly.register_facility(FacilityKind::kMessageDialog);
  assembly.set_setup_hook([](Application&) -> Result<void> {
    say("ready");
    return {};
  });
  Result<std::unique_ptr<ApplicationCore>> app =
      create_application(std::move(assembly), load_shell_config(read_default_window_icon()),
                         qv::testing::test_web_views());
  if (!app) {
    say("error " + app.error());
    return 1;
  }
  ApplicationCore& application = **app;
  // Commands come on a thread of their own and are handed to the main thread, as the system's
  // would be; it ends with the input, and is left behind when the program ends.
  std::thread([&application] {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      application.run_on_main_thread([&application, line] { handle(application, line); });
    }
  }).detach();
  const Result<void> ran = application.run();
  say(ran ? "run ended" : "run failed " + ran.error());
  std::fflush(stdout);
  // The input thread may still be reading: end without unwinding past it.
  ExitProcess(0);
}
