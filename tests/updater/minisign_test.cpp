/*
 * Checks minisign keys and signatures from their text forms through to verification. A signer with
 * its own key makes real signatures, and the tests then change the message, the key, the key id or
 * the text. Parsing refuses what is malformed, while verify refuses what is well formed but does
 * not match, and the messages must tell these cases apart.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "support/minisign_signer.hpp"

namespace vaskel::updater::minisign {
namespace {

using testing::MinisignSigner;

// Runs the whole path from setting to verdict. A parse error is returned as it is, so a test sees
// the first step that failed.
Status check(const MinisignSigner& signer, std::string_view message, const std::string& sig_text) {
  auto key = parse_public_key(signer.public_key_setting());
  if (!key) return fail(key.error());
  auto sig = parse_signature(sig_text);
  if (!sig) return fail(sig.error());
  return verify(*key, *sig, message);
}

// A legacy signature covers the message itself, the newer kind a hash of it. Both must fail when a
// byte is added, when one is missing, and for an empty message.
TEST(Minisign, BothKindsOfSignatureVerifyOverExactlyTheirBytes) {
  MinisignSigner signer;
  const std::string update = "#!/bin/sh\necho 0.18.0\n";
  for (bool legacy : {false, true}) {
    const std::string sig = signer.sign(update, legacy);
    EXPECT_EQ(parse_signature(sig)->prehashed, !legacy);
    EXPECT_TRUE(check(signer, update, sig)) << legacy;
    EXPECT_FALSE(check(signer, update + " ", sig)) << legacy;
    EXPECT_FALSE(check(signer, update.substr(1), sig)) << legacy;
    EXPECT_FALSE(check(signer, "", sig)) << legacy;
  }
}

TEST(Minisign, AnotherKeyOrAnotherKeyIdIsRefused) {
  MinisignSigner ours, theirs;
  const std::string update = "program";
  // Their key, under their own id: the ids differ, and that is what is said.
  auto refused = check(ours, update, theirs.sign(update));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("signed with key " + key_id_text(theirs.key_id())), std::string::npos)
      << refused.error().message();
  // Their key under our id: the id matches, the signature does not.
  const std::string forged = theirs.sign(update, false, "timestamp:1", &ours.key_id());
  refused = check(ours, update, forged);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("does not verify"), std::string::npos);
  // Our key, naming another id.
  const std::array<unsigned char, 8> other{1, 2, 3, 4, 5, 6, 7, 8};
  refused = check(ours, update, ours.sign(update, false, "timestamp:1", &other));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("0807060504030201"), std::string::npos);
}

TEST(Minisign, AChangedTrustedCommentIsRefused) {
  MinisignSigner signer;
  const std::string update = "program";
  std::string sig = signer.sign(update, false, "timestamp:1700000000\tfile:vaskel-0.18.0.tar");
  // Base64 has no dot, so this cannot match within the signature lines. The replacement has the
  // same length and leaves both of those lines as they were; only the second signature, which
  // covers the trusted comment, can reveal the change.
  const auto at = sig.find("0.18.0");
  sig.replace(at, 6, "9.99.0");
  auto refused = check(signer, update, sig);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("trusted comment"), std::string::npos);
}

TEST(Minisign, MalformedKeysAndSignaturesAreRefused) {
  MinisignSigner signer;
  const std::string good_key_file = *base64::decode(signer.public_key_setting());
  // A key holds 42 bytes: two for the algorithm, eight for the id and 32 for the key. "Ed" with 39
  // more is one byte short, while "Xy" with 40 has the right length but an unknown algorithm.
  for (const std::string& key : {
           std::string(""),
           std::string("not base64 at all!"),
           base64::encode("untrusted comment: x\n"),
           base64::encode("no comment\n" + good_key_file.substr(good_key_file.find('\n') + 1)),
           base64::encode("untrusted comment: x\n" + base64::encode("Ed" + std::string(39, 'k')) + "\n"),
           base64::encode("untrusted comment: x\n" + base64::encode("Xy" + std::string(40, 'k')) + "\n"),
       })
    EXPECT_FALSE(parse_public_key(key)) << key;
  // The key file's own text, not its Base64, is not the setting's form.
  EXPECT_FALSE(parse_public_key(good_key_file));

  const std::string sig = signer.sign("x");
  std::vector<std::string> lines;
  // Relies on each line, the last one included, ending in \n; otherwise find returns npos, nl + 1
  // wraps to 0 and the loop starts over.
  for (std::size_t at = 0; at < sig.size();) {
    const auto nl = sig.find('\n', at);
    lines.push_back(sig.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 4u);
  auto join = [](std::vector<std::string> ls) {
    std::string out;
    for (auto& l : ls) out += l + "\n";
    return out;
  };
  // Each row spoils one thing in a good signature. "Ex" with 72 bytes has the full 74, so only the
  // algorithm is wrong; cutting 4 or 8 Base64 characters leaves readable data that is 3 or 6 bytes
  // short.
  for (const std::string& bad : {
           std::string(""),
           join({lines[0], lines[1], lines[2]}),
           join({"comment", lines[1], lines[2], lines[3]}),
           join({lines[0], lines[1].substr(4), lines[2], lines[3]}),
           join({lines[0], base64::encode("Ex" + std::string(72, 's')), lines[2], lines[3]}),
           join({lines[0], lines[1], "comment: " + lines[2], lines[3]}),
           join({lines[0], lines[1], lines[2], lines[3].substr(8)}),
       })
    EXPECT_FALSE(parse_signature(bad)) << bad;
  // Line ends of either kind.
  std::string crlf;
  for (auto& l : lines) crlf += l + "\r\n";
  EXPECT_TRUE(check(signer, "x", crlf));
}

}  // namespace
}  // namespace vaskel::updater::minisign
