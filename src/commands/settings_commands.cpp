// The appearance and editor settings commands. They need no vault: the
// settings are per user. Setters go through config::update, so two windows
// changing different settings at once cannot undo each other's change.
#include <functional>

#include "commands/areas.hpp"
#include "settings/config.hpp"
#include "settings/config_notices.hpp"

namespace vaskel::commands {

namespace {

using config::AppConfig;

template <typename E>
std::expected<E, Json> word_arg(const Args& a, std::string_view key) {
  const auto& list = config::Words<E>::list;
  auto w = a.word(key, list);
  if (!w) return std::unexpected(w.error());
  return *config::from_word<E>(*w);
}

// A record argument read like the same record in the file; the reader's
// description goes into the argument error without the "json: " tag.
template <typename T>
std::function<std::expected<T, std::string>(const nlohmann::json&)> record_reader(
    Result<T> (*read)(const json_strict::Value&)) {
  return [read](const nlohmann::json& j) -> std::expected<T, std::string> {
    auto r = read(json_strict::from_json(j));
    if (r) return *r;
    std::string text = r.error().message();
    if (text.starts_with("json: ")) text.erase(0, 6);
    return std::unexpected(std::move(text));
  };
}

Answer change(const std::function<void(AppConfig&)>& edit) { return answer(config::update(edit)); }

void add_bool(Table& t, std::string name, bool AppConfig::*field) {
  t.add(std::move(name), Runs::sync, [field](Context&, const Args& a, const Call&) -> Answer {
    const bool on = VARG(a.boolean("enabled"));
    return change([&](AppConfig& c) { c.*field = on; });
  });
}

}  // namespace

void add_settings_commands(Table& t) {
  t.add("set_theme", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    const auto theme = VARG(word_arg<config::Theme>(a, "theme"));
    return change([&](AppConfig& c) { c.theme = theme; });
  });
  t.add("set_light_palette", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    const auto palette = VARG(word_arg<config::LightPalette>(a, "palette"));
    return change([&](AppConfig& c) { c.light_palette = palette; });
  });
  t.add("set_dark_palette", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    const auto palette = VARG(word_arg<config::DarkPalette>(a, "palette"));
    return change([&](AppConfig& c) { c.dark_palette = palette; });
  });
  t.add("set_language", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    const auto language = VARG(word_arg<config::Language>(a, "language"));
    return change([&](AppConfig& c) { c.language = language; });
  });
  t.add("get_language", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(config::word(config::load().language)); });
  add_bool(t, "set_outline_sound", &AppConfig::outline_sound);
  add_bool(t, "set_cursor_animation", &AppConfig::cursor_animation);
  add_bool(t, "set_typewriter_scroll", &AppConfig::typewriter_scroll);
  t.add("get_typewriter_scroll", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(config::load().typewriter_scroll); });
  add_bool(t, "set_paragraph_focus", &AppConfig::paragraph_focus);
  t.add("get_paragraph_focus", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(config::load().paragraph_focus); });
  t.add("set_typography", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    // The whole record is replaced: keys left out fall back to their
    // defaults, not to what was stored.
    const auto typography = VARG(a.record("typography", record_reader(&config::read_typography)));
    return change([&](AppConfig& c) { c.typography = typography; });
  });
  t.add("get_typography", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(config::load().typography); });
  t.add("set_pdf_settings", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    const auto pdf = VARG(a.record("pdf", record_reader(&config::read_pdf_settings)));
    return change([&](AppConfig& c) { c.pdf = pdf; });
  });
  t.add("get_pdf_settings", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(config::load().pdf); });
  // What the main window tells the user after start and after opening a
  // vault: a damaged settings file set aside, a save that failed.
  t.add("take_settings_notices", Runs::sync, [](Context&, const Args&, const Call&) -> Answer {
    Json out = Json::array();
    for (const auto& n : config::take_notices()) out.push_back(Json(n));
    return out;
  });
}

}  // namespace vaskel::commands
