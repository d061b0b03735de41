// Writes a POSIX ustar archive in memory, for tests of update archives.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaskel::testing {

// Names must fit in 100 bytes, since the rest is cut off and the prefix field stays zero. Numbers
// are octal text ended by a NUL: a size of 10 becomes 00000000012.
inline std::string ustar_header(std::string_view name, std::size_t size, char type = '0') {
  std::string h(512, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  std::snprintf(h.data() + 100, 8, "%07o", 0755);
  std::snprintf(h.data() + 108, 8, "%07o", 0);
  std::snprintf(h.data() + 116, 8, "%07o", 0);
  std::snprintf(h.data() + 124, 12, "%011zo", size);
  std::snprintf(h.data() + 136, 12, "%011o", 0);
  h[156] = type;
  std::memcpy(h.data() + 257, "ustar", 6);
  std::memcpy(h.data() + 263, "00", 2);
  // The checksum counts its own eight bytes as spaces, so they are filled before summing and
  // overwritten afterwards.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  h[155] = ' ';
  return h;
}

// Entries of (name, bytes), each a regular file.
inline std::string ustar(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& [name, bytes] : entries) {
    out += ustar_header(name, bytes.size());
    out += bytes;
    // Pads to a full block: 5 bytes get 507 zeros, while 0 or 512 bytes get none thanks to the
    // outer remainder.
    out.append((512 - bytes.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of the archive.
  out.append(1024, '\0');
  return out;
}

}  // namespace vaskel::testing
