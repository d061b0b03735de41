// Each area of the program adds its commands to the one table.
#pragma once

#include "commands/dispatcher.hpp"

namespace vaskel::commands {

void add_vault_commands(Table& t);
void add_note_commands(Table& t);
void add_guard_commands(Table& t);
void add_settings_commands(Table& t);
void add_backup_commands(Table& t);
void add_template_commands(Table& t);
void add_host_commands(Table& t);
void add_mcp_commands(Table& t);
void add_project_commands(Table& t);
void add_activity_commands(Table& t);
void add_usage_commands(Table& t);
void add_image_commands(Table& t);
void add_external_note_commands(Table& t);
void add_import_commands(Table& t);
void add_link_commands(Table& t);
void add_search_commands(Table& t);
void add_export_commands(Table& t);

}  // namespace vaskel::commands
