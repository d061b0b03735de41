#include "app/web_policy.hpp"

#include <gtest/gtest.h>

namespace vaskel::app {
namespace {

TEST(AppPage, OnlyOurOriginWithAPath) {
  EXPECT_TRUE(is_app_page("app://localhost/index.html?window=main"));
  EXPECT_TRUE(is_app_page("app://localhost/"));
  for (const char* uri : {"app://localhost", "app://localhost.evil.com/", "app://localhost@evil/",
                          "https://localhost/", "app://other/", "APP://localhost/x", "about:blank", ""})
    EXPECT_FALSE(is_app_page(uri)) << uri;
}

TEST(Bridge, AcceptsOnlyAPostFromOurOwnPage) {
  const char* page = "app://localhost/index.html?window=main";
  const std::optional<std::string_view> ours = std::string_view("app://localhost");
  EXPECT_EQ(check_bridge_call("POST", true, page, ours), BridgeVerdict::accept);
  EXPECT_EQ(check_bridge_call("GET", true, page, ours), BridgeVerdict::wrong_method);
  EXPECT_EQ(check_bridge_call("OPTIONS", true, page, ours), BridgeVerdict::wrong_method);
  EXPECT_EQ(check_bridge_call("post", true, page, ours), BridgeVerdict::wrong_method);
  EXPECT_EQ(check_bridge_call("POST", false, page, ours), BridgeVerdict::foreign_view);
  EXPECT_EQ(check_bridge_call("POST", true, "https://example.com/", ours), BridgeVerdict::foreign_page);
  EXPECT_EQ(check_bridge_call("POST", true, "", ours), BridgeVerdict::foreign_page);
  EXPECT_EQ(check_bridge_call("POST", true, page, std::nullopt), BridgeVerdict::foreign_origin);
  EXPECT_EQ(check_bridge_call("POST", true, page, std::string_view("null")), BridgeVerdict::foreign_origin);
  EXPECT_EQ(check_bridge_call("POST", true, page, std::string_view("https://example.com")),
            BridgeVerdict::foreign_origin);
  EXPECT_EQ(check_bridge_call("POST", true, page, std::string_view("app://localhost/")), BridgeVerdict::foreign_origin);
}

TEST(Navigation, StaysOnOurPagesAndHandsUserLinksToTheSystem) {
  struct Case {
    const char* uri;
    bool clicked;
    Navigation expected;
  };
  for (const Case& c : {
           Case{"app://localhost/index.html?window=main", false, Navigation::allow},
           Case{"app://localhost/index.html", true, Navigation::allow},
           Case{"https://example.com/", true, Navigation::open_outside},
           Case{"http://example.com/", true, Navigation::open_outside},
           Case{"mailto:me@example.com", true, Navigation::open_outside},
           Case{"tel:+4912345", true, Navigation::open_outside},
           Case{"HTTPS://EXAMPLE.COM/", true, Navigation::open_outside},
           Case{"https://example.com/", false, Navigation::refuse},  // a script's redirect
           Case{"file:///etc/passwd", true, Navigation::refuse},
           Case{"javascript:alert(1)", true, Navigation::refuse},
           Case{"vaskel://open?note=a", true, Navigation::refuse},
           Case{"asset://localhost/tmp/a.png", true, Navigation::refuse},
           Case{"about:blank", false, Navigation::refuse},
           Case{"", false, Navigation::refuse},
       })
    EXPECT_EQ(decide_navigation(c.uri, c.clicked), c.expected) << c.uri;
}

TEST(Opener, Schemes) {
  for (const char* url : {"http://a", "https://a", "mailto:a@b", "tel:1", "HTTPS://a", "Mailto:x"})
    EXPECT_TRUE(opener_scheme_allowed(url)) << url;
  for (const char* url : {"file:///x", "javascript:x", "vaskel://open", "ftp://a", "smb://a", "", "https",
                          ":https://a", "ht tp://a", "/etc/passwd"})
    EXPECT_FALSE(opener_scheme_allowed(url)) << url;
}

TEST(FileUrl, BecomesAnAbsolutePath) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  for (const Case& c : {
           Case{"file:///home/me/a.md", "/home/me/a.md"},
           Case{"file://localhost/home/me/My%20Note.md", "/home/me/My Note.md"},
           Case{"file://LOCALHOST/x.md", "/x.md"},
           Case{"file:/home/me/a.md", "/home/me/a.md"},
           Case{"file:///home/me/%E4%B8%AD.md", "/home/me/\xE4\xB8\xAD.md"},
           Case{"file:///a/b/../c.md", "/a/c.md"},
           Case{"file:///a/./c.md", "/a/c.md"},
           Case{"file:///../x.md", "/x.md"},
           Case{"file:///a/%2E%2E/c.md", "/c.md"},
           Case{"file:///a/.%2e/c.md", "/c.md"},
           Case{"file:///a/%2e/c.md", "/a/c.md"},
           Case{"file:///a/..x/c.md", "/a/..x/c.md"},
           Case{"file:///a.md?x=1#top", "/a.md"},
           Case{"other-scheme:///a.md", "/a.md"},  // the scheme is not checked
           Case{"file:///", "/"},
           Case{"file://otherhost/a.md", std::nullopt},
           Case{"vaskel://open?note=a.md", std::nullopt},  // host is the action word
           Case{"vaskel://search?q=x", std::nullopt},
           Case{"file://", std::nullopt},
           Case{"file://localhost", std::nullopt},
           Case{"mailto:me@example.com", std::nullopt},
           Case{"file:///a%00b.md", std::nullopt},
           Case{"file:///a%zz.md", std::nullopt},
           Case{"file:///a%2", std::nullopt},
           Case{"/plain/path.md", std::nullopt},
           Case{"", std::nullopt},
       })
    EXPECT_EQ(file_url_to_path(c.url), c.path) << c.url;
}

TEST(PercentDecode, IsStrict) {
  EXPECT_EQ(percent_decode_strict("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percent_decode_strict("plain"), "plain");
  EXPECT_EQ(percent_decode_strict(""), "");
  EXPECT_EQ(percent_decode_strict("%41%62"), "Ab");
  for (const char* bad : {"%", "%4", "a%G0", "%00", "x%0"}) EXPECT_EQ(percent_decode_strict(bad), std::nullopt) << bad;
}

TEST(UrlScheme, LowerCasedOrEmpty) {
  EXPECT_EQ(url_scheme("HTTPS://x"), "https");
  EXPECT_EQ(url_scheme("vaskel://open"), "vaskel");
  EXPECT_EQ(url_scheme("x-y+z.1:rest"), "x-y+z.1");
  EXPECT_EQ(url_scheme("1abc:x"), "");
  EXPECT_EQ(url_scheme("no scheme"), "");
  EXPECT_EQ(url_scheme(":x"), "");
}

}  // namespace
}  // namespace vaskel::app
