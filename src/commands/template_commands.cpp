/*
 * Serves the templates and application data files of the open vault. Each function asks the state
 * for the root first and goes no further without one. The handlers registered at the end only read
 * arguments, call these functions and turn what comes back into an answer; they do so directly,
 * without the blocking pool.
 */
#include "commands/template_commands.hpp"

#include <system_error>

#include "commands/areas.hpp"
#include "settings/templates.hpp"
#include "vault/app_data.hpp"

namespace vaskel::commands {

std::vector<std::string> list_templates(const AppState& state) {
  auto root = state.root();
  // Tested by hand and not with VTRY, because this return type has no place for an error.
  if (!root) return {};
  return templates::list_templates(*root);
}

Result<std::string> read_template(const AppState& state, const std::string& name) {
  const auto root = VTRY(state.root());
  return templates::read_template(root, name);
}

Status write_template(const AppState& state, const std::string& name, const std::string& content) {
  const auto root = VTRY(state.root());
  return templates::write_template(root, name, content);
}

Status reveal_templates(const AppState& state, platform::Opener& opener) {
  const auto root = VTRY(state.root());
  // Passing ec selects the overload of canonical that reports a failure there and does not throw.
  std::error_code ec;
  // The platform reveals canonical paths; a folder that is gone fails here.
  const auto dir = std::filesystem::canonical(templates::templates_dir(root), ec);
  if (ec) return fail(AppError::other("reveal: " + AppError::io(ec).payload()));
  // The opener's error is wrapped again, so both ways to fail carry the same kind and prefix; of
  // the original error only the message survives.
  if (auto r = opener.reveal(dir); !r) return fail(AppError::other("reveal: " + r.error().message()));
  return {};
}

Result<std::optional<std::string>> read_app_data(const AppState& state, const std::string& name) {
  const auto root = VTRY(state.root());
  // Two layers come back: the outer Result holds a failure, while an empty optional inside it
  // counts as success and is passed on as such.
  return app_data::read_data_file(root, name);
}

Status write_app_data(const AppState& state, const std::string& name, const std::string& content) {
  const auto root = VTRY(state.root());
  return app_data::write_data_file(root, name, content);
}

void add_template_commands(Table& t) {
  t.add("list_templates", Runs::sync,
        [](Context& ctx, const Args&, const Call&) -> Answer { return to_json_value(list_templates(*ctx.state)); });
  t.add("read_template", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto name = VARG(a.str("name"));
    return answer(read_template(*ctx.state, name));
  });
  t.add("write_template", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto name = VARG(a.str("name"));
    auto content = VARG(a.str("content"));
    return answer(write_template(*ctx.state, name, content));
  });
  t.add("reveal_templates", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    return answer(reveal_templates(*ctx.state, ctx.shell->opener()));
  });
  t.add("read_app_data", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto name = VARG(a.str("name"));
    return answer(read_app_data(*ctx.state, name));
  });
  t.add("write_app_data", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto name = VARG(a.str("name"));
    auto content = VARG(a.str("content"));
    return answer(write_app_data(*ctx.state, name, content));
  });
}

}  // namespace vaskel::commands
