// Whether a URL's authority (its host and port) reads by the URL standard's
// rules, for links that name a web page or another program: a link the
// parser refuses is reported as such, never taken for a link that merely
// leads elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vaskel::url {

// Why the parser refuses the authority of `url`, a URL with a scheme other
// than "file" ("https://exa mple.com", "http://", "http://a:99999"), in the
// parser's words; none when it reads, or when the URL has no authority
// ("mailto:someone").
std::optional<std::string> authority_error(std::string_view url);

// The same for the host of a "file" URL or of a "//host/path" link read
// against one: none when it reads (an empty host included).
std::optional<std::string> file_host_error(std::string_view host);

}  // namespace vaskel::url
