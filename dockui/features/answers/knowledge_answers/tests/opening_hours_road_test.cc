// Opening hours through the place list, across the whole app: the host shows
// a list of places answering "when are they open"; a place chosen through the
// list view's controller (as its page reports a tap) goes to the knowledge
// agent, which shows the hours as a property answer in the carousel's
// activity, the place's photo beside them.
#include <gtest/gtest.h>

#include "dockui/features/answers/knowledge_answers/property_answer/property_answer.h"
#include "dockui/features/answers/local_place/views/place_views.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "dockui/features/answers/knowledge_answers/tests/road_helpers.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::orrindale::api::client_op::ui::ShowLocalPlaceListArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace lp = ::orrindale::ferrane::tidelantern::features::local_place;

class OpeningHoursRoadTest : public testing::KnowledgeRoadTest {
 protected:
  // Builds an opening-hours answer with two bakeries and puts a generated photo for each on the
  // "photos" server. The order counts: the test picks items(1), which is Rye Society.
  ShowLocalPlaceListArgs Bakeries() {
    auto& server = loopbackServer("photos");
    struct Place {
      const char* id;
      const char* name;
      const char* hours;
      const char* colours;
    };
    const Place places[] = {{"bakery-1", "Crumb & Co", "Open until 6 PM", "#E8710A-#F9AB00"},
                            {"bakery-2", "Rye Society", "Closed, opens 7 AM", "#188038-#12B5CB"}};
    ShowLocalPlaceListArgs list;
    list.set_answertype(ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS);
    list.set_localizedattributename("Opening hours");
    for (const Place& p : places) {
      auto* place = list.add_items()->mutable_place();
      place->set_featureid(p.id);
      place->set_name(p.name);
      place->set_category("Bakery");
      place->set_rating(4.5);
      place->set_numreviews(120);
      place->mutable_address()->set_formattedaddress("1 Mill Lane");
      place->mutable_detailedopeninghours()->mutable_currentstatus()->set_rawtext(p.hours);
      auto* photo = place->add_imageitems()->mutable_image();
      // Each photo gets its own path and colours, for example /bakery-1.png. The size drawn, 400
      // by 300, is repeated in the image's fields below, so the two must be changed together.
      photo->set_sourceurl(testing::ServeGradient(server, std::string("/") + p.id + ".png", p.colours, 400, 300));
      photo->set_width(400);
      photo->set_height(300);
    }
    return list;
  }
};

TEST_F(OpeningHoursRoadTest, APlaceChosenInTheListShowsItsHoursAsAPropertyAnswerInTheListsActivity) {
  const ShowLocalPlaceListArgs list = Bakeries();
  sendOk(testing::PackedOp("ui.SHOW_LOCAL_PLACE_LIST", list));
  // One request for each bakery's photo; a place added to the list would change this number.
  ASSERT_TRUE(waitForRequests(loopbackServer("photos"), 2));
  ASSERT_TRUE(waitForPictures());
  const auto lists = viewsOnScreen<local_place::PlaceListView>();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_NE(lists[0]->controller(), nullptr);
  EXPECT_EQ(activities().stacked, std::vector<std::string>{"PlaceListViewControllerImpl"});

  // Built the way the page would report a tap: the chosen item whole, with its own photo's address
  // as the hero picture.
  lp::PlaceItemModel chosen;
  *chosen.mutable_placeitem() = list.items(1);
  chosen.set_herourl(list.items(1).place().imageitems(0).image().sourceurl());
  auto selected = lists[0]->controller()->onPlaceSelected(ferrane::Ref<lp::PlaceItemModel>(chosen));
  settle();
  // Checked before hasError, so that a call still waiting is reported as such and not mistaken for
  // a success.
  ASSERT_TRUE(selected.isCompleted());
  ASSERT_FALSE(selected.hasError()) << selected.error().text();
  ASSERT_TRUE(waitForRequests(loopbackServer("photos"), 2));
  ASSERT_TRUE(waitForPictures());
  advance(toolkit::Seconds(2));
  settle();

  ASSERT_EQ(find(ByType<PropertyAnswer>()).size(), 1u);
  EXPECT_EQ(find(ByText("Closed, opens 7 AM")).size(), 1u) << "the chosen place's hours";
  // The other bakery's hours must not be on screen, which shows that the answer was built from the
  // chosen item and not from the first one.
  EXPECT_EQ(find(ByText("Open until 6 PM")).size(), 0u);
  EXPECT_EQ(find(ByType<presenter::SideImage>()).size(), 1u) << "the place's photo beside the hours";
  const auto shown = activities();
  // The count stays at 1 while the stack below holds two controllers: the answer is placed on top
  // of the list in the same activity.
  EXPECT_EQ(shown.count, 1) << "no activity of its own";
  EXPECT_EQ(shown.stacked,
            (std::vector<std::string>{"PlaceListViewControllerImpl", "PropertyAnswerViewControllerImpl"}));
  EXPECT_TRUE(matchesGolden("opening_hours_road_property_answer"));
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
