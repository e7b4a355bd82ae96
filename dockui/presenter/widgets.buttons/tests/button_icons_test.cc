/*
 * Shows checkboxes and picture buttons in a widget tester and inspects the picture component they
 * build: its asset, format, tint and size. The checkbox test also needs real assets, so the
 * fixture points the root bundle at a folder taken from the environment and the test pumps until
 * the picture has loaded. The button test reads only the arguments passed down and does not wait
 * for loading.
 */
#include "dockui/presenter/widgets.buttons/button_icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::presenter {
namespace {

using toolkit::Make;
using toolkit::testing::ByType;

class ButtonIconsTest : public toolkit::testing::WidgetTest {
 protected:
  // The asset folder is static state shared by the whole process, so the old value is kept here
  // and put back in TearDown for the tests that follow.
  void SetUp() override {
    previous_ = toolkit::RootAssetBundle::AssetFolder();
    toolkit::RootAssetBundle::SetAssetFolder(std::getenv("DOCKUI_BUTTON_ASSETS"));
  }
  void TearDown() override { toolkit::RootAssetBundle::SetAssetFolder(previous_); }
  std::string previous_;
};

TEST_F(ButtonIconsTest, ACheckboxDrawsItsTintedAssetAndReportsItsValue) {
  for (bool value : {true, false}) {
    show(Make<toolkit::Center>(Make<TLCheckbox>(value, toolkit::Color(0xFF1A73E8))));
    // Loading is asynchronous: each round runs the pending work, then pumps a frame so the render
    // object can receive the picture. The limit of 20 rounds makes an asset that never loads fail
    // at the ASSERT below instead of hanging the test.
    for (int i = 0; i < 20 && !static_cast<toolkit::RenderVectorPicture*>(
                                   findOne(ByType<toolkit::PictureView>()).findRenderObject())
                                   ->picture();
         ++i) {
      isolate_.runUntilIdle();
      binding_.pump();
    }
    const auto& view = static_cast<const toolkit::PictureView&>(findOne(ByType<toolkit::PictureView>()).component());
    EXPECT_EQ(view.source().value(), value ? "assets/ic_checked.vec" : "assets/ic_unchecked.vec");
    EXPECT_EQ(view.source().format(), toolkit::PictureSource::Format::kVec);
    EXPECT_EQ(view.args().color, toolkit::Color(0xFF1A73E8));
    EXPECT_TRUE(view.args().excludeFromSemantics);
    auto* render = static_cast<toolkit::RenderVectorPicture*>(findOne(ByType<toolkit::PictureView>()).findRenderObject());
    ASSERT_NE(render->picture(), nullptr) << value;  // the compiled asset loaded
    EXPECT_EQ(render->size(), (toolkit::Size{24, 24}));  // at its own size
    std::string tree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
    EXPECT_NE(tree.find(value ? " checked" : " unchecked"), std::string::npos) << tree;
    // Removes the checkbox before the next value is shown, so the second pass cannot find the
    // first pass's picture already loaded and leave the wait loop too early.
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(ButtonIconsTest, PictureButtonsHaveTheirInsetAndFollowTheLabelColour) {
  auto style = TLActionButtonStyle::primary(TLTheme(lightThemeMode()));
  show(Make<toolkit::Center>(TLActionButton::vec("assets/ic_checked.vec", style, {})));
  EXPECT_EQ(static_cast<const TLActionButton&>(findOne(ByType<TLActionButton>()).component()).padding(),
            toolkit::EdgeInsets::All(16));
  const auto& view = static_cast<const toolkit::PictureView&>(findOne(ByType<toolkit::PictureView>()).component());
  // Disabled (no callback): the primary preset's disabled label colour.
  EXPECT_EQ(view.args().color, toolkit::Color(0xFFBDC1C6));
  EXPECT_EQ(view.args().width, 32.0);
  // Still disabled, but with a padding and a colour of its own: the 4 replaces the default 16
  // rather than adding to it, and the green wins over the disabled label colour checked above.
  show(Make<toolkit::Center>(
      TLActionButton::svg("assets/x.svg", style, {.padding = toolkit::EdgeInsets::All(4)}, toolkit::Color(0xFF00FF00))));
  EXPECT_EQ(static_cast<const TLActionButton&>(findOne(ByType<TLActionButton>()).component()).padding(),
            toolkit::EdgeInsets::All(4));
  const auto& svg = static_cast<const toolkit::PictureView&>(findOne(ByType<toolkit::PictureView>()).component());
  EXPECT_EQ(svg.args().color, toolkit::Color(0xFF00FF00));
  EXPECT_EQ(svg.source().format(), toolkit::PictureSource::Format::kSvg);
}

}  // namespace
}  // namespace dockui::presenter
