/*
 * Checks that read_update_archive picks the program and the optional desktop module out of a tar
 * held in memory, and refuses archives it cannot read fully. Archives come from a small writer,
 * for exact control over the bytes, and from the system's tar, for the formats met in practice.
 */
#include "updater/archive.hpp"

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/tar_writer.hpp"
#include "support/tempdir.hpp"

namespace vaskel::updater {
namespace {

using testing::ustar;
using testing::ustar_header;

TEST(UpdateArchive, TakesTheProgramAndTheModuleAndPassesOverTheRest) {
  // 70,000 bytes fill 136 blocks of 512 and 368 bytes of another. The module behind it is found
  // only if the 144 bytes of padding are skipped.
  const std::string program(70'000, 'p');
  // A leading "./" is ignored, but a file of the right name inside a folder is passed over.
  const std::string tar = ustar({{"README", "hello"},
                                 {"./vaskel", program},
                                 {"lib/vaskel-desktop.so", "elsewhere"},
                                 {"vaskel-desktop.so", "module"}});
  const auto files = read_update_archive(tar);
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(files->program, program);
  EXPECT_EQ(files->module, "module");

  // An empty program still counts as present, and a missing module is no error.
  const std::string one = ustar({{"vaskel", ""}});
  const auto alone = read_update_archive(one);
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->program, "");
  EXPECT_EQ(alone->module, std::nullopt);
}

TEST(UpdateArchive, ReadsWhatTarItselfWrites) {
  testing::TempDir dir;
  dir.write("vaskel", "#!/bin/sh\necho new\n");
  dir.write("vaskel-desktop.so", std::string(1500, 'm'));
  for (const char* format : {"ustar", "gnu", "pax"}) {
    const auto tar = dir / (std::string(format) + ".tar");
    const auto ran = testing::run_child(
        {"tar", "-C", dir.path().string(), "--format", format, "-cf", tar.string(), "./vaskel", "vaskel-desktop.so"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string bytes = dir.read(tar.filename().string());
    const auto files = read_update_archive(bytes);
    ASSERT_TRUE(files) << format << ": " << files.error().message();
    EXPECT_EQ(files->program, "#!/bin/sh\necho new\n") << format;
    EXPECT_EQ(files->module, std::string(1500, 'm')) << format;
  }
}

TEST(UpdateArchive, RefusesDamagedOrIncompleteArchives) {
  const std::string good = ustar({{"vaskel", std::string(2000, 'p')}});
  std::string bad_sum = good;
  // Byte 10 lies in the name field behind the six letters of "vaskel", so the name still reads the
  // same and only the checksum is wrong.
  bad_sum[10] = 'x';
  std::string bad_size = ustar_header("vaskel", 10);
  bad_size.replace(124, 11, "0000000001x");
  struct Case {
    std::string tar;
    const char* why;
  } cases[] = {
      {good.substr(0, 512 + 1000), "cut short"},
      {good.substr(0, 300), "inside a header"},
      {bad_sum, "checksum"},
      {ustar({{"vaskel", "a"}, {"./vaskel", "b"}}), "twice"},
      {ustar({{"vaskel-desktop.so", "m"}}), "no vaskel"},
      {ustar({}), "no vaskel"},
      {"", "no vaskel"},
  };
  for (const auto& c : cases) {
    const auto files = read_update_archive(c.tar);
    ASSERT_FALSE(files) << c.why;
    EXPECT_NE(files.error().message().find(c.why), std::string::npos) << files.error().message();
  }
  // A link or a folder named like the program is no program.
  std::string linked = ustar_header("vaskel", 0, '2');
  linked.append(1024, '\0');
  EXPECT_FALSE(read_update_archive(linked));
}

}  // namespace
}  // namespace vaskel::updater
