/*
 * Builds the command table on the first call to table(), each area adding its own commands, and
 * returns the same const object from then on. C++ guarantees that concurrent first calls run the
 * builder only once.
 */
#include "commands/areas.hpp"

namespace vaskel::commands {

const Table& table() {
  static const Table all = [] {
    Table built;
    add_vault_commands(built);
    add_note_commands(built);
    add_guard_commands(built);
    add_settings_commands(built);
    add_backup_commands(built);
    add_template_commands(built);
    add_host_commands(built);
    add_mcp_commands(built);
    add_project_commands(built);
    add_activity_commands(built);
    add_usage_commands(built);
    add_image_commands(built);
    add_external_note_commands(built);
    add_import_commands(built);
    add_link_commands(built);
    add_search_commands(built);
    add_export_commands(built);
    return built;
  }();
  return all;
}

}  // namespace vaskel::commands
