// The shared card background, painted in a 400 × 300 window.
#include "dockui/features/shared/card_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::shared {
namespace {

using toolkit::Color;

class CardLookTest : public toolkit::testing::WidgetTest {};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// The colour a fraction `t` of the way from `from` to `to`.
uint32_t Between(uint32_t from, uint32_t to, double t) {
  uint32_t out = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    const double value = Channel(from, shift) + (Channel(to, shift) - Channel(from, shift)) * t;
    out |= static_cast<uint32_t>(std::lround(value)) << shift;
  }
  return out;
}

void ExpectNear(Color actual, uint32_t expected, const std::string& where) {
  for (int shift : {24, 16, 8, 0}) {
    EXPECT_LE(std::abs(Channel(actual.value, shift) - Channel(expected, shift)), 2)
        << where << ": " << std::hex << actual.value << " against " << expected;
  }
}

TEST_F(CardLookTest, TheBackgroundSpreadsFromTheUpperLeftByTheme) {
  struct Case {
    const char* name;
    presenter::TLTheme theme;
    uint32_t inner, outer;
  };
  const Case cases[] = {{"light", presenter::TLTheme(presenter::lightThemeMode()), 0xFFFFFFFF, 0xFFF1F3F4},
                        {"dark", presenter::TLTheme(presenter::darkThemeMode()), 0xFF202124, 0xFF18191A}};
  for (const Case& c : cases) {
    show(toolkit::Container::Make({.decoration = CardLook::backgroundDecoration(c.theme)}));
    const toolkit::Image image = binding_.renderImage();
    // The centre: 20 % in from the left and the top of 400 × 300.
    ExpectNear(image.pixel(80, 60), c.inner, std::string(c.name) + " centre");
    // The far corner lies 398.6 px out on a radius of 1.89 × 300 px.
    const double t = std::hypot(399.5 - 80, 299.5 - 60) / (1.89 * 300);
    ExpectNear(image.pixel(399, 299), Between(c.inner, c.outer, t), std::string(c.name) + " corner");
  }
}

}  // namespace
}  // namespace dockui::features::shared
