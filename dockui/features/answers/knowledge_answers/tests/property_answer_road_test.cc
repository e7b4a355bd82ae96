// The property answer page through the whole app: the host asks for the
// height of a building whose small picture (served over loopback) shows as
// the side image beside the answer.
#include <gtest/gtest.h>

#include "dockui/features/answers/knowledge_answers/property_answer/property_answer.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "dockui/features/answers/knowledge_answers/tests/road_helpers.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::orrindale::api::client_op::ui::ShowPropertyAnswerArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// Builds the arguments the host would send: a label, a short answer with one line of additional
// info, and one image. The 300 by 450 declared here matches the size of the picture the test
// serves.
ShowPropertyAnswerArgs Height(const std::string& pictureUrl) {
  ShowPropertyAnswerArgs args;
  args.set_entitylabel("Eiffel Tower");
  args.set_propertylabel("Height");
  args.set_entitytoken("eiffel-tower");
  args.mutable_textanswer()->set_answer("330 m");
  args.mutable_textanswer()->add_additionalinfo("The tallest structure in Paris");
  auto* picture = args.add_imageitem();
  picture->mutable_image()->set_sourceurl(pictureUrl);
  picture->mutable_image()->set_width(300);
  picture->mutable_image()->set_height(450);
  picture->mutable_attribution()->set_sourcename("City Photos");
  return args;
}

// Adds nothing to the base fixture, whose tear-down empties the image cache so that no picture
// carries over to the next test.
class PropertyAnswerRoadTest : public testing::KnowledgeRoadTest {};

TEST_F(PropertyAnswerRoadTest, TheHeightOfABuildingShowsBesideItsSideImage) {
  auto& server = loopbackServer("pictures");
  // The route has to exist before the operation is sent, because the page fetches the picture as a
  // result of it.
  const std::string url = testing::ServeGradient(server, "/tower.png", "#B31412-#F9AB00", 300, 450);
  sendOk(testing::PackedOp("ui.SHOW_PROPERTY_ANSWER", Height(url)));
  // First the request must arrive, then the picture must be ready; time is advanced after that, so
  // the positions and the golden image are taken from a page that has its picture.
  ASSERT_TRUE(waitForRequests(server, 1));
  ASSERT_TRUE(waitForPictures());
  advance(toolkit::Seconds(2));
  settle();

  ASSERT_EQ(find(ByType<PropertyAnswer>()).size(), 1u);
  ASSERT_EQ(find(ByType<presenter::SideImage>()).size(), 1u) << "a small picture is the side image";
  const toolkit::Rect answer = globalRect(ByText("330 m"));
  const toolkit::Rect side = globalRect(ByType<presenter::SideImage>());
  EXPECT_LT(answer.right, side.left) << "the answer on the left, the picture on the right";
  // The right two fifths begin at three fifths of the width. A width of 1280 would give 768, less
  // one pixel of slack for rounding: the left edge must lie beyond 767.
  EXPECT_GT(side.left, kWidth * 3 / 5 - 1) << "the picture in the right two fifths";
  EXPECT_EQ(find(ByText("The tallest structure in Paris")).size(), 1u);
  const auto shown = activities();
  EXPECT_EQ(shown.count, 1);
  EXPECT_EQ(shown.stacked, std::vector<std::string>{"PropertyAnswerViewControllerImpl"});
  EXPECT_TRUE(matchesGolden("property_answer_road_side_image"));
  // The message is evaluated only when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
