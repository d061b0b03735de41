// Templates and the front end's data files through the dev host.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {}  // namespace

// Listing is the one command here that works without a vault, giving an empty list; the other five
// refuse with the same error object.
TEST(DevHostTemplates, WithoutAVault) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(ok(host.call("list_templates")), json::array());
  const json no_vault{{"kind", "no_vault"}, {"message", "no vault is open"}};
  EXPECT_EQ(err(host.call("read_template", {{"name", "daily"}})), no_vault);
  EXPECT_EQ(err(host.call("write_template", {{"name", "daily"}, {"content", "x"}})), no_vault);
  EXPECT_EQ(err(host.call("reveal_templates")), no_vault);
  EXPECT_EQ(err(host.call("read_app_data", {{"name", "pinned"}})), no_vault);
  EXPECT_EQ(err(host.call("write_app_data", {{"name", "pinned"}, {"content", "[]"}})), no_vault);
}

TEST(DevHostTemplates, TemplatesReadWriteAndList) {
  TempDir home;
  TempVault vault;
  DevHost host(vault.root(), {"HOME=" + home.path().string()});
  EXPECT_EQ(ok(host.call("list_templates")), json::array());
  EXPECT_EQ(ok(host.call("write_template", {{"name", "daily"}, {"content", "# Today\n"}})), nullptr);
  // The stored name is cleaned: the outer spaces and the "?" go and the "/" becomes a space, so "
  // My/Plan? " ends up as "My Plan.md" and no subfolder appears.
  EXPECT_EQ(ok(host.call("write_template", {{"name", "  My/Plan? "}, {"content", "plan"}})), nullptr);
  EXPECT_EQ(vault.read(".vaskel/templates/My Plan.md"), "plan");
  // "daily" was written first yet comes second, so the list isn't in order of writing. The extra
  // parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(ok(host.call("list_templates")), (json{"My Plan", "daily"}));
  EXPECT_EQ(ok(host.call("read_template", {{"name", "daily"}})), "# Today\n");
  // Reading cleans the name the same way, so the raw spelling finds the file saved as "My Plan".
  EXPECT_EQ(ok(host.call("read_template", {{"name", "My/Plan?"}})), "plan");
  EXPECT_EQ(err(host.call("read_template", {{"name", "Nope"}})),
            (json{{"kind", "not_found"}, {"message", "not found: Nope"}}));
  // A name of spaces alone has nothing left after cleaning and is refused.
  EXPECT_EQ(err(host.call("write_template", {{"name", "   "}, {"content", "x"}})),
            (json{{"kind", "invalid_input"}, {"message", "invalid input: empty template name"}}));
  // Missing arguments give a bare string, unlike the kind and message objects above.
  EXPECT_EQ(err(host.call("read_template")),
            "invalid args `name` for command `read_template`: command read_template missing required key name");
  EXPECT_EQ(err(host.call("write_template", {{"name", "x"}})),
            "invalid args `content` for command `write_template`: command write_template missing required key content");
}

TEST(DevHostTemplates, RevealTheTemplatesFolder) {
  TempDir home;
  TempVault vault;
  DevHost host(vault.root(), {"HOME=" + home.path().string()});
  EXPECT_EQ(ok(host.call("reveal_templates")), nullptr);
  // Removed only after the first reveal succeeded. The second call must report the missing folder
  // rather than make it again; just the "reveal: " prefix is checked, leaving the rest of the
  // message free.
  fs::remove_all(vault.root() / ".vaskel/templates");
  auto gone = err(host.call("reveal_templates"));
  EXPECT_EQ(gone["kind"], "other");
  EXPECT_TRUE(gone["message"].get<std::string>().starts_with("reveal: ")) << gone.dump();
}

TEST(DevHostTemplates, AppDataFiles) {
  TempDir home;
  TempVault vault;
  DevHost host(vault.root(), {"HOME=" + home.path().string()});
  // A data file not yet written reads as null, whereas a missing template is a not_found error.
  EXPECT_EQ(ok(host.call("read_app_data", {{"name", "pinned"}})), nullptr);
  EXPECT_EQ(ok(host.call("write_app_data", {{"name", "pinned"}, {"content", "[\"a.md\"]"}})), nullptr);
  EXPECT_EQ(ok(host.call("read_app_data", {{"name", "pinned"}})), "[\"a.md\"]");
  EXPECT_EQ(vault.read(".vaskel/pinned.json"), "[\"a.md\"]");
  // Joined to the .vaskel folder, "../x" would land at x.json in the vault root, which is the path
  // checked at the end of this test.
  EXPECT_EQ(err(host.call("write_app_data", {{"name", "../x"}, {"content", "x"}})),
            (json{{"kind", "invalid_input"}, {"message", "invalid input: bad data file: ../x"}}));
  // A leading dot is refused on reading too, not reported as an absent file.
  EXPECT_EQ(err(host.call("read_app_data", {{"name", ".hidden"}})),
            (json{{"kind", "invalid_input"}, {"message", "invalid input: bad data file: .hidden"}}));
  EXPECT_FALSE(fs::exists(vault.root() / "x.json"));
}
