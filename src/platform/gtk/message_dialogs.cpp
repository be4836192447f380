/*
 * Shows a modal GTK message box and turns the button pressed into a platform answer. A request may
 * come from another thread, so the work is passed to the main thread, where the box is built, run
 * and destroyed in one call. Button choice and answer are linked only by GTK response codes, so
 * the two mappings must stay in step.
 */
#include "platform/gtk/message_dialogs.h"

#include <gtk/gtk.h>

#include "platform/main_thread_call.h"

namespace qv::platform::gtk {
namespace {

GtkMessageType message_type(DialogKind kind) {
  switch (kind) {
    case DialogKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case DialogKind::kError:
      return GTK_MESSAGE_ERROR;
    case DialogKind::kInfo:
      break;
  }
  // Also reached by a value outside the enumerators, which then shows as information.
  return GTK_MESSAGE_INFO;
}

struct ButtonPair {
  GtkResponseType affirmative;
  GtkResponseType negative;
};

ButtonPair responses(DialogButtons buttons) {
  if (buttons == DialogButtons::kYesNo) return {GTK_RESPONSE_YES, GTK_RESPONSE_NO};
  // Covers kOk too, whose negative half goes unused.
  return {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL};
}

// The affirmative button comes first, as on the other platforms, so that "first" names the same
// button everywhere.
void add_buttons(GtkDialog* dialog, const MessageDialogRequest& request) {
  const ButtonPair pair = responses(request.buttons);
  const bool yes_no = request.buttons == DialogButtons::kYesNo;
  // A custom label changes only the text: kYesNo with "Delete" still answers kYes. An underscore
  // in it marks the mnemonic, as in the defaults.
  const char* affirmative = !request.ok_label.empty() ? request.ok_label.c_str()
                            : yes_no                  ? "_Yes"
                                                      : "_OK";
  gtk_dialog_add_button(dialog, affirmative, pair.affirmative);
  if (request.buttons != DialogButtons::kOk) {
    const char* negative = !request.cancel_label.empty() ? request.cancel_label.c_str()
                           : yes_no                      ? "_No"
                                                         : "_Cancel";
    gtk_dialog_add_button(dialog, negative, pair.negative);
  }
  gtk_dialog_set_default_response(dialog, pair.affirmative);
}

DialogAnswer answer(gint response) {
  switch (response) {
    case GTK_RESPONSE_OK:
      return DialogAnswer::kOk;
    case GTK_RESPONSE_CANCEL:
      return DialogAnswer::kCancel;
    case GTK_RESPONSE_YES:
      return DialogAnswer::kYes;
    case GTK_RESPONSE_NO:
      return DialogAnswer::kNo;
    // Closing the box without a button gives GTK_RESPONSE_DELETE_EVENT, which lands here.
    default:
      return DialogAnswer::kDismissed;
  }
}

DialogAnswer run_dialog(const MessageDialogRequest& request) {
  // The message goes through "%s" so that a percent sign in it, as in "50% done", is not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(request.kind),
                                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  add_buttons(GTK_DIALOG(dialog), request);
  // Runs a nested main loop, so other main-thread work can run before this returns.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer(response);
}

}  // namespace

DialogAnswer GtkMessageDialogs::ask(const MessageDialogRequest& request) {
  Result<DialogAnswer> answered = call_on_main_thread<DialogAnswer>(
      threads_, [&request]() -> Result<DialogAnswer> { return run_dialog(request); });
  // A failed hand-over to the main thread looks to the caller like a closed box.
  return answered ? *answered : DialogAnswer::kDismissed;
}

}  // namespace qv::platform::gtk
