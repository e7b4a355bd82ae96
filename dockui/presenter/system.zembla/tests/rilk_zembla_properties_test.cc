/*
 * Checks how logging and ripple properties in an element's data become widgets. One group of tests
 * encodes logging properties from text, hands the bytes straight to the handler and reads the
 * arguments of the visual element that gets mounted. The other builds a sized container element,
 * attaches properties as raw fields, and sends it through the test host's converter and renderer
 * before looking at the mounted tree. The handlers have to be in the host's converter before an
 * element is built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/elements/commands/command_resolver.h"
#include "dockui/elements/renderer/element_renderer.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/system.zembla/rilk_zembla.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/visualelements/visual_element.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "dockui/elements/testing/elements_test_host.h"
#include "logs.pb.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "vistreo/elements/command_properties.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/element_commands.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/ripple_effect_properties.pb.h"

namespace dockui::presenter {
namespace {

namespace ve = ::dockui::visualelements;
namespace vel = ::vistreo::elements;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByType;

// Logging properties written by protoc from their text form.
std::string LoggingBytes(const std::string& text) {
  // The text is wrapped in the outer message here, so tests write only the inner fields. Encoding
  // goes through the schema in logging_wire.proto, which keeps the bytes independent of the
  // handler under test.
  dockui::protocol::testing::ProtocTool protoc({ZEMBLA_TESTDATA});
  return protoc.encode("zembla_wire.LoggingProperties", "veLoggingProperties {" + text + "}", {"logging_wire.proto"});
}

// Each metadata entry by the extension it sets.
std::vector<std::string> MetadataOf(const std::vector<ve::ExtensionEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    // An entry that holds some other extension gives null and is skipped, so it adds no name.
    // Order in the result follows the entries; within one entry it follows the checks below.
    const auto* element = entry.valueFor(*ve::visualElementLiteProtoExtension());
    if (element == nullptr) continue;
    if (element->HasExtension(logs::cadmosData)) names.push_back("cadmos");
    if (element->HasExtension(logs::flexCardData)) names.push_back("flex card");
    if (element->HasExtension(logs::tidelanternHomeScreenData)) names.push_back("home screen");
    if (element->HasExtension(logs::renderedResultPreviewSize)) {
      names.push_back("preview " +
                      std::to_string(element->GetExtension(logs::renderedResultPreviewSize).snippettextshown()));
    }
  }
  return names;
}

// Calls the handler directly, without a renderer, and mounts what it returns.
class LoggingPropertiesTest : public toolkit::testing::WidgetTest {
 protected:
  // The visual element the handler makes of `bytes`, or null.
  const ve::VisualElement::Args* convert(const std::string& bytes) {
    ComponentRef child = Make<toolkit::SizedBox>(10.0, 10.0);
    // Actions handed to this callback are kept for the test to count, while those for long presses
    // are dropped.
    dockui::elements::Callback<void(dockui::elements::Action)> onTap(
        [this](dockui::elements::Action action) { tapActions_.push_back(action); });
    dockui::elements::Callback<void(dockui::elements::Action)> onLongPress([](dockui::elements::Action) {});
    ComponentRef converted = LoggingPropertiesHandler::instance()->convert(bytes, onTap, onLongPress, child);
    if (!converted) return nullptr;
    show(Make<toolkit::Center>(converted));
    // The pointer leads into the mounted component, so use it before another widget is shown.
    return &static_cast<const ve::VisualElement&>(findOne(ByType<ve::VisualElement>()).component()).args();
  }
  std::vector<dockui::elements::Action> tapActions_;
};

TEST_F(LoggingPropertiesTest, TrackedClicksGiveTheTargetAndTheMetadataInOrder) {
  const auto* element = convert(LoggingBytes(
      "veId: 7 clickTracking: 1 targetUrl: 'https://t.test/a' elementIndex: 2 featureTreeRef {}"
      " veForExtensions { cadmos: '' flexCard: '' preview { snippetTextShown: 3 } }"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->veType.id(), 7);
  EXPECT_EQ(element->targetUrl, "https://t.test/a");
  EXPECT_EQ(element->elementIndex, 2);
  // The input names no home screen data. That entry is expected along with featureTreeRef, which
  // is present though it has no content; the test without a tree reference expects neither it nor
  // the preview.
  EXPECT_EQ(MetadataOf(element->extensions),
            (std::vector<std::string>{"cadmos", "flex card", "home screen", "preview 3"}));
  // No tap is simulated in this test: the one action arrives while the element is converted and
  // shown.
  EXPECT_EQ(tapActions_.size(), 1u) << "the element's tap logs the tap";
}

TEST_F(LoggingPropertiesTest, UntrackedClicksHaveNoTargetAndNoTapLogging) {
  const auto* element = convert(LoggingBytes("veId: 9 clickTracking: 0 targetUrl: 'https://t.test/a'"));
  ASSERT_NE(element, nullptr);
  // The input does carry a target URL, the same one as in the tracked case, so clickTracking 0 is
  // what drops it.
  EXPECT_EQ(element->targetUrl, std::nullopt);
  // No index is given in this input, so this checks that a missing index stays unset instead of
  // turning into 0.
  EXPECT_EQ(element->elementIndex, std::nullopt);
  EXPECT_TRUE(tapActions_.empty());
}

TEST_F(LoggingPropertiesTest, WithoutTreeReferenceThePreviewSizeIsIgnored) {
  const auto* element = convert(LoggingBytes("veId: 9 veForExtensions { flexCard: '' preview { snippetTextShown: 3 } }"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(MetadataOf(element->extensions), (std::vector<std::string>{"flex card"}));
}

// Null from convert() means the handler made no widget, so nothing is mounted. The three inputs
// are a valid message without veId, empty bytes, which parse as a message with no field set, and
// bytes that are no valid message, since 0xff announces a further byte each time and the data ends
// first.
TEST_F(LoggingPropertiesTest, PropertiesWithoutAnIdLeaveTheChildAlone) {
  EXPECT_EQ(convert(LoggingBytes("clickTracking: 1")), nullptr);
  EXPECT_EQ(convert(""), nullptr);
  EXPECT_EQ(convert("\xff\xff\xff"), nullptr);
}

// Through the renderer, as a card shows its elements.
class RenderedPropertiesTest : public toolkit::testing::WidgetTest {
 protected:
  // The member host_ is already constructed when this body runs, so its converter can take the
  // handlers before any test builds an element.
  RenderedPropertiesTest() { addRilkZemblaPropertiesHandlers(*host_.converter); }

  vel::Element Box() {
    vel::Element element;
    // Asking for the mutable extension marks it as present even though none of its fields are set,
    // and that is what makes this element a container.
    element.mutable_type()->MutableExtension(vel::containerType);
    auto* layout = element.mutable_properties()->MutableExtension(vel::layoutProperties);
    layout->mutable_width()->set_value(120);
    layout->mutable_width()->set_unit(vel::DIMENSION_UNIT_POINT);
    layout->mutable_height()->set_value(80);
    layout->mutable_height()->set_unit(vel::DIMENSION_UNIT_POINT);
    return element;
  }
  void showElement(const vel::Element& element) {
    search::rendering::zembla::elements::ElementsOutput output;
    output.mutable_elementtree()->set_value(element.SerializeAsString());
    // Align lets its child be smaller than the test surface, so the box can keep its own 120 by 80
    // size.
    show(Make<toolkit::Align>(toolkit::Alignment::TopLeft(), host_.build(output)));
  }
  dockui::elements::testing::ElementsTestHost host_;
};

// Follows one element from its properties to the effect of a tap: the ripple's color, radius and
// size are read from the mounted ink well, then a tap must run the element's command and leave "1"
// under "tapped" in the host's data store.
TEST_F(RenderedPropertiesTest, ARippleElementShowsItsRippleAndRunsItsTap) {
  vel::Element element = Box();
  vel::SetEntityCommand set;
  set.set_identifier("tapped");
  set.set_entity("1");
  *element.mutable_properties()->MutableExtension(vel::commandProperties)->mutable_ontap() =
      dockui::elements::testing::MakeCommand(dockui::elements::kSetEntityCommandField, set);
  vel::RippleEffectProperties ripple;
  ripple.set_color(0x33000000);
  ripple.set_radius(12);
  // The ripple goes in by field number as serialized bytes, not through a typed extension.
  dockui::elements::testing::AddUnknown(*element.mutable_properties(), 188911708, ripple.SerializeAsString());
  showElement(element);

  const auto& well = static_cast<const TLInkWell&>(findOne(ByType<TLInkWell>()).component());
  EXPECT_EQ(well.logLabel(), "RippleEffectPropertiesHandler");
  EXPECT_EQ(well.args().splashColor, toolkit::Color(0x33000000));
  EXPECT_EQ(well.args().borderRadius, toolkit::BorderRadius::Circular(12));
  EXPECT_EQ(globalRect(findOne(ByType<TLInkWell>())).size(), (toolkit::Size{120, 80}));
  tapAt(ByType<TLInkWell>());
  // The command may still be pending when tapAt returns, so the isolate is drained and half a
  // second of frames is pumped before the store is read.
  isolate_.runUntilIdle();
  binding_.pump(toolkit::Milliseconds(500));
  EXPECT_EQ(host_.dataStore()->getData("tapped"), "1");
}

TEST_F(RenderedPropertiesTest, ALoggingElementIsWrappedInAVisualElement) {
  vel::Element element = Box();
  dockui::elements::testing::AddUnknown(*element.mutable_properties(), 255496645, LoggingBytes("veId: 31"));
  showElement(element);
  const auto& marker = static_cast<const ve::VisualElement&>(findOne(ByType<ve::VisualElement>()).component());
  EXPECT_EQ(marker.args().veType.id(), 31);
  // Exactly one wrapper is expected, so an element wrapped twice would fail here.
  EXPECT_EQ(find(ByType<RilkVisualElement>()).size(), 1u);
}

}  // namespace
}  // namespace dockui::presenter
