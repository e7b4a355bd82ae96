// The visual punt card in the tree tester at the display's size: its texts,
// colours and picture by case, and its goldens.
#include "dockui/features/cards/visual_punt/visual_punt_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::visual_punt {
namespace {

using ::orrindale::api::core_types::ui::VisualPunt;
using presenter::TLTheme;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

// Builds a punt for a case, with the secondary text first because the card shows it on top. With
// an empty `url` the image message is never touched, so the punt then carries no image at all
// rather than one with an empty source.
VisualPunt Punt(const std::string& secondary, const std::string& primary, bool ambient, const std::string& url = "") {
  VisualPunt punt;
  punt.set_secondarytext(secondary);
  punt.set_primarytext(primary);
  punt.set_fromambientcontrols(ambient);
  if (!url.empty()) punt.mutable_image()->set_sourceurl(url);
  return punt;
}

class VisualPuntViewTest : public toolkit::testing::WidgetTest {
 protected:
  // The size is fixed before any test shows a card, since the layout and the goldens both depend
  // on it.
  void SetUp() override { setWindow({1280, 800}); }
  // Puts the card straight under a theme, without VisualPuntView or a model, and pumps once so the
  // finders see the new tree. The tests call it repeatedly, once per case.
  void showPunt(const VisualPunt& punt, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    show(Make<presenter::InheritedTheme>(theme, Make<VisualPuntWidget>(punt)));
    binding_.pump();
  }
  // The colour is read from the RichText directly below the matching Text, where the style in use
  // can be seen. If there is no such child the result is colour 0, which equals none of the
  // expected colours, so the comparison fails instead of passing by accident.
  toolkit::Color colorOf(const std::string& text) {
    std::optional<toolkit::Color> color;
    findOne(ByText(text)).visitChildren([&](toolkit::Element& child) {
      if (const auto* rich = dynamic_cast<const toolkit::RichText*>(&child.component())) {
        color = rich->args().text->style().color;
      }
    });
    return color.value_or(toolkit::Color(0));
  }
};

TEST_F(VisualPuntViewTest, TheTextsTakeTheColoursOfTheirThemeAndCase) {
  struct Case {
    bool ambient;
    bool dark;
    uint32_t primary, secondary;
  };
  // Both ambient rows expect the same pair of colours: an ambient punt's texts do not follow the
  // light or dark theme, while the other two rows do.
  for (const Case& c : {Case{false, false, 0xFF3C4043, 0xFF80868B}, Case{false, true, 0xFFE8EAED, 0xFF9AA0A6},
                        Case{true, false, 0xFFFFFFFF, 0xFF80868B}, Case{true, true, 0xFFFFFFFF, 0xFF80868B}}) {
    showPunt(Punt("Only on your phone", "Try asking there", c.ambient),
             TLTheme(c.dark ? presenter::darkThemeMode() : presenter::lightThemeMode()));
    EXPECT_EQ(colorOf("Try asking there"), toolkit::Color(c.primary)) << c.ambient << c.dark;
    EXPECT_EQ(colorOf("Only on your phone"), toolkit::Color(c.secondary)) << c.ambient << c.dark;
  }
}

TEST_F(VisualPuntViewTest, APictureShowsOnlyForANonEmptySourceUrl) {
  VisualPunt punt = Punt("s", "p", false);
  // Setting the content makes the image message present while its source URL stays empty, which
  // shows that the card goes by the URL and not by the presence of an image.
  punt.mutable_image()->set_content("inline bytes are not shown");
  showPunt(punt);
  EXPECT_TRUE(find(ByType<presenter::TLImage>()).empty());
  // Only the widget's presence is checked here, so nothing has to answer at this address.
  showPunt(Punt("s", "p", false, "http://127.0.0.1:1/none.png"));
  EXPECT_EQ(find(ByType<presenter::TLImage>()).size(), 1u);
}

TEST_F(VisualPuntViewTest, TheCardMatchesItsGoldens) {
  // The server is declared outside the loop because the light and dark cases both fetch their
  // picture from it.
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/photo.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "square.png")}});
  struct Case {
    const char* name;
    VisualPunt punt;
    TLTheme theme;
  };
  const std::string url = server.url("/photo.png");
  for (const Case& c : {Case{"light", Punt("Sorry, I can't do that here", "Try it on your phone", false, url),
                             TLTheme(presenter::lightThemeMode())},
                        Case{"dark", Punt("Sorry, I can't do that here", "Try it on your phone", false, url),
                             TLTheme(presenter::darkThemeMode())},
                        Case{"ambient", Punt("Your photos", "Favourites can only be changed by their owner", true),
                             TLTheme(presenter::lightThemeMode())},
                        Case{"empty", VisualPunt(), TLTheme(presenter::lightThemeMode())}}) {
    showPunt(c.punt, c.theme);
    // The picture arrives over a real socket, so advancing the tester's clock is not enough. Each
    // try pumps a frame and looks for the pulsing placeholder, which goes once the picture is
    // there; the cases without a URL never have one and pass at the first try.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    binding_.pump(toolkit::Milliseconds(400));  // past the picture's fade-in
    binding_.pump();
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("visual_punt_") + c.name, 2))
        << c.name;
  }
}

}  // namespace
}  // namespace dockui::features::cards::visual_punt
