// A stream from the exported factory to the programmed block and the luma grid,
// and contexts of one name on two threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "ispture/shading/tests/shading_test_support.h"

namespace cadmo {
namespace {

using testing::FakeTuningController;
using testing::FixtureTuning;
using testing::Frame;
using testing::Message;

TEST(EndToEnd, ThirtyTintedFramesConvergeTowardsTheTint) {
  auto controller = CreateBvqDimloController(std::make_shared<FakeTuningController>(FixtureTuning()));
  auto context = *controller->AcquireContext("rear");
  const dimlo::LscTables base = dimlo::testing::VignettedTables(25, 33);
  const dimlo::LscStats tint = dimlo::testing::TintedStats(base, 1.5f, -1.0f);
  auto stats = testing::StatsBuffer(tint);

  std::vector<float> spreads;
  for (int frame = 0; frame < 30; ++frame) {
    DimloContext::OutputData out;
    ASSERT_TRUE(context->Process(Frame(frame, frame * 34, stats.get()), out).ok()) << frame;
    ASSERT_TRUE(out.has_output);
    // The programmed block keeps the colour ratios of the full tables: the luma
    // grid takes the same factor out of every channel.
    const dimlo::LscTables programmed =
        testing::TablesFromProto(Message(out.lsc_tuning.get()).dynamic_param().lsc_tables());
    const dimlo::LscTables full = testing::TablesFromProto(Message(out.full_tuning.get()).dynamic_param().lsc_tables());
    EXPECT_NEAR(dimlo::testing::ChromaSpread(programmed, tint), dimlo::testing::ChromaSpread(full, tint), 1e-3f);
    spreads.push_back(dimlo::testing::ChromaSpread(full, tint));
    ASSERT_NE(out.luma_lsc, nullptr);
    EXPECT_TRUE(out.luma_lsc->enabled);
    EXPECT_EQ(out.luma_lsc->data().size(), 192u);
    EXPECT_GT(out.luma_lsc->data()[0], out.luma_lsc->data()[6 * 16 + 8]) << "the corners are lifted most";
  }
  const float before = dimlo::testing::ChromaSpread(base, tint);
  EXPECT_GT(before, 0.3f);
  EXPECT_LT(spreads.front(), before);
  EXPECT_LT(spreads.back(), 0.02f) << "first " << spreads.front();
  EXPECT_LE(spreads.back(), spreads.front());
}

// Two streams of one name store and look up concurrently; a third thread reads
// the cache as a new context would.
TEST(EndToEnd, ContextsOfOneNameOnTwoThreads) {
  auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
  BvqDimloControllerImpl controller(tuning);
  auto a = *controller.AcquireContext("rear");
  auto b = *controller.AcquireContext("rear");
  auto stats = testing::FlatStats();
  const auto run = [&](DimloContext* context, int64_t offset) {
    for (int frame = 0; frame < 12; ++frame) {
      DimloContext::OutputData out;
      // Frames without statistics between processed ones look up the last good block.
      auto in = Frame(frame, offset + frame * 20, frame % 3 == 2 ? nullptr : stats.get());
      ASSERT_TRUE(context->Process(in, out).ok());
      ASSERT_NE(out.full_tuning, nullptr);
      EXPECT_EQ(Message(out.full_tuning.get()).dynamic_param().lsc_tables().lsc_grid_gain_r_size(), 825);
    }
  };
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      auto state = controller.cache()->GetFreshState("rear", testing::FrameTime(100), kDimloCacheMaxAge);
      if (state) {
        EXPECT_EQ(state->tuning->GetLscTables().width(), 33);
      }
    }
  });
  std::thread first(run, a.get(), 0);
  std::thread second(run, b.get(), 7);
  first.join();
  second.join();
  reader.join();
  ASSERT_TRUE(controller.cache()->GetState("rear").has_value());
}

}  // namespace
}  // namespace cadmo
