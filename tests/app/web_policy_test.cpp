/*
 * Checks the decisions that keep the web view on the application's own pages: which address is
 * ours, which bridge calls are accepted, where a navigation goes and which schemes the opener
 * takes. The tested functions turn strings and flags into a verdict, so no window or web view is
 * needed.
 */
#include "app/web_policy.hpp"

#include <gtest/gtest.h>

namespace vaskel::app {
namespace {

TEST(AppPage, OnlyOurOriginWithAPath) {
  EXPECT_TRUE(is_app_page("app://localhost/index.html?window=main"));
  EXPECT_TRUE(is_app_page("app://localhost/"));
  for (const char* uri : {"app://localhost", "app://localhost.evil.com/", "app://localhost@evil/", "https://localhost/",
                          "app://other/", "APP://localhost/x", "about:blank", ""})
    EXPECT_FALSE(is_app_page(uri)) << uri;
}

TEST(Bridge, AcceptsOnlyAPostFromOurOwnPage) {
  const char* page = "app://localhost/index.html?window=main";
  // An origin is scheme and host without a path. It is compared exactly, so the same text with a
  // slash at the end is refused below.
  const std::optional<std::string_view> ours = std::string_view("app://localhost");
  EXPECT_EQ(check_bridge_call("POST", true, page, ours), BridgeVerdict::accept);
  // Each refused call differs from the accepted one in a single value, so the verdict shows which
  // check caught it.
  EXPECT_EQ(check_bridge_call("GET", true, page, ours), BridgeVerdict::wrong_method);
  EXPECT_EQ(check_bridge_call("OPTIONS", true, page, ours), BridgeVerdict::wrong_method);
  EXPECT_EQ(check_bridge_call("post", true, page, ours), BridgeVerdict::wrong_method);
  EXPECT_EQ(check_bridge_call("POST", false, page, ours), BridgeVerdict::foreign_view);
  EXPECT_EQ(check_bridge_call("POST", true, "https://example.com/", ours), BridgeVerdict::foreign_page);
  EXPECT_EQ(check_bridge_call("POST", true, "", ours), BridgeVerdict::foreign_page);
  EXPECT_EQ(check_bridge_call("POST", true, page, std::nullopt), BridgeVerdict::foreign_origin);
  // Browsers send the word "null" for a page without an origin of its own. It is refused like an
  // absent origin.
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
  // Without a colon, as in "https", there is no scheme. An empty one before the colon or one with
  // a space in it is refused too.
  for (const char* url : {"file:///x", "javascript:x", "vaskel://open", "ftp://a", "smb://a", "", "https", ":https://a",
                          "ht tp://a", "/etc/passwd"})
    EXPECT_FALSE(opener_scheme_allowed(url)) << url;
}

}  // namespace
}  // namespace vaskel::app
