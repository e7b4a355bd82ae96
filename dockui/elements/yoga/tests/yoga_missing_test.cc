// Runs with LD_LIBRARY_PATH at an empty folder: the layout library is missing.
#include <gtest/gtest.h>

#include "dockui/elements/yoga/yoga_views.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::elements {
namespace {

class YogaWithoutLibraryTest : public toolkit::testing::WidgetTest {};

// The failed load surfaces while show() lays out, where it is handed to the error handler instead
// of escaping from show().
TEST_F(YogaWithoutLibraryTest, TheFirstLayoutReportsTheLoadersFailureAndTheAppGoesOn) {
  std::vector<toolkit::ToolkitErrorDetails> reported;
  auto previous = toolkit::SetToolkitErrorHandler(
      [&reported](const toolkit::ToolkitErrorDetails& details) { reported.push_back(details); });

  YogaStyle style;
  style.width = YogaValue{100, YogaUnit::kPoint};
  std::vector<toolkit::ComponentRef> children = {
      toolkit::Make<YogaLeaf>(style, std::nullopt, toolkit::Make<toolkit::SizedBox>(10.0, 10.0))};
  show(toolkit::Make<YogaRoot>(YogaDirection::kInherit,
                               toolkit::Make<Yoga>(style, std::nullopt, toolkit::Clip::kHardEdge, children)));
  // Stops when nothing was reported, because front() on an empty vector is undefined.
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front().library, "rendering library");
  EXPECT_NE(reported.front().error.text().find("libyoga_skein.so"), std::string::npos) << reported.front().error.text();

  // The process goes on: later frames run, and the library is tried again.
  show(toolkit::Make<toolkit::SizedBox>(20.0, 20.0));
  binding_.pump();
  // A node created directly, outside a frame, passes the failure to its caller as an exception.
  EXPECT_THROW(YogaNode(YogaStyle{}), toolkit::ArgumentError);
  // The handler refers to the local list, so the former handler has to be back before the list is
  // destroyed.
  toolkit::SetToolkitErrorHandler(std::move(previous));
}

}  // namespace
}  // namespace dockui::elements
