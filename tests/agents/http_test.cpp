// The endpoint's request handling without sockets: sessions, their limits
// and the client memory. The checks in order over a real connection are in
// http_curl_test.cpp.
#include "agents/http.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace vaskel::agents::http {
namespace {

using nlohmann::json;
using testing::ScopedHome;
using testing::TempVault;

// No socket is opened on it. It is passed to handle() as the endpoint's own port and must agree
// with the Host header that post() writes.
constexpr std::uint16_t kPort = 13200;

// `shared` lives as long as one test, so posts within a test see each other's sessions and no test
// sees another's. `target` is read through a lambda on each post, so a test can open or close the
// vault between two calls.
class HttpHandle : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;
  SharedSessions shared;
  std::optional<vault_path::Target> target = vault_path::Target{vault.root().string(), Level::read};

  // Host and token are right in each request made here, so the replies depend on the body, the
  // session and the target alone. Header names are given in lower case.
  Reply post(const std::string& body, std::optional<std::string> session = std::nullopt) {
    Request r;
    r.method = "POST";
    r.target = "/mcp";
    r.headers = {{"host", "127.0.0.1:13200"}, {"authorization", "Bearer tok"}};
    if (session) r.headers.emplace_back("mcp-session-id", *session);
    r.body = body;
    return handle(
        r, kPort, [] { return std::string("tok"); }, [this] { return target; }, shared);
  }
  static std::string init(const std::string& name, int id = 1) {
    return json{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "initialize"},
                {"params", {{"clientInfo", {{"name", name}}}}}}
        .dump();
  }
};

// The last case has a zero byte at the end, so its length is 3 against 2. A comparison that treats
// the texts as C strings would stop there and call them equal.
TEST(HttpToken, SameTokenComparesWholeTexts) {
  EXPECT_TRUE(same_token("abc", "abc"));
  EXPECT_TRUE(same_token("", ""));
  EXPECT_FALSE(same_token("abc", "abd"));
  EXPECT_FALSE(same_token("ab", "abc"));
  EXPECT_FALSE(same_token(std::string_view("ab\0", 3), "ab"));
}

TEST(HttpBody, ErrorBodyForm) {
  EXPECT_EQ(error_body(-32000, "forbidden"),
            R"({"error":{"code":-32000,"message":"forbidden"},"id":null,"jsonrpc":"2.0"})");
}

TEST_F(HttpHandle, InitializeMakesASessionThatCarriesTheName) {
  const Reply made = post(init("Claude Code"));
  ASSERT_EQ(made.status, 200);
  ASSERT_TRUE(made.session_id);
  EXPECT_EQ(made.session_id->size(), 36u);
  const Reply call = post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", made.session_id);
  EXPECT_EQ(call.status, 200);
  EXPECT_FALSE(call.session_id);  // only the reply to "initialize" names it
  EXPECT_EQ(shared.sessions.clients.at(*made.session_id), "Claude Code");
  EXPECT_EQ(shared.sessions.last_client, "Claude Code");
  // The second call ran inside the session made by the first, so the count stays at 1.
  EXPECT_EQ(shared.sessions.sessions, 1u);
  EXPECT_TRUE(shared.sessions.seen.contains("Claude Code"));
}

// A message without an id is a notification and gets no body, yet the session is still made and
// its id returned.
TEST_F(HttpHandle, InitializeWithoutNameIsUnknownAndWithoutIdIs202) {
  const Reply r = post(R"({"jsonrpc":"2.0","method":"initialize"})");
  EXPECT_EQ(r.status, 202);
  EXPECT_FALSE(r.body);
  ASSERT_TRUE(r.session_id);
  EXPECT_EQ(shared.sessions.clients.at(*r.session_id), "unknown");
}

TEST_F(HttpHandle, BatchOfInitializeAndCall) {
  const std::string batch =
      "[" + init("Batcher") +
      R"(,{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"vault_info","arguments":{}}},)"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"}])";
  // Three messages go in and two replies come out, because the notification has no id. Only the
  // "initialize" makes a session.
  const Reply r = post(batch);
  ASSERT_EQ(r.status, 200);
  const json replies = json::parse(*r.body);
  ASSERT_TRUE(replies.is_array());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_EQ(replies[1]["result"]["isError"], false);
  EXPECT_EQ(shared.sessions.order.size(), 1u);
}

TEST_F(HttpHandle, BodyShapes) {
  // An empty batch holds nothing to answer, so it is treated like a lone notification.
  EXPECT_EQ(post("[]").status, 202);
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").status, 202);
  const Reply one = post(R"({"jsonrpc":"2.0","id":"x","method":"ping"})");
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(*one.body, R"({"id":"x","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(post("{").status, 400);
  EXPECT_EQ(*post("{").body, error_body(-32700, "parse error"));
  // The byte 0xff never occurs in UTF-8, so this body fails as text before it can fail as JSON,
  // and the message differs from the one for "{".
  EXPECT_EQ(*post("\xff").body, error_body(-32700, "unreadable body"));
  // Sessions are optional: no header, no "initialize", an empty client name.
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200);
  EXPECT_TRUE(shared.sessions.seen.empty());
}

TEST_F(HttpHandle, TheOldestOf64SessionsIsDropped) {
  std::vector<std::string> ids;
  // Makes c0 to c64, one more than fit. The 65th pushes out ids[0], while ids[1] is now the oldest
  // and must still work.
  for (int i = 0; i < 65; ++i) ids.push_back(*post(init("c" + std::to_string(i))).session_id);
  EXPECT_EQ(shared.sessions.order.size(), 64u);
  const Reply gone = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", ids[0]);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(*gone.body, error_body(-32000, "unknown session; initialize again"));
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", ids[1]).status, 200);
}

TEST_F(HttpHandle, AtMost64ClientNamesAreRemembered) {
  // Fills the memory with c0 to c63. Names behave differently from sessions: when it is full, the
  // new name is left out and the old ones stay.
  for (int i = 0; i < 64; ++i) post(init("c" + std::to_string(i)));
  const auto first_seen = shared.sessions.seen.at("c0");
  post(init("c64"));
  EXPECT_FALSE(shared.sessions.seen.contains("c64"));
  EXPECT_EQ(shared.sessions.seen.size(), 64u);
  // Set back to 0 so that the check below proves something: without this, the old value would pass
  // even if a known name were no longer updated once the memory is full.
  shared.sessions.seen["c0"] = 0;
  post(init("c0"));
  EXPECT_GE(shared.sessions.seen.at("c0"), first_seen);
}

TEST_F(HttpHandle, NoVaultAnswersEachRequestWithItsId) {
  // The provider now returns nullopt, as with no vault open. Even a ping is then refused, but with
  // status 200 and its own id, so the client can match the error to its request.
  target.reset();
  const Reply single = post(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
  EXPECT_EQ(single.status, 200);
  EXPECT_EQ(*single.body,
            R"({"error":{"code":-32000,"message":"open a vault in Vaskel first"},"id":7,"jsonrpc":"2.0"})");
  // The middle message has no id and gets no reply, so the two errors carry the ids 1 and "b".
  const Reply batch = post(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"x"},)"
                           R"({"jsonrpc":"2.0","id":"b","method":"ping"}])");
  const json replies = json::parse(*batch.body);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[1]["id"], "b");
  EXPECT_EQ(replies[1]["error"]["code"], -32000);
  // The session made meanwhile works once a vault is open.
  const Reply made = post(init("Later"));
  ASSERT_TRUE(made.session_id);
  target = vault_path::Target{vault.root().string(), Level::read};
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", made.session_id).status, 200);
}

}  // namespace
}  // namespace vaskel::agents::http
