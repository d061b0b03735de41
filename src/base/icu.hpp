// The ICU functions the back end uses, from ICU's common library loaded on
// first use: only text outside ASCII reaches them, and a command-line run
// that never sees any is spared loading ICU and its 30 MB of data.
#pragma once

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace vaskel::icu_lib {

struct Lib {
  decltype(&::u_hasBinaryProperty) has_binary_property;
  decltype(&::u_charType) char_type;
  decltype(&::u_tolower) to_lower;
  decltype(&::u_isUWhiteSpace) is_white_space;
  decltype(&::u_strFromUTF8WithSub) str_from_utf8_with_sub;
  decltype(&::u_strToLower) str_to_lower;
  decltype(&::u_strToUTF8) str_to_utf8;
  decltype(&::uidna_openUTS46) idna_open_uts46;
  decltype(&::uidna_nameToASCII_UTF8) idna_name_to_ascii_utf8;
  decltype(&::uidna_close) idna_close;
  decltype(&::unorm2_getNFKCCasefoldInstance) nfkc_casefold_instance;
  decltype(&::unorm2_normalize) normalize;
  // What U8_PREV calls for a byte that is not ASCII.
  decltype(&::utf8_prevCharSafeBody) utf8_prev_body;
};

// Loaded on the first call; the process ends with a message when ICU cannot
// be loaded (as it would have at start-up, were ICU linked).
const Lib& get();

}  // namespace vaskel::icu_lib
