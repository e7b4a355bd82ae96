/*
 * Follows an attribution from its protobuf message through the view model to the text on screen,
 * and on to the tap that opens its link. The fixture puts widgets under a logging service whose
 * handler counts taps, and flattens rendered rich text into runs that can be compared whole. A
 * test shows a widget and then reads or taps it, so what it reads belongs to the tree shown last.
 * The reveal is checked by stepping the clock by hand to its midpoint.
 */
#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "dockui/visualelements/testing/fake_event_handler.h"
#include "dockui/visualelements/visual_element.h"
#include "logs.pb.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

namespace ve = dockui::visualelements;
using toolkit::Make;
using toolkit::testing::ByType;

TEST(AttributionViewModelTest, TheRawTextWinsOverTheSourceName) {
  orrindale::api::client_op::ui::ImageItem::Attribution attribution;
  attribution.set_sourcename("Example");
  attribution.set_sourceurl("https://example.org/a");
  EXPECT_EQ(AttributionViewModel::fromImageItem(attribution),
            (AttributionViewModel{.name = "Example", .url = "https://example.org/a"}));
  attribution.set_raw("Photo: Example");
  EXPECT_EQ(AttributionViewModel::fromImageItem(attribution).name, "Photo: Example");
  // Setting raw to an empty string still counts as having it: the name becomes empty and does not
  // fall back to "Example". The choice rests on the field's presence, not on its content.
  attribution.set_raw("");
  EXPECT_EQ(AttributionViewModel::fromImageItem(attribution).name, "");
  EXPECT_EQ(AttributionViewModel::fromImageItem({}), AttributionViewModel{});
}

// Matches on the whole plain text, so "Plain" does not find a longer line that merely contains it.
// The lambda keeps its own copy of the text because the finder runs after this function has
// returned.
toolkit::testing::Finder RichTextOf(std::string text) {
  return {[text](const toolkit::Element& e) {
            const auto* rich = dynamic_cast<const toolkit::RichText*>(&e.component());
            return rich != nullptr && rich->args().text->toPlainText() == text;
          },
          "rich text " + text};
}

class AttributionsTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    // Counts interactions whose user action is TAP and ignores the rest, so showing an element
    // cannot change loggedTaps_.
    handlers.push_back(std::make_unique<ve::testing::FakeEventHandler>(
        [this](const ve::NodeRef&, const ve::Interaction& i) {
          if (i.userAction() == logs::TAP) ++loggedTaps_;
        }));
    service_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
    setWindow({800, 600});
  }
  void showIn(toolkit::ComponentRef child) {
    // The outer Align lets the box keep its 300 by 200 size inside the 800 by 600 window, and the
    // inner one lets the child take its own size in the box's top right corner. Directionality
    // supplies the reading direction that text layout needs.
    show(Make<ve::VELoggingServiceProvider>(
        service_, Make<toolkit::Directionality>(toolkit::TextDirection::kLtr,
                                                Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                                                     Make<toolkit::SizedBox>(
                                                                         300.0, 200.0,
                                                                         Make<toolkit::Align>(
                                                                             toolkit::Alignment::TopRight(), child))))));
  }
  // The pointers lead into the components of the tree now shown, so collect them again after
  // another showIn.
  std::vector<const toolkit::RichText*> texts() const {
    std::vector<const toolkit::RichText*> out;
    for (toolkit::Element* e : find(ByType<toolkit::RichText>())) {
      out.push_back(&static_cast<const toolkit::RichText&>(e->component()));
    }
    return out;
  }
  // Each text span's own text with its decoration and whether it is tappable.
  struct Run {
    std::string text;
    bool underlined;
    bool tappable;
    bool operator==(const Run&) const = default;
  };
  static std::vector<Run> runs(const toolkit::RichText& text) {
    std::vector<Run> out;
    // The visitor receives the style in effect at each span, so an underline inherited from a
    // parent span is seen too. Spans without text of their own, such as those that just group
    // children, add no run; returning true keeps the walk going.
    text.args().text->visit([&out](const toolkit::InlineSpan& span, const toolkit::TextStyle& style) {
      const auto* textSpan = dynamic_cast<const toolkit::TextSpan*>(&span);
      if (textSpan != nullptr && !textSpan->text().empty()) {
        out.push_back({textSpan->text(), style.decoration == toolkit::TextDecoration::Underline(),
                       textSpan->recognizer() != nullptr});
      }
      return true;
    });
    return out;
  }

  int loggedTaps_ = 0;
  std::shared_ptr<ve::VELoggingService> service_;
  std::vector<std::string> opened_;
};

TEST_F(AttributionsTest, OnlyALinkedAttributionIsUnderlinedLoggedAndOpened) {
  showIn(Make<AttributionsLayout>(AttributionsLayout::Args{
      .pictureAttributions = {{.name = "Linked", .url = "https://example.org/p"}, {.name = "Plain", .url = ""}},
      .linkCallback = [this](const std::string& url) { opened_.push_back(url); }}));
  pumpUntilSettled();
  const auto lines = texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(runs(*lines[0]), (std::vector<Run>{{"Linked", true, true}}));
  EXPECT_EQ(runs(*lines[1]), (std::vector<Run>{{"Plain", false, false}}));
  // The layout's style defaults to the light attribution style.
  std::optional<toolkit::Color> color;
  lines[0]->args().text->visit([&color](const toolkit::InlineSpan&, const toolkit::TextStyle& style) {
    color = style.color;
    return true;
  });
  EXPECT_EQ(color, AttributionStyles::lightTextStyle().color);

  // The unlinked line is tapped first, while both the tap count and opened_ are still empty; the
  // later count of 1 therefore belongs to the linked line alone.
  tapAt(RichTextOf("Plain"));
  EXPECT_EQ(loggedTaps_, 0);
  EXPECT_TRUE(opened_.empty());
  tapAt(RichTextOf("Linked"));
  EXPECT_EQ(loggedTaps_, 1);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/p"});
}

TEST_F(AttributionsTest, RenderLimitAndLandscapeLine) {
  const std::vector<AttributionViewModel> three = {
      {.name = "A", .url = "https://a"}, {.name = "B", .url = ""}, {.name = "C", .url = "https://c"}};
  // In the default orientation an attribution gets a RichText of its own, so a limit of 2 out of
  // three leaves two of them and drops "C".
  showIn(Make<Attributions>(Attributions::Args{.attributions = three, .renderLimit = 2}));
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0]->args().text->toPlainText(), "A");
  EXPECT_EQ(texts()[1]->args().text->toPlainText(), "B");

  showIn(Make<Attributions>(Attributions::Args{.attributions = three,
                                               .orientation = Attributions::Orientation::kLandscape,
                                               .textStyle = AttributionStyles::darkTextStyle()}));
  ASSERT_EQ(texts().size(), 1u);
  const toolkit::RichText& line = *texts()[0];
  EXPECT_EQ(line.args().text->toPlainText(), "A , B , C");
  // Landscape joins everything into one RichText. The separators are underlined like the links but
  // have no recognizer, so a tap on " , " opens nothing, while the unlinked "B" has neither
  // underline nor recognizer.
  EXPECT_EQ(runs(line), (std::vector<Run>{{"A", true, true},
                                          {" , ", true, false},
                                          {"B", false, false},
                                          {" , ", true, false},
                                          {"C", true, true}}));
  EXPECT_EQ(line.args().maxLines, 1);
  EXPECT_FALSE(line.args().softWrap);
  EXPECT_EQ(line.args().overflow, toolkit::TextOverflow::kEllipsis);

  showIn(Make<Attributions>(Attributions::Args{.attributions = {}}));
  EXPECT_TRUE(texts().empty());
}

TEST_F(AttributionsTest, LayoutShowsOnlyTheBlocksWithAttributions) {
  showIn(Make<AttributionsLayout>(AttributionsLayout::Args{
      .descriptionAttributions = {{.name = "One", .url = ""}, {.name = "Two", .url = ""}}}));
  const auto elements = find(ByType<ve::VisualElement>());
  // Without picture attributions their block is left out altogether rather than built empty, so
  // the one VisualElement found must be the description's.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(static_cast<const ve::VisualElement&>(elements[0]->component()).args().veType.id(),
            AttributionsLayout::kDescriptionVeType);
  EXPECT_EQ(texts().size(), 2u);
}

TEST_F(AttributionsTest, TheRevealIsAtHalfHeightAndHalfOpacityAfter100Ms) {
  // The height is measured on a plain Attributions first, because the reveal below starts out
  // clipped and cannot supply its own full height. Both texts are short enough for one line, so
  // the heights are comparable.
  showIn(Make<Attributions>(Attributions::Args{.attributions = {{.name = "Source", .url = ""}}}));
  const double fullHeight = globalRect(ByType<Attributions>()).height();

  showIn(Make<FadeInReveal>(FadeInReveal::Args{
      .child = Make<Attributions>(Attributions::Args{.attributions = {{.name = "Other", .url = ""}}})}));
  auto& opacity = static_cast<toolkit::RenderOpacity&>(*findOne(ByType<toolkit::Opacity>()).renderObject());
  EXPECT_EQ(opacity.opacity(), 0.0);
  // This pump gives the animation its starting frame, so that the next one lands 100 ms into the
  // run. Both values are then near half, and a full height of 20 would be clipped to about 10.
  binding_.pump();
  binding_.pump(std::chrono::milliseconds(100));
  EXPECT_NEAR(opacity.opacity(), 0.5, 0.02);
  EXPECT_NEAR(globalRect(ByType<toolkit::ClipRect>()).height(), fullHeight / 2, fullHeight * 0.02);
  pumpUntilSettled();
  EXPECT_EQ(opacity.opacity(), 1.0);
  EXPECT_NEAR(globalRect(ByType<toolkit::ClipRect>()).height(), fullHeight, 1e-6);
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
