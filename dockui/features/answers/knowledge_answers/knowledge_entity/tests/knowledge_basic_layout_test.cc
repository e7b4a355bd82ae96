#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_basic_layout.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::Key;

// A page on a 1280 × 800 screen whose left side is `leftHeight_` tall (the
// header is that less the 88 px of padding around it).
class KnowledgeBasicLayoutTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { setWindow({1280, 800}); }

  // Every new height rebuilds the page, as a new value of the answer does.
  void showPage(bool sideImage, bool attributions = false) {
    show(Make<toolkit::ValueListenableBuilder<double>>(
        leftHeight_,
        [this, sideImage, attributions](toolkit::BuildContext&, const double& height,
                                        const ComponentRef&) -> ComponentRef {
          return Make<KnowledgeBasicLayout>(KnowledgeBasicLayout::Args{
              .header = Make<toolkit::SizedBox>(100.0, height - 88, nullptr, header_),
              .attributions = attributions ? Make<toolkit::SizedBox>(200.0, 20.0, nullptr, attributions_) : nullptr,
              // As wide as the left column allows, and flat.
              .properties = Make<toolkit::SizedBox>(std::numeric_limits<double>::infinity(), 0.0, nullptr,
                                                    properties_),
              .sideImage = sideImage ? Make<toolkit::SizedBox>(296.0, 432.0, nullptr, sideImage_) : nullptr,
              .hideShelvesNotifier = hide_,
              .key = page_,
          });
        }));
  }
  KnowledgeBasicLayoutState& state() { return *page_->currentStateAs<KnowledgeBasicLayoutState>(); }
  // The shelves arrive: the frame after the rebuild measures, the next one
  // takes the result.
  void showShelves() {
    hide_->setValue(false);
    binding_.pump();
    binding_.pump();
  }

  std::shared_ptr<toolkit::ValueNotifier<bool>> hide_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  std::shared_ptr<toolkit::ValueNotifier<double>> leftHeight_ = std::make_shared<toolkit::ValueNotifier<double>>(100);
  std::shared_ptr<toolkit::GlobalKey> page_ = std::make_shared<toolkit::GlobalKey>("page");
  toolkit::KeyRef header_ = Key("header");
  toolkit::KeyRef properties_ = Key("properties");
  toolkit::KeyRef attributions_ = Key("attributions");
  toolkit::KeyRef sideImage_ = Key("side image");
};

TEST_F(KnowledgeBasicLayoutTest, TheCollapsedAnswerIsMeasuredOnceWhenTheShelvesShow) {
  struct Case {
    double leftHeight;
    bool sideImage;
    double mainAnswerHeight;
  };
  const Case cases[] = {
      {100, true, 284},   // raised to 240 for the side image
      {100, false, 144},
      {700, true, 628},   // capped at 0.73 × 800 = 584
      {700, false, 628},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leftHeight << (c.sideImage ? " with" : " without") << " side image");
    hide_->setValue(true);
    leftHeight_->setValue(c.leftHeight);
    showPage(c.sideImage);
    EXPECT_EQ(state().measures().physics(), nullptr);
    EXPECT_EQ(state().measures().mainAnswerMinHeight(), 800);
    showShelves();
    ASSERT_NE(state().measures().physics(), nullptr);
    EXPECT_EQ(state().measures().mainAnswerMinHeight(), c.mainAnswerHeight);
    // The answer box moves to the collapsed height.
    binding_.pump(toolkit::Milliseconds(800));
    EXPECT_EQ(globalRect(ByKey(header_)).top, 44);
    // Measured once: a taller answer later changes neither height.
    const auto physics = state().measures().physics();
    leftHeight_->setValue(c.leftHeight + 50);
    binding_.pump();
    binding_.pump();
    EXPECT_EQ(state().measures().mainAnswerMinHeight(), c.mainAnswerHeight);
    EXPECT_EQ(state().measures().physics(), physics);
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(KnowledgeBasicLayoutTest, WithoutShelvesTheWholeAnswerIsMeasuredAfterEveryBuild) {
  leftHeight_->setValue(1000);
  showPage(/*sideImage=*/false);
  binding_.pump();
  EXPECT_EQ(state().measures().mainAnswerMaxHeight(), 1000);
  leftHeight_->setValue(1200);
  binding_.pump();
  binding_.pump();
  EXPECT_EQ(state().measures().mainAnswerMaxHeight(), 1200);
  leftHeight_->setValue(400);
  binding_.pump();
  binding_.pump();
  EXPECT_EQ(state().measures().mainAnswerMaxHeight(), 400);
  EXPECT_EQ(state().measures().physics(), nullptr);
  EXPECT_EQ(state().measures().mainAnswerMinHeight(), 800);
}

TEST_F(KnowledgeBasicLayoutTest, WithAttributionsAShortAnswerKeepsTheScreenHeight) {
  leftHeight_->setValue(300);
  showPage(/*sideImage=*/false, /*attributions=*/true);
  binding_.pump();
  EXPECT_EQ(state().measures().mainAnswerMaxHeight(), 800);
  // The attributions sit 296 wide at the bottom right of the right third,
  // 44 above the screen's end.
  const toolkit::Rect attributions = globalRect(ByKey(attributions_));
  EXPECT_EQ(attributions.bottom, 800 - 44);
  EXPECT_EQ(attributions.right, 1280 - 44);
  // Hidden while the shelves show.
  showShelves();
  EXPECT_TRUE(find(ByKey(attributions_)).empty());
}

TEST_F(KnowledgeBasicLayoutTest, TheColumnsShareTheRowTwoThirdsToOneThird) {
  // Without side image and attributions the right third stays empty.
  showPage(/*sideImage=*/false);
  const double content = 1280 - 88;
  // The left column spans two thirds of the row, less its 22 px of padding
  // on the right.
  const auto expectLeftColumn = [&] {
    EXPECT_EQ(globalRect(ByKey(header_)).left, 44);
    const toolkit::Rect properties = globalRect(ByKey(properties_));
    EXPECT_EQ(properties.left, 44);
    EXPECT_NEAR(properties.right, 44 + content * 2 / 3 - 22, 0.5);
  };
  expectLeftColumn();
  showShelves();
  EXPECT_EQ(state().measures().mainAnswerMinHeight(), 144);

  show(toolkit::SizedBox::Shrink());
  hide_->setValue(true);
  showPage(/*sideImage=*/true);
  // The side image is centred in the right third.
  const toolkit::Rect side = globalRect(ByKey(sideImage_));
  EXPECT_NEAR((side.left + side.right) / 2, 44 + content * 2 / 3 + content / 6, 0.5);
  EXPECT_GE(side.left, 44 + content * 2 / 3);
  EXPECT_LE(side.right, 1280 - 44);
  EXPECT_EQ(side.top, 44);
  expectLeftColumn();
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
