#include "dockui/features/answers/knowledge_answers/properties.h"

#include <gtest/gtest.h>

#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::knowledge_answers {
namespace {

using toolkit::testing::ByText;
using toolkit::testing::ByType;

class PropertiesTest : public toolkit::testing::WidgetTest {
 protected:
  void showRows(int count) {
    std::vector<PropertyViewModel> rows;
    for (int i = 0; i < count; ++i) {
      rows.push_back({"Name " + std::to_string(i), "Text " + std::to_string(i), {{"Source", "https://s.example/"}}});
    }
    show(std::make_shared<const Properties>(std::move(rows), "token-1", OpenAttributionsLink(), notifier_));
  }
  size_t rowsShown() const { return find(ByType<PropertyContainer>()).size(); }
  size_t gapsShown() const { return find(ByType<toolkit::SizedBox>()).size(); }

  std::shared_ptr<toolkit::ValueNotifier<bool>> notifier_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
};

TEST_F(PropertiesTest, ShowsTwoRowsWhileShelvesAreHiddenAndOneAfterwards) {
  showRows(3);
  ASSERT_EQ(rowsShown(), 2u);
  EXPECT_EQ(gapsShown(), 1u);
  EXPECT_TRUE(find(ByText("Name 2")).empty());
  // The second row starts 40 pixels below the end of the first.
  auto first = globalRect(*find(ByType<PropertyContainer>())[0]);
  auto second = globalRect(*find(ByType<PropertyContainer>())[1]);
  EXPECT_DOUBLE_EQ(second.top - first.bottom, 40.0);

  auto& container = static_cast<const PropertyContainer&>(find(ByType<PropertyContainer>())[0]->component());
  EXPECT_EQ(container.name(), "Name 0");
  EXPECT_EQ(container.text(), "Text 0");
  EXPECT_EQ(container.entityToken(), "token-1");
  EXPECT_EQ(container.maxLines(), 2);
  EXPECT_EQ(container.attributions(), (std::vector<AttributionViewModel>{{"Source", "https://s.example/"}}));

  notifier_->setValue(false);
  binding_.pump();
  EXPECT_EQ(rowsShown(), 1u);
  EXPECT_EQ(gapsShown(), 0u);
  EXPECT_EQ(find(ByText("Name 0")).size(), 1u);
}

TEST_F(PropertiesTest, OneRowHasNoGapWhateverTheNotifierHolds) {
  showRows(1);
  for (bool value : {true, false, true}) {
    notifier_->setValue(value);
    binding_.pump();
    EXPECT_EQ(rowsShown(), 1u);
    EXPECT_EQ(gapsShown(), 0u);
  }
}

TEST_F(PropertiesTest, NoRowsShowNothingAndIgnoreTheNotifier) {
  showRows(0);
  EXPECT_EQ(rowsShown(), 0u);
  EXPECT_FALSE(notifier_->hasListeners());
  notifier_->setValue(false);
  binding_.pump();
  EXPECT_EQ(rowsShown(), 0u);
}

}  // namespace
}  // namespace dockui::knowledge_answers
