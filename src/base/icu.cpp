#include "base/icu.hpp"

#include <unicode/uvernum.h>

#include "base/dynlib.hpp"

namespace vaskel::icu_lib {

const Lib& get() {
  static const Lib loaded = [] {
    constexpr const char* so = "libicuuc.so." U_ICU_VERSION_SHORT;
    Lib l{};
    // The names carry ICU's version suffix through its renaming macros.
#define VASKEL_ICU_BIND(field, fn) l.field = dynlib::require_fn<decltype(l.field)>(so, VASKEL_DYNLIB_NAME(fn))
    VASKEL_ICU_BIND(has_binary_property, u_hasBinaryProperty);
    VASKEL_ICU_BIND(char_type, u_charType);
    VASKEL_ICU_BIND(to_lower, u_tolower);
    VASKEL_ICU_BIND(is_white_space, u_isUWhiteSpace);
    VASKEL_ICU_BIND(str_from_utf8_with_sub, u_strFromUTF8WithSub);
    VASKEL_ICU_BIND(str_to_lower, u_strToLower);
    VASKEL_ICU_BIND(str_to_utf8, u_strToUTF8);
    VASKEL_ICU_BIND(idna_open_uts46, uidna_openUTS46);
    VASKEL_ICU_BIND(idna_name_to_ascii_utf8, uidna_nameToASCII_UTF8);
    VASKEL_ICU_BIND(idna_close, uidna_close);
    VASKEL_ICU_BIND(utf8_prev_body, utf8_prevCharSafeBody);
#undef VASKEL_ICU_BIND
    return l;
  }();
  return loaded;
}

}  // namespace vaskel::icu_lib
