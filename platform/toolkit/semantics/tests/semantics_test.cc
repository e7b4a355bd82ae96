/*
 * Pins the semantics tree down from three sides: as a text dump, as nodes that can be inspected
 * and run, and as announcements arriving at a host. Most tests show a component tree, build the
 * semantics tree from the binding's render view and compare the result exactly, so a change of
 * wording, order or indentation in the dump fails them. The announcement test attaches a fake host
 * to the isolate's messenger and decodes the bytes it recorded. The last test leaves the tree
 * aside and reads an accessibility flag from the window.
 */
#include "platform/toolkit/semantics/semantics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/channels/standard_codec.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/text.h"

namespace toolkit {
namespace {

class SemanticsTest : public testing::WidgetTest {
 protected:
  // Builds a fresh tree on each call, so it reflects whatever the latest show() put on the screen.
  std::string dump() { return BuildSemanticsTree(binding_.renderView()).toString(); }
  // Hides toolkit::Column inside the fixture, which is why the body needs the leading :: to reach
  // the component.
  static ComponentRef Column(std::vector<ComponentRef> children) {
    return ::toolkit::Column::Make({.children = std::move(children)});
  }
  // A leaf without text of its own, so a node around it shows just what its Semantics says.
  static ComponentRef Box() { return Make<SizedBox>(10.0, 10.0); }
};

// Runs a table of trees through the same fixture. The expected strings start with a bare "node"
// line for the root, which keeps its children apart and takes in none of their labels.
TEST_F(SemanticsTest, SmallTreesDumpAsExpected) {
  auto noop = [] {};
  struct Case {
    const char* name;
    ComponentRef tree;
    std::string dump;
  };
  // Three cases are worth tracing. For the sort orders, the children at places 0, 2 and 3 carry 3,
  // 1 and 2; sorted, these fill the same places as 1, 2, 3, while "free" stays at place 1. For the
  // span, "the office" replaces "+1 555" but not the child below it, so "Call ", "the office", "
  // now" and "!" join without separators into one label. For opacity, 0.0 hides the text and 0.5
  // does not.
  std::vector<Case> cases = {
      {"texts at the root stay apart", Column({Text::Make("a"), Text::Make("b")}),
       "node\n  node label: \"a\"\n  node label: \"b\"\n"},
      {"a button whose label stands for its hidden text",
       Semantics::Make({.label = "Close",
                        .button = true,
                        .enabled = true,
                        .onTap = noop,
                        .container = true,
                        .excludeSemantics = true},
                       Text::Make("x")),
       "node\n  node label: \"Close\" flags: button enabled actions: tap\n"},
      {"a container takes in the texts below it",
       Semantics::Make({.button = true, .container = true}, Column({Text::Make("Buy"), Text::Make("now")})),
       "node\n  node label: \"Buy\\nnow\" flags: button\n"},
      {"a header over its text", Semantics::Make({.header = true}, Text::Make("Title")),
       "node\n  node label: \"Title\" flags: header\n"},
      {"a checked box and an unchecked one, their drawings hidden",
       Column({Semantics::Make({.checked = true, .container = true}, Make<ExcludeSemantics>(Box())),
               Semantics::Make({.checked = false, .container = true}, Make<ExcludeSemantics>(Box()))}),
       "node\n  node checked\n  node unchecked\n"},
      {"a disabled radio button in a group",
       Semantics::Make(
           {.label = "Small", .inMutuallyExclusiveGroup = true, .enabled = false, .checked = false, .container = true},
           Box()),
       "node\n  node label: \"Small\" flags: inMutuallyExclusiveGroup disabled unchecked\n"},
      {"every other attribute",
       Semantics::Make({.label = "Volume",
                        .hint = "Swipe up",
                        .value = "40",
                        .link = true,
                        .image = true,
                        .liveRegion = true,
                        .slider = true,
                        .textDirection = TextDirection::kRtl,
                        .container = true},
                       Box()),
       "node\n  node label: \"Volume\" value: \"40\" hint: \"Swipe up\" flags: link, image, liveRegion, slider rtl\n"},
      {"merging joins everything below, containers too",
       Make<MergeSemantics>(Row::Make(
           {.children = {Semantics::Make({.label = "Phone"}, Make<ExcludeSemantics>(Text::Make("icon"))),
                         Semantics::Make({.button = true, .onTap = noop, .container = true}, Text::Make("555"))}})),
       "node\n  node label: \"Phone\\n555\" flags: button actions: tap\n"},
      {"excluded and transparent subtrees are not seen",
       Column({Make<ExcludeSemantics>(Text::Make("hidden")), Make<Opacity>(0.0, Text::Make("ghost")),
               Make<Offstage>(true, Text::Make("away")), Make<Opacity>(0.5, Text::Make("faint")),
               Make<ExcludeSemantics>(Text::Make("kept"), false)}),
       "node\n  node label: \"faint\"\n  node label: \"kept\"\n"},
      {"containers nest; explicit child nodes keep texts apart",
       Semantics::Make({.label = "Card", .container = true},
                       Column({Semantics::Make({.label = "OK", .button = true, .container = true}, Box()),
                               Semantics::Make({.label = "List", .container = true, .explicitChildNodes = true},
                                               Column({Text::Make("one"), Text::Make("two")}))})),
       "node\n  node label: \"Card\"\n    node label: \"OK\" flags: button\n    node label: \"List\"\n"
       "      node label: \"one\"\n      node label: \"two\"\n"},
      {"sort orders reorder the nodes that carry one, in their places",
       Column({Semantics::Make({.sortOrder = 3, .container = true}, Text::Make("subtitle")), Text::Make("free"),
               Semantics::Make({.sortOrder = 1, .container = true}, Text::Make("heading")),
               Semantics::Make({.sortOrder = 2, .container = true}, Text::Make("content"))}),
       "node\n  node label: \"heading\" sort: 1\n  node label: \"free\"\n  node label: \"content\" sort: 2\n"
       "  node label: \"subtitle\" sort: 3\n"},
      {"a span's semantics label is read instead of its text, its children still read",
       RichText::Make({.text = TextSpan::Make(
                           {.text = "Call ",
                            .children = {TextSpan::Make({.text = "+1 555",
                                                         .children = {TextSpan::Make({.text = " now"})},
                                                         .semanticsLabel = "the office"}),
                                         TextSpan::Make({.text = "!"})}})}),
       "node\n  node label: \"Call the office now!\"\n"},
      {"an icon with a label reads as its label, not as its glyph",
       Icon::Make({.icon = {.codePoint = 0xE001}, .semanticLabel = "Settings"}),
       "node\n  node label: \"Settings\"\n"},
  };
  // The cases share one binding, and the trace names the failing one, since the assertion line is
  // the same for each.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text needs a direction from above. The expected dumps print none for it; "rtl" appears just
    // in the case that sets textDirection on its Semantics.
    show(Make<Directionality>(TextDirection::kLtr, c.tree));
    EXPECT_EQ(dump(), c.dump);
  }
}

// Follows one labelled node through position, id, dump and actions, with counters that show which
// callbacks ran.
TEST_F(SemanticsTest, NodesCarryTheirGeometryAndRunTheirActions) {
  int taps = 0;
  std::vector<std::string> custom;
  // Align lets the box keep its 40 by 20 size instead of filling the 400 by 300 surface, and the
  // padding moves it to (5, 5). The expected rectangle below is therefore in root coordinates, not
  // relative to the parent.
  show(Make<Align>(Alignment::TopLeft(),
                   Make<Padding>(EdgeInsets::All(5),
                                 Semantics::Make({.label = "Note",
                                                  .onTap = [&] { ++taps; },
                                                  .customActions = {{"Delete", [&] { custom.push_back("Delete"); }},
                                                                    {"Pin", [&] { custom.push_back("Pin"); }}},
                                                  .container = true},
                                                 Make<SizedBox>(40.0, 20.0)))));
  // Kept in a local because findByLabel returns pointers to nodes inside this tree, which must
  // outlive them.
  SemanticsNode tree = BuildSemanticsTree(binding_.renderView());
  EXPECT_EQ(tree.rect, Rect::FromLTWH(0, 0, 400, 300));
  auto found = tree.findByLabel("Note");
  // Stops the test here on a mismatch, because the next line reads the first element.
  ASSERT_EQ(found.size(), 1u);
  const SemanticsNode& note = *found[0];
  EXPECT_EQ(note.rect, Rect::FromLTWH(5, 5, 40, 20));
  // Ids follow tree order from the root's 0, so the first child gets 1.
  EXPECT_EQ(note.id, 1);
  EXPECT_EQ(tree.toString(), "node\n  node label: \"Note\" actions: tap, \"Delete\", \"Pin\"\n");
  EXPECT_TRUE(note.performTap());
  EXPECT_TRUE(note.performCustomAction("Pin"));
  EXPECT_FALSE(note.performCustomAction("Archive"));
  // The container keeps its tap to itself, so the root has nothing to run, and the count below
  // stays at 1.
  EXPECT_FALSE(tree.performTap());
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(custom, std::vector<std::string>{"Pin"});
}

// Sends one announcement per text direction and checks the decoded fields of both, in sending
// order.
TEST_F(SemanticsTest, AnAnnouncementReachesTheHostWithItsDirection) {
  // Must exist before the first announce, since its constructor attaches it to the messenger that
  // carries the messages.
  testing::FakeNativeHost host;
  auto first = SemanticsService::announce("Showing More Options menu", TextDirection::kLtr);
  auto second = SemanticsService::announce("مرحبا", TextDirection::kRtl);
  // Gives the replies their turn on the isolate; the futures are checked after that.
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.isCompleted());
  EXPECT_TRUE(second.isCompleted());
  // No answer is set up for this channel. The bytes are not a method call, so the host files them
  // under messages() and replies with nothing, which is enough to complete the futures.
  auto messages = host.messages(SemanticsService::kChannel);
  ASSERT_EQ(messages.size(), 2u);
  struct Expected {
    std::string message;
    int64_t direction;
  };
  // Left-to-right travels as 0 and right-to-left as 1; the second text also takes non-ASCII
  // characters through the codec.
  std::vector<Expected> expected = {{"Showing More Options menu", 0}, {"مرحبا", 1}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EncodableValue decoded = StandardMessageCodec::decode(messages[i]);
    ASSERT_NE(decoded.find("type"), nullptr);
    EXPECT_EQ(decoded.find("type")->as<std::string>(), "announce");
    const EncodableValue* data = decoded.find("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->find("message")->as<std::string>(), expected[i].message);
    EXPECT_EQ(data->find("textDirection")->as<int64_t>(), expected[i].direction);
  }
}

// Here "bit four" means the bit whose value is 4, that is 1 << 2, not the bit at index 4.
TEST_F(SemanticsTest, TheDisableAnimationsFlagIsBitFour) {
  EXPECT_FALSE(binding_.window().accessibilityFeatures().disableAnimations());
  binding_.window().setAccessibilityFeatures({.flags = 4});
  EXPECT_TRUE(binding_.window().accessibilityFeatures().disableAnimations());
  // Sets the neighbouring bits, 11 in total, and leaves out 4, so a test for any non-zero value
  // would fail here.
  binding_.window().setAccessibilityFeatures({.flags = 1 | 2 | 8});
  EXPECT_FALSE(binding_.window().accessibilityFeatures().disableAnimations());
}

}  // namespace
}  // namespace toolkit
