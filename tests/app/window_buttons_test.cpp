#include "app/window_buttons.hpp"

#include <gtest/gtest.h>

namespace {

using vaskel::app::left_button_layout;

TEST(WindowButtons, AllGoLeftWithTheCornerButtonNearestTheCorner) {
  const std::pair<const char*, const char*> cases[] = {
      {"menu:minimize,maximize,close", "close,maximize,minimize:"},  // GTK's default
      {"close,minimize,maximize:", "close,minimize,maximize:"},      // already on the left
      {"appmenu:close", "close:"},
      {"close:maximize", "close,maximize:"},
      {"icon,menu:", ""},  // no window buttons asked for
      {"", ""},
      {":", ""},
      {"minimize,maximize,close", "minimize,maximize,close:"},  // no colon: all left
      {" menu : minimize , close ", "close,minimize:"},
      {"close,spacer,close:close", "close:"},  // each button once
  };
  for (auto [system, expected] : cases) EXPECT_EQ(left_button_layout(system), expected) << system;
}

}  // namespace
