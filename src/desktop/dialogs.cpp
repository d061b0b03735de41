/*
 * Shows GTK file choosers and message boxes and waits for the user's answer. For a chooser, run
 * creates a promise, has the main thread build and show the dialog, and waits on the future;
 * on_response fulfils the promise later. The caller may be a worker, which simply sleeps, or the
 * main thread, which has to keep the loop turning. A cancelled or closed chooser gives no value.
 */
#include "desktop/dialogs.hpp"

#include <future>
#include <memory>

#include "desktop/main_thread.hpp"

namespace vaskel::desktop {

namespace {

using Answer = std::optional<std::vector<std::string>>;

// Lives on the heap because it must outlast the closure that shows the dialog. Ownership passes
// from run to on_response, which frees it.
struct Pending {
  GtkFileChooserNative* dialog = nullptr;
  std::promise<Answer> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Answer out;
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* l = files; l; l = l->next) {
      // Null for a file without a local path; g_free accepts null, so no separate branch is
      // needed.
      char* path = g_file_get_path(G_FILE(l->data));
      if (path) paths.emplace_back(path);
      g_free(path);
    }
    g_slist_free_full(files, g_object_unref);
    // A choice that has no local path (a remote location) is no answer.
    if (!paths.empty()) out = std::move(paths);
  }
  pending->answer.set_value(std::move(out));
  // Destroying a native dialog does not release the reference its creation returned, hence the
  // unref after it.
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
}

}  // namespace

Answer GtkDialogs::run(GtkFileChooserAction action, bool multiple, const platform::DialogOptions& options) {
  auto pending = std::make_unique<Pending>();
  // The future is taken before the pointer is released: from then on the response handler may
  // delete Pending at any moment.
  auto answer = pending->answer.get_future();
  on_main([this, action, multiple, options, p = pending.release()] {
    const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "_Save"
                         : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select"
                                                                           : "_Open";
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.c_str(), parent_(), action, accept, "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.start_dir) gtk_file_chooser_set_current_folder(chooser, options.start_dir->c_str());
    if (options.default_name && action == GTK_FILE_CHOOSER_ACTION_SAVE)
      gtk_file_chooser_set_current_name(chooser, options.default_name->c_str());
    for (const auto& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      // Extensions are expected without a dot: "md" gives the pattern "*.md".
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    p->dialog = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), p);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  // Going straight to get() here would block the very loop that delivers the response, and the
  // wait would never end. The TRUE below lets an iteration sleep until an event comes, so the wait
  // does not spin.
  if (is_main_thread()) {
    // Called on the loop itself: keep it turning until the user answers.
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      g_main_context_iteration(nullptr, TRUE);
  }
  return answer.get();
}

std::optional<std::string> GtkDialogs::pick_folder(const platform::DialogOptions& options) {
  auto a = run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false, options);
  if (!a) return std::nullopt;
  // An answer that is present has at least one path, as on_response leaves empty lists out.
  return a->front();
}

std::optional<std::vector<std::string>> GtkDialogs::pick_files(const platform::DialogOptions& options) {
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, true, options);
}

std::optional<std::string> GtkDialogs::save_file(const platform::DialogOptions& options) {
  auto a = run(GTK_FILE_CHOOSER_ACTION_SAVE, false, options);
  if (!a) return std::nullopt;
  return a->front();
}

bool message_box(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const char* text) {
  // The text goes in as an argument of "%s", so a percent sign in it is shown as it is.
  GtkWidget* box =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type, buttons, "%s", text);
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Anything but OK or Yes counts as refusal, including closing the box by its window button.
  return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
}

}  // namespace vaskel::desktop
