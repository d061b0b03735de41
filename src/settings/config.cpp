#include "settings/config.hpp"
#include "settings/config_notices.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/stale_temps.hpp"
#include "base/utf8.hpp"

namespace vaskel::config {

namespace fs = std::filesystem;
namespace js = json_strict;
using ojson = nlohmann::ordered_json;

namespace {

// One lock for every writer of the file in this process; see update().
std::mutex& file_mutex() {
  static std::mutex m;
  return m;
}

// A present key overwrites `out` through `read`; an absent key leaves the
// field's own default.
template <typename T, typename Read>
Status field(const js::Object& o, std::string_view key, T& out, Read read) {
  const js::Value* v = VTRY(o.get(key));
  if (v) out = VTRY(read(*v, key));
  return {};
}

Status bool_field(const js::Object& o, std::string_view key, bool& out) { return field(o, key, out, js::expect_bool); }

Status text_field(const js::Object& o, std::string_view key, std::string& out) {
  return field(o, key, out, js::expect_string);
}

Status optional_text_field(const js::Object& o, std::string_view key, std::optional<std::string>& out) {
  return field(o, key, out, js::expect_optional_string);
}

template <typename E>
Status word_field(const js::Object& o, std::string_view key, E& out) {
  return field(o, key, out, read_word<E>);
}

std::string word_list(std::span<const std::string_view> words) {
  std::string out;
  for (auto w : words) {
    if (!out.empty()) out += ", ";
    out += fmt::format("\"{}\"", w);
  }
  return out;
}

Result<McpServerConfig> read_mcp_server(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "mcpServer"));
  McpServerConfig m;
  VCHECK(bool_field(o, "enabled", m.enabled));
  VCHECK(field(o, "port", m.port, [](const js::Value& p, std::string_view what) -> Result<std::uint16_t> {
    return static_cast<std::uint16_t>(VTRY(js::expect_u64(p, what, UINT16_MAX)));
  }));
  VCHECK(text_field(o, "token", m.token));
  return m;
}

Result<std::map<std::string, CliAccess>> read_cli_access(const js::Value& v) {
  if (!v.is(js::Type::object)) return fail(js::type_error(v, "an object", "cliAccess"));
  // A map, not a record: a key given twice keeps the later entry.
  std::map<std::string, CliAccess> out;
  for (const auto& m : v.members()) out[m.key] = VTRY(read_word<CliAccess>(m.value, "cliAccess"));
  return out;
}

// Adapters so that nested readers fit `field`.
template <typename T, Result<T> (*Read)(const js::Value&)>
Result<T> nested(const js::Value& v, std::string_view) {
  return Read(v);
}

Result<AppConfig> read_app_config(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "settings"));
  AppConfig c;
  VCHECK(optional_text_field(o, "vaultPath", c.vault_path));
  VCHECK(word_field(o, "theme", c.theme));
  VCHECK(word_field(o, "lightPalette", c.light_palette));
  VCHECK(word_field(o, "darkPalette", c.dark_palette));
  VCHECK(optional_text_field(o, "palette", c.palette));
  VCHECK(word_field(o, "language", c.language));
  VCHECK(field(o, "backup", c.backup, nested<backup::BackupConfig, backup::read_config>));
  VCHECK(bool_field(o, "outlineSound", c.outline_sound));
  VCHECK(bool_field(o, "cursorAnimation", c.cursor_animation));
  VCHECK(bool_field(o, "typewriterScroll", c.typewriter_scroll));
  VCHECK(bool_field(o, "paragraphFocus", c.paragraph_focus));
  VCHECK(field(o, "imageUpload", c.image_upload, nested<ImageUpload, read_image_upload>));
  VCHECK(field(o, "typography", c.typography, nested<Typography, read_typography>));
  VCHECK(field(o, "pdf", c.pdf, nested<PdfSettings, read_pdf_settings>));
  VCHECK(field(o, "cliAccess", c.cli_access, nested<std::map<std::string, CliAccess>, read_cli_access>));
  VCHECK(field(o, "mcpServer", c.mcp_server, nested<McpServerConfig, read_mcp_server>));
  VCHECK(bool_field(o, "usageStats", c.usage_stats));
  return c;
}

void migrate_palette(AppConfig& c) {
  if (c.palette == "paper-basalt" && c.light_palette == LightPalette::default_ &&
      c.dark_palette == DarkPalette::default_) {
    c.light_palette = LightPalette::paper_textured;
    c.dark_palette = DarkPalette::basalt;
  }
  c.palette.reset();
}

// What is at the file's place now.
struct Current {
  enum class State : std::uint8_t { missing, good, bad } state;
  AppConfig cfg;                  // good: the settings as the file holds them
  std::optional<AppError> fault;  // bad: why the file is no settings
  std::string bytes;              // bad: what could be read of it
};

// `bad` is an entry that exists but cannot be settings (not a regular file,
// not UTF-8, not a valid record). A regular file whose read itself fails
// (descriptors exhausted, permissions, an I/O error) is an error, so that no
// writer replaces settings it merely could not see this time.
Result<Current> read_current(const fs::path& file) {
  if (!fileio::exists_nofollow(file)) return Current{Current::State::missing, {}, {}, {}};
  auto bytes = fileio::read_file(file);
  if (!bytes) {
    if (fileio::is_regular(file)) return fail(bytes.error());
    return Current{Current::State::bad, {}, bytes.error(), {}};
  }
  if (!fileio::valid_utf8(*bytes))
    return Current{Current::State::bad,
                   {},
                   AppError(ErrorKind::io, "stream did not contain valid UTF-8"),
                   std::move(*bytes)};
  auto cfg = parse(*bytes);
  if (!cfg) return Current{Current::State::bad, {}, cfg.error(), std::move(*bytes)};
  return Current{Current::State::good, std::move(*cfg), {}, {}};
}

// Every load-change-save of any process that shares the configuration
// folder runs alone: a second window's host or a command line saving at the
// same moment must not bring back a value the user has just changed.
Result<FileLock> lock_file(const fs::path& file) { return FileLock::take(file.parent_path() / "config.json.lock"); }

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A file that would load as the defaults is moved out of the way instead of
// being overwritten, so a hand edit gone wrong or a newer version's file can
// still be recovered.
Result<fs::path> set_aside(const fs::path& file) {
  const auto ms = now_ms();
  for (int i = 0; i < 1000; ++i) {
    fs::path aside = file;
    aside += fmt::format(".bad-{}", ms + i);
    auto moved = fileio::rename_noreplace(file, aside);
    if (moved) return aside;
    if (moved.error() != AppError::io_errno(EEXIST)) return fail(moved.error());
  }
  return fail(AppError::io_errno(EEXIST));
}

std::mutex& notices_mutex() {
  static std::mutex m;
  return m;
}

std::vector<Notice>& pending_notices() {
  static std::vector<Notice> list;
  return list;
}

// Nobody may ever take them (the command line): a few are enough to tell.
constexpr std::size_t kMaxNotices = 16;

void push_notice(Notice n) {
  std::lock_guard lock(notices_mutex());
  auto& list = pending_notices();
  if (list.size() < kMaxNotices) list.push_back(std::move(n));
}

// The record that replaces a damaged file: what the damaged text no longer
// tells must not widen what agents may do. Every vault it still names, and
// the vault the writer stores, is off for agents until the user turns them
// on again. `seed` comes before the writer's change, `seal` after it and
// leaves what the writer set itself.
void seed_recovered(const Current& current, AppConfig& cfg) {
  for (auto& path : vault_paths_in(current.bytes)) cfg.cli_access[std::move(path)] = CliAccess::off;
}

void seal_recovered(const Current& current, AppConfig& cfg) {
  for (auto& path : vault_paths_in(current.bytes)) cfg.cli_access.try_emplace(std::move(path), CliAccess::off);
  if (cfg.vault_path) cfg.cli_access.try_emplace(*cfg.vault_path, CliAccess::off);
}

// The caller holds file_mutex() and the file's lock. A config.json that is a
// link (kept in a folder of dotfiles) stays one: the file it leads to is
// set aside or replaced, but only when that is a regular file (or none yet):
// a link to a device, a pipe or a folder is no settings file to replace.
Status write_locked(const fs::path& file, const Current& current, const AppConfig& cfg) {
  const auto bytes = VTRY(serialize(cfg));
  const fs::path target = VTRY(fileio::final_target(file));
  if (target != file && fileio::exists_nofollow(target) && !fileio::is_regular(target))
    return fail(AppError(ErrorKind::io, fmt::format("the settings file {} leads to {}, which is not a regular file; "
                                                    "nothing was written",
                                                    fileio::path_text(file), fileio::path_text(target))));
  fs::path aside;
  if (current.state == Current::State::bad && fileio::exists_nofollow(target)) aside = VTRY(set_aside(target));
  VCHECK(fileio::replace_file(target, bytes, {.mode = 0600}));
  if (!aside.empty()) push_notice({Notice::Kind::set_aside, fileio::path_text(file), fileio::path_text(aside), {}});
  return {};
}

}  // namespace

template <typename E>
Result<E> read_word(const js::Value& v, std::string_view what) {
  if (!v.is(js::Type::string)) return fail(js::type_error(v, "a string", what));
  if (auto e = from_word<E>(v.as_string())) return *e;
  return fail(AppError::json(fmt::format("{}: unknown {} \"{}\", expected one of {}", what, Words<E>::name,
                                         v.as_string(), word_list(Words<E>::list))));
}

template Result<Theme> read_word<Theme>(const js::Value&, std::string_view);
template Result<LightPalette> read_word<LightPalette>(const js::Value&, std::string_view);
template Result<DarkPalette> read_word<DarkPalette>(const js::Value&, std::string_view);
template Result<Language> read_word<Language>(const js::Value&, std::string_view);
template Result<FontSize> read_word<FontSize>(const js::Value&, std::string_view);
template Result<LineWidth> read_word<LineWidth>(const js::Value&, std::string_view);
template Result<LineHeight> read_word<LineHeight>(const js::Value&, std::string_view);
template Result<PaperSize> read_word<PaperSize>(const js::Value&, std::string_view);
template Result<PageMargins> read_word<PageMargins>(const js::Value&, std::string_view);
template Result<ImageUploadMode> read_word<ImageUploadMode>(const js::Value&, std::string_view);
template Result<CliAccess> read_word<CliAccess>(const js::Value&, std::string_view);

Result<ImageUpload> read_image_upload(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "imageUpload"));
  ImageUpload u;
  VCHECK(word_field(o, "mode", u.mode));
  VCHECK(text_field(o, "command", u.command));
  return u;
}

Result<Typography> read_typography(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "typography"));
  Typography t;
  VCHECK(word_field(o, "fontSize", t.font_size));
  VCHECK(word_field(o, "lineWidth", t.line_width));
  VCHECK(word_field(o, "lineHeight", t.line_height));
  return t;
}

Result<PdfSettings> read_pdf_settings(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "pdf"));
  PdfSettings p;
  VCHECK(word_field(o, "paper", p.paper));
  VCHECK(word_field(o, "margins", p.margins));
  return p;
}

void to_json(ojson& j, const ImageUpload& u) {
  j = ojson::object();
  j["mode"] = word(u.mode);
  j["command"] = u.command;
}

void to_json(ojson& j, const Typography& t) {
  j = ojson::object();
  j["fontSize"] = word(t.font_size);
  j["lineWidth"] = word(t.line_width);
  j["lineHeight"] = word(t.line_height);
}

void to_json(ojson& j, const PdfSettings& p) {
  j = ojson::object();
  j["paper"] = word(p.paper);
  j["margins"] = word(p.margins);
}

void to_json(ojson& j, const McpServerConfig& m) {
  j = ojson::object();
  j["enabled"] = m.enabled;
  j["port"] = m.port;
  j["token"] = m.token;
}

void to_json(ojson& j, const AppConfig& c) {
  j = ojson::object();
  j["vaultPath"] = c.vault_path ? ojson(*c.vault_path) : ojson(nullptr);
  j["theme"] = word(c.theme);
  j["lightPalette"] = word(c.light_palette);
  j["darkPalette"] = word(c.dark_palette);
  j["language"] = word(c.language);
  j["backup"] = c.backup;
  j["outlineSound"] = c.outline_sound;
  j["cursorAnimation"] = c.cursor_animation;
  j["typewriterScroll"] = c.typewriter_scroll;
  j["paragraphFocus"] = c.paragraph_focus;
  j["imageUpload"] = c.image_upload;
  j["typography"] = c.typography;
  j["pdf"] = c.pdf;
  auto access = ojson::object();
  for (const auto& [vault, level] : c.cli_access) access[vault] = word(level);
  j["cliAccess"] = std::move(access);
  j["mcpServer"] = c.mcp_server;
  j["usageStats"] = c.usage_stats;
}

Result<AppConfig> parse(std::string_view text) {
  const auto root = VTRY(js::parse(text));
  return read_app_config(root);
}

Result<std::string> serialize(const AppConfig& cfg) {
  try {
    return ojson(cfg).dump(2);
  } catch (const nlohmann::json::exception& e) {
    // Only a text that is not valid UTF-8 gets here.
    return fail(AppError::json(e.what()));
  }
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at text[i]; -1 when they are not.
long hex4(std::string_view text, std::size_t i) {
  if (i + 4 > text.size()) return -1;
  long v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int d = hex_digit(text[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The JSON string whose opening quote is at text[i], decoded; `i` ends past
// its closing quote. A string with a raw control character or a bad escape
// in it is still read to its end (so that the next one is read from its
// start), and there is no string then; nor at the end of the text.
std::optional<std::string> scan_string(std::string_view text, std::size_t& i) {
  std::string out;
  bool broken = false;
  ++i;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      if (broken) return std::nullopt;
      return out;
    }
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20) broken = true;
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        long cp = hex4(text, i);
        if (cp < 0) {
          broken = true;
          break;
        }
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          const long low = i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u' ? hex4(text, i + 2) : -1;
          if (low < 0xDC00 || low > 0xDFFF) {
            broken = true;
            break;
          }
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          broken = true;
          break;
        }
        utf8::append(out, static_cast<char32_t>(cp));
        break;
      }
      default: broken = true;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> vault_paths_in(std::string_view damaged) {
  std::vector<std::string> out;
  auto keep = [&](std::string s) {
    if (s.starts_with('/') && fileio::valid_utf8(s) && std::find(out.begin(), out.end(), s) == out.end())
      out.push_back(std::move(s));
  };
  // The key just read, while its value may follow.
  std::optional<std::string> key;
  bool after_colon = false;
  std::size_t i = 0;
  while (i < damaged.size()) {
    const char c = damaged[i];
    if (c != '"') {
      if (c == ':' && key) after_colon = true;
      else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') key.reset(), after_colon = false;
      ++i;
      continue;
    }
    auto s = scan_string(damaged, i);
    if (!s) {
      key.reset();
      after_colon = false;
      continue;
    }
    if (after_colon) {
      // A value: only vaultPath's names a vault (a backup folder or an
      // upload command is no vault).
      if (*key == "vaultPath") keep(std::move(*s));
      key.reset();
      after_colon = false;
      continue;
    }
    std::size_t j = i;
    while (j < damaged.size() && (damaged[j] == ' ' || damaged[j] == '\t' || damaged[j] == '\n' || damaged[j] == '\r'))
      ++j;
    if (j < damaged.size() && damaged[j] == ':') {
      // A key: those of cliAccess and of the backup records are vaults.
      keep(*s);
      key = std::move(*s);
    } else {
      key.reset();
    }
  }
  return out;
}

std::vector<Notice> take_notices() {
  std::lock_guard lock(notices_mutex());
  return std::exchange(pending_notices(), {});
}

void report_failed_save(const AppError& error) {
  const auto file = config_file();
  push_notice({Notice::Kind::save_failed, file ? fileio::path_text(*file) : std::string(), {}, error.message()});
}

void to_json(ojson& j, const Notice& n) {
  j = ojson::object();
  j["kind"] = n.kind == Notice::Kind::set_aside ? "setAside" : "saveFailed";
  j["file"] = n.file;
  if (n.kind == Notice::Kind::set_aside) j["aside"] = n.aside;
  else j["message"] = n.message;
}

Result<fs::path> config_file() {
  const fs::path dir = VTRY(paths::config_dir());
  // What killed saves of this folder's files left, cleared at the first use
  // of the folder in each process.
  static std::mutex swept_mutex;
  static std::set<fs::path> swept;
  {
    std::lock_guard lock(swept_mutex);
    if (swept.insert(dir).second) (void)fileio::remove_stale_replace_temps(dir, /*recursive=*/true);
  }
  return dir / "config.json";
}

AppConfig load() {
  auto file = config_file();
  if (!file) return {};
  auto current = read_current(*file);
  if (!current || current->state != Current::State::good) return {};
  migrate_palette(current->cfg);
  return std::move(current->cfg);
}

Result<AppConfig> load_checked() {
  const auto file = VTRY(config_file());
  auto current = VTRY(read_current(file));
  if (current.state == Current::State::missing) return AppConfig{};
  if (current.state == Current::State::bad)
    return fail(AppError::other(fmt::format("the settings file {} cannot be read ({}); fix it or remove it",
                                            fileio::path_text(file), current.fault ? current.fault->message() : "")));
  migrate_palette(current.cfg);
  return std::move(current.cfg);
}

Status save(const AppConfig& cfg) {
  std::lock_guard lock(file_mutex());
  const auto file = VTRY(config_file());
  const auto held = VTRY(lock_file(file));
  const auto current = VTRY(read_current(file));
  if (current.state != Current::State::bad) return write_locked(file, current, cfg);
  AppConfig sealed = cfg;
  seal_recovered(current, sealed);
  return write_locked(file, current, sealed);
}

Status update(const std::function<void(AppConfig&)>& change) {
  std::lock_guard lock(file_mutex());
  const auto file = VTRY(config_file());
  const auto held = VTRY(lock_file(file));
  // One read serves both the change and the decision to set the file aside,
  // so a file seen as good is never replaced by defaults.
  auto current = VTRY(read_current(file));
  AppConfig cfg;
  if (current.state == Current::State::good) {
    cfg = current.cfg;
    migrate_palette(cfg);
  }
  if (current.state == Current::State::bad) seed_recovered(current, cfg);
  change(cfg);
  if (current.state == Current::State::bad) seal_recovered(current, cfg);
  return write_locked(file, current, cfg);
}

}  // namespace vaskel::config
