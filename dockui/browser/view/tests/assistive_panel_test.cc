// The assistive panel beside a stand-in page, in the tree tester on the
// virtual clock, with a generated controller client over a recording
// controller on the broker.
#include "dockui/browser/view/assistive_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/view/browser_view.h"
#include "dockui/presenter/widgets.loading_pulser/loading_pulser.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/visualelements/testing/tap_recorder.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"
#include "dockui/browser/controller/testing/recording_browser_controller.h"

namespace dockui::browser {
namespace {

namespace ve = ::dockui::visualelements;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

constexpr char kLayer[] = R"pb(
  assistiveLayerData {
    displayedText: "Try saying"
    suggestions { text: "Show the steps" id: "s1" veId: 9001 }
    suggestions { text: "How long to bake" id: "s2" veId: 9002 }
    suggestions { text: "Third" id: "s3" veId: 9003 }
    suggestions { text: "Fourth" id: "s4" veId: 9004 }
    suggestions { text: "Fifth" id: "s5" veId: 9005 }
    navigationChips {
      text: "Ingredients"
      htmlElementCssSelector: "#ingredients"
      id: "chip0"
      suggestions { text: "Nested one" id: "n1" veId: 9101 }
      suggestions { text: "Nested two" id: "n2" veId: 9102 }
      suggestions { text: "Nested three" id: "n3" veId: 9103 }
    }
    navigationChips { text: "Method" htmlElementCssSelector: "#method" id: "chip1" }
  }
  activeNavigationChipIndex: 0
  title: "Banana bread"
  url: "https://www.example.com/recipe"
)pb";

AssistiveLayerModel Layer(const std::string& extra = "") {
  AssistiveLayerModel layer = dockui::protocol::testing::ParseText<AssistiveLayerModel>(kLayer);
  layer.MergeFrom(dockui::protocol::testing::ParseText<AssistiveLayerModel>(extra));
  return layer;
}

class AssistivePanelTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({1280, 800});
    // Favicons only from a loopback port where nothing listens.
    platform::properties::Set(kFaviconHostProperty, "127.0.0.1:9");
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    client_ = testing::ExportBrowserController(root_, controller_);
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    handlers.push_back(ve::testing::RecordTaps(&journal_));
    logging_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }
  void TearDown() override {
    platform::properties::Reset();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }
  struct Shown {
    AssistiveLayerModel layer = Layer();
    bool userFar = true, loading = false, headerHidden = false;
    presenter::TLTheme theme = presenter::TLTheme(presenter::lightThemeMode());
  };
  void showPanel(const Shown& shown) {
    show(Make<presenter::InheritedTheme>(
        shown.theme,
        Make<ve::VELoggingServiceProvider>(
            logging_, Make<AssistiveLayer>(AssistiveLayer::Args{
                          .layer = shown.layer,
                          .controller = client_,
                          .browserScreen = toolkit::Container::Make({.color = toolkit::Color(0xFFB0BEC5)}),
                          .userFar = shown.userFar,
                          .loading = shown.loading,
                          .headerHidden = shown.headerHidden}))));
    isolate_.runUntilIdle();
    binding_.pump();
  }
  bool shows(const std::string& text) const { return !find(ByText(text)).empty(); }
  bool hasKey(const std::string& key) const { return !find(ByKey(toolkit::MakeValueKey(key))).empty(); }
  void tapKey(const std::string& key) {
    tapAt(ByKey(toolkit::MakeValueKey(key)));
    isolate_.runUntilIdle();
    binding_.pump();
    isolate_.runUntilIdle();
  }

  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<testing::RecordingBrowserController> controller_ =
      std::make_shared<testing::RecordingBrowserController>();
  std::shared_ptr<AssistiveControllerClient> client_;
  std::vector<std::string> journal_;
  std::shared_ptr<ve::VELoggingService> logging_;
};

TEST_F(AssistivePanelTest, TheTopBlockShowsTheFirstTwoSuggestionsAndTheActiveChipAllOfItsOwn) {
  showPanel({});
  EXPECT_TRUE(shows("Try saying"));
  for (const char* id : {"s1", "s2"}) EXPECT_TRUE(hasKey(id)) << id;
  for (const char* id : {"s3", "s4", "s5"}) EXPECT_FALSE(hasKey(id)) << id;
  for (const char* id : {"n1", "n2", "n3"}) EXPECT_TRUE(hasKey(id)) << id;
  EXPECT_TRUE(hasKey("chip0"));
  EXPECT_TRUE(hasKey("chip1"));
  EXPECT_FALSE(shows("Banana bread"));
}

TEST_F(AssistivePanelTest, TheScreenReaderReadsTheTextAndOneLabelledButtonPerChip) {
  showPanel({});
  const toolkit::SemanticsNode tree = toolkit::BuildSemanticsTree(binding_.renderView());
  const auto text = tree.findByLabel("Try saying");
  ASSERT_EQ(text.size(), 1u) << tree.toString();
  EXPECT_EQ(text[0]->textDirection, toolkit::TextDirection::kLtr);
  for (const char* label : {"Show the steps", "How long to bake", "Nested one", "Ingredients", "Method"}) {
    const auto nodes = tree.findByLabel(label);
    ASSERT_EQ(nodes.size(), 1u) << label << "\n" << tree.toString();
    EXPECT_TRUE(nodes[0]->hasFlag(toolkit::SemanticsFlag::kButton)) << label;
    EXPECT_TRUE(nodes[0]->hasTap()) << label;
  }
}

TEST_F(AssistivePanelTest, OnlyAnIndexInsideTheListMarksAChip) {
  struct Case {
    const char* name;
    int index;
    bool nested;
  };
  const std::vector<Case> cases = {{"first", 0, true}, {"second, no suggestions", 1, false},
                                   {"none (-1)", -1, false}, {"beyond the list", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown;
    shown.layer.set_activenavigationchipindex(c.index);
    showPanel(shown);
    EXPECT_EQ(hasKey("n1"), c.nested);
  }
  // An unset index is -1.
  EXPECT_EQ(AssistiveLayerModel().activenavigationchipindex(), -1);
}

TEST_F(AssistivePanelTest, WhileLoadingEveryNavigationChipIsAnEmptyPulsingBoxWithoutAction) {
  showPanel({.loading = true});
  EXPECT_FALSE(hasKey("chip0"));
  EXPECT_FALSE(hasKey("chip1"));
  EXPECT_FALSE(shows("Ingredients"));
  const auto pulsers = find(ByType<presenter::LoadingPulser>());
  ASSERT_EQ(pulsers.size(), 2u);
  for (toolkit::Element* pulser : pulsers) {
    EXPECT_EQ(static_cast<const presenter::LoadingPulser&>(pulser->component()).args().child, nullptr);
  }
  for (toolkit::Element* pulser : pulsers) {
    const toolkit::Rect box = globalRect(*pulser);
    binding_.tap({box.left + 20, box.top + box.height() / 2});
    isolate_.runUntilIdle();
  }
  EXPECT_EQ(controller_->calls, std::vector<std::string>{});
  // Loaded: the texts come back into the same boxes.
  showPanel({});
  EXPECT_TRUE(hasKey("chip0"));
  EXPECT_EQ(find(ByType<presenter::LoadingPulser>()).size(), 2u);
}

TEST_F(AssistivePanelTest, AHiddenHeaderShowsTheFaviconAndTitleInPlaceOfTextAndSuggestions) {
  showPanel({.headerHidden = true});
  EXPECT_TRUE(shows("Banana bread"));
  EXPECT_FALSE(shows("Try saying"));
  EXPECT_FALSE(hasKey("s1"));
  EXPECT_TRUE(hasKey("chip0")) << "the navigation chips stay";
  // The favicon of the page's authority, 36 px.
  const auto& image = static_cast<const presenter::TLImage&>(findOne(ByType<presenter::TLImage>()).component());
  const auto* network = dynamic_cast<const toolkit::NetworkImage*>(image.args().image->image().get());
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->url(), "https://127.0.0.1:9/site/icons?sz=64&domain_url=www.example.com");
  EXPECT_EQ(globalRect(ByType<presenter::TLImage>()).width(), 36);
  showPanel({});
  EXPECT_TRUE(shows("Try saying"));
  EXPECT_TRUE(hasKey("s1"));
  EXPECT_FALSE(shows("Banana bread"));
}

// The page title under the favicon is set not to wrap, cut with an ellipsis
// within two lines (with an ellipsis the text is still laid out to the box's
// width). The suggestion chips set their text in the display face of the
// app's font.
TEST_F(AssistivePanelTest, TheTitleIsSetNotToWrapAndChipsUseTheDisplayFace) {
  // The laid-out text under a Text.
  const auto richOf = [this](const std::string& text) {
    const toolkit::RichText* found = nullptr;
    findOne(ByText(text)).visitChildren([&](toolkit::Element& child) {
      if (const auto* rich = dynamic_cast<const toolkit::RichText*>(&child.component())) found = rich;
    });
    return found;
  };
  Shown shown;
  shown.layer.set_title("Banana bread with walnuts, dark chocolate and a crunchy brown sugar topping");
  shown.headerHidden = true;
  showPanel(shown);
  const toolkit::RichText* title = richOf(shown.layer.title());
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->args().softWrap);
  EXPECT_EQ(title->args().overflow, toolkit::TextOverflow::kEllipsis);

  showPanel({});
  for (const char* chip : {"Show the steps", "Nested one"}) {
    SCOPED_TRACE(chip);
    const toolkit::RichText* label = richOf(chip);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->args().text->style().fontFamily, std::string(presenter::kVeltraSansDisplay));
    EXPECT_EQ(label->args().text->style().fontFamilyFallback, presenter::kitFontFallback());
  }
}

TEST_F(AssistivePanelTest, TapsSendTheSuggestionOrTheChipsPositionAndSelector) {
  showPanel({});
  tapKey("s2");
  ASSERT_EQ(controller_->suggestions.size(), 1u);
  EXPECT_EQ(controller_->suggestions[0].text(), "How long to bake");
  EXPECT_EQ(controller_->suggestions[0].veid(), 9002);
  tapKey("chip1");
  EXPECT_EQ(controller_->calls, (std::vector<std::string>{"OnSuggestionTap s2", "OnNavigationTap 1 #method"}));
  ASSERT_FALSE(journal_.empty());
  EXPECT_EQ(journal_.back(), "tap 134655");
}

TEST_F(AssistivePanelTest, ASuggestionIconComesBeforeItsTextAndOneWithoutStartsWithTheText) {
  Shown shown;
  // Its picture from a loopback port where nothing listens: the 28 px box stands anyway.
  shown.layer.mutable_assistivelayerdata()->mutable_suggestions(1)->mutable_icon()->set_sourceurl(
      "http://127.0.0.1:9/icon.png");
  showPanel(shown);
  const double plain = globalRect(ByText("Show the steps")).left - globalRect(ByKey(toolkit::MakeValueKey(std::string("s1")))).left;
  const double withIcon =
      globalRect(ByText("How long to bake")).left - globalRect(ByKey(toolkit::MakeValueKey(std::string("s2")))).left;
  EXPECT_DOUBLE_EQ(withIcon - plain, 28 + 15);
}

TEST_F(AssistivePanelTest, TheDistanceSetsThePanelWidthAndSizes) {
  struct Case {
    bool userFar;
    double width, chipHeight;
  };
  for (const Case& c : {Case{true, 444, 64}, Case{false, 364, 48}}) {
    SCOPED_TRACE(c.userFar ? "far" : "near");
    showPanel({.userFar = c.userFar});
    EXPECT_EQ(globalRect(ByKey(toolkit::MakeValueKey(std::string(kAssistivePanelKey)))).width(), c.width);
    EXPECT_EQ(globalRect(ByKey(toolkit::MakeValueKey(std::string("s1")))).height(), c.chipHeight);
  }
}

TEST_F(AssistivePanelTest, WithoutNavigationChipsOnlyTheTopBlockRemains) {
  Shown shown;
  shown.layer.mutable_assistivelayerdata()->clear_navigationchips();
  showPanel(shown);
  EXPECT_TRUE(shows("Try saying"));
  EXPECT_TRUE(find(ByType<presenter::LoadingPulser>()).empty());
}

TEST_F(AssistivePanelTest, ThePanelInBothThemes) {
  struct Case {
    const char* name;
    Shown shown;
  };
  const std::vector<Case> cases = {
      {"assistive_panel_far_light", {}},
      {"assistive_panel_near_dark", {.userFar = false, .theme = presenter::TLTheme(presenter::darkThemeMode())}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showPanel(c.shown);
    pumpUntilSettled();
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), c.name, 2));
  }
}

}  // namespace
}  // namespace dockui::browser
