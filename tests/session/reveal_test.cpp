/*
 * Checks the list of recently exported files and the step that shows one of them in the file
 * manager. Paths enter ExportedFiles through remember, and reveal_export takes that list together
 * with an opener. Scripted openers stand in for the desktop, so a request can be inspected and a
 * failure forced.
 */
#include "session/reveal.hpp"

#include <gtest/gtest.h>

#include "platform/scripted.hpp"
#include "support/tempdir.hpp"

namespace vaskel::reveal {
namespace {

using testing::TempDir;

class FailingOpener : public platform::RecordingOpener {
 public:
  Status reveal(const std::filesystem::path&) override { return fail(AppError::io_errno(EACCES)); }
};

TEST(ExportedFiles, TheSameFileTwiceIsOneEntryAndOnlyTheNewest32Stay) {
  TempDir dir;
  ExportedFiles files;
  // Numbers 0 to 32 make 33 files for 32 places, so exactly export-0 drops out.
  for (int i = 0; i < 33; ++i) files.remember(dir / ("export-" + std::to_string(i) + ".pdf"));
  EXPECT_FALSE(files.contains((dir / "export-0.pdf").string()));
  for (int i = 1; i < 33; ++i) EXPECT_TRUE(files.contains((dir / ("export-" + std::to_string(i) + ".pdf")).string()));

  // Remembering export-1 again makes it the newest, so the next new export
  // pushes out export-2, not export-1.
  files.remember(dir.path().string() + "//export-1.pdf");
  // The doubled slash above still names export-1, so the list stayed at 32 entries and this one
  // addition pushes out one.
  files.remember(dir / "export-33.pdf");
  EXPECT_TRUE(files.contains((dir / "export-1.pdf").string()));
  EXPECT_FALSE(files.contains((dir / "export-2.pdf").string()));
}

TEST(RevealExport, AFailureOfTheFileManagerIsOtherWithItsText) {
  TempDir dir;
  dir.write("a.html", "<p>");
  ExportedFiles files;
  files.remember(dir / "a.html");
  platform::RecordingOpener opener;
  ASSERT_TRUE(reveal_export(files, opener, (dir / "a.html").string()));
  ASSERT_EQ(opener.requests().size(), 1u);
  EXPECT_EQ(opener.requests()[0].what, "reveal");

  FailingOpener failing;
  auto r = reveal_export(files, failing, (dir / "a.html").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::other);
  EXPECT_EQ(r.error().message(), AppError::io_errno(EACCES).message());

  remember_export(nullptr, dir / "b.html");  // no list: nothing happens
}

}  // namespace
}  // namespace vaskel::reveal
