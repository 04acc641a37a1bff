/*
 * Lets a pool thread ask for a folder and block until the user answers. The question sits on the
 * caller's stack while the dialog runs on the main loop's thread, and a promise carries the result
 * back.
 */
#include "shell/gtk/folder_picker.h"

#include <future>

namespace shell {
namespace {

struct Question {
  GtkWindow* parent;
  std::promise<std::optional<std::string>> answer;
};

gboolean ask(gpointer data) {
  auto* question = static_cast<Question*>(data);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Choose a project folder", question->parent,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      gchar* text = g_filename_to_utf8(folder, -1, nullptr, nullptr, nullptr);
      // Reached when the name can't be converted; invalid bytes are replaced, so there is text
      // either way.
      if (!text) text = g_utf8_make_valid(folder, -1);
      chosen = text;
      g_free(text);
      g_free(folder);
    }
  }
  g_object_unref(dialog);
  // Must come last and on cancel too: the waiting thread may destroy the question once this is
  // set, and would wait forever without it.
  question->answer.set_value(chosen);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> choose_folder_on_window_thread(GtkWindow* parent) {
  Question question{parent, {}};
  auto answer = question.answer.get_future();
  g_main_context_invoke(nullptr, ask, &question);
  return answer.get();
}

}  // namespace shell
