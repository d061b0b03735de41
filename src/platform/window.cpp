/*
 * Joins origin, page and label, put in as is, into a window's address.
 */
#include "platform/window.hpp"

namespace vaskel::platform {

std::string WindowSpec::url() const { return std::string(kAppOrigin) + "/" + page + "?window=" + label; }

}  // namespace vaskel::platform
