// The settings file config.json in the application's configuration folder
// (paths::config_dir). Nothing is cached: every reader loads the file afresh.
// Writers go through `update`, which serialises load-change-save across
// threads and processes (a lock file beside config.json) so that two setters
// cannot undo each other's change.
//
// The file is written atomically (temporary file, flush, rename) with mode
// 0600, since it holds the agent endpoint's bearer token; a config.json that
// is a symbolic link stays one, and the file it leads to is replaced (a
// regular file only: a link to anything else refuses every save). A file
// that exists but cannot be read as settings is kept aside as
// "config.json.bad-<ms>" before the next save replaces it, with agents kept
// off (config_notices.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/json_strict.hpp"
#include "settings/config_types.hpp"

namespace vaskel::config {

// <configuration folder>/config.json; creates the folder when missing.
// Errors: no home folder (other), the folder cannot be made (io).
Result<std::filesystem::path> config_file();

// The settings, never failing: a missing, unreadable, non-UTF-8 or invalid
// file gives AppConfig{} and the file is left as it is. Migrates the legacy
// `palette` "paper-basalt" into the two palettes; `palette` is none after.
AppConfig load();

// As load, but a file that exists and cannot be read as settings is an
// error naming the file (other), not the defaults: the command line and the
// agent server must not open a vault the user turned off because its
// setting could not be read. A missing file gives the defaults.
Result<AppConfig> load_checked();

// Writes the whole record. Errors: those of config_file; other "json: ..."
// when the record cannot be written as JSON (a text that is not UTF-8); io
// when the file cannot be written, a bad file cannot be set aside, the
// present file is a regular file that cannot be read (it is left alone
// rather than replaced unseen), or config.json links to something that is
// not a regular file (nothing is written).
Status save(const AppConfig& cfg);

// Load, let `change` edit the record, save, all under one lock shared by
// threads and processes (the one `save` takes too), so concurrent setters
// never undo each other.
// Errors as for save; when the folder cannot be found or the present file
// cannot be read, `change` is not called. `change` must not call save or
// update itself (the lock is not recursive).
Status update(const std::function<void(AppConfig&)>& change);

// The text of a settings file read with the file's rules: every key optional
// with its own default, unknown keys ignored, any fault (not JSON, a
// byte-order mark, trailing text, a known key twice, a wrong type, an
// unknown word, a port outside 0..65535) an error. No palette migration.
Result<AppConfig> parse(std::string_view text);

// The exact bytes that save writes: pretty JSON, two-space indent, the
// sixteen keys in order (never `palette`), no newline at the end.
Result<std::string> serialize(const AppConfig& cfg);

// Records given as command arguments are read like the same record in the
// file: missing keys take their own defaults, unknown keys are ignored, a
// word outside its list is refused. Use json_strict::from_json for a value
// the dispatcher parsed.
Result<ImageUpload> read_image_upload(const json_strict::Value& v);
Result<Typography> read_typography(const json_strict::Value& v);
Result<PdfSettings> read_pdf_settings(const json_strict::Value& v);

// An enumeration word, for arguments; the error names `what` and the words.
template <typename E>
Result<E> read_word(const json_strict::Value& v, std::string_view what);

// JSON forms of the records, keys in declared order (dump() for compact).
void to_json(nlohmann::ordered_json& j, const ImageUpload& u);
void to_json(nlohmann::ordered_json& j, const Typography& t);
void to_json(nlohmann::ordered_json& j, const PdfSettings& p);
void to_json(nlohmann::ordered_json& j, const McpServerConfig& m);
void to_json(nlohmann::ordered_json& j, const AppConfig& c);

}  // namespace vaskel::config
