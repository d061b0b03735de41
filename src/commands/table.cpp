#include "commands/areas.hpp"

namespace vaskel::commands {

const Table& table() {
  static const Table t = [] {
    Table t;
    add_vault_commands(t);
    add_note_commands(t);
    add_guard_commands(t);
    add_settings_commands(t);
    add_backup_commands(t);
    add_template_commands(t);
    add_host_commands(t);
    add_mcp_commands(t);
    add_project_commands(t);
    add_activity_commands(t);
    add_usage_commands(t);
    add_image_commands(t);
    add_external_note_commands(t);
    add_import_commands(t);
    add_link_commands(t);
    add_search_commands(t);
    return t;
  }();
  return t;
}

}  // namespace vaskel::commands
