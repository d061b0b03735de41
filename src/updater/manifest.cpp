/*
 * Reads the JSON that announces a release and builds the address it is fetched from.
 * parse_manifest() takes the version and notes first, then looks up the entry of one platform. A
 * fault in what it needs ends in an error that names the reason, while a missing platform entry
 * still gives a release, only without a download.
 */
#include "updater/manifest.hpp"

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"

namespace vaskel::updater {

namespace {

std::string query_value(std::string_view v) {
  std::string out;
  // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
  // can hold for bytes above 0x7f. Such bytes are escaped one by one, and "1.0+b" becomes
  // "1.0%2Bb".
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::optional<std::string> optional_text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  // A value of another type counts as absent, so a numeric "notes" is ignored while a numeric
  // "version" fails as missing.
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

AppError bad(std::string_view why) { return AppError::other(fmt::format("the update manifest is unusable: {}", why)); }

}  // namespace

Result<Release> parse_manifest(std::string_view json_text, std::string_view platform) {
  // With exceptions switched off, a syntax error comes back as a discarded value, which the next
  // line tests.
  const auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(bad("it is not a JSON object"));
  Release r;
  auto version = optional_text(j, "version");
  if (!version) return fail(bad("it names no version"));
  auto parsed = parse_version(*version);
  if (!parsed) return fail(bad(fmt::format("\"{}\" is not a version number", *version)));
  r.version = *parsed;
  r.version_text = *version;
  // "v1.2.0" is kept as "1.2.0", so the text has one form whichever way the manifest writes it.
  if (r.version_text.starts_with('v')) r.version_text.erase(0, 1);
  r.date = optional_text(j, "pub_date");
  r.notes = optional_text(j, "notes");
  auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return fail(bad("it has no platforms"));
  auto entry = platforms->find(std::string(platform));
  // Not an error: the version is known, but download stays unset for this platform.
  if (entry == platforms->end()) return r;
  if (!entry->is_object()) return fail(bad(fmt::format("its entry for {} is not an object", platform)));
  auto url = optional_text(*entry, "url");
  auto signature = optional_text(*entry, "signature");
  if (!url || url->empty()) return fail(bad(fmt::format("its entry for {} has no url", platform)));
  if (!signature || signature->empty()) return fail(bad(fmt::format("its entry for {} has no signature", platform)));
  // Base64, so that the file's lines fit in one JSON string.
  auto sig_text = base64::decode(*signature);
  if (!sig_text) return fail(bad(fmt::format("the signature for {} is not Base64", platform)));
  r.download = Release::Download{std::move(*url), std::move(*sig_text)};
  return r;
}

std::string manifest_url(std::string_view host, std::string_view current_version, std::string_view target,
                         std::string_view arch) {
  std::string base(host);
  while (base.ends_with('/')) base.pop_back();
  // The escaped target and architecture share one parameter, as in t=linux-x86_64.
  return fmt::format("{}/products/vaskel-tolvo/channels/stable/latest.json?v={}&t={}-{}", base,
                     query_value(current_version), query_value(target), query_value(arch));
}

}  // namespace vaskel::updater
