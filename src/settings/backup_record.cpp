/*
 * Turns backup records and the backup settings into JSON and back, writing ordered objects so the
 * keys keep their sequence and reading through strict helpers whose first error ends the read.
 */
#include "settings/backup_record.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace vaskel::backup {

namespace js = json_strict;

void to_json(nlohmann::ordered_json& j, const BackupRecord& r) {
  j = nlohmann::ordered_json::object();
  j["atMs"] = r.at_ms;
  j["ok"] = r.ok;
  j["detail"] = r.detail;
  j["size"] = r.size;
}

void to_json(nlohmann::ordered_json& j, const BackupConfig& c) {
  j = nlohmann::ordered_json::object();
  // Both branches are wrapped because a string and nullptr share no common type for the
  // conditional operator.
  j["folder"] = c.folder ? nlohmann::ordered_json(*c.folder) : nlohmann::ordered_json(nullptr);
  auto last = nlohmann::ordered_json::object();
  // The assignment picks up the record's to_json above; the map iterates in key order, so vaults
  // come out sorted by path text.
  for (const auto& [vault, record] : c.last) last[vault] = record;
  j["last"] = std::move(last);
}

namespace {

// Every key of a record is required.
Result<const js::Value*> required(const js::Object& o, std::string_view key) {
  // A failed lookup passes on its own error, while a null pointer means the key is absent.
  const js::Value* v = VTRY(o.get(key));
  if (!v) return fail(AppError::json(fmt::format("backup record: missing key \"{}\"", key)));
  return v;
}

}  // namespace

Result<BackupRecord> read_record(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "backup record"));
  BackupRecord r;
  r.at_ms = VTRY(js::expect_i64(*VTRY(required(o, "atMs")), "atMs"));
  r.ok = VTRY(js::expect_bool(*VTRY(required(o, "ok")), "ok"));
  r.detail = VTRY(js::expect_string(*VTRY(required(o, "detail")), "detail"));
  r.size = VTRY(js::expect_u64(*VTRY(required(o, "size")), "size"));
  return r;
}

Result<BackupConfig> read_config(const js::Value& v) {
  const auto o = VTRY(js::Object::of(v, "backup"));
  BackupConfig c;
  if (const js::Value* folder = VTRY(o.get("folder"))) c.folder = VTRY(js::expect_optional_string(*folder, "folder"));
  if (const js::Value* last = VTRY(o.get("last"))) {
    if (!last->is(js::Type::object)) return fail(js::type_error(*last, "an object", "last"));
    // A map, not a record: a vault named twice keeps its later record, but
    // every record must still be well-formed.
    for (const auto& m : last->members()) c.last[m.key] = VTRY(read_record(m.value));
  }
  // For {} both lookups give null, so the result has no folder and no records.
  return c;
}

}  // namespace vaskel::backup
