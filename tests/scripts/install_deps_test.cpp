// scripts/install-deps.sh tells whether the Node.js on PATH can build and
// test the front end, and puts the official build in place when it cannot.
// Fake `node` programs stand in for the machine's, a folder for nodejs.org.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::testing::Ran;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;

namespace {

const std::string kScript = std::string(VASKEL_SOURCE_DIR) + "/scripts/install-deps.sh";

void write_program(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body);
  fs::permissions(dir / name, fs::perms::owner_all);
}

// `call` run in a shell that sourced the script, with this PATH.
Ran run_sourced(const std::string& call, const std::string& path) {
  return run_child({"/bin/bash", "-c", "source \"$1\" && " + call, "install-deps-test", kScript}, {"PATH=" + path});
}

TEST(InstallDeps, TellsWhichNodeWillDo) {
  struct Case {
    const char* version;
    bool suits;
  };
  const Case cases[] = {
      {"v18.19.0", false},  // Debian 12's own
      {"v20.19.0", false},  // enough for vite, not for mermaid
      {"v22.11.0", false}, {"v22.12.0", true}, {"v22.24.0", true},       {"v23.5.0", false},  // vitest leaves out 23
      {"v24.1.0", true},   {"v100.0.0", true}, {"not a version", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TempDir bin;
    write_program(bin, "node", std::string("echo '") + c.version + "'\n");
    const Ran ran = run_sourced("node_problem", bin.path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(ran.status, 0) << ran.err;
    if (c.suits) {
      EXPECT_EQ(ran.out, "");
    } else {
      EXPECT_EQ(ran.out, "this machine's is " + std::string(c.version) + " (" + (bin / "node").string() + ")\n");
    }
  }
  TempDir empty;
  EXPECT_EQ(run_sourced("node_problem", empty.path().string()).out, "there is no node on PATH\n");
}

// A stand-in for nodejs.org: the build's archive as the script names it,
// holding a `node` that prints `version`; returns the archive's SHA-256.
std::string serve_build(const TempDir& dist, const std::string& version) {
  const std::string name = "node-v22.24.0-linux-x64";
  const fs::path root = dist / "build" / name;
  for (const char* sub : {"bin", "lib", "include", "share"}) fs::create_directories(root / sub);
  std::ofstream(root / "bin/node") << "#!/bin/sh\necho " << version << "\n";
  fs::permissions(root / "bin/node", fs::perms::owner_all);
  fs::create_directories(dist / "v22.24.0");
  const std::string archive = (dist / "v22.24.0" / (name + ".tar.xz")).string();
  const Ran tar = run_child({"/bin/tar", "-cJf", archive, "-C", (dist / "build").string(), name}, {});
  EXPECT_EQ(tar.status, 0) << tar.err;
  const Ran sum = run_child({"/bin/sh", "-c", "sha256sum \"$1\" | cut -d' ' -f1", "sum", archive}, {});
  return sum.out.substr(0, 64);
}

// ensure_node with an old node on PATH, the prefix's bin/ ahead of it.
Ran ensure_with(const TempDir& dist, const TempDir& prefix, const TempDir& old, const std::string& sha) {
  return run_child({"/bin/bash", "-c", "source \"$1\" && ensure_node env", "install-deps-test", kScript},
                   {"PATH=" + (prefix / "bin").string() + ":" + old.path().string() + ":/usr/bin:/bin",
                    "VASKEL_NODE_DIST=file://" + dist.path().string(), "VASKEL_NODE_PREFIX=" + prefix.path().string(),
                    "VASKEL_NODE_SHA256=" + sha});
}

TEST(InstallDeps, PutsTheOfficialBuildAheadOfAnOldNode) {
  if (run_child({"/bin/sh", "-c", "uname -m"}, {}).out != "x86_64\n") GTEST_SKIP() << "the stand-in build is x64";
  TempDir dist, prefix, old;
  write_program(old, "node", "echo v18.19.0\n");
  const std::string sha = serve_build(dist, "v22.24.0");
  const Ran ran = ensure_with(dist, prefix, old, sha);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("needs Node.js 22.12 or later (not 23) and this machine's is v18.19.0"), std::string::npos)
      << ran.out;
  EXPECT_TRUE(fs::is_regular_file(prefix / "bin/node"));
  EXPECT_EQ(run_child({(prefix / "bin/node").string()}, {}).out, "v22.24.0\n");
}

TEST(InstallDeps, RefusesABuildWhoseChecksumIsNotTheOneItKnows) {
  if (run_child({"/bin/sh", "-c", "uname -m"}, {}).out != "x86_64\n") GTEST_SKIP() << "the stand-in build is x64";
  TempDir dist, prefix, old;
  write_program(old, "node", "echo v18.19.0\n");
  serve_build(dist, "v22.24.0");
  const Ran ran = ensure_with(dist, prefix, old, std::string(64, '0'));
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("is not the build this script knows"), std::string::npos) << ran.err;
  EXPECT_FALSE(fs::exists(prefix / "bin/node"));
}

TEST(InstallDeps, SaysWhatToDoWhenNoNodeCanBeInstalled) {
  TempDir dist, prefix, old;  // nothing served
  write_program(old, "node", "echo v18.19.0\n");
  const Ran ran = ensure_with(dist, prefix, old, "");
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("the front end needs Node.js 22.12 or later (not 23) and this machine's is v18.19.0"),
            std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("node-v22.24.0-linux-x64.tar.xz"), std::string::npos) << ran.err;
  EXPECT_FALSE(fs::exists(prefix / "bin/node"));
}

}  // namespace
