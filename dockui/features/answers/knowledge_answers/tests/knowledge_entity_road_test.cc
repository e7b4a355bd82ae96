// The knowledge entity page through the whole app: the host sends a person
// with a large picture (served over loopback), then shelves of one small
// element tree; three seconds later the page shows them below the answer, and
// a tap on the answer puts them away again.
#include <gtest/gtest.h>

#include "dockui/client/portals.h"
#include "dockui/features/answers/answer_shelves/shelves.h"
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_entity.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "dockui/features/answers/knowledge_answers/tests/road_helpers.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/text_type.pb.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::orrindale::api::client_op::ui::ShowKnowledgeEntityArgs;
using ::orrindale::api::client_op::ui::ShowShelvesArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ve = ::vistreo::elements;

// Builds a text element whose size and colour sit in a single style run. The kind of element is
// chosen by the extension that is set on its type, here textType.
ve::Element Text(const std::string& content, float size, uint32_t color) {
  ve::Element element;
  ve::AttributedString* text = element.mutable_type()->MutableExtension(ve::textType)->mutable_text();
  text->set_content(content);
  ve::StyleRun* run = text->add_styleruns();
  run->set_fontsize(size);
  run->set_fontcolor(color);
  return element;
}

// One shelf: a rounded card with a title and a line.
ShowShelvesArgs OneShelf() {
  ve::Element card;
  // The result is unused on purpose: asking for the mutable extension is what marks the card as a
  // container. Without it the element would carry no type at all.
  card.mutable_type()->MutableExtension(ve::containerType);
  auto* style = card.mutable_properties()->MutableExtension(ve::styleProperties);
  style->set_backgroundcolor(0xFF2E4A62);
  style->set_borderradius(16);
  auto* padding = card.mutable_properties()->MutableExtension(ve::layoutProperties)->mutable_padding();
  // Gives both directions the same padding of 24 points. Value and unit are separate fields, so
  // both have to be set.
  for (auto* edge : {padding->mutable_horizontal(), padding->mutable_vertical()}) {
    edge->set_value(24);
    edge->set_unit(ve::DIMENSION_UNIT_POINT);
  }
  *card.add_childelements() = Text("People also search for", 28, 0xFFFFFFFF);
  *card.add_childelements() = Text("Charles Babbage, Mary Somerville", 20, 0xFFDADCE0);
  ShowShelvesArgs args;
  // The shelf carries its element tree as serialized bytes and not as a nested message, so the
  // card must be complete before this line.
  args.add_shelves()->mutable_zembla()->mutable_elementsoutput()->mutable_elementtree()->set_value(
      card.SerializeAsString());
  return args;
}

// Builds the answer about a person. The stated picture size of 1280 by 800 matches the gradient
// that the test serves, and the title is also the text that the test taps later.
ShowKnowledgeEntityArgs Person(const std::string& pictureUrl) {
  ShowKnowledgeEntityArgs args;
  args.set_title("Ada Lovelace");
  args.set_subtitle("English mathematician");
  args.set_entitytoken("ada-lovelace");
  args.set_knowledgeentitytype(::orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_PERSON);
  auto* picture = args.add_imageitem();
  picture->mutable_image()->set_sourceurl(pictureUrl);
  picture->mutable_image()->set_width(1280);
  picture->mutable_image()->set_height(800);
  picture->mutable_attribution()->set_sourcename("Portrait Archive");
  auto* born = args.add_properties();
  born->set_name("Born");
  // One property may hold several values, so "Born" has both a date and a place.
  born->add_textvalues("10 December 1815");
  born->add_textvalues("London");
  auto* known = args.add_properties();
  known->set_name("Known for");
  known->add_textvalues("The first published program");
  args.add_descriptionattributions()->set_sourcename("Encyclopedia");
  return args;
}

// Adds ways to look inside the running page: its state object, and where the shelves' portals lie
// on the screen.
class KnowledgeEntityRoadTest : public testing::KnowledgeRoadTest {
 protected:
  // Looks the page up afresh on each call, so the result matches the current element tree. The
  // cast to a reference throws if the state is of another type.
  const KnowledgeEntityState& page() {
    auto& element = static_cast<toolkit::StatefulElement&>(findOne(ByType<KnowledgeEntity>()));
    return dynamic_cast<const KnowledgeEntityState&>(element.state());
  }
  bool shelvesHidden() { return page().hideShelvesNotifier()->value(); }
  // The top edges of the shelves' portals below the answer.
  std::vector<double> shelfTops() const {
    // Finds the portals that have a Shelves component somewhere above them, so a portal elsewhere
    // on the page is left out. The result has one entry for each shelf, in global coordinates.
    std::vector<double> tops;
    for (toolkit::Element* portal : find({[](const toolkit::Element& e) {
                                            if (!toolkit::testing::HasComponentType<ferrane::client::Portal>(e)) return false;
                                            bool inShelves = false;
                                            e.visitAncestorElements([&](toolkit::Element& above) {
                                              inShelves = toolkit::testing::HasComponentType<answer_shelves::Shelves>(above);
                                              // Returning false ends the walk upwards at the first
                                              // Shelves ancestor. Otherwise the next ancestor
                                              // would overwrite the answer with false.
                                              return !inShelves;
                                            });
                                            return inShelves;
                                          },
                                          "a portal inside the shelves"})) {
      tops.push_back(globalRect(*portal).top);
    }
    return tops;
  }
};

// Follows one page through three states: the answer alone, the shelf below a collapsed answer, and
// the answer alone again after a tap.
TEST_F(KnowledgeEntityRoadTest, ThePersonShowsItsShelvesThreeSecondsLaterAndATapOnTheAnswerHidesThem) {
  auto& server = loopbackServer("pictures");
  const std::string url = testing::ServeGradient(server, "/ada.png", "#1A237E-#80868B", 1280, 800);
  sendOk(testing::PackedOp("ui.SHOW_KNOWLEDGE_ENTITY", Person(url)));
  // The waits follow the picture's path: it is requested, then loaded, and then its colours reach
  // the page. Sending the shelves earlier would mix these changes with the ones under test.
  ASSERT_TRUE(waitForRequests(server, 1));
  ASSERT_TRUE(waitForPictures());
  ASSERT_TRUE(waitForPalette()) << "the page never took its picture's colours";
  settle();
  ASSERT_EQ(find(ByType<KnowledgeHiRes>()).size(), 1u) << "a large picture gives the hi-res page";
  EXPECT_TRUE(shelvesHidden());

  sendOk(testing::PackedOp("ui.SHOW_SHELVES", OneShelf()));
  // Stops half a second short of the three-second delay. The further second below brings the total
  // to 3.5 seconds, which is past it.
  advance(toolkit::Milliseconds(2500));
  EXPECT_TRUE(shelvesHidden()) << "the shelves wait three seconds after the model took them";
  ASSERT_EQ(shelfTops().size(), 1u) << "the model holds the shelf's view";
  // A top edge at or beyond the screen's height means that the portal exists but lies below the
  // visible area. Hidden shelves are therefore moved out of sight and not removed from the tree.
  EXPECT_GE(shelfTops()[0], kHeight) << "the answer still fills the screen";
  advance(toolkit::Seconds(1));
  // Lets the movement come to rest before positions are measured and the picture is compared with
  // its golden.
  settle();
  ASSERT_FALSE(shelvesHidden());
  ASSERT_EQ(shelfTops().size(), 1u);
  EXPECT_LT(shelfTops()[0], kHeight) << "the shelf shows below the collapsed answer";
  EXPECT_TRUE(matchesGolden("knowledge_entity_road_shelves"));

  // The title is part of the answer, so tapping it counts as a tap on the answer.
  tapAt(ByText("Ada Lovelace"));
  advance(toolkit::Seconds(1));
  settle();
  EXPECT_TRUE(shelvesHidden());
  // The shelf's portal is still in the tree after the tap. Only its position has changed.
  ASSERT_EQ(shelfTops().size(), 1u);
  EXPECT_GE(shelfTops()[0], kHeight) << "the answer fills the screen again, the shelf below it";
  EXPECT_TRUE(matchesGolden("knowledge_entity_road_answer"));
  // The message after the check is evaluated only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
