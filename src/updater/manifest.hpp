// The release manifest the update server publishes for each channel, and
// the address it is asked for. Its form:
//
//   {"version": "0.18.0", "pub_date": "2026-12-20T09:00:00Z",
//    "notes": "What changed, in a paragraph.",
//    "platforms": {"linux-x86_64": {"url": "https://.../vaskel-0.18.0-linux-x86_64.tar",
//                                   "signature": "<Base64 of the .minisig file>"}}}
//
// `version` and, for this platform, `url` and `signature` are required;
// `pub_date` and `notes` may be left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "updater/version.hpp"

namespace vaskel::updater {

struct Release {
  Version version;
  std::string version_text;  // as the manifest writes it
  std::optional<std::string> date;
  std::optional<std::string> notes;
  // Of this platform's entry; none when the manifest has no build for it.
  struct Download {
    std::string url;
    std::string signature;  // the text of the signature file
  };
  std::optional<Download> download;
};

// `platform` is the entry's key, "<target>-<arch>".
Result<Release> parse_manifest(std::string_view json_text, std::string_view platform);

// <host>/products/vaskel-tolvo/channels/stable/latest.json?v=<version>&t=<target>-<arch>
std::string manifest_url(std::string_view host, std::string_view current_version, std::string_view target,
                         std::string_view arch);

}  // namespace vaskel::updater
