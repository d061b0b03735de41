/*
 * Fills one table of ICU function pointers, looked up by name in the common library, and hands out
 * the same table on later calls.
 */
#include "base/icu.hpp"

#include <unicode/uvernum.h>

#include "base/dynlib.hpp"

namespace vaskel::icu_lib {

const Lib& get() {
  // A function-local static is initialised once even when several threads make the first call
  // together, so callers need no lock.
  static const Lib loaded = [] {
    // The version suffix comes from the headers compiled against, keeping the loaded library in
    // step with the signatures Lib takes from them.
    constexpr const char* so = "libicuuc.so." U_ICU_VERSION_SHORT;
    return Lib{
        .has_binary_property = VASKEL_DYNLIB_FN(so, u_hasBinaryProperty),
        .char_type = VASKEL_DYNLIB_FN(so, u_charType),
        .to_lower = VASKEL_DYNLIB_FN(so, u_tolower),
        .is_white_space = VASKEL_DYNLIB_FN(so, u_isUWhiteSpace),
        .str_from_utf8_with_sub = VASKEL_DYNLIB_FN(so, u_strFromUTF8WithSub),
        .str_to_lower = VASKEL_DYNLIB_FN(so, u_strToLower),
        .str_to_utf8 = VASKEL_DYNLIB_FN(so, u_strToUTF8),
        .idna_open_uts46 = VASKEL_DYNLIB_FN(so, uidna_openUTS46),
        .idna_name_to_ascii_utf8 = VASKEL_DYNLIB_FN(so, uidna_nameToASCII_UTF8),
        .idna_close = VASKEL_DYNLIB_FN(so, uidna_close),
        .nfkc_casefold_instance = VASKEL_DYNLIB_FN(so, unorm2_getNFKCCasefoldInstance),
        .normalize = VASKEL_DYNLIB_FN(so, unorm2_normalize),
        .utf8_prev_body = VASKEL_DYNLIB_FN(so, utf8_prevCharSafeBody),
    };
  }();
  return loaded;
}

}  // namespace vaskel::icu_lib
