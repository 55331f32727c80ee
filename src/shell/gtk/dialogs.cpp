#include "shell/gtk/desktop_shell.h"

namespace shell {

namespace {

// What a page asks the file chooser for (the body of its dialog request).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};
struct FileDialog {
  enum class Kind { open, save } kind = Kind::open;
  bool multiple = false;
  std::string title;
  std::string default_name;  // save dialogs: the proposed file name
  std::vector<FileFilter> filters;
};

GtkFileChooserNative* make_chooser(GtkWindow* parent, const FileDialog& d) {
  const bool save = d.kind == FileDialog::Kind::save;
  const std::string title = !d.title.empty() ? d.title : save ? "Save" : "Open";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  // Several files can be picked only when opening; a save dialog ignores the flag.
  gtk_file_chooser_set_select_multiple(fc, !save && d.multiple);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!d.default_name.empty()) gtk_file_chooser_set_current_name(fc, d.default_name.c_str());
  }
  for (const auto& f : d.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Case-insensitive: "*.[jJ][pP][gG]".
      std::string pattern = "*.";
      for (const char c : ext) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
  }
  return chooser;
}

// The list and its strings belong to the caller, so each name is freed once copied and the list
// nodes after the loop.
std::vector<std::string> chosen_paths(GtkFileChooser* fc) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_filenames(fc);
  for (GSList* f = files; f; f = f->next) {
    out.emplace_back(static_cast<char*>(f->data));
    g_free(f->data);
  }
  g_slist_free(files);
  return out;
}

// Absent keys take the defaults given here, and a kind other than "save" means open. A value of
// the wrong type makes value() throw, which serve_dialog turns into an error answer.
FileDialog dialog_from_json(const json& j) {
  FileDialog d;
  d.kind = j.value("kind", std::string("open")) == "save" ? FileDialog::Kind::save : FileDialog::Kind::open;
  d.multiple = j.value("multiple", false);
  d.title = j.value("title", std::string());
  d.default_name = j.value("defaultName", std::string());
  if (j.contains("filters") && j["filters"].is_array()) {
    for (const auto& f : j["filters"]) {
      // Malformed filters and extensions that are not strings are skipped rather than failing the
      // whole request.
      if (!f.is_object()) continue;
      FileFilter filter;
      filter.name = f.value("name", std::string());
      if (f.contains("extensions") && f["extensions"].is_array())
        for (const auto& e : f["extensions"])
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      d.filters.push_back(filter);
    }
  }
  return d;
}

}  // namespace

void GtkShell::hide_tooltips(WebKitWebView* view) {
  if (view == nullptr) return;
  // Asked again with tooltips off, GTK takes down the one showing; the page's next hover
  // turns them on again.
  gtk_widget_set_has_tooltip(GTK_WIDGET(view), FALSE);
  gtk_widget_trigger_tooltip_query(GTK_WIDGET(view));
  gtk_widget_set_has_tooltip(GTK_WIDGET(view), TRUE);
}

namespace {

// A file name from the page's words: no folder separators, no control characters, not
// hidden, not empty.
std::string plain_file_name(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = ' ';
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 200) name.resize(200);  // bytes; a cut character is made valid below
  gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
  std::string out = valid;
  g_free(valid);
  return out.empty() ? "Run sheet" : out;
}

}  // namespace

void GtkShell::serve_print(WebKitURISchemeRequest* request, Win* w, const json& body) {
  if (w == nullptr) return respond(request, 200, "application/json; charset=utf-8", bridge::error_envelope("No window asked to print."));
  // Print to File offers "<event> <date>.pdf" in the documents folder rather than the
  // toolkit's output.pdf in whatever folder the program was started from.
  const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const std::string folder = docs ? docs : g_get_home_dir();
  const std::string name = plain_file_name(body.value("defaultName", std::string())) + ".pdf";
  gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  g_free(path);
  GtkPrintSettings* settings = gtk_print_settings_new();
  if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  g_free(uri);
  WebKitPrintOperation* op = webkit_print_operation_new(w->view);
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  // The page keeps its printed sheet until the answer: pages are drawn after the dialog, so
  // the answer waits for the end of printing (or the operator's Cancel).
  g_object_set_data_full(G_OBJECT(op), "candlewick-request", g_object_ref(request), g_object_unref);
  const auto finish = +[](WebKitPrintOperation* operation, gpointer) {
    auto* req = static_cast<WebKitURISchemeRequest*>(g_object_steal_data(G_OBJECT(operation), "candlewick-request"));
    if (req == nullptr) return;
    respond(req, 200, "application/json; charset=utf-8", bridge::envelope(app::Answer{true, nullptr, {}}));
    g_object_unref(req);
  };
  g_signal_connect(op, "finished", G_CALLBACK(finish), nullptr);
  hide_tooltips(w->view);
  if (webkit_print_operation_run_dialog(op, w->window) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) finish(op, nullptr);
  g_object_unref(op);  // printing holds its own reference until it has finished
}

void GtkShell::serve_dialog(WebKitURISchemeRequest* request, const std::string& body) {
  FileDialog d;
  json parsed;
  try {
    if (!json_depth_within(body)) throw std::invalid_argument("nested too deeply");
    parsed = json::parse(body);
    d = dialog_from_json(parsed);
  } catch (const std::exception&) {
    respond(request, 200, "application/json; charset=utf-8", bridge::error_envelope("The dialog request is not valid."));
    return;
  }
  Win* w = find_view(webkit_uri_scheme_request_get_web_view(request));
  if (parsed.value("kind", std::string()) == "print") return serve_print(request, w, parsed);
  if (w) hide_tooltips(w->view);
  GtkFileChooserNative* chooser = make_chooser(w ? w->window : nullptr, d);
  // The request is answered when the operator has chosen; it holds its own reference.
  g_object_set_data_full(G_OBJECT(chooser), "candlewick-request", g_object_ref(request), g_object_unref);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* req = static_cast<WebKitURISchemeRequest*>(
                         g_object_get_data(G_OBJECT(dialog), "candlewick-request"));
                     ordered_json paths = ordered_json::array();
                     if (response == GTK_RESPONSE_ACCEPT)
                       for (const auto& p : chosen_paths(GTK_FILE_CHOOSER(dialog))) paths.push_back(p);
                     respond(req, 200, "application/json; charset=utf-8",
                             bridge::envelope(app::Answer{true, paths, {}}));
                     g_object_unref(dialog);  // the reference make_chooser returned
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace shell
