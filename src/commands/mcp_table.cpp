// The agent settings pane's commands in the table.
#include "agents/app_api.hpp"
#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "settings/config.hpp"

namespace vaskel::commands {

namespace api = agents::app_api;

// None of these handlers touches the context, so they answer with no vault open as well. Status,
// start, stop and the online listing all go through the one server slot, which is how a start is
// seen by a later status call.
void add_mcp_commands(Table& t) {
  t.add("mcp_status", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return answer(api::mcp_status(api::server_slot())); });
  t.add("mcp_set_access", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    const auto word = VARG(a.word("access", config::Words<config::CliAccess>::list));
    // from_word is dereferenced unchecked because the word was just matched against the same
    // type's word list; a word added to that list must also be known to from_word.
    return answer(api::mcp_set_access(*config::from_word<config::CliAccess>(word)));
  });
  t.add("mcp_server_start", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return answer(api::mcp_server_start(api::server_slot())); });
  t.add("mcp_server_stop", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return answer(api::mcp_server_stop(api::server_slot())); });
  t.add("mcp_rotate_token", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return answer(api::mcp_rotate_token()); });
  t.add("mcp_install_cli", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return answer(api::mcp_install_cli()); });
  t.add("mcp_uninstall_cli", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return answer(api::mcp_uninstall_cli()); });
  t.add("agents_online", Runs::task, [](Context&, const Args&, const Call&) -> Answer {
    // The slot is read here, before the hop, and the pool lambda gets its own copy of the clients.
    const auto http_clients = api::http_clients_recent(api::server_slot());
    // Each presence file's process is tested: blocking work.
    return answer(off_main([http_clients] { return api::agents_online(http_clients); }));
  });
}

}  // namespace vaskel::commands
