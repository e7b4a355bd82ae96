// The controller, its contexts and the state cache shared by contexts of one name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cadmo/time.h"
#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "platform/log/log.h"
#include "ispture/shading/tests/shading_test_support.h"

namespace cadmo {
namespace {

using testing::FixtureTuning;
using testing::Frame;
using testing::FrameTime;
using testing::LscBlock;

constexpr char kCacheLine[] = "No fresh Dimlo controller state found in cache.";

// A block whose enable flag tells the blocks apart.
std::unique_ptr<LscTuningBlockInternal> Marked(float first_gain) {
  kestcam::brindlecove::LscTuning t;
  t.mutable_dynamic_param()->mutable_lsc_tables()->add_lsc_grid_gain_r(first_gain);
  return std::make_unique<LscBlock>(std::move(t));
}

float FirstGain(const std::shared_ptr<const LscTuningBlockInternal>& block) {
  return block->GetLscTables().lsc_grid_gain_r(0);
}

int CountLines(const platform::log::CaptureSink& sink, const std::string& text) {
  const auto lines = sink.Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const platform::log::Line& l) { return l.text.ends_with(text); }));
}

struct Contexts {
  Contexts() : controller(std::make_unique<BvqDimloControllerImpl>(nullptr)) {}
  std::shared_ptr<DimloContextImpl> Acquire(std::string_view name) {
    return std::dynamic_pointer_cast<DimloContextImpl>(*controller->AcquireContext(name));
  }
  std::unique_ptr<BvqDimloControllerImpl> controller;
};

TEST(DimloController, NamesItselfAndMakesANewContextOnEveryAcquire) {
  auto controller = CreateBvqDimloController(nullptr);
  EXPECT_EQ(controller->GetInstanceName(), "DimloControllerImpl");
  auto a = controller->AcquireContext("rear");
  auto b = controller->AcquireContext("rear");
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_NE(a->get(), b->get());
  EXPECT_NE(dynamic_cast<BvqDimloContextImpl*>(a->get()), nullptr);
}

TEST(DimloControllerCache, AStoredBlockIsFreshForEightSecondsOfFrameTime) {
  // Far beyond any other clock of this test program, so that the once-a-second
  // gate of the cache line is open.
  cadmo::testing::FakeClock clock(absl::FromUnixSeconds(4'000'000'000));
  platform::log::CaptureSink sink;
  Contexts c;
  auto writer = c.Acquire("rear");
  ASSERT_TRUE(writer->CacheOutput(Marked(2.0f), Frame(0, 0, nullptr)).ok());

  auto reader = c.Acquire("rear");
  const struct {
    Duration age;
    bool fresh;
  } cases[] = {{absl::ZeroDuration(), true},
               {-absl::Seconds(3), true},  // stamped after the frame
               {absl::Seconds(8), true},
               {absl::Seconds(8) + absl::Nanoseconds(1), false},
               {absl::Seconds(60), false}};
  for (const auto& k : cases) {
    DimloContext::InputData in = Frame(1, 0, nullptr);
    in.timestamp = FrameTime(0) + k.age;
    auto block = reader->GetLastGoodTuning(in);
    EXPECT_EQ(block != nullptr, k.fresh) << k.age;
    if (block) {
      EXPECT_EQ(FirstGain(block), 2.0f);
    }
  }
  // Two misses within one second of the wall clock log the line once; the next
  // second logs it again.
  EXPECT_EQ(CountLines(sink, kCacheLine), 1);
  clock.Advance(absl::Seconds(1));
  DimloContext::InputData late = Frame(1, 9000, nullptr);
  EXPECT_EQ(reader->GetLastGoodTuning(late), nullptr);
  EXPECT_EQ(reader->GetLastGoodTuning(late), nullptr);
  EXPECT_EQ(CountLines(sink, kCacheLine), 2);
  // Another name sees nothing.
  EXPECT_EQ(c.Acquire("front")->GetLastGoodTuning(Frame(1, 0, nullptr)), nullptr);
}

TEST(DimloControllerCache, RefreshKeepsAFreshEntryFreshAndLeavesAStaleOneStale) {
  Contexts c;
  auto ctx = c.Acquire("rear");
  DimloControllerCache* cache = c.controller->cache();
  ASSERT_TRUE(ctx->CacheOutput(Marked(1.0f), Frame(0, 0, nullptr)).ok());

  // Refreshing every 5 s keeps the entry fresh far past its first 8 s.
  for (int64_t t = 5000; t <= 40000; t += 5000) ASSERT_TRUE(ctx->RefreshCache(Frame(0, t, nullptr)).ok());
  EXPECT_EQ(cache->GetState("rear")->update_time, FrameTime(40000));
  EXPECT_TRUE(cache->GetFreshState("rear", FrameTime(48000), kDimloCacheMaxAge).has_value());

  // Nine seconds later the entry is stale, and a refresh leaves it stale.
  ASSERT_TRUE(ctx->RefreshCache(Frame(0, 49001, nullptr)).ok());
  EXPECT_EQ(cache->GetState("rear")->update_time, FrameTime(40000));
  EXPECT_FALSE(cache->GetFreshState("rear", FrameTime(49001), kDimloCacheMaxAge).has_value());
  EXPECT_EQ(c.Acquire("rear")->GetLastGoodTuning(Frame(0, 49001, nullptr)), nullptr);

  // A refresh of a name without an entry creates none.
  ASSERT_TRUE(c.Acquire("front")->RefreshCache(Frame(0, 0, nullptr)).ok());
  EXPECT_FALSE(cache->GetState("front").has_value());
}

TEST(DimloControllerCache, AContextKeepsItsOwnLastBlockWhateverReplacesTheEntry) {
  Contexts c;
  auto first = c.Acquire("rear");
  auto second = c.Acquire("rear");
  ASSERT_TRUE(first->CacheOutput(Marked(1.0f), Frame(0, 0, nullptr)).ok());
  // What a reader got stays valid after the entry is replaced and the writer ends.
  auto seen = second->GetLastGoodTuning(Frame(1, 10, nullptr));
  ASSERT_NE(seen, nullptr);
  ASSERT_TRUE(second->CacheOutput(Marked(2.0f), Frame(1, 20, nullptr)).ok());
  EXPECT_EQ(FirstGain(seen), 1.0f);

  // Each context keeps the block it stored, however far the frames run.
  EXPECT_EQ(FirstGain(first->GetLastGoodTuning(Frame(2, 1'000'000, nullptr))), 1.0f);
  EXPECT_EQ(FirstGain(second->GetLastGoodTuning(Frame(2, 1'000'000, nullptr))), 2.0f);
  first.reset();
  EXPECT_EQ(FirstGain(c.controller->cache()->GetState("rear")->tuning), 2.0f);
  // A new context starts from the entry while it is fresh.
  EXPECT_EQ(FirstGain(c.Acquire("rear")->GetLastGoodTuning(Frame(3, 100, nullptr))), 2.0f);
}

TEST(DimloContextDeathTest, ALookupWithoutACacheIsAnInvariantFailure) {
  BvqDimloContextImpl orphan(nullptr, nullptr, "rear");
  EXPECT_DEATH(orphan.GetLastGoodTuning(Frame(0, 0, nullptr)), "Check failed: controller_cache_ != nullptr");
}

TEST(DimloContext, ANullTuningControllerFailsTheFrameInsteadOfCrashing) {
  auto controller = CreateBvqDimloController(nullptr);
  auto context = *controller->AcquireContext("rear");
  auto stats = testing::FlatStats();
  DimloContext::OutputData out;
  const Status s = context->Process(Frame(0, 0, stats.get()), out);
  EXPECT_EQ(s.code(), StatusCode::kFailedPrecondition);
  EXPECT_FALSE(out.has_output);
}

}  // namespace
}  // namespace cadmo
