// Printing a window's web view into a PDF file, and rich text on the
// clipboard: GtkShell's side of platform/print.hpp.
#include <gtk/gtkunixprint.h>

#include <cstdio>

#include "desktop/main_thread.hpp"
#include "desktop/shell.hpp"

namespace vaskel::desktop {

namespace {

// The print-to-file printer, found by its backend, since its name is
// translated. Looked up once; main loop only.
const std::optional<std::string>& file_printer() {
  static std::optional<std::string> found;
  static bool looked = false;
  if (looked) return found;
  // Set before the search, so that a search that found nothing is remembered too and not repeated.
  looked = true;
  // The last argument makes the call wait until the printers have been listed, so `found` is
  // settled when it returns.
  gtk_enumerate_printers(
      [](GtkPrinter* printer, gpointer data) -> gboolean {
        GtkPrintBackend* backend = gtk_printer_get_backend(printer);
        // FALSE goes on to the next printer, TRUE ends the search.
        if (!backend || std::string_view(G_OBJECT_TYPE_NAME(backend)) != "GtkPrintBackendFile") return FALSE;
        *static_cast<std::optional<std::string>*>(data) = gtk_printer_get_name(printer);
        return TRUE;
      },
      &found, nullptr, TRUE);
  return found;
}

// Null for the system paper: print_pdf then sets no size, and GTK's default paper stays.
const char* paper_name(platform::Paper paper) {
  switch (paper) {
    case platform::Paper::a4: return GTK_PAPER_NAME_A4;
    case platform::Paper::letter: return GTK_PAPER_NAME_LETTER;
    case platform::Paper::a5: return GTK_PAPER_NAME_A5;
    case platform::Paper::system: break;
  }
  return nullptr;
}

// One running operation; WebKit reports "failed" and then "finished", or
// "finished" alone.
struct Running {
  platform::PrintBackend::Done done;
  bool failed = false;
};

// Only marks the failure: the callback and the cleanup wait for "finished", which comes after.
void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<Running*>(data)->failed = true;
  std::fprintf(stderr, "vaskel: print: %s\n", error ? error->message : "failed");
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  // Takes back the Running that print_pdf allocated. It is freed on return, so the handlers that
  // point to it are disconnected first.
  std::unique_ptr<Running> running(static_cast<Running*>(data));
  g_signal_handlers_disconnect_by_data(operation, data);
  // Drops the reference that on_titled got from webkit_print_operation_new and left for this
  // moment, since the operation has to live through the print.
  g_object_unref(operation);
  if (auto done = std::exchange(running->done, nullptr)) done(!running->failed);
}

// What the print needs once the page has its title.
struct Start {
  WebKitWebView* page;
  // This and the page setup are references of ours, held until on_titled has handed them to the
  // operation.
  GtkPrintSettings* settings;
  GtkPageSetup* setup;
  // Outlives this struct: the operation's signal handlers take it over.
  Running* running;
};

// Second half of print_pdf, run once the title script has ended, well or badly. It frees the Start
// but passes its Running on.
void on_titled(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Start> start(static_cast<Start*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(page), result, &error))
    g_object_unref(value);
  g_clear_error(&error);  // an untitled PDF is still the note
  WebKitPrintOperation* operation = webkit_print_operation_new(start->page);
  webkit_print_operation_set_print_settings(operation, start->settings);
  webkit_print_operation_set_page_setup(operation, start->setup);
  // The operation holds references of its own by now.
  g_object_unref(start->settings);
  g_object_unref(start->setup);
  // Connected before the print starts, so neither signal can be missed.
  g_signal_connect(operation, "failed", G_CALLBACK(on_failed), start->running);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), start->running);
  webkit_print_operation_print(operation);
}

struct RichText {
  std::string html;
  std::string plain;
};

enum Target : guint { html_target, text_target };

// Called when a paste asks for the data, not at the copy. `info` is the number given to the target
// in put_rich_text's table, so 0 asks for the HTML and 1 for the plain text.
void clipboard_get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* item = static_cast<const RichText*>(data);
  if (info == html_target)
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(item->html.data()), static_cast<gint>(item->html.size()));
  else gtk_selection_data_set_text(selection, item->plain.data(), static_cast<gint>(item->plain.size()));
}

// GTK calls this when the clipboard gets new contents or is cleared, which ends the life of the
// item.
void clipboard_clear(GtkClipboard*, gpointer data) { delete static_cast<RichText*>(data); }

}  // namespace

// Success means only that the work was started; `done` later tells how the print ended. On an
// error returned from here `done` is not called.
Status GtkShell::print_pdf(std::string_view label, const platform::PdfPrint& job, Done done) {
  return on_main_and_wait([this, l = std::string(label), job, done = std::move(done)]() mutable -> Status {
    WebKitWebView* page = view(l);
    if (!page) return fail(AppError::other("no window labelled " + l));
    const auto& printer = file_printer();
    if (!printer) return fail(AppError::other("no print-to-file printer"));
    GError* error = nullptr;
    // A relative target has no URI and ends here, before anything is allocated for the print.
    char* uri = g_filename_to_uri(job.target.c_str(), nullptr, &error);
    if (!uri) {
      std::string why = error ? error->message : "bad path";
      g_clear_error(&error);
      return fail(AppError::other(why));
    }

    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, printer->c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    // The page's @page rules are not honoured here: paper and margins go
    // on the page setup.
    GtkPageSetup* setup = gtk_page_setup_new();
    if (const char* name = paper_name(job.paper)) {
      GtkPaperSize* paper = gtk_paper_size_new(name);
      gtk_page_setup_set_paper_size(setup, paper);
      gtk_print_settings_set_paper_size(settings, paper);
      gtk_paper_size_free(paper);
    }
    gtk_page_setup_set_top_margin(setup, job.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, job.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, job.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, job.margin_mm, GTK_UNIT_MM);

    // The PDF takes its title from the page's: the job's title goes there
    // first, as an argument, never as script text.
    auto* running = new Running{std::move(done)};
    auto* start = new Start{page, settings, setup, running};
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "title", "s", job.title.c_str());
    webkit_web_view_call_async_javascript_function(page, "document.title = title;", -1, g_variant_dict_end(&args),
                                                   nullptr, nullptr, nullptr, on_titled, start);
    return {};
  });
}

Status GtkShell::put_rich_text(std::string html, std::string plain) {
  const bool set = on_main_and_wait([item = new RichText{std::move(html), std::move(plain)}] {
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/html"), 0, html_target},
        {const_cast<gchar*>("UTF8_STRING"), 0, text_target},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, text_target},
        {const_cast<gchar*>("text/plain"), 0, text_target},
        {const_cast<gchar*>("STRING"), 0, text_target},
        {const_cast<gchar*>("TEXT"), 0, text_target},
    };
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const gboolean ok =
        gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), clipboard_get, clipboard_clear, item);
    // When the call fails GTK ignores both callbacks, clipboard_clear included, so the item is
    // freed here. On success it belongs to the clipboard, and the null list lets every target be
    // stored beyond the program's end.
    if (!ok) delete item;
    else gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return ok != FALSE;
  });
  if (!set) return fail(AppError::other("the clipboard refused the text"));
  return {};
}

}  // namespace vaskel::desktop
