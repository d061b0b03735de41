/*
 * Checks how the update manifest's JSON becomes a version, notes and a download for one platform,
 * and how its address is built. Signatures arrive as Base64 and are handed on decoded; whether
 * they verify is not tested here.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"

namespace vaskel::updater {
namespace {

const std::string kSig = base64::encode("untrusted comment: x\nAAAA\ntrusted comment: t\nBBBB\n");

// The version is inserted as raw JSON, so the caller supplies its quotes. That lets a test pass
// the bare number 18, which must be refused as not being a string.
std::string manifest(const std::string& platforms, const std::string& version = "\"0.18.0\"") {
  return R"({"version": )" + version + R"(, "pub_date": "2026-12-20T09:00:00Z", "notes": "Faster search.",
             "platforms": )" +
         platforms + "}";
}

TEST(UpdateManifest, ReadsThisPlatformsEntry) {
  const auto r = parse_manifest(manifest(R"({"darwin-aarch64": {"url": "https://x/mac", "signature": "AA=="},
      "linux-x86_64": {"url": "https://x/linux.tar", "signature": ")" +
                                         kSig + "\"}}"),
                                "linux-x86_64");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->version_text, "0.18.0");
  EXPECT_EQ(r->version.parts, (std::array<std::uint32_t, 3>{0, 18, 0}));
  EXPECT_EQ(r->date, "2026-12-20T09:00:00Z");
  EXPECT_EQ(r->notes, "Faster search.");
  ASSERT_TRUE(r->download);
  EXPECT_EQ(r->download->url, "https://x/linux.tar");
  EXPECT_EQ(r->download->signature, "untrusted comment: x\nAAAA\ntrusted comment: t\nBBBB\n");
}

// A release not built for this platform is a valid answer: parsing succeeds and only the download
// is absent. The leading "v" is dropped from the version text.
TEST(UpdateManifest, NoEntryForThisPlatformIsNoDownload) {
  const auto r =
      parse_manifest(manifest(R"({"darwin-aarch64": {"url": "https://x", "signature": "AA=="}})", "\"v1.0\""),
                     "linux-x86_64");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version_text, "1.0");
  EXPECT_FALSE(r->download);
}

TEST(UpdateManifest, RefusesWhatItCannotUse) {
  // This entry is valid by itself, so the rows that pair it with an odd version fail because of
  // the version alone.
  const std::string entry = R"({"linux-x86_64": {"url": "https://x", "signature": ")" + kSig + "\"}}";
  // The rows go from the outside in: text that is no JSON object, a missing or unusable version,
  // platforms absent or not an object, then an entry of the wrong type, without url, without
  // signature, or with a signature that is not Base64.
  for (const std::string& text : {
           std::string("not json"),
           std::string("[1, 2]"),
           std::string(R"({"platforms": {}})"),
           manifest(entry, "18"),
           manifest(entry, "\"0.18.0-beta\""),
           manifest("[]"),
           std::string(R"({"version": "0.18.0"})"),
           manifest(R"({"linux-x86_64": "https://x"})"),
           manifest(R"({"linux-x86_64": {"signature": ")" + kSig + "\"}}"),
           manifest(R"({"linux-x86_64": {"url": "https://x"}})"),
           manifest(R"({"linux-x86_64": {"url": "https://x", "signature": "@@@"}})"),
       }) {
    const auto r = parse_manifest(text, "linux-x86_64");
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message().find("update manifest"), std::string::npos) << r.error().message();
  }
}

// A slash at the end of the host is not doubled. The version is percent-encoded, since a bare &
// would start another query parameter.
TEST(UpdateManifest, AddressCarriesVersionAndPlatform) {
  EXPECT_EQ(manifest_url("https://updates.vaskel.app/", "0.17.0", "linux", "x86_64"),
            "https://updates.vaskel.app/products/vaskel-tolvo/channels/stable/latest.json?v=0.17.0&t=linux-x86_64");
  EXPECT_EQ(manifest_url("http://127.0.0.1:8080", "0.1 &x", "linux", "aarch64"),
            "http://127.0.0.1:8080/products/vaskel-tolvo/channels/stable/latest.json?v=0.1%20%26x&t=linux-aarch64");
}

}  // namespace
}  // namespace vaskel::updater
