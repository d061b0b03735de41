// The authority of a URL read by the URL standard's rules: what parses, and
// the parser's word for what does not.
#include "base/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vaskel;

// An empty optional means no fault was found in the authority, not that the text is a valid URL:
// "no scheme here" also gives nullopt.
TEST(UrlAuthority, ReadsOrSaysWhy) {
  struct Case {
    std::string url;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"https://example.com/a.md", std::nullopt},
      {"HTTP://Example.COM:8080/x?y#z", std::nullopt},
      {"http://user:pw@example.com/", std::nullopt},
      {"http:example.com", std::nullopt},  // slashes are optional for web schemes
      {"http://127.0.0.1/", std::nullopt},
      {"http://0x7f.1/", std::nullopt},
      {"http://[::1]:80/", std::nullopt},
      {"https://ex\xc3\xa4mple.com/", std::nullopt},
      {"https://xn--exmple-cua.com/", std::nullopt},
      {"https://a-.com/", std::nullopt},  // hyphens are not checked
      {"mailto:someone@example.com", std::nullopt},
      {"vaskel://open?note=a", std::nullopt},
      {"foo://", std::nullopt},
      {"foo:bar baz", std::nullopt},
      {"file://server/x", std::nullopt},  // file URLs are read by their own rules
      {"no scheme here", std::nullopt},
      {"http://", "empty host"},
      {"https:", "empty host"},
      {"http://user@/", "empty host"},
      {"http://:80/", "empty host"},
      {"https://exa mple.com/", "invalid domain character"},
      {"https://exa%20mple.com/", "invalid domain character"},
      {"http://a<b/", "invalid domain character"},
      {"foo://a b/", "invalid domain character"},
      {"foo://:1/", "empty host"},
      {"http://a:99999/", "invalid port number"},
      {"http://a:8o/", "invalid port number"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[::g]/", "invalid IPv6 address"},
      {"foo://[x]/", "invalid IPv6 address"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://08/", "invalid IPv4 address"},
      {"http://xn--a.com/", "invalid international domain name"},
  };
  for (const auto& c : cases) EXPECT_EQ(url::authority_error(c.url), c.error) << c.url;
}

// Takes the host alone, not a whole URL. An empty host is fine here, unlike for http, and
// "user@host" is refused because a file host has no user part, which leaves "@" as a forbidden
// character.
TEST(UrlAuthority, FileHosts) {
  EXPECT_EQ(url::file_host_error(""), std::nullopt);
  EXPECT_EQ(url::file_host_error("localhost"), std::nullopt);
  EXPECT_EQ(url::file_host_error("server"), std::nullopt);
  EXPECT_EQ(url::file_host_error("exa mple"), "invalid domain character");
  EXPECT_EQ(url::file_host_error("user@host"), "invalid domain character");
  EXPECT_EQ(url::file_host_error("[::1"), "invalid IPv6 address");
}
