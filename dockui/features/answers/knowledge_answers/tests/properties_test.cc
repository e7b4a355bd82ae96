/*
 * Checks how Properties turns a list of rows and a shared bool notifier into what is on screen,
 * and how a single PropertyContainer lays out its name, text and attributions. The first fixture
 * shows generated rows and keeps hold of the notifier, so a test can flip it after the first
 * build, pump a frame and count rows and gaps again. The second fixture shows one row under a
 * theme with made-up sizes and colours, which lets positions and styles be traced to a theme slot,
 * and records the links the row opens.
 */
#include "dockui/features/answers/knowledge_answers/properties.h"

#include <gtest/gtest.h>

#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::testing::ByText;
using toolkit::testing::ByType;

class PropertiesTest : public toolkit::testing::WidgetTest {
 protected:
  // Row i is "Name i" with "Text i" and one attribution, so a test can tell by the index which
  // rows survived. A count of 0 passes an empty list.
  void showRows(int count) {
    std::vector<PropertyViewModel> rows;
    for (int i = 0; i < count; ++i) {
      rows.push_back({"Name " + std::to_string(i), "Text " + std::to_string(i), {{"Source", "https://s.example/"}}});
    }
    // The widget gets the same notifier the fixture keeps, which is why a later setValue() reaches
    // the tree already shown.
    show(std::make_shared<const Properties>(std::move(rows), "token-1", OpenAttributionsLink(), notifier_));
  }
  size_t rowsShown() const { return find(ByType<PropertyContainer>()).size(); }
  // Counts the SizedBoxes of the whole tree, not just those between rows. The expected counts
  // therefore hold only while a row builds no SizedBox of its own.
  size_t gapsShown() const { return find(ByType<toolkit::SizedBox>()).size(); }

  // Starts as true, the value under which two rows may show.
  std::shared_ptr<toolkit::ValueNotifier<bool>> notifier_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
};

// With three rows and the notifier true, the list is cut to two, which leaves one gap between
// them.
TEST_F(PropertiesTest, ShowsTwoRowsWhileShelvesAreHiddenAndOneAfterwards) {
  showRows(3);
  // Must stop the test on failure, since the rows are indexed with [0] and [1] below.
  ASSERT_EQ(rowsShown(), 2u);
  EXPECT_EQ(gapsShown(), 1u);
  EXPECT_TRUE(find(ByText("NAME 2")).empty());
  // The second row starts 40 pixels below the end of the first.
  auto first = globalRect(*find(ByType<PropertyContainer>())[0]);
  auto second = globalRect(*find(ByType<PropertyContainer>())[1]);
  EXPECT_DOUBLE_EQ(second.top - first.bottom, 40.0);

  auto& container = static_cast<const PropertyContainer&>(find(ByType<PropertyContainer>())[0]->component());
  // The row keeps the name as given; the capitals looked for by ByText are made when it builds its
  // text.
  EXPECT_EQ(container.name(), "Name 0");
  EXPECT_EQ(container.text(), "Text 0");
  EXPECT_EQ(container.entityToken(), "token-1");
  EXPECT_EQ(container.maxLines(), 2);
  EXPECT_EQ(container.attributions(), (std::vector<AttributionViewModel>{{"Source", "https://s.example/"}}));

  // The new value shows only after a pumped frame, so the counts are read after pump().
  notifier_->setValue(false);
  binding_.pump();
  EXPECT_EQ(rowsShown(), 1u);
  EXPECT_EQ(gapsShown(), 0u);
  EXPECT_EQ(find(ByText("NAME 0")).size(), 1u);
}

// The loop first sets the value already held, then goes to false and back to true, so a row lost
// or doubled on either change would be noticed.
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
  // An empty list doesn't subscribe at all, so the change below has nothing to rebuild.
  EXPECT_FALSE(notifier_->hasListeners());
  notifier_->setValue(false);
  binding_.pump();
  EXPECT_EQ(rowsShown(), 0u);
}

class PropertyContainerTest : public toolkit::testing::WidgetTest {
 protected:
  void showRow(std::vector<AttributionViewModel> attributions) {
    toolkit::ThemeData data = toolkit::ThemeData::Light();
    // A height of 1.0 makes a line as tall as its font size, so the name measures 20 and the text
    // 30. The three colours differ in their last digit to show which slot a style came from.
    data.textTheme.headlineSmall = {.color = toolkit::Color(0xFF000001), .fontSize = 20, .height = 1.0};
    data.textTheme.titleSmall = {.color = toolkit::Color(0xFF000002), .fontSize = 30, .height = 1.0};
    data.textTheme.bodySmall = {.color = toolkit::Color(0xFF000003), .fontSize = 12, .height = 1.0};
    setWindow({1000, 600});
    show(toolkit::Make<toolkit::Theme>(
        data, toolkit::Make<toolkit::Align>(
                  toolkit::Alignment::TopLeft(),
                  std::make_shared<const PropertyContainer>(
                      "Größe", "1.85 m", "token-9",
                      [this](const AttributionViewModel& a, const std::string& token) {
                        // Joins name, url and token with spaces, so one string comparison covers
                        // all three.
                        opened_.push_back(a.name + " " + a.url + " " + token);
                      },
                      std::move(attributions)))));
  }
  const toolkit::Text& text(const std::string& shown) {
    return static_cast<const toolkit::Text&>(findOne(ByText(shown)).component());
  }
  std::vector<std::string> opened_;
};

TEST_F(PropertyContainerTest, NameAboveTextThenTheAttributionsLineInTheLayoutsTheme) {
  showRow({{"Atlas", "https://atlas.example/p"}, {"Survey", ""}});
  // Upper-cased by the full case rules: ß becomes SS.
  const toolkit::Rect name = globalRect(ByText("GRÖSSE"));
  const toolkit::Rect value = globalRect(ByText("1.85 m"));
  EXPECT_DOUBLE_EQ(value.top - name.bottom, 8.0);
  EXPECT_EQ(name.height(), 20.0);
  EXPECT_EQ(value.height(), 30.0);

  const auto elements = find(ByType<visualelements::VisualElement>());
  // Two attributions, one of them without a url, still share a single element and a single line.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(static_cast<const visualelements::VisualElement&>(elements[0]->component()).args().veType.id(), 88463);
  const auto& line = static_cast<const Attributions&>(findOne(ByType<Attributions>()).component());
  EXPECT_EQ(line.args().orientation, Attributions::Orientation::kLandscape);
  // The colour ending in 3 was given to bodySmall alone, so this proves which slot the line takes
  // its style from.
  EXPECT_EQ(line.args().textStyle->color, toolkit::Color(0xFF000003));
  EXPECT_DOUBLE_EQ(globalRect(ByType<Attributions>()).top - value.bottom, 8.0);

  // The link goes out with its attribution and the row's entity token.
  line.args().linkCallback("https://atlas.example/p");
  // The callback is handed just a url, so the row has to find the attribution again to report the
  // name "Atlas". Comparing the whole vector also proves that the link was opened once.
  EXPECT_EQ(opened_, std::vector<std::string>{"Atlas https://atlas.example/p token-9"});
}

// An empty list drops the surrounding visual element along with the line, while the name still
// shows.
TEST_F(PropertyContainerTest, NoAttributionsNoBlock) {
  showRow({});
  EXPECT_TRUE(find(ByType<visualelements::VisualElement>()).empty());
  EXPECT_TRUE(find(ByType<Attributions>()).empty());
  EXPECT_EQ(find(ByText("GRÖSSE")).size(), 1u);
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
