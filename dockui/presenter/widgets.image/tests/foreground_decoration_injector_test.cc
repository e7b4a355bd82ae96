#include "dockui/presenter/widgets.image/foreground_decoration_injector.h"

#include <gtest/gtest.h>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Make;

class ForegroundDecorationInjectorTest : public toolkit::testing::WidgetTest {};

TEST_F(ForegroundDecorationInjectorTest, TheLookupGivesNoDecorationAndFollowsTheInjector) {
  int builds = 0;
  std::vector<bool> decorated;
  // Built once and kept, so only a dependency can rebuild it.
  auto reader = Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    ++builds;
    decorated.push_back(ForegroundDecorationInjector::of(context).has_value());
    return toolkit::SizedBox::Shrink();
  });
  show(reader);  // no injector above: nothing, and no failure
  show(Make<ForegroundDecorationInjector>(reader));
  int before = builds;
  show(Make<ForegroundDecorationInjector>(reader));  // a new injector: the dependant rebuilds
  EXPECT_EQ(builds, before + 1);
  for (bool d : decorated) EXPECT_FALSE(d);
}

}  // namespace
}  // namespace dockui::presenter
