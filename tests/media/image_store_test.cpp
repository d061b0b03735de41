// The image store: the writer, and the clean-up of unused images.
#include "media/image_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "base/base64.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace vaskel;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// The length is given because the bytes hold NULs: built from the bare literal, the string would
// end after the first 8 bytes and lose the IHDR part.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A clock far enough ahead that every file just written counts as old.
std::chrono::system_clock::time_point later() { return std::chrono::system_clock::now() + std::chrono::minutes(11); }

}  // namespace

TEST(SaveImage, WritesUnderANewUuidNameWithTheNormalisedExtension) {
  TempDir d;
  const auto b64 = base64::encode(kPng);
  struct Case {
    std::string_view ext, stored;
  };
  // Leading dots go and letters become lower case, so ".PNG" is stored as png and "..svg" as svg;
  // "jpeg" stays as it is and is not shortened to jpg.
  for (const Case& c :
       std::initializer_list<Case>{{".PNG", "png"}, {"JPEG", "jpeg"}, {"..svg", "svg"}, {"webp", "webp"}}) {
    // Nothing has made the store folder yet, so the first round also shows that the writer creates
    // it.
    auto p = image_store::save_image_in(d / "store", b64, c.ext);
    ASSERT_TRUE(p) << c.ext;
    EXPECT_EQ(p->parent_path(), d / "store");
    EXPECT_EQ(p->extension().string(), "." + std::string(c.stored));
    // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(p->stem().string().size(), 36u);
    // Comparing with the raw bytes proves that the base64 was decoded before the write. The helper
    // takes a path relative to the temporary folder, hence fs::relative.
    EXPECT_EQ(d.read(fs::relative(*p, d.path()).string()), kPng);
  }
  // Empty data is an empty file.
  auto empty = image_store::save_image_in(d / "store", "", "gif");
  // Empty base64 is valid input here, which the external-note test below relies on.
  ASSERT_TRUE(empty);
  EXPECT_EQ(fs::file_size(*empty), 0u);
}

TEST(SaveImage, ChecksComeBeforeAnyWrite) {
  TempDir d;
  const fs::path store = d / "store";
  auto bmp = image_store::save_image_in(store, "aGk=", "bmp");
  // "aGk=" is valid base64 for "hi", so the extension alone can be the reason for the refusal.
  EXPECT_EQ(bmp.error(), AppError::invalid_input("unsupported image type: bmp"));
  EXPECT_EQ(image_store::save_image_in(store, "aGk=", "").error(), AppError::invalid_input("unsupported image type: "));
  // The extension is checked first, then the size, both before decoding.
  const std::string huge(image_store::kMaxDataChars + 1, 'A');
  // This input breaks two rules at once, a bad type and one character too many, so the message
  // shows which check runs first.
  EXPECT_EQ(image_store::save_image_in(store, huge, "bmp").error(),
            AppError::invalid_input("unsupported image type: bmp"));
  EXPECT_EQ(image_store::save_image_in(store, huge, "png").error(),
            AppError::invalid_input("image exceeds the 20 MB limit"));
  // The hyphen is outside the standard base64 alphabet. The length of four is right, so the
  // refusal comes from the character and not from padding.
  EXPECT_EQ(image_store::save_image_in(store, "ab-c", "png").error(), AppError::invalid_input("invalid base64 image"));
  // This must stay ahead of the save below, which succeeds and creates the folder; until then no
  // refused call may have left one behind.
  EXPECT_FALSE(fs::exists(store));
  // Exactly at the limit passes the size check.
  EXPECT_TRUE(image_store::save_image_in(store, std::string(image_store::kMaxDataChars, 'A'), "png"));
}

TEST(SaveImage, ExternalNoteImagesGoBesideTheNote) {
  TempDir d;
  d.write("docs/a.md", "x");
  auto p = image_store::save_external_image(d / "docs/a.md", base64::encode(kPng), "png");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->parent_path(), d / "docs/assets");
  // A bare relative note path is refused. The empty data and "png" would both pass their own
  // checks, so the path is the cause.
  EXPECT_EQ(image_store::save_external_image("a.md", "", "png").error(), AppError::invalid_path("a.md"));
}

TEST(AssetNames, WhatAReferenceProtects) {
  struct Case {
    std::string_view text;
    std::vector<std::string> names;
  };
  // A name runs from "assets/" to a character that ends it and is then percent-decoded, so
  // "my%20pic.png" protects "my pic.png" while a literal blank cuts the name short. A percent sign
  // without a valid code after it stays as text. The search for "assets/" is case-sensitive.
  // Missing a reference is the costly mistake, because the clean-up would then treat a used image
  // as free.
  for (const Case& c : std::initializer_list<Case>{
           {"![](../.vaskel/assets/a.png)", {"a.png"}},
           {"see assets/a.png and assets/b.gif", {"a.png", "b.gif"}},
           {"![](assets/my%20pic.png)", {"my pic.png"}},
           {"![](assets/my pic.png)", {}},  // cut at the blank: "my" has no dot
           {"![](assets/a(1).png)", {}},    // cut at ")": "a(1" has no dot
           {"assets/sub/x.png", {}},        // a subfolder protects nothing
           {"assets/x.png?v=1 assets/y.png#z", {"x.png", "y.png"}},
           {"assets/x.png\tassets/y.png\u0085z", {"x.png", "y.png"}},  // C1 control ends a name
           {"assets/\u00a0x.png", {"\u00a0x.png"}},                    // a no-break space does not
           {"assets/%+a.png", {"\n.png"}},                             // an unsigned hex parse takes "+a"
           {"assets/50%.png assets/%zz.png", {"50%.png", "%zz.png"}},
           {"https://cdn.example/assets/logo.svg\"", {"logo.svg"}},
           {"assets/assets/a.png", {"a.png"}},
           {"ASSETS/a.png assets/", {}},
       }) {
    // The collector adds to the set it is given, so a set shared between rounds would carry names
    // over from earlier cases.
    image_store::NameSet set;
    image_store::collect_asset_names(c.text, set);
    EXPECT_EQ(set, image_store::NameSet(c.names.begin(), c.names.end())) << c.text;
  }
}

namespace {

// A throwaway vault with shortcuts to plant images and to read back the names the clean-up would
// offer.
struct Store {
  TempVault v;
  // The content is filler, not a real image: these tests depend on names, sizes, ages and
  // references.
  void image(std::string_view name, std::size_t size) const {
    v.write(".vaskel/assets/" + std::string(name), std::string(size, 'x'));
  }
  // The default time is worked out at each call, eleven minutes ahead, so images planted just
  // before the call are past the age limit.
  std::vector<std::string> listed(std::chrono::system_clock::time_point now = later()) const {
    auto r = image_store::unreferenced_assets_before(v.root(), now);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. The check below then keeps a failed result from being read.
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    std::vector<std::string> names;
    if (r)
      for (const auto& a : *r) names.push_back(a.name);
    return names;
  }
};

}  // namespace

TEST(UnusedAssets, NotesSnapshotsAndTemplatesProtectImages) {
  Store s;
  for (auto n : {"in-note.png", "in-sub.png", "in-history.png", "in-template.png", "hidden-folder.png", "caps.png",
                 "free.png", ".DS_Store"})
    s.image(n, 10);
  s.v.note("a.md", "![](../.vaskel/assets/in-note.png)");
  s.v.note("deep/b.md", "assets/in-sub.png");
  s.v.write(".vaskel/history/a.md/1700000000000", "old text with assets/in-history.png");
  // An empty companion file beside a snapshot must neither fail the scan nor protect anything.
  s.v.write(".vaskel/history/a.md/1700000000000.keep", "");
  s.v.write(".vaskel/history/a.md/notes.txt", "assets/free.png");  // not a snapshot name
  s.v.write(".vaskel/templates/t.md", "assets/in-template.png");
  s.v.note(".hidden/c.md", "assets/hidden-folder.png");  // folders with a dot are skipped
  s.v.note("d.MD", "assets/caps.png");                   // only lower-case md counts
  // All the images have the same size, so their order is not fixed by size; sorting makes the
  // comparison independent of it.
  auto listed = s.listed();
  std::ranges::sort(listed);
  // ".DS_Store" is referenced nowhere and still stays out of the list, because names that start
  // with a dot are passed over. "free.png" is listed although notes.txt mentions it.
  EXPECT_EQ(listed, (std::vector<std::string>{"caps.png", "free.png", "hidden-folder.png"}));
}

TEST(UnusedAssets, LargestFirstAndYoungFilesKept) {
  Store s;
  s.image("small.png", 1);
  s.image("big.png", 300);
  s.image("mid.png", 20);
  // The images were planted in another order, and the result is compared unsorted, so this pins
  // the order 300, 20, 1.
  EXPECT_EQ(s.listed(), (std::vector<std::string>{"big.png", "mid.png", "small.png"}));
  // Five minutes after they were written they are still too young.
  EXPECT_TRUE(s.listed(std::chrono::system_clock::now() + std::chrono::minutes(5)).empty());
  // A clock behind the files does not make them young.
  EXPECT_EQ(s.listed(std::chrono::system_clock::now() - std::chrono::hours(1)).size(), 3u);
}

TEST(UnusedAssets, AnUnreadableSnapshotFailsTheListingAndMissingFoldersAreEmpty) {
  Store s;
  s.image("a.png", 1);
  fs::remove_all(s.v.root() / "notes");
  fs::remove_all(s.v.root() / ".vaskel/templates");
  EXPECT_EQ(s.listed(), std::vector<std::string>{"a.png"});
  // The bytes are not valid UTF-8, and the name "+12" still counts as a snapshot. A text that
  // cannot be read might mention the image, so the listing gives up instead of calling it unused.
  s.v.write(".vaskel/history/x.md/+12", "\xff\xfe");
  auto r = image_store::unreferenced_assets_before(s.v.root(), later());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  // Trashing scans the references again and meets the same failure, so nothing is moved even
  // though the caller names the image.
  EXPECT_FALSE(image_store::trash_assets(s.v.root(), {"a.png"}, later()));
  EXPECT_TRUE(fs::exists(s.v.root() / ".vaskel/assets/a.png"));
}

TEST(UnusedAssets, WalksSkipFifosAndDoNotFollowLinksOutOfTheVault) {
  Store s;
  TempDir outside;
  outside.write("elsewhere.md", "assets/a.png");
  s.image("a.png", 1);
  s.image("b.png", 1);
  // The note behind this link mentions a.png, which must not protect it: the expected list below
  // still holds a.png.
  fs::create_directory_symlink(outside.path(), s.v.notes() / "out");
  // A link to a folder inside the vault is followed, a loop is not endless.
  s.v.note("inner/n.md", "assets/b.png");
  fs::create_directory_symlink(s.v.notes() / "inner", s.v.notes() / "again");
  // This link leads back to the notes folder that contains it, so a walk that did not remember
  // where it had been would go round in circles.
  fs::create_directory_symlink(s.v.notes(), s.v.notes() / "inner/loop");
  // Opening a FIFO for reading blocks until a writer appears. The name ends in .md, so a walk that
  // looked at the name alone would hang here.
  ASSERT_EQ(::mkfifo((s.v.notes() / "pipe.md").c_str(), 0600), 0);
  EXPECT_EQ(s.listed(), std::vector<std::string>{"a.png"});
}

TEST(TrashAssets, MovesOnlyWhatIsStillUnused) {
  Store s;
  s.image("gone.png", 5);
  s.image("used.png", 5);
  s.image(".hidden.png", 5);
  // From the store folder, "../../outside.png" resolves to this file at the vault root, so the
  // request below has a real target to miss.
  s.v.write("outside.png", "keep");
  s.v.note("a.md", "assets/used.png");
  const auto moved =
      image_store::trash_assets(s.v.root(),
                                {"gone.png", "gone.png", "used.png", ".hidden.png", "../../outside.png", "missing.png"},
                                later());
  ASSERT_TRUE(moved) << moved.error().message();
  // Six names are asked for and one file moves. The repeated "gone.png" does not count twice, and
  // names that are missing or refused are skipped without failing the call.
  EXPECT_EQ(*moved, 1u);
  EXPECT_FALSE(fs::exists(s.v.root() / ".vaskel/assets/gone.png"));
  EXPECT_TRUE(fs::exists(s.v.root() / ".vaskel/assets/used.png"));
  EXPECT_TRUE(fs::exists(s.v.root() / ".vaskel/assets/.hidden.png"));
  EXPECT_TRUE(fs::exists(s.v.root() / "outside.png"));
  EXPECT_EQ(*image_store::trash_assets(s.v.root(), {}, later()), 0u);
  // Young files are never moved by the real clock.
  s.image("new.png", 5);
  // Without a time argument the current time is used, and a file written a moment ago has not
  // reached the age limit.
  EXPECT_EQ(*image_store::trash_assets(s.v.root(), {"new.png"}), 0u);
}

TEST(UnusedAssets, NothingWhoseRealPathLiesOutsideTheStoreIsListedOrTrashed) {
  Store s;
  TempDir outside;
  outside.write("far.png", "far");
  s.image("own.png", 3);
  // The link sits in the store under an ordinary image name, but its target is outside the vault.
  fs::create_symlink(outside / "far.png", s.v.root() / ".vaskel/assets/link.png");
  EXPECT_EQ(s.listed(), std::vector<std::string>{"own.png"});
  EXPECT_EQ(*image_store::trash_assets(s.v.root(), {"link.png"}, later()), 0u);
  EXPECT_EQ(outside.read("far.png"), "far");
  // is_symlink looks at the link itself, so this shows that the link was left in place, not just
  // its target.
  EXPECT_TRUE(fs::is_symlink(s.v.root() / ".vaskel/assets/link.png"));
}

TEST(UnusedAssets, AStoreThatLinksOutOfTheVaultIsRefusedForWritesListingsAndTheTrash) {
  TempVault v;
  TempDir outside;
  outside.write("far.png", "far");
  // The vault's own folder has to go first, because a link cannot be created under a name already
  // taken.
  fs::remove_all(v.root() / ".vaskel/assets");
  fs::create_directory_symlink(outside.path(), v.root() / ".vaskel/assets");
  const auto hours_later = std::chrono::system_clock::now() + std::chrono::hours(2);
  // The lambda is generic because the three calls return different result types. A failed ASSERT
  // leaves just the lambda, so the later calls are still checked.
  auto refused = [](const auto& r) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path);
    EXPECT_EQ(r.error().message(), "invalid path: .vaskel/assets points outside the vault");
  };
  refused(image_store::store_dir(v.root()));
  refused(image_store::unreferenced_assets_before(v.root(), hours_later));
  refused(image_store::trash_assets(v.root(), {"far.png"}, hours_later));
  EXPECT_EQ(outside.read("far.png"), "far");
  // A store that links to another place inside the vault is the vault's own.
  fs::remove(v.root() / ".vaskel/assets");
  v.write("images/in.png", "in");
  fs::create_directory_symlink(v.root() / "images", v.root() / ".vaskel/assets");
  auto listed = image_store::unreferenced_assets_before(v.root(), hours_later);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "in.png");
}
