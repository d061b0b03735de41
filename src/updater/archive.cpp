/*
 * Walks a tar archive header by header and picks out views of the program and module entries. Each
 * header has to match its own checksum before its size is used to find the data and the next
 * header. The walk ends at an empty block or exactly at the end of the archive, and the file
 * contents are not copied.
 */
#include "updater/archive.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace vaskel::updater {

namespace {

constexpr std::size_t kBlock = 512;

AppError damaged(std::string_view why) {
  return AppError::other(fmt::format("the update archive is damaged: {}", why));
}

// A NUL- or space-ended octal field.
std::optional<std::uint64_t> octal(std::string_view field) {
  std::uint64_t n = 0;
  bool digits = false;
  for (char c : field) {
    if (c == '\0' || c == ' ') {
      if (digits) break;
      continue;
    }
    // The limit is tested before multiplying: n is at most 2^60 afterwards, so n * 8 + 7 still
    // fits in 64 bits.
    if (c < '0' || c > '7' || n > (std::uint64_t{1} << 60)) return std::nullopt;
    n = n * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  return n;
}

std::string_view field(std::string_view block, std::size_t at, std::size_t size) {
  std::string_view f = block.substr(at, size);
  const std::size_t nul = f.find('\0');
  return nul == std::string_view::npos ? f : f.substr(0, nul);
}

bool checksum_ok(std::string_view block) {
  const auto stored = octal(block.substr(148, 8));
  if (!stored) return false;
  std::uint64_t sum = 0;
  // Tar defines the sum with the checksum's own eight bytes counted as spaces, and the other bytes
  // as unsigned.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  return sum == *stored;
}

}  // namespace

Result<UpdateFiles> read_update_archive(std::string_view tar) {
  std::optional<std::string_view> program;
  std::optional<std::string_view> module;
  std::size_t at = 0;
  while (true) {
    if (at + kBlock > tar.size()) {
      // The two empty blocks that end an archive are sometimes left out.
      if (at == tar.size()) break;
      return fail(damaged("it ends inside a header"));
    }
    const std::string_view block = tar.substr(at, kBlock);
    if (block.find_first_not_of('\0') == std::string_view::npos) break;
    if (!checksum_ok(block)) return fail(damaged("a header's checksum is wrong"));
    const auto size = octal(block.substr(124, 12));
    if (!size) return fail(damaged("a header has no size"));
    const char type = block[156];
    std::string name(field(block, 0, 100));
    // POSIX's magic ("ustar" and a NUL) has a name prefix; GNU's ("ustar  ")
    // keeps other things there.
    if (block.substr(257, 6) == std::string_view("ustar\0", 6)) {
      const std::string_view prefix = field(block, 345, 155);
      if (!prefix.empty()) name = std::string(prefix) + "/" + name;
    }
    while (name.starts_with("./")) name.erase(0, 2);
    at += kBlock;
    // The whole header fitted, so at is within the archive and the subtraction cannot wrap.
    // Bounding the size here also keeps the rounding below from overflowing.
    if (*size > tar.size() - at) return fail(damaged(fmt::format("the entry {} is cut short", name)));
    const std::string_view data = tar.substr(at, *size);
    // Data is padded to whole blocks: 700 bytes take up 1024, 512 take up 512, and an empty file
    // none.
    at += (*size + kBlock - 1) / kBlock * kBlock;
    if (at > tar.size()) at = tar.size();
    // Directories, links and other types are skipped only now, when at has already moved past
    // their data.
    if (type != '0' && type != '\0') continue;
    std::optional<std::string_view>* slot = name == kProgramEntry ? &program : name == kModuleEntry ? &module : nullptr;
    if (!slot) continue;
    if (*slot) return fail(damaged(fmt::format("it holds {} twice", name)));
    *slot = data;
  }
  if (!program) return fail(damaged(fmt::format("it holds no {}", kProgramEntry)));
  return UpdateFiles{*program, module};
}

}  // namespace vaskel::updater
