// The element renderer through the test host: view-tree dumps of the
// arrangements it builds, the semantics it reports, commands on taps and
// visibility, components expanded by the real engine, and golden images.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/renderer/element_renderer.h"
#include "dockui/elements/yoga/yoga_render.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "dockui/elements/testing/elements_test_host.h"
#include "mobile/skein/brackle/contrib/skein_properties.pb.h"
#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "platform/toolkit/widgets/basic.h"
#include "testing/systest/child.h"
#include "vistreo/elements/accessibility_properties.pb.h"
#include "vistreo/elements/command_properties.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/element_commands.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/shadow_style_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/template_config.pb.h"
#include "vistreo/elements/text_type.pb.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
namespace contrib = mobile::skein::brackle::contrib;
namespace zembla = search::rendering::zembla::elements;
using toolkit::ComponentRef;

// The fixture registers its handlers under these numbers and the tests add them with AddUnknown,
// as property fields the schema does not declare. They have to stay distinct, because the
// converter keeps one handler per number.
constexpr int kPlainField = 255496645;
constexpr int kGestureField = 188911708;
constexpr int kOtherGestureField = 188911709;

// Touching the extension is enough: it makes containerType present with no field set, and that
// presence is what turns the element into a container. An element with a bare mutable_type() shows
// the unknown-type text instead.
ve::Element Container() {
  ve::Element element;
  element.mutable_type()->MutableExtension(ve::containerType);
  return element;
}
// The first call adds the style message and later calls return the same one, so consecutive
// Style(e) lines fill one style. Its presence shows in the dumps: every case with a style has a
// DecoratedBox, even without a colour, while cases with only Skein properties have none.
ve::StyleProperties* Style(ve::Element& element) {
  return element.mutable_properties()->MutableExtension(ve::styleProperties);
}
contrib::SkeinProperties* Skein(ve::Element& element) {
  return element.mutable_properties()->MutableExtension(contrib::skeinProperties);
}
ve::CommandProperties* Commands(ve::Element& element) {
  return element.mutable_properties()->MutableExtension(ve::commandProperties);
}
ve::AccessibilityProperties* Accessibility(ve::Element& element) {
  return element.mutable_properties()->MutableExtension(ve::accessibilityProperties);
}
// Resolving this command writes the entity under the identifier in the host's data store. That
// gives the tests a visible effect: they read the key back to learn whether a tap or long press
// reached its command.
ve::Command SetEntity(const std::string& identifier, const std::string& entity) {
  ve::SetEntityCommand set;
  set.set_identifier(identifier);
  set.set_entity(entity);
  return testing::MakeCommand(kSetEntityCommandField, set);
}
// Sets value and unit together for both dimensions. The tap, semantics and picture tests need a
// known area; the dump cases can leave the size out because DumpInto drops geometry.
void Sized(ve::Element& element, float width, float height) {
  auto* layout = element.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->mutable_width()->set_value(width);
  layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
  layout->mutable_height()->set_value(height);
  layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
}

// A marker view that a handler puts around the child, named in the dump.
class Marker final : public toolkit::StatelessComponent {
 public:
  Marker(std::string name, ComponentRef child) : name_(std::move(name)), child_(std::move(child)) {}
  // The child passes through unchanged, so a Marker adds one line to the dump and has no effect on
  // layout or gestures. Its place in the dump shows where the handler was applied.
  ComponentRef build(toolkit::BuildContext&) const override { return child_; }
  void debugDescribe(std::vector<std::string>& properties) const override { properties.push_back(name_); }

 private:
  std::string name_;
  ComponentRef child_;
};

// One line per view below the screen's context: the component's type, what it
// says of itself and what its render object says (without geometry).
void DumpInto(const toolkit::Element& element, int depth, std::string& out) {
  // What the component says comes first and what its render object says follows, so the expected
  // strings depend on this order.
  std::vector<std::string> properties;
  element.component().debugDescribe(properties);
  const auto* renderElement = dynamic_cast<const toolkit::RenderObjectElement*>(&element);
  if (renderElement != nullptr && renderElement->renderObject() != nullptr) {
    std::vector<std::string> render;
    renderElement->renderObject()->debugDescribe(render);
    for (const std::string& p : render) {
      // Searching backwards from position 0 can only match at the start, so each test is a prefix
      // test. Sizes, offsets, constraints and keys are left out so that the expected texts hold
      // whatever the layout computes.
      if (p.rfind("offset:", 0) == 0 || p.rfind("size:", 0) == 0 || p.rfind("constraints:", 0) == 0 ||
          p.rfind("key:", 0) == 0) {
        continue;
      }
      properties.push_back(p);
    }
    // The clip is read from the render object and appended last. It is the only part of a Yoga
    // line that separates the hardEdge, none and antiAlias cases.
    if (const auto* yoga = dynamic_cast<const RenderYoga*>(renderElement->renderObject())) {
      properties.push_back(std::string("clip: ") + toolkit::ClipName(yoga->clipBehavior()));
    }
  }
  // Through this reference to the base class, typeid yields the dynamic type, which is the name
  // the dump needs.
  const auto& component = element.component();
  out += std::string(depth * 2, ' ') + toolkit::ShortTypeName(typeid(component));
  for (const std::string& p : properties) out += " " + p;
  out += "\n";
  // Children follow their parent in visiting order, each level two spaces further in, so nesting
  // and sibling order are both part of the compared text.
  element.visitChildren([&out, depth](toolkit::Element& child) { DumpInto(child, depth + 1, out); });
}

class RendererTest : public toolkit::testing::WidgetTest {
 protected:
  // The handlers are in the converter before any test shows an element. They capture the fixture,
  // which owns the host and so outlives the views built from it.
  RendererTest() {
    host_.converter->plainHandlers()[kPlainField] =
        PlainPropertiesHandler([this](const std::string& bytes, ActionCollector& collector, ComponentRef child) {
          // The handler only registers the callback while the view is built; "plain tap" is logged
          // when the element's tap runs. The bytes go into the Marker's name, so a dump shows
          // which field's payload arrived.
          collector.onTapRegister()(Action([this] { log_.push_back("plain tap"); }));
          return std::make_shared<const Marker>("plain " + bytes, std::move(child));
        });
    host_.converter->gestureHandlers()[kGestureField] = GestureHandler("gesture");
    host_.converter->gestureHandlers()[kOtherGestureField] = GestureHandler("other gesture");
  }
  // Makes a handler that records the tap it is given each time it is built and ignores the long
  // press. The name is captured by value because the handler outlives this call.
  GesturePropertiesHandler GestureHandler(std::string name) {
    return GesturePropertiesHandler([this, name](const std::string& bytes, Action tap, Action, ComponentRef child) {
      tapActions_.push_back(tap);
      return std::make_shared<const Marker>(name + " " + bytes, std::move(child));
    });
  }
  // The element travels as serialized bytes in an ElementsOutput, so each test passes through
  // parsing and the nesting check as well as conversion. Undeclared fields added by AddUnknown
  // survive that trip.
  void showElement(const ve::Element& element) {
    zembla::ElementsOutput output;
    output.mutable_elementtree()->set_value(element.SerializeAsString());
    show(host_.build(output));
  }
  // Starts with the children of the BrackleContext at depth 0, so the host's own views above it
  // stay out of the expected text. It relies on there being exactly one context in the tree.
  std::string dump() const {
    const toolkit::Element& context = findOne(toolkit::testing::ByType<BrackleContext>());
    std::string out;
    context.visitChildren([&out](toolkit::Element& child) { DumpInto(child, 0, out); });
    return out;
  }

  testing::ElementsTestHost host_;
  // The shared record of effects in the order they happen; the tap test lets both the plain
  // callback and a data store subscriber append to it.
  std::vector<std::string> log_;
  // The taps handed to gesture handlers, one per build of the handler, with the latest at the
  // back.
  std::vector<Action> tapActions_;
};

// The dumps have two basic shapes. A bare container is a CommandWrapper directly around its Yoga;
// once something has to wrap the layout node, a YogaStubLeaf stands outside the wrappers and a
// YogaStubRoot inside. The filter cases pin the exact count: 20 numbers give a ColorFiltered,
// while 19 or 21 leave only the AnimatedStyle around the content.
TEST_F(RendererTest, ArrangementsOfViews) {
  struct Case {
    const char* name;
    std::function<void(ve::Element&)> make;
    const char* dump;
  } cases[] = {
      {"bare container", [](ve::Element&) {},
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    CommandWrapper\n"
       "      Yoga clip: hardEdge\n"},
      {"clipBounds false", [](ve::Element& e) { Style(e)->set_clipbounds(false); },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          DecoratedBox\n"
       "            YogaStubRoot\n"
       "              Yoga clip: none\n"},
      {"clipBounds unset, anti-alias clip",
       [](ve::Element& e) { Skein(e)->set_clipbehavior(contrib::CLIP_BEHAVIOR_ANTI_ALIAS); },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          YogaStubRoot\n"
       "            Yoga clip: antiAlias\n"},
      {"19 filter numbers", [](ve::Element& e) { for (int i = 0; i < 19; ++i) Skein(e)->add_colorfilter(1); },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          YogaStubRoot\n"
       "            Yoga clip: hardEdge\n"},
      {"20 filter numbers", [](ve::Element& e) { for (int i = 0; i < 20; ++i) Skein(e)->add_colorfilter(i % 6 == 0 ? 1 : 0); },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          ColorFiltered\n"
       "            YogaStubRoot\n"
       "              Yoga clip: hardEdge\n"},
      {"21 filter numbers", [](ve::Element& e) { for (int i = 0; i < 21; ++i) Skein(e)->add_colorfilter(1); },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          YogaStubRoot\n"
       "            Yoga clip: hardEdge\n"},
      {"directional corners",
       [](ve::Element& e) {
         // The directional flags make the whole set directional, so topleft(true) no longer
         // counts. topstart is present but false and rounds nothing, which leaves bottomend: the
         // radius 8 appears once in the dump beside three zeros.
         Style(e)->set_borderradius(8);
         Style(e)->mutable_borderradiuscorners()->set_topleft(true);
         Style(e)->mutable_borderradiuscorners()->set_topstart(false);
         Style(e)->mutable_borderradiuscorners()->set_bottomend(true);
       },
       
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          DecoratedBox borderRadius: BorderRadius(0.0, 0.0, 8.0, 0.0)\n"
       "            YogaStubRoot\n"
       "              Yoga clip: hardEdge\n"},
      {"zero-width border",
       [](ve::Element& e) {
         // A width of 0 draws no border even though a colour is set. The DecoratedBox is still
         // built for the style, but it has no border to report.
         Style(e)->set_borderwidth(0);
         Style(e)->set_bordercolor(0xFFFF0000);
       },
       
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper\n"
       "        AnimatedStyle\n"
       "          DecoratedBox\n"
       "            YogaStubRoot\n"
       "              Yoga clip: hardEdge\n"},
      {"onVisible only", [](ve::Element& e) { *Commands(e)->mutable_onvisible() = SetEntity("seen", "1"); },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      CommandWrapper onVisible\n"
       "        VisibilityDetector\n"
       "          YogaStubRoot\n"
       "            Yoga clip: hardEdge\n"},
      {"plain then gesture handler",
       [](ve::Element& e) {
         *Commands(e)->mutable_ontap() = SetEntity("tapped", "1");
         // The plain field comes first and wraps the view first, so its Marker lies inside the
         // gesture handler's. The CommandWrapper still carries onTap but builds no
         // GestureDetector, because the gesture handler takes over the tap.
         testing::AddUnknown(*e.mutable_properties(), kPlainField, "p");
         testing::AddUnknown(*e.mutable_properties(), kGestureField, "g");
       },
       
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      Marker gesture g\n"
       "        Marker plain p\n"
       "          YogaStubRoot\n"
       "            CommandWrapper onTap hasGestureHandler\n"
       "              Yoga clip: hardEdge\n"},
      {"style extension fields replace the element's of their number and follow them",
       [](ve::Element& e) {
         // The element starts with plain "p" and gesture "g". The extensions bring "o" under a new
         // number and "x" under the plain handler's number, so "x" takes the place of "p" and "o"
         // comes after "g". Gesture "g" is still the first gesture field, and "o" leaves no Marker
         // in the dump.
         testing::AddUnknown(*e.mutable_properties(), kPlainField, "p");
         testing::AddUnknown(*e.mutable_properties(), kGestureField, "g");
         auto* extensions = Style(e)->mutable_stylepropertiesextensions();
         testing::AddUnknown(*extensions, kOtherGestureField, "o");
         testing::AddUnknown(*extensions, kPlainField, "x");
       },
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      Marker gesture g\n"
       "        Marker plain x\n"
       "          CommandWrapper hasGestureHandler\n"
       "            AnimatedStyle\n"
       "              DecoratedBox\n"
       "                YogaStubRoot\n"
       "                  Yoga clip: hardEdge\n"},
      {"two gesture handlers",
       [](ve::Element& e) {
         // Only the first gesture field is applied, since one handler takes over the element's tap
         // and long press. The second leaves no Marker at all.
         testing::AddUnknown(*e.mutable_properties(), kGestureField, "first");
         testing::AddUnknown(*e.mutable_properties(), kOtherGestureField, "second");
       },
       
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      Marker gesture first\n"
       "        YogaStubRoot\n"
       "          CommandWrapper hasGestureHandler\n"
       "            Yoga clip: hardEdge\n"},
      {"accessibility without onTap",
       [](ve::Element& e) {
         // The label puts a Semantics view outside the CommandWrapper. With no onTap set it
         // reports no tap, while the long press still gets its GestureDetector further in.
         Accessibility(e)->set_label("Lamp");
         *Commands(e)->mutable_onlongpress() = SetEntity("held", "1");
       },
       
       "YogaRoot\n"
       "  IntrinsicType\n"
       "    YogaStubLeaf\n"
       "      Semantics label: Lamp container excluding\n"
       "        CommandWrapper onLongPress\n"
       "          GestureDetector\n"
       "            Listener behavior: opaque\n"
       "              YogaStubRoot\n"
       "                Yoga clip: hardEdge\n"},
  };
  // Every case builds a fresh element and shows it through the same host, so each tree replaces
  // the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ve::Element element = Container();
    c.make(element);
    showElement(element);
    // The message repeats the actual dump in full, which is easier to compare with the expected
    // tree than the escaped strings of a failed EXPECT_EQ.
    EXPECT_EQ(dump(), c.dump) << "=== " << c.name << "\n" << dump();
  }
}

// An element whose properties and style extensions each carry 500,000
// undeclared fields of numbers of their own (6 MB): the extensions' fields
// are matched with the element's by number, not by searching the element's
// for each of them (hundreds of billions of comparisons), and a handler's
// field among them still applies. The child's deadline only catches a build
// that never ends in time.
TEST_F(RendererTest, ManyUndeclaredStyleFieldsAreMatchedByNumber) {
  constexpr int kFields = 500000;
  // The filler numbers run from 300000000 to 300999999, above all three handler fields, so none of
  // them can trigger a handler by accident. They also stay below the largest field number protobuf
  // allows.
  constexpr int kFirstNumber = 300000000;
  ve::Element element = Container();
  auto* extensions = Style(element)->mutable_stylepropertiesextensions();
  for (int i = 0; i < kFields; ++i) {
    // The element takes the even offsets and the extensions the odd ones: 300000000 here,
    // 300000001 there, and so on. No number occurs in both, so every lookup misses, which is the
    // costliest case for a search through the list.
    testing::AddUnknown(*element.mutable_properties(), kFirstNumber + 2 * i, "");
    testing::AddUnknown(*extensions, kFirstNumber + 2 * i + 1, "");
  }
  // The one field with a handler comes last, behind all the filler, so the Marker appears only if
  // the whole list was processed.
  testing::AddUnknown(*extensions, kPlainField, "x");
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        showElement(element);
        // The child reports through its return value: 0 for exactly one Marker, 3 for a tree that
        // was built but is wrong. A build that runs past the deadline therefore looks different
        // from a wrong result.
        return find(toolkit::testing::ByType<Marker>()).size() == 1 ? 0 : 3;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// A container of 40,000 children of 1 by 1 in wrapping rows of 400 is laid
// out at once, each child in its place: the layout library looked for the
// child to insert after from the first child, copying all of them for each
// look (minutes). The child's deadline only catches a build that never ends
// in time.
TEST_F(RendererTest, AContainerOfTensOfThousandsOfChildrenIsLaidOutAtOnce) {
  // At 400 children to a row this makes 100 rows of height 1, which fit in the container's height
  // of 300. No child has to shrink or overflow, so each position follows from its index alone.
  constexpr int kChildren = 40000;
  ve::Element element = Container();
  Sized(element, 400, 300);
  auto* layout = element.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->set_flexdirection(ve::FLEX_DIRECTION_ROW);
  layout->set_flexwrap(ve::FLEX_WRAP_WRAP);
  layout->set_alignitems(ve::ALIGN_ITEMS_START);
  for (int i = 0; i < kChildren; ++i) {
    ve::Element child = Container();
    Sized(child, 1, 1);
    *element.add_childelements() = child;
  }
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        showElement(element);
        // The first flexbox view in tree order is the container's.
        const auto* container =
            dynamic_cast<const toolkit::RenderObjectElement&>(*find(toolkit::testing::ByType<Yoga>()).front())
                .renderObject();
        int placed = 0, misplaced = 0;
        container->visitChildren([&](toolkit::RenderObject& box) {
          const toolkit::Offset at = static_cast<const YogaParentData*>(box.parentData())->offset;
          // The remainder gives the column and the integer division the row: child 399 belongs at
          // (399, 0), child 400 at (0, 1) and child 401 at (1, 1). The offset in the parent data
          // is relative to the container, so the container's own position does not matter.
          misplaced += at != toolkit::Offset(placed % 400, placed / 400) ? 1 : 0;
          ++placed;
        });
        // Both conditions are needed, because a container that dropped its children would also
        // have none misplaced.
        return placed == kChildren && misplaced == 0 ? 0 : 3;
      },
      {.deadline = std::chrono::seconds(20)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// The Action given to a gesture handler stands for the element's entire tap. The callbacks that
// plain handlers collected run first, then the element's own onTap command.
TEST_F(RendererTest, GestureHandlerTapRunsThePlainCallbacksThenOnTap) {
  ve::Element element = Container();
  *Commands(element)->mutable_ontap() = SetEntity("tapped", "1");
  testing::AddUnknown(*element.mutable_properties(), kPlainField, "p");
  testing::AddUnknown(*element.mutable_properties(), kGestureField, "g");
  // Writes the identifier into the same log as the plain callback, so a single vector shows the
  // order of the two effects.
  struct Order : DataSubscriber {
    std::vector<std::string>* log;
    void dataDidUpdate(const std::string& identifier, const std::string&) override { log->push_back(identifier); }
  } order;
  order.log = &log_;
  // The store keeps a plain pointer to the subscriber. It has to be registered before the tap to
  // see the write, and taken out again while it still exists, since the host outlives this local
  // object.
  host_.dataStore()->addSubscriber("tapped", &order);
  showElement(element);
  // One entry means the handler was built once, and it also makes back() valid on the next line.
  ASSERT_EQ(tapActions_.size(), 1u);
  // Calls the action directly, because the gesture handler replaced the GestureDetector and this
  // test's Marker does not listen for taps.
  tapActions_.back()();
  // Command handlers return futures, so a command's effect may arrive in a later task. Pending
  // work has to run before the log is read.
  isolate_.runUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"plain tap", "tapped"}));
  host_.dataStore()->removeSubscriber("tapped", &order);
}

TEST_F(RendererTest, TapAndLongPressResolveTheirCommands) {
  ve::Element element = Container();
  // Gives the detector an area that the simulated pointer can hit.
  Sized(element, 100, 80);
  *Commands(element)->mutable_ontap() = SetEntity("tap", "1");
  *Commands(element)->mutable_onlongpress() = SetEntity("press", "1");
  showElement(element);
  tapAt(toolkit::testing::ByType<toolkit::GestureDetector>());
  isolate_.runUntilIdle();
  EXPECT_EQ(host_.dataStore()->getData("tap"), "1");
  // Both gestures live on the same detector, so this checks that a short tap is not taken for a
  // long press before the long press is tried.
  EXPECT_FALSE(host_.dataStore()->hasData("press"));
  longPressAt(toolkit::testing::ByType<toolkit::GestureDetector>());
  isolate_.runUntilIdle();
  EXPECT_EQ(host_.dataStore()->getData("press"), "1");
}

// A selected trait matters only together with a check box or radio button: it makes the radio
// button checked, its absence makes the check box unchecked, and alone it adds nothing. In the
// long list, not-enabled becomes disabled, updates-frequently becomes liveRegion and adjustable
// becomes slider, while the sound, static text and drop-down traits leave no mark. The tap action
// depends on onTap, not on the button trait.
TEST_F(RendererTest, AccessibilityTraits) {
  using T = ve::AccessibilityTrait;
  struct Case {
    const char* name;
    std::vector<T> traits;
    bool withTap;
    const char* semantics;
  } cases[] = {
      {"check box, not selected", {ve::ACCESSIBILITY_TRAIT_CHECK_BOX}, true,
       "node\n"
       "  node label: \"Lamp\" value: \"off\" hint: \"Turns it on\" unchecked actions: tap\n"},
      {"radio button, selected", {ve::ACCESSIBILITY_TRAIT_RADIO_BUTTON, ve::ACCESSIBILITY_TRAIT_SELECTED}, true,
       "node\n"
       "  node label: \"Lamp\" value: \"off\" hint: \"Turns it on\" flags: inMutuallyExclusiveGroup checked actions: tap\n"},
      {"selected alone", {ve::ACCESSIBILITY_TRAIT_SELECTED, ve::ACCESSIBILITY_TRAIT_NONE}, true,
       "node\n"
       "  node label: \"Lamp\" value: \"off\" hint: \"Turns it on\" actions: tap\n"},
      {"the flag traits",
       {ve::ACCESSIBILITY_TRAIT_BUTTON, ve::ACCESSIBILITY_TRAIT_LINK, ve::ACCESSIBILITY_TRAIT_IMAGE,
        ve::ACCESSIBILITY_TRAIT_NOT_ENABLED, ve::ACCESSIBILITY_TRAIT_UPDATES_FREQUENTLY,
        ve::ACCESSIBILITY_TRAIT_HEADER, ve::ACCESSIBILITY_TRAIT_ADJUSTABLE, ve::ACCESSIBILITY_TRAIT_PLAYS_SOUND,
        ve::ACCESSIBILITY_TRAIT_STATIC_TEXT, ve::ACCESSIBILITY_TRAIT_DROP_DOWN_LIST},
       true,
       "node\n"
       "  node label: \"Lamp\" value: \"off\" hint: \"Turns it on\" flags: button, link, image, header, liveRegion, slider disabled actions: tap\n"},
      {"no onTap", {ve::ACCESSIBILITY_TRAIT_BUTTON}, false,
       "node\n"
       "  node label: \"Lamp\" value: \"off\" hint: \"Turns it on\" flags: button\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ve::Element element = Container();
    Sized(element, 100, 50);
    Accessibility(element)->set_label("Lamp");
    Accessibility(element)->set_hint("Turns it on");
    Accessibility(element)->set_value("off");
    for (T trait : c.traits) Accessibility(element)->add_traits(trait);
    if (c.withTap) *Commands(element)->mutable_ontap() = SetEntity("lamp", "on");
    // Semantics of the element's content are excluded.
    ve::Element inner = Container();
    // This label must not turn up in the compared tree. If the outer element stopped excluding its
    // content, a further node would appear and the comparison would fail.
    Accessibility(inner)->set_label("hidden below");
    *element.add_childelements() = inner;
    showElement(element);
    const toolkit::SemanticsNode tree = toolkit::BuildSemanticsTree(binding_.renderView());
    EXPECT_EQ(tree.toString(), c.semantics) << "=== " << c.name << "\n" << tree.toString();
    const auto lamp = tree.findByLabel("Lamp");
    // An ASSERT, because the lines below index the first match.
    ASSERT_EQ(lamp.size(), 1u);
    EXPECT_EQ(lamp[0]->hasTap(), c.withTap);
    if (c.withTap) {
      // Performs the tap the way an accessibility service would, without a pointer, and expects
      // the same onTap command to run.
      lamp[0]->performTap();
      isolate_.runUntilIdle();
      EXPECT_EQ(host_.dataStore()->getData("lamp"), "on");
      // All cases share one data store. Without the removal, the next case could find "on" left
      // from this one and pass without its tap working.
      host_.dataStore()->removeData("lamp");
    }
  }
}

// Reports come through the detector's test hook: visible, still visible,
// scrolled out, back in.
TEST_F(RendererTest, OnVisibleResolvesAgainAfterTheElementWasHidden) {
  constexpr int kSeen = 424242;
  // Makes the host accept this command number. Commands forwarded to it are recorded as pairs of
  // number and payload, which lets the test count how often onVisible was resolved.
  host_.hostCommands = {kSeen};
  ve::Element element = Container();
  Sized(element, 100, 50);
  testing::AddUnknown(*Commands(element)->mutable_onvisible(), kSeen, "seen");
  showElement(element);
  // Delivers the detector's pending reports at once instead of waiting for its own schedule.
  toolkit::VisibilityDetectorController::instance().notifyNow();
  isolate_.runUntilIdle();
  const size_t initial = host_.forwarded.size();  // the first frame's own report
  // Injected reports have to carry the key of the detector in the tree, since the key is how a
  // report is matched to its view.
  const toolkit::KeyRef key = findOne(toolkit::testing::ByType<toolkit::VisibilityDetector>()).component().key();
  // Simulates a 100 by 50 element of which only the top visibleHeight points show. It returns the
  // number of commands forwarded since the first frame, so the results below are running totals.
  auto report = [&](double visibleHeight) {
    toolkit::VisibilityInfo info{key, toolkit::Size(100, 50), toolkit::Rect::FromLTWH(0, 0, 100, visibleHeight)};
    toolkit::VisibilityDetectorController::instance().injectReport(info);
    toolkit::VisibilityDetectorController::instance().notifyNow();
    isolate_.runUntilIdle();
    return host_.forwarded.size() - initial;
  };
  EXPECT_EQ(initial, 1u);
  EXPECT_EQ(report(20), 0u);   // still visible: nothing
  EXPECT_EQ(report(0), 0u);    // hidden: no onHidden set
  EXPECT_EQ(report(50), 1u);   // visible again
  // Still 1 because the count is cumulative: going from 50 visible points to 10 is no change from
  // hidden to visible, so nothing new is sent.
  EXPECT_EQ(report(10), 1u);
  // Two in all, one for the first frame and one for the return after being hidden. It is an ASSERT
  // because the next line reads the second entry.
  ASSERT_EQ(host_.forwarded.size(), 2u);
  EXPECT_EQ(host_.forwarded[1], std::make_pair(kSeen, std::string("seen")));
}

TEST_F(RendererTest, UnknownTypeShowsItsText) {
  ve::Element element;
  // Makes the type present without any extension inside, so the renderer finds no known type to
  // build.
  element.mutable_type();
  showElement(element);
  EXPECT_EQ(find(toolkit::testing::ByText(kUnknownTypeText)).size(), 1u);
}

TEST_F(RendererTest, ElementBytesThatDoNotParseShowAPlaceholder) {
  // The capture has to exist before the tree is shown, because the warning is logged while the
  // host converts the bytes.
  toolkit::ScopedLogCapture capture;
  zembla::ElementsOutput output;
  output.mutable_elementtree()->set_value("\xff\xff\xff");
  // convertVSElementBytes throws a FormatException for such bytes, yet showing the output must not
  // fail: the user sees a placeholder and the log gets a single warning.
  show(host_.build(output));
  EXPECT_EQ(find(toolkit::testing::ByText(testing::kPlaceholderText)).size(), 1u);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("WARNING elements.host element tree does not parse"), std::string::npos);
}

// Containers nested with alternating directions, each beside a sized box:
// the layout measures every level's children again for the level above, so
// its cost grows by a third with each level (0.75 s at 40 levels; minutes at
// the 90 the schema still parses). A tree nested as deep as the bound is laid
// out in full; a deeper one shows the placeholder of a tree that cannot be
// shown, logged once, and is never laid out. The child's deadline only
// catches a layout that does not end in time.
TEST_F(RendererTest, ElementTreesNestedPastTheBoundShowAPlaceholder) {
  // The fixture's nesting is one more than its levels. With the bound of 20, 19 levels give a
  // nesting of 20 and are shown, while 20 levels give 21 and are refused.
  struct Case {
    const char* name;
    int levels;
    bool shown;
  } cases[] = {
      {"nested as deep as the bound", kMaxElementNesting - 1, true},
      {"one past the bound", kMaxElementNesting, false},
      {"as deep as the schema parses", 90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ve::Element element = testing::AlternatingNesting(c.levels);
    // The limit of 1000 lies far above every case, so the count is exact and confirms what the
    // fixture builds.
    ASSERT_EQ(ElementNesting(element, 1000), c.levels + 1);
    ve::Element parsed;
    // Shows that the parser itself accepts the tree, even at 90 levels. A placeholder below is
    // then due to the nesting bound and not to a parse failure.
    ASSERT_TRUE(parsed.ParseFromString(element.SerializeAsString())) << "the schema parses the tree";
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          // The logging happens inside the child, so the capture and all checks on it have to be
          // there too.
          toolkit::ScopedLogCapture capture;
          showElement(element);
          const size_t views = find(toolkit::testing::ByType<internal::IntrinsicType>()).size();
          const size_t placeholders = find(toolkit::testing::ByText(testing::kPlaceholderText)).size();
          size_t refusals = 0;
          for (const std::string& line : capture.lines()) {
            // Both phrases must stand in the same line: the first is common to all refused trees,
            // the second names the nesting as the reason.
            if (line.find("element tree does not parse") != std::string::npos &&
                line.find("nests deeper than " + std::to_string(kMaxElementNesting)) != std::string::npos) {
              ++refusals;
            }
          }
          // Each level contributes two intrinsic views, so 19 levels make 38. A tree within the
          // bound also has to log nothing.
          if (c.shown) return views == size_t(2 * c.levels) && placeholders == 0 && capture.lines().empty() ? 0 : 3;
          // No intrinsic view at all means the tree was refused as a whole and not cut off at the
          // bound. The return value 4 separates a failed refusal from the 3 of a tree that should
          // have been shown.
          return views == 0 && placeholders == 1 && refusals == 1 && capture.lines().size() == 1 ? 0 : 4;
        },
        {.deadline = std::chrono::seconds(30)});
    EXPECT_TRUE(child.ok()) << child.Describe();
  }
}

// How deeply elements nest counts an element in every place one can be (a
// child, a text's attachment) and stops counting past the limit.
TEST(ElementNestingTest, CountsEveryElementInsideAnotherUpToTheLimit) {
  ve::Element attached = testing::AlternatingNesting(3);  // 4 deep
  ve::Element text;
  // Swap moves the 4-deep tree into the attachment and leaves the local element empty. The text
  // around it then nests 5 deep.
  text.mutable_type()->MutableExtension(ve::textType)->mutable_text()->add_attachmentruns()->mutable_element()->Swap(
      &attached);
  ve::Element wide = Container();
  // The five plain children reach only depth 2 and add nothing beside each other, since nesting
  // follows the deepest path. The text next to them brings the total to 1 + 5 = 6.
  for (int i = 0; i < 5; ++i) *wide.add_childelements() = Container();
  *wide.add_childelements() = text;
  struct Case {
    const char* name;
    ve::Element element;
    int limit;
    int nesting;
  } cases[] = {
      {"one element", Container(), 10, 1},
      {"nested containers", testing::AlternatingNesting(6), 10, 7},
      {"nested containers past the limit", testing::AlternatingNesting(6), 3, 4},
      {"a text's attachment beside other children", wide, 10, 6},
      {"at the limit", wide, 6, 6},
  };
  // A result of limit + 1 means only "deeper than the limit": a nesting of 7 counted with limit 3
  // gives 4. A tree exactly at the limit, 6 with limit 6, still gets its true count.
  for (const Case& c : cases) {
    EXPECT_EQ(ElementNesting(c.element, c.limit), c.nesting) << c.name;
  }
}

// ---------------------------------------------------------------- components

// The identity template expands the entities: entity "style" lands in the
// element's properties (field 2 of the expansion).
// The model holds the expansion's type (a container) as sent.
ve::Element BoundComponent() {
  // The expansion is put together from two sources that must form one Element: field 1, its type,
  // comes from the model and field 2, its properties, from the entity. A write to "style"
  // therefore restyles every component built here.
  return testing::MakeComponent(testing::ComponentSpec()
                                    .transform(testing::IdentityTransform())
                                    .bind("style", 2)
                                    .resultField(7)
                                    .resultBytes(testing::Field(1, Container().type().SerializeAsString())));
}
// Serializes a whole Properties message and not just the style, because the entity's bytes become
// the element's properties field.
std::string StyleEntity(uint32_t color) {
  ve::Properties properties;
  properties.MutableExtension(ve::styleProperties)->set_backgroundcolor(color);
  return properties.SerializeAsString();
}

TEST_F(RendererTest, ComponentsExpandAndFollowTheirEntities) {
  // The root and the button have no style, so they contribute no DecoratedBox. Every colour
  // collected below comes from one of the two components.
  ve::Element root = Container();
  ve::Element button = Container();
  Sized(button, 40, 40);
  *Commands(button)->mutable_ontap() = SetEntity("style", StyleEntity(0xFF00FF00));
  *root.add_childelements() = button;
  *root.add_childelements() = BoundComponent();
  *root.add_childelements() = BoundComponent();
  zembla::ElementsOutput output;
  output.mutable_elementtree()->set_value(root.SerializeAsString());
  // The entity arrives in the same output as the tree. The components find it on their first
  // expansion and start out red.
  auto* mutation = output.mutable_datastorebatchupdate()->add_mutations();
  mutation->set_datastorekey("style");
  mutation->set_type(zembla::REPLACE);
  mutation->mutable_payload()->mutable_payload()->set_value(StyleEntity(0xFFFF0000));
  show(host_.build(output));
  // Collects the colour lines of all decorated boxes in tree order. Each one is followed by a
  // space, which is why the expected strings end in one.
  auto colors = [this] {
    std::string all;
    for (toolkit::Element* e : find(toolkit::testing::ByType<toolkit::DecoratedBox>())) {
      std::vector<std::string> p;
      static_cast<toolkit::RenderObjectElement*>(e)->renderObject()->debugDescribe(p);
      for (const std::string& line : p) {
        if (line.rfind("color:", 0) == 0) all += line + " ";
      }
    }
    return all;
  };
  EXPECT_EQ(colors(), "color: Color(0xffff0000) color: Color(0xffff0000) ");
  // A quiet batch update changes nothing shown.
  output.mutable_elementtree()->clear_value();
  // Applies the same mutation a second time; the value is the one already stored.
  host_.applyBatchUpdate(output.datastorebatchupdate());
  EXPECT_EQ(colors(), "color: Color(0xffff0000) color: Color(0xffff0000) ");
  tapAt(toolkit::testing::ByType<toolkit::GestureDetector>());
  isolate_.runUntilIdle();
  EXPECT_EQ(host_.dataStore()->getData("style"), StyleEntity(0xFF00FF00));
  // The store has the new value before anything is redrawn. The frame pumped here rebuilds the
  // components that read the entity.
  binding_.pump();
  EXPECT_EQ(colors(), "color: Color(0xff00ff00) color: Color(0xff00ff00) ");
}

TEST_F(RendererTest, ComponentsInsideExpansionsExpandInTurnAndFailuresShowTheErrorText) {
  // The identity transform returns its input, so inner expands to a container and outer expands to
  // inner. The renderer has to expand the result of an expansion again to reach the container.
  ve::Element inner = testing::MakeComponent(
      testing::ComponentSpec().transform(testing::IdentityTransform()).input(Container().SerializeAsString()));
  ve::Element outer = testing::MakeComponent(
      testing::ComponentSpec().transform(testing::IdentityTransform()).input(inner.SerializeAsString()));
  ve::Element failing = testing::MakeComponent(
      testing::ComponentSpec().transform(testing::FailingTransform()).input("\x08\x01"));
  ve::Element root = Container();
  *root.add_childelements() = outer;
  *root.add_childelements() = failing;
  showElement(root);
  // The three are outer, inner and failing. The failing one stays in the tree as a component and
  // shows the error text in place of content, without affecting its siblings.
  EXPECT_EQ(find(toolkit::testing::ByType<internal::ComponentType>()).size(), 3u);
  // root, outer's expansion (inner), inner's expansion (a container).
  EXPECT_EQ(find(toolkit::testing::ByType<internal::IntrinsicType>()).size(), 2u);
  EXPECT_EQ(find(toolkit::testing::ByText(kPirrelErrorText)).size(), 1u);
}

// A component inside an expansion, at its top or as a child of it, keeps its
// state when the expansion runs again (its element object is the same one,
// refilled), and it sees the new expansion.
TEST_F(RendererTest, AComponentInsideAnExpansionKeepsItsStateWhenTheExpansionRunsAgain) {
  // A ComponentType's key is made from the address of its element. The inner state survives only
  // because the new expansion is written into the same element object; a new object would mean a
  // new key, and with it a new state.
  const ve::Element inner = testing::MakeComponent(
      testing::ComponentSpec().transform(testing::IdentityTransform()).input(Container().SerializeAsString()));
  struct Case {
    const char* name;
    const char* entity;
    // The expansion's type (field 1) and children (field 3); the entity
    // lands in its properties (field 2).
    std::string expansion;
    // Tells the top() lambda which kind of view to read the expansion's top element from.
    bool topIsTheComponent;
  } cases[] = {
      {"the expansion is the component", "top", testing::Field(1, inner.type().SerializeAsString()), true},
      {"the component is a child of the expansion", "child",
       testing::Field(1, Container().type().SerializeAsString()) + testing::Field(3, inner.SerializeAsString()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // showElement sends a tree without data, so the entity has to be in the store before the first
    // expansion.
    host_.dataStore()->setData(c.entity, StyleEntity(0xFFFF0000));
    showElement(testing::MakeComponent(testing::ComponentSpec()
                                           .transform(testing::IdentityTransform())
                                           .bind(c.entity, 2)
                                           .resultField(7)
                                           .resultBytes(c.expansion)));
    // The expansion's top element: the inner component's, or the container's.
    auto top = [this, &c]() -> const ve::Element& {
      if (c.topIsTheComponent) {
        // Index 0 is the outer component that was expanded; index 1 is the component its expansion
        // consists of.
        return *static_cast<const internal::ComponentType&>(
                    find(toolkit::testing::ByType<internal::ComponentType>()).at(1)->component())
                    .element();
      }
      return static_cast<const internal::IntrinsicType&>(
                 find(toolkit::testing::ByType<internal::IntrinsicType>()).at(0)->component())
          .element();
    };
    // The inner component's element, which holds its state for the state's
    // whole life.
    auto inner = [this]() -> toolkit::StatefulElement& {
      // Searches the tree again on every call, so the result reflects the current frame and not a
      // view remembered from before the update.
      auto components = find(toolkit::testing::ByType<internal::ComponentType>());
      EXPECT_EQ(components.size(), 2u);
      return *static_cast<toolkit::StatefulElement*>(components.at(1));
    };
    // Establishes that the first expansion is red. Otherwise the green found later would not prove
    // that the expansion ran again.
    ASSERT_EQ(top().properties().GetExtension(ve::styleProperties).backgroundcolor(), 0xFFFF0000u);
    // Held weakly: a state made again comes with an element of its own, and
    // the old element is gone after the frame, wherever the new one lies.
    const std::weak_ptr<toolkit::Element> kept = inner().weak_from_this();
    // The address alone would not be enough, since a new state could be placed where the old one
    // was. It is compared only after the weak pointer has shown that the old element is still
    // alive.
    const toolkit::State* state = &inner().state();

    host_.dataStore()->setData(c.entity, StyleEntity(0xFF00FF00));
    binding_.pump();
    // The kept state must also see the new data: keeping the state by skipping the expansion would
    // fail here.
    EXPECT_EQ(top().properties().GetExtension(ve::styleProperties).backgroundcolor(), 0xFF00FF00u);
    ASSERT_FALSE(kept.expired()) << "the inner component's state was made again";
    EXPECT_EQ(kept.lock().get(), &inner());
    EXPECT_EQ(&inner().state(), state);
  }
}

// A template whose output holds three copies of its own component: without a
// bound on the components of one tree it made 3^32 views. The tree expands
// at most the screen's number of components, the others show the error text,
// and the cut is logged once.
TEST_F(RendererTest, AComponentThatExpandsIntoCopiesOfItselfStopsAtTheTreesLimit) {
  // Set before the tree is shown, so that it governs all of this tree's expansions.
  host_.limits.maxComponentsPerTree = 64;
  const ve::Element self = testing::MakeComponent(testing::ComponentSpec().uri("copies"));
  ve::Element copies = Container();
  for (int i = 0; i < 3; ++i) *copies.add_childelements() = self;
  ve::TemplateConfig config;
  // The constant transform ignores its input and always yields the container with three more
  // references to "copies", so the expansion has no natural end.
  config.MutableExtension(ve::pirrelTemplateConfig)->set_transform(testing::ConstantTransform(copies.SerializeAsString()));
  host_.templateProvider()->setTemplateConfig("copies", config.SerializeAsString());
  toolkit::ScopedLogCapture capture;
  showElement(self);
  const size_t components = find(toolkit::testing::ByType<internal::ComponentType>()).size();
  const size_t failed = find(toolkit::testing::ByText(kPirrelErrorText)).size();
  // Proves that the limit was reached at all; without it, a tree that expanded nothing would
  // satisfy the bounds below.
  EXPECT_GT(failed, 0u);
  // A refused component is still a ComponentType view, so the difference is the number that really
  // expanded.
  EXPECT_LE(components - failed, 64u);
  // Each expanded component adds three more, so 64 expansions leave at most 1 + 3 * 64 = 193
  // components. Up to 129 of those are refused, yet the log must mention the cut only once.
  EXPECT_LE(components, 1u + 3u * 64u);
  int cuts = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("holds more than 64 components") != std::string::npos) ++cuts;
  }
  EXPECT_EQ(cuts, 1) << ::testing::PrintToString(capture.lines());
}

// ---------------------------------------------------------------- pictures

ve::Element Row(std::vector<ve::Element> children) {
  // The common stage for the pictures: a white 400 by 300 row that spreads its children evenly.
  // Five boxes of 70 take 350 points, and the remaining 50 put 10 between neighbours and 5 at each
  // end.
  ve::Element row = Container();
  auto* layout = row.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->set_flexdirection(ve::FLEX_DIRECTION_ROW);
  layout->set_justifycontent(ve::JUSTIFY_CONTENT_SPACE_AROUND);
  layout->set_alignitems(ve::ALIGN_ITEMS_CENTER);
  Style(row)->set_backgroundcolor(0xFFFFFFFF);
  Sized(row, 400, 300);
  for (ve::Element& child : children) *row.add_childelements() = std::move(child);
  return row;
}
ve::Element Box(float size, uint32_t color) {
  ve::Element box = Container();
  Sized(box, size, size);
  // Keeps the box at its requested size even when its parent is too small for it.
  box.mutable_properties()->MutableExtension(ve::layoutProperties)->set_flexshrink(0);
  Style(box)->set_backgroundcolor(color);
  return box;
}

TEST_F(RendererTest, DecoratedBoxesAndAColourMatrix) {
  ve::Element rounded = Box(70, 0xFF1E88E5);
  Style(rounded)->set_borderradius(20);
  ve::Element corners = Box(70, 0xFF43A047);
  Style(corners)->set_borderradius(24);
  // Without a directional flag the corners are physical, so top left and bottom right are rounded
  // whatever the text direction.
  Style(corners)->mutable_borderradiuscorners()->set_topleft(true);
  Style(corners)->mutable_borderradiuscorners()->set_bottomright(true);
  ve::Element bordered = Box(70, 0xFFFFF59D);
  Style(bordered)->set_borderwidth(6);
  Style(bordered)->set_bordercolor(0xFF6D4C41);
  ve::Element shadowed = Box(70, 0xFFFFFFFF);
  auto* shadow = shadowed.mutable_properties()->MutableExtension(ve::shadowStyleProperties);
  shadow->set_shadowcolor(0x99000000);
  shadow->set_shadowradius(8);
  shadow->set_shadowoffsetx(4);
  shadow->set_shadowoffsety(6);
  // Red and blue swapped in what the element holds (its own background lies
  // outside the filter).
  ve::Element filtered = Box(70, 0xFFE53935);
  *filtered.add_childelements() = Box(40, 0xFFE53935);
  // Four rows of five numbers, for red, green, blue and alpha. The first row takes red from the
  // blue input and the third takes blue from the red one, so the inner 0xFFE53935 is drawn as
  // 0xFF3539E5 while the surrounding box keeps its own colour.
  for (float v : {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}) Skein(filtered)->add_colorfilter(v);
  showElement(Row({rounded, corners, bordered, shadowed, filtered}));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)),
                                              "elements_decorated_boxes", 2));
}

// An 80-point box holding a 120-point child at (-20, -20): no clip, a hard
// edge, and an anti-aliased clip with rounded corners.
TEST_F(RendererTest, ThreeClipBehaviours) {
  // The clip settings are applied to the outer box before the child is added, so the three boxes
  // differ in nothing else.
  auto clipped = [](std::function<void(ve::Element&)> clip) {
    ve::Element outer = Box(80, 0xFF90CAF9);
    clip(outer);
    ve::Element inner = Box(120, 0x80E53935);
    auto* layout = inner.mutable_properties()->MutableExtension(ve::layoutProperties);
    layout->set_positiontype(ve::POSITION_ABSOLUTE);
    // The child spans -20 to 100 on both axes and sticks out of the 80-point box by 20 on every
    // side. Its half-transparent red lets the picture show both the overlap and what lies beyond
    // the edge.
    for (auto* edge : {layout->mutable_position()->mutable_left(), layout->mutable_position()->mutable_top()}) {
      edge->set_value(-20);
      edge->set_unit(ve::DIMENSION_UNIT_POINT);
    }
    *outer.add_childelements() = inner;
    return outer;
  };
  // The middle box sets nothing and stands for the default, which is a hard edge clip.
  showElement(Row({
      clipped([](ve::Element& e) { Style(e)->set_clipbounds(false); }),
      clipped([](ve::Element&) {}),
      clipped([](ve::Element& e) {
        Style(e)->set_borderradius(24);
        Skein(e)->set_clipbehavior(contrib::CLIP_BEHAVIOR_ANTI_ALIAS);
      }),
  }));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)),
                                              "elements_clip_behaviours", 2));
}

// ---------------------------------------------------------------- the context

TEST(BrackleContextTest, DependentsRebuildOnlyWhenACollaboratorDiffersByValue) {
  // Every call creates new collaborator objects, so two scopes never share a pointer. Equality
  // between them can only come from comparing values.
  auto make = [] {
    auto scope = std::make_shared<BrackleScope>();
    scope->commandResolver = std::make_shared<CommandResolver>();
    scope->dataStore = std::make_shared<DefaultDataStore>();
    scope->propertiesConverter = std::make_shared<PropertiesConverter>();
    scope->templateProvider = std::make_shared<DefaultTemplateProvider>();
    return scope;
  };
  const auto base = make();
  // Created once and shared by the cases. It is only compared and never called, so returning null
  // does no harm.
  const PlainPropertiesHandler handler([](const std::string&, ActionCollector&, ComponentRef) { return nullptr; });
  const CommandHandler forward([](std::string, ScopeRef) { return toolkit::MakeFuture(); });
  // An added template counts as a difference even with an empty config, and a missing converter
  // differs from one without handlers.
  struct Case {
    const char* name;
    std::function<void(BrackleScope&)> change;
    bool notifies;
  } cases[] = {
      {"fresh collaborators of equal value", [](BrackleScope&) {}, false},
      {"an entity more", [](BrackleScope& s) { s.dataStore->setData("a", "1"); }, true},
      {"a template more", [](BrackleScope& s) { s.templateProvider->setTemplateConfig("t", ""); }, true},
      {"a host command entry", [&](BrackleScope& s) { s.commandResolver->setHandler(5, forward); }, true},
      {"a plain handler", [&](BrackleScope& s) { s.propertiesConverter->plainHandlers()[1] = handler; }, true},
      {"a missing converter", [](BrackleScope& s) { s.propertiesConverter.reset(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto next = make();
    c.change(*next);
    const BrackleContext oldContext(base, nullptr);
    const BrackleContext newContext(next, nullptr);
    // Asked of the new context with the old one as argument, as in a rebuild. The contexts need no
    // child because only their scopes are compared.
    EXPECT_EQ(newContext.updateShouldNotify(oldContext), c.notifies);
  }
  // The same handler in both: equal by identity.
  auto a = make();
  auto b = make();
  a->propertiesConverter->plainHandlers()[1] = handler;
  b->propertiesConverter->plainHandlers()[1] = handler;
  EXPECT_TRUE(SameCollaborators(*a, *b));
  // The body is the same as the shared handler's, but it is a separate Callback and therefore not
  // equal. A host that creates its handlers anew for every build would make all dependents rebuild
  // each time.
  b->propertiesConverter->plainHandlers()[1] =
      PlainPropertiesHandler([](const std::string&, ActionCollector&, ComponentRef) { return nullptr; });
  EXPECT_FALSE(SameCollaborators(*a, *b));
}

}  // namespace
}  // namespace dockui::elements
