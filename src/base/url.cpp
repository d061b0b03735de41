/*
 * Checks the authority of a URL and gives a fixed error text, or none when it finds nothing wrong
 * or there is no authority to check. authority_error cuts the authority out by scheme, and
 * authority_error_of strips the user part, splits off the port and checks it before the host. The
 * host then goes through full domain and address checks for web-like schemes, or a plain character
 * check for others, with bracketed hosts taken as IPv6 in both. file_host_error enters directly at
 * the domain check.
 */
#include "base/url.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/fileio.hpp"
#include "base/icu.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"
#include "base/util.hpp"

namespace vaskel::url {

namespace {

constexpr std::string_view kEmptyHost = "empty host";
constexpr std::string_view kBadPort = "invalid port number";
constexpr std::string_view kBadIpv4 = "invalid IPv4 address";
constexpr std::string_view kBadIpv6 = "invalid IPv6 address";
constexpr std::string_view kBadChar = "invalid domain character";
constexpr std::string_view kBadIdna = "invalid international domain name";

using util::ascii_lower;

// Expects the lower-cased scheme that url_scheme returns. "file" is absent because authority_error
// returns before asking.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

bool forbidden_host(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// A "%" here is what decoding left or produced: "a%25b" becomes "a%b" and is refused.
bool forbidden_domain(unsigned char c) { return forbidden_host(c) || c < 0x20 || c == '%' || c == 0x7F; }

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An IPv4 number: "0x" hexadecimal, a leading "0" octal, else decimal.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // "0x1F" gives 31 and "017" gives 15, while "08" fails on its digit. "0x" alone has no digits
  // left and gives 0.
  std::uint64_t n = 0;
  for (char c : s) {
    const int d = hex(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    n = n * radix + static_cast<unsigned>(d);
    // Clamping at each digit keeps the product far from 64-bit overflow however long the input is,
    // and 2^32 still fails the widest limit in valid_ipv4.
    if (n > 0xFFFFFFFFULL) n = 0x100000000ULL;  // out of range either way
  }
  return n;
}

// Gives at least one part, so callers may use back() unchecked: "" yields one empty part and "a."
// yields "a" and "". The parts view into `s`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Whether the last label is a number, which makes the host an IPv4 address.
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  // One trailing dot is dropped, so "1.2.3.4." is judged by its "4".
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && c >= '0' && c <= '9';
  if (digits) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    // "0x" with nothing after it skips this loop and counts as a number, matching ipv4_number,
    // which reads it as 0.
    for (char c : last.substr(2))
      if (hex(c) < 0) return false;
    return true;
  }
  return false;
}

bool valid_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<std::uint64_t> numbers;
  // An empty label inside, as in "1..2", has no number and fails the whole address.
  for (auto p : parts) {
    const auto n = ipv4_number(p);
    if (!n) return false;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return false;
  return numbers.back() < (std::uint64_t{1} << (8 * (5 - numbers.size())));
}

// A host in brackets: an IPv6 address.
std::optional<std::string> ipv6_error(std::string_view host) {
  if (!host.ends_with(']') || host.size() < 2) return std::string(kBadIpv6);
  // Copied because inet_pton needs a terminated string, which a view does not promise.
  const std::string inner(host.substr(1, host.size() - 2));
  unsigned char addr[16];
  if (::inet_pton(AF_INET6, inner.c_str(), addr) != 1) return std::string(kBadIpv6);
  return std::nullopt;
}

// The host of a special URL, domain or address.
std::optional<std::string> special_host_error(std::string_view host) {
  if (host.starts_with('[')) return ipv6_error(host);
  // Decoding first makes an escaped character meet the same checks as a plain one: "a%2Fb" becomes
  // "a/b" and is refused for its slash.
  const std::string domain = fileio::lossy_utf8(percent::decode(host));
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  bool punycode = false;
  // A label starting with "xn--" in either case sends even an ASCII domain through ICU, since its
  // encoded part has to be validated.
  for (auto label : split_dots(domain))
    punycode = punycode || (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
                            label[2] == '-' && label[3] == '-');
  std::string ascii_domain;
  if (ascii && !punycode) {
    for (char c : domain) ascii_domain.push_back(ascii_lower(c));
  } else {
    UErrorCode err = U_ZERO_ERROR;
    const icu_lib::Lib& icu = icu_lib::get();
    // Nontransitional processing keeps letters such as "ß" as themselves instead of mapping them
    // to "ss".
    UIDNA* idna = icu.idna_open_uts46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &err);
    if (U_FAILURE(err)) return std::string(kBadIdna);
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n = icu.idna_name_to_ascii_utf8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &err);
    icu.idna_close(idna);
    // Lengths and hyphens are not checked by the URL standard.
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports faults in the name through info.errors while `err` still shows success, so both
    // are tested. A result too long for the buffer sets `err`, which keeps `n` within `out` for
    // the assign below.
    if (U_FAILURE(err) || (info.errors & ~kIgnored) != 0 || n <= 0) return std::string(kBadIdna);
    ascii_domain.assign(out.data(), static_cast<std::size_t>(n));
  }
  if (ascii_domain.empty()) return std::string(kBadIdna);
  // This runs on the mapped name because IDNA can turn other characters into ASCII ones: a
  // full-width slash comes out as "/". The IPv4 test below needs the mapped form for the same
  // reason, with full-width digits.
  for (unsigned char c : ascii_domain)
    if (forbidden_domain(c)) return std::string(kBadChar);
  if (ends_in_number(ascii_domain) && !valid_ipv4(ascii_domain)) return std::string(kBadIpv4);
  return std::nullopt;
}

std::optional<std::string> opaque_host_error(std::string_view host) {
  if (host.starts_with('[')) return ipv6_error(host);
  // Nothing is decoded for these hosts, and "%" is not in the forbidden set, so escapes pass as
  // written.
  for (unsigned char c : host)
    if (forbidden_host(c)) return std::string(kBadChar);
  return std::nullopt;
}

std::optional<std::string> authority_error_of(std::string_view auth, bool special) {
  // The last "@" ends the user part: in "a@b@c" the host is "c".
  const std::size_t at = auth.rfind('@');
  std::string_view hostport = at == std::string_view::npos ? auth : auth.substr(at + 1);
  // "user@" is refused here for every scheme, although a non-special URL may have an empty host
  // otherwise.
  if (at != std::string_view::npos && hostport.empty()) return std::string(kEmptyHost);
  std::string_view host = hostport, port;
  bool has_port = false;
  // Brackets are handled before the search for a colon, which would otherwise cut an IPv6 address
  // at its first one.
  if (hostport.starts_with('[')) {
    const std::size_t close = hostport.find(']');
    if (close == std::string_view::npos) return std::string(kBadIpv6);
    host = hostport.substr(0, close + 1);
    const std::string_view rest = hostport.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::string(kBadIpv6);
      port = rest.substr(1);
      has_port = true;
    }
  } else if (const std::size_t colon = hostport.find(':'); colon != std::string_view::npos) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
    has_port = true;
  }
  if (host.empty()) {
    if (special) return std::string(kEmptyHost);
    if (has_port) return std::string(kEmptyHost);
    return std::nullopt;
  }
  if (has_port) {
    std::uint32_t value = 0;
    // The limit is tested after each digit, so `value` cannot overflow. An empty port, as in
    // "host:", passes, and so do leading zeros.
    for (char c : port) {
      if (c < '0' || c > '9') return std::string(kBadPort);
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) return std::string(kBadPort);
    }
  }
  return special ? special_host_error(host) : opaque_host_error(host);
}

}  // namespace

std::optional<std::string> authority_error(std::string_view url) {
  const std::string scheme = paths::url_scheme(url);
  if (scheme.empty() || scheme == "file") return std::nullopt;
  // Skips the scheme and its colon; this counts on the scheme standing at the very start of `url`.
  std::string_view rest = url.substr(scheme.size() + 1);
  const bool special = is_special(scheme);
  if (special) {
    // Any number of slashes (or none) leads to the authority.
    while (rest.starts_with('/') || rest.starts_with('\\')) rest.remove_prefix(1);
  } else {
    // Without "//" there is no authority, as in "mailto:someone".
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
  }
  // A backslash ends the authority just for special schemes; elsewhere it stays in the host and is
  // refused there. With no delimiter, `end` is npos and the whole rest is taken.
  const std::size_t end = rest.find_first_of(special ? "/\\?#" : "/?#");
  return authority_error_of(rest.substr(0, end), special);
}

std::optional<std::string> file_host_error(std::string_view host) {
  if (host.empty()) return std::nullopt;
  return special_host_error(host);
}

}  // namespace vaskel::url
