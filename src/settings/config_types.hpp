// The settings record kept in config.json: AppConfig, its nested records and
// its enumerations. A value-initialised AppConfig{} is the defaults
// (AppConfig::default): no vault path, no legacy palette, no backup folder or
// records, an empty access map, the agent endpoint off on port 13200 with no
// token.
//
// C++ members are snake_case; the JSON keys are the camelCase names given in
// the comments, and the file writes them in declared order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/backup_record.hpp"

namespace vaskel::config {

// Each enumeration is stored as exactly one of its words, compared exactly
// (case matters), here and in command arguments, results and the usage
// report. The enumerators are in the words' order.
enum class Theme : std::uint8_t { system, light, dark };
enum class LightPalette : std::uint8_t { default_, paper, paper_textured };
enum class DarkPalette : std::uint8_t { default_, basalt, tokyo_techno, early_ember, neon_noir };
enum class Language : std::uint8_t { en, zh_cn };
enum class FontSize : std::uint8_t { small, normal, large, larger };
enum class LineWidth : std::uint8_t { narrow, medium, wide };
enum class LineHeight : std::uint8_t { compact, normal, loose };
enum class PaperSize : std::uint8_t { system, a4, letter, a5 };
enum class PageMargins : std::uint8_t { narrow, normal, wide };
enum class ImageUploadMode : std::uint8_t { local, custom };
// An agent access level stored per vault; only used as values of cliAccess.
enum class CliAccess : std::uint8_t { off, read_only, read_write, full };

// Words<E>::list: the words of E, in order; Words<E>::name: E's name.
template <typename E>
struct Words;

#define VASKEL_CONFIG_WORDS(E, ...)                                                    \
  template <>                                                                          \
  struct Words<E> {                                                                    \
    static constexpr std::string_view name = #E;                                       \
    static constexpr std::array list = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

VASKEL_CONFIG_WORDS(Theme, "system", "light", "dark");
VASKEL_CONFIG_WORDS(LightPalette, "default", "paper", "paper-textured");
VASKEL_CONFIG_WORDS(DarkPalette, "default", "basalt", "tokyo-techno", "early-ember", "neon-noir");
VASKEL_CONFIG_WORDS(Language, "en", "zh-CN");
VASKEL_CONFIG_WORDS(FontSize, "small", "normal", "large", "larger");
VASKEL_CONFIG_WORDS(LineWidth, "narrow", "medium", "wide");
VASKEL_CONFIG_WORDS(LineHeight, "compact", "normal", "loose");
VASKEL_CONFIG_WORDS(PaperSize, "system", "a4", "letter", "a5");
VASKEL_CONFIG_WORDS(PageMargins, "narrow", "normal", "wide");
VASKEL_CONFIG_WORDS(ImageUploadMode, "local", "custom");
VASKEL_CONFIG_WORDS(CliAccess, "off", "readOnly", "readWrite", "full");

#undef VASKEL_CONFIG_WORDS

// The word of a value.
template <typename E>
constexpr std::string_view word(E e) {
  return Words<E>::list[static_cast<std::size_t>(e)];
}

// The value of a word; none for anything not exactly in the list.
template <typename E>
constexpr std::optional<E> from_word(std::string_view w) {
  for (std::size_t i = 0; i < Words<E>::list.size(); ++i)
    if (Words<E>::list[i] == w) return static_cast<E>(i);
  return std::nullopt;
}

// Where pasted images go. JSON {"mode", "command"}.
struct ImageUpload {
  ImageUploadMode mode = ImageUploadMode::local;
  // The command line that uploads an image in custom mode.
  std::string command;
  bool operator==(const ImageUpload&) const = default;
};

// The editor's text size, line width and line height.
// JSON {"fontSize", "lineWidth", "lineHeight"}.
struct Typography {
  FontSize font_size = FontSize::normal;
  LineWidth line_width = LineWidth::wide;
  LineHeight line_height = LineHeight::normal;
  bool operator==(const Typography&) const = default;
};

// Paper and margins of PDF export. JSON {"paper", "margins"}.
struct PdfSettings {
  PaperSize paper = PaperSize::system;
  PageMargins margins = PageMargins::normal;
  bool operator==(const PdfSettings&) const = default;
};

// The local agent endpoint. JSON {"enabled", "port", "token"}.
struct McpServerConfig {
  bool enabled = false;
  std::uint16_t port = 13200;
  // The bearer token; empty until the agent server makes one.
  std::string token;
  bool operator==(const McpServerConfig&) const = default;
};

struct AppConfig {
  // vaultPath: the vault opened last, as the path text given to activation.
  std::optional<std::string> vault_path;
  // theme, lightPalette, darkPalette: preferences of the front end.
  Theme theme = Theme::system;
  LightPalette light_palette = LightPalette::default_;
  DarkPalette dark_palette = DarkPalette::default_;
  // palette: the legacy single palette. Read for the migration that load
  // performs, always none after load, never written.
  std::optional<std::string> palette;
  // language: the interface's, and that of seeded notes and templates.
  Language language = Language::en;
  // backup: the backup folder and the last attempt per vault.
  backup::BackupConfig backup;
  // outlineSound, cursorAnimation, typewriterScroll, paragraphFocus:
  // preferences of the front end.
  bool outline_sound = true;
  bool cursor_animation = true;
  bool typewriter_scroll = true;
  bool paragraph_focus = false;
  // imageUpload, typography, pdf.
  ImageUpload image_upload;
  Typography typography;
  PdfSettings pdf;
  // cliAccess: the agents' access per vault, keyed by the vault's path text
  // as stored in vaultPath (compared byte for byte).
  std::map<std::string, CliAccess> cli_access;
  // mcpServer: the local agent endpoint.
  McpServerConfig mcp_server;
  // usageStats: whether usage is counted and reported.
  bool usage_stats = true;

  bool operator==(const AppConfig&) const = default;
};

}  // namespace vaskel::config
