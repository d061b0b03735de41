/*
 * libuuid draws random bytes and writes 36 characters plus a terminating NUL.
 */
#include "base/uuid.hpp"

#include <uuid/uuid.h>

namespace vaskel::uuid {

std::string v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  char text[37];
  uuid_unparse_lower(raw, text);
  return text;
}

}  // namespace vaskel::uuid
