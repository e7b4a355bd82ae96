// The remote tuning link over the in-memory network link (tags, the exchange
// order of a request, the tool's overrides, tree-set updates) and the provider
// and controller factories over tuning folders under a temporary device root.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ispture/framework/tests/controller_fixture.h"
#include "ispture/framework/bvq_sensor_eeprom_calibration.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/tuning_factory.h"
#include "ispture/framework/v9agui_tuning.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"

namespace kestcam {
namespace {

// The fixtures of this test.
namespace fs = std::filesystem;
using cadmo::testing_fixture::AddSampleAndDefault;
using cadmo::testing_fixture::AnyText;
using cadmo::testing_fixture::FullTrees;
using cadmo::testing_fixture::kProduct;
using cadmo::testing_fixture::SampleCoordinates;
using cadmo::testing_fixture::SampleInfo;
using cadmo::testing_fixture::SampleTuningUsecase;
using cadmo::testing_fixture::SampleUseCase;
using cadmo::testing::TuningFolder;
using cadmo::testing_fixture::UsecaseText;
using cadmo::internal::BvqBlockPointerTuple;
using cadmo::internal::BvqBlockTuple;
using Common = cadmo::CommonTuningController<BvqBlockTuple, BvqBlockPointerTuple>;
using Remote = V9aGuiTuningController<BvqBlockTuple, BvqBlockPointerTuple>;
using Manager = v9a_coordinator::CommunicationManager;
// The two switches work separately: kParam turns on the provider's exchange of tuning data, kInput
// the controller's exchange of coordinates and use case. Either one alone makes the factories
// build the remote classes.
constexpr const char* kParam = "vendor.camera.debug.v9a_network.isp_tuning_param";
constexpr const char* kInput = "vendor.camera.debug.v9a_network.isp_input";

// A message is addressed by a tag, the hash of its link name: the protobuf type name in brackets,
// then an optional suffix such as an encoded use case. The literal values pin the hash, so a
// change to it shows here and not as messages that silently find no receiver.
TEST(LinkTag, IsTheReversedRolesHash) {
  EXPECT_EQ(LinkTag(""), 0x100000001B3ull);
  EXPECT_EQ(LinkTag("abc"), 0x7770914AAA4FE3C7ull);
  EXPECT_EQ(LinkTag("[kestcam.TuningUsecase]"), LinkTag(LinkName(TuningUsecase())));
  EXPECT_EQ(LinkName(TuningUsecase(), "SENSOR7"), "[kestcam.TuningUsecase]SENSOR7");
}

// The manager is one shared instance and the properties outlive a test, so both are reset before
// and after it; otherwise a connection, a queued payload or a switch would carry over. The link
// starts disconnected, and a test that needs it up says so.
class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::properties::Reset();
    manager()->ResetForTesting();
    AddSampleAndDefault(folder_);
  }
  void TearDown() override {
    platform::properties::Reset();
    manager()->ResetForTesting();
  }
  static Manager* manager() { return Manager::GetSharedInstance(); }
  // The raw provider pointer is taken before ownership moves into the controller, so provider_ may
  // be used only while the returned controller lives. Tests set the properties and the connection
  // first, because loading the use cases can already send messages.
  std::unique_ptr<Remote> Make() {
    auto provider = V9aguiTuningProvider::CreateTuningProvider(
        {folder_.path()}, brindlecove::TuningTreeSet::descriptor(), manager());
    EXPECT_TRUE(provider.ok()) << provider.status().ToString();
    provider_ = dynamic_cast<V9aguiTuningProvider*>(provider->get());
    return std::make_unique<Remote>("bvq-tuning-controller", kProduct, std::move(*provider),
                                    cadmo::internal::BuildBvqBlockNameMap(), &cadmo::internal::BuildBvqTuningBlocksTuple,
                                    &cadmo::brindlecove::IsSubBlockBypassed, manager());
  }
  // The default frame number 5 reappears in the messages that the first test expects.
  std::shared_ptr<cadmo::TuningPoint> Point(const Remote& c, int64_t frame = 5) {
    return c.CreateTuningPoint(SampleUseCase(), SampleInfo(), SampleCoordinates(), frame);
  }
  static const cadmo::CommonTuningPoint& AsCommon(const cadmo::TuningPoint& p) {
    return static_cast<const cadmo::CommonTuningPoint&>(p);
  }

  TuningFolder folder_;
  cadmo::testing::ProtocTool protoc_;
  platform::log::CaptureSink sink_;
  V9aguiTuningProvider* provider_ = nullptr;
};

// Messages are counted from at_load, because loading has already sent two. The tool's edit is
// delivered before the request and waits under its tag until the request exchanges that name, so
// the interpolated offsets are the edited 200.
TEST_F(RemoteTest, OneRequestExchangesInTheFixedOrder) {
  platform::properties::Set(kParam, "true");
  platform::properties::Set(kInput, "true");
  manager()->SetConnectedForTesting(true);
  auto c = Make();
  const size_t at_load = manager()->SentForTesting().size();
  EXPECT_EQ(at_load, 2u);  // one per loaded use case
  EXPECT_EQ(manager()->SentForTesting()[0].line, 53);

  // The tool edited the sample use case: its blc offsets become 200 and 220.
  const std::string key = provider_->EncodeUsecaseKey(SampleTuningUsecase());
  manager()->DeliverFromTool(
      LinkTag("[kestcam.TuningUsecaseData]" + key),
      protoc_.encode("kestcam.TuningUsecaseData",
                     "tuning_usecase { " + UsecaseText(SampleTuningUsecase()) + " } tuning_tree_set { " +
                         AnyText("kestcam.brindlecove.TuningTreeSet", FullTrees(200)) + " }"));
  auto bundle = c->Interpolate(Point(*c), {"BlcTuning", "WbTuning"});
  ASSERT_TRUE(bundle.ok()) << bundle.status().ToString();
  const auto& blc = static_cast<const cadmo::IspTuningBlock<brindlecove::BlcTuning>&>(
      *(*bundle)->GetBlock("BlcTuning"));
  EXPECT_FLOAT_EQ(blc.tuning().dynamic_param().offsets_r(0), 200);

  const auto sent = manager()->SentForTesting();
  ASSERT_EQ(sent.size(), at_load + 5);
  // One request sends the tuning data of its use case, then the coordinates and the use case, then
  // one message for each requested block in the order asked for. The first three carry the
  // request's frame 5, the block messages 1. File, line and class are compared too, so moving a
  // send call in the code changes these expectations.
  const struct {
    std::string name;
    const char* file;
    int line;
    uint32_t class_value;
    int32_t frame;
  } want[] = {
      {"[kestcam.TuningUsecaseData]" + key, "ispture/v9agui/v9agui_tuning_provider", 90, 256, 5},
      {"[kestcam.LevelCoordinates]", "ispture/v9agui/v9agui_tuning_controller", 140, 16, 5},
      {"[kestcam.TuningUsecase]", "ispture/v9agui/v9agui_tuning_controller", 143, 16, 5},
      {"[kestcam.brindlecove.BlcTuning]", "ispture/v9agui/v9agui_tuning_provider", 66, 256, 1},
      {"[kestcam.brindlecove.WbTuning]", "ispture/v9agui/v9agui_tuning_provider", 66, 256, 1},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    const auto& s = sent[at_load + i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(s.name, want[i].name);
    EXPECT_EQ(s.tag, LinkTag(want[i].name));
    EXPECT_EQ(s.file, want[i].file);
    EXPECT_EQ(s.line, want[i].line);
    EXPECT_EQ(s.class_value, want[i].class_value);
    EXPECT_EQ(s.frame_number, want[i].frame);
    EXPECT_EQ(s.data_type, 9u);
  }
  // The tool sent no use case of its own, so the message at offset 2 must hold the one from the
  // request.
  EXPECT_EQ(protoc_.decode("kestcam.TuningUsecase", sent[at_load + 2].bytes),
            "camera_sensor: 7\nsensor_mode: FULL_16_9_1080P_30FPS\ncamera_usecase: VIDEO_RECORDING\n");
}

// The manager is left disconnected. The check still returns a point, with the overrides filled
// from the request's own use case and nothing sent. Its fence is a new, unsignalled one, so
// whoever waits on the new point is not released by the old point's fence.
TEST_F(RemoteTest, ADownLinkGivesTheSamePointWithANewFence) {
  platform::properties::Set(kInput, "true");
  auto c = Make();
  auto p = Point(*c);
  auto checked = c->CheckUpdateTuningData(AsCommon(*p));
  ASSERT_TRUE(checked.ok());
  ASSERT_TRUE(checked->has_value());
  const cadmo::CommonTuningPoint& q = **checked;
  EXPECT_EQ(q.coordinates_, AsCommon(*p).coordinates_);
  EXPECT_EQ(q.camera_sensor_override_, 7u);
  EXPECT_EQ(q.sensor_mode_override_, FULL_16_9_1080P_30FPS);
  EXPECT_EQ(q.camera_usecase_override_, VIDEO_RECORDING);
  EXPECT_NE(q.GetFence(), p->GetFence());
  EXPECT_FALSE(q.GetFence()->IsSignalled());
  EXPECT_TRUE(manager()->SentForTesting().empty());
  // Even a point compared with itself counts as updated while kInput is on, so equal inputs cannot
  // be used to skip a request here.
  EXPECT_TRUE(*c->IsTuningPointUpdated(*p, *p));
}

TEST_F(RemoteTest, TheToolsOverridesTakeEffect) {
  platform::properties::Set(kInput, "true");
  manager()->SetConnectedForTesting(true);
  auto c = Make();
  EXPECT_TRUE(manager()->SentForTesting().empty());  // the provider's flag is clear
  LevelCoordinates coordinates;
  cadmo::ConvertToLevelCoordinates(SampleCoordinates(), &coordinates);
  // The message carries the frame count as a float and the tuning point as an integer; 7.9 is cut
  // to 7, not rounded to 8.
  coordinates.set_frame_count(7.9f);
  TuningUsecase usecase = SampleTuningUsecase();
  usecase.set_camera_sensor(22);
  manager()->DeliverFromTool(LinkTag("[kestcam.LevelCoordinates]"), coordinates.SerializeAsString());
  manager()->DeliverFromTool(LinkTag("[kestcam.TuningUsecase]"), usecase.SerializeAsString());
  auto checked = c->CheckUpdateTuningData(AsCommon(*Point(*c)));
  ASSERT_TRUE(checked.ok() && checked->has_value());
  EXPECT_EQ((*checked)->coordinates_.frame_count, 7);
  EXPECT_EQ((*checked)->camera_sensor_override_, 22u);

  // Converting a float outside the integer's range is undefined in C++, so the value has to be
  // clamped before the cast: -3e10 is below the 32-bit minimum of -2147483648 and becomes that
  // minimum.
  coordinates.set_frame_count(-3e10f);  // out of range: saturated
  manager()->DeliverFromTool(LinkTag("[kestcam.LevelCoordinates]"), coordinates.SerializeAsString());
  checked = c->CheckUpdateTuningData(AsCommon(*Point(*c)));
  EXPECT_EQ((*checked)->coordinates_.frame_count, std::numeric_limits<int32_t>::min());
}

// A payload that does not parse replaces nothing: not with what an earlier
// exchange, of this use case or another, left behind.
TEST_F(RemoteTest, APayloadThatDoesNotParseChangesNothing) {
  platform::properties::Set(kParam, "true");
  manager()->SetConnectedForTesting(true);
  auto c = Make();
  const std::string sample = provider_->EncodeUsecaseKey(SampleTuningUsecase());
  const TuningUsecase fallback = GetDefaultTuningUsecase(kProduct);
  const std::string other = provider_->EncodeUsecaseKey(fallback);
  // The two keys must differ, or both payloads would go to one tag and the test could not tell the
  // use cases apart.
  ASSERT_NE(sample, other);
  // A good payload comes first, so that there is an earlier result which a later failed parse
  // could wrongly pick up. CheckUpdateTuningUsecaseData returns true when an edit was taken in and
  // false when nothing changed.
  manager()->DeliverFromTool(
      LinkTag("[kestcam.TuningUsecaseData]" + sample),
      protoc_.encode("kestcam.TuningUsecaseData",
                     "tuning_tree_set { " + AnyText("kestcam.brindlecove.TuningTreeSet", FullTrees(200)) + " }"));
  EXPECT_TRUE(provider_->CheckUpdateTuningUsecaseData(SampleTuningUsecase(), 1));

  // Three 0xff bytes are an unfinished varint, so protobuf cannot read even the first field tag.
  manager()->DeliverFromTool(LinkTag("[kestcam.TuningUsecaseData]" + other), std::string("\xff\xff\xff", 3));
  EXPECT_FALSE(provider_->CheckUpdateTuningUsecaseData(fallback, 2));
  EXPECT_TRUE(sink_.Contains("Failed to unpack tuning_tree_set. Name: " + other));
  // A payload for the sample use case that does not parse leaves its trees too.
  manager()->DeliverFromTool(LinkTag("[kestcam.TuningUsecaseData]" + sample), std::string("\xff\xff\xff", 3));
  EXPECT_FALSE(provider_->CheckUpdateTuningUsecaseData(SampleTuningUsecase(), 3));
}

TEST_F(RemoteTest, UpdatesOfAnEmptyForestOrAForeignProvider) {
  platform::properties::Set(kParam, "true");
  // Built without a folder, this provider has no use case loaded, and an update has nothing to
  // replace.
  V9aguiTuningProvider empty(brindlecove::TuningTreeSet::descriptor(), manager());
  EXPECT_FALSE(empty.CheckUpdateTuningUsecaseData(SampleTuningUsecase(), 1));
  EXPECT_TRUE(sink_.Contains("ispture/v9agui/v9agui_tuning_provider:77 TuningForestMap is empty."));
  // Every frame asks again; the empty forest is said once.
  for (int frame = 2; frame <= 30; ++frame) EXPECT_FALSE(empty.CheckUpdateTuningUsecaseData(SampleTuningUsecase(), frame));
  size_t said = 0;
  for (const std::string& text : sink_.Texts()) said += text.find("TuningForestMap is empty.") != std::string::npos;
  EXPECT_EQ(said, 1u);

  // A provider of another type is accepted by the constructor; the mismatch comes back as an error
  // status from Interpolate.
  class Plain : public TuningProviderBase {};
  Remote c("r", kProduct, std::make_unique<Plain>(), cadmo::internal::BuildBvqBlockNameMap(),
           &cadmo::internal::BuildBvqTuningBlocksTuple, &cadmo::brindlecove::IsSubBlockBypassed, manager());
  auto p = c.CreateTuningPoint(SampleUseCase(), SampleInfo(), SampleCoordinates(), 1);
  EXPECT_EQ(c.Interpolate(p, {"BlcTuning"}).status().message(),
            "The tuning_provider is nullptr or not in V9aguiTuningProvider type");
}

// The viewfinder use case of the sample's sensor and mode, which a fallback map
// lets share the sample's tuning.
TuningUsecase SharingUsecase() {
  TuningUsecase u = SampleTuningUsecase();
  u.set_camera_usecase(VIEWFINDER);
  return u;
}

// The canonical use case owns the tuning and the supported one borrows it. Both tests add this
// file before Make, which loads the folder.
void AddSharingFallback(const TuningFolder& folder) {
  folder.AddText("sample.fallback_map.binarypb", "kestcam.TuningUsecaseMap",
                 "entries { canonical_usecase { " + UsecaseText(SampleTuningUsecase()) + " } supported_usecases { " +
                     UsecaseText(SharingUsecase()) + " } }");
}

// The sample's trees as the tool edits them: black-level offsets from `blc_base`
// and the black-level block switched on or off.
std::string EditedSample(float blc_base, bool blc_enabled) {
  std::string trees = FullTrees(blc_base);
  // The replaced text is 18 characters long. If FullTrees stops writing the block this way, find
  // returns npos and replace throws, so the helper cannot quietly hand out an edit that leaves the
  // block on.
  if (!blc_enabled) trees.replace(trees.find("blc { enable: true"), 18, "blc { enable: false");
  return "tuning_usecase { " + UsecaseText(SampleTuningUsecase()) + " } tuning_tree_set { " +
         AnyText("kestcam.brindlecove.TuningTreeSet", trees) + " }";
}

// An edit of the sample's tuning reaches the use case that falls back to it: a
// request the tool pins to that use case is tuned with the edit, and the block
// the edit switched off reads as off for it.
TEST_F(RemoteTest, AnEditReachesTheUseCasesThatShareTheEditedTuning) {
  AddSharingFallback(folder_);
  platform::properties::Set(kParam, "true");
  platform::properties::Set(kInput, "true");
  manager()->SetConnectedForTesting(true);
  auto c = Make();
  const std::string sample = "[kestcam.TuningUsecaseData]" + provider_->EncodeUsecaseKey(SampleTuningUsecase());
  // The edit is addressed to the owning use case, which is also the one the request is made for.
  // Since a request exchanges its tuning data before the use case, the edit is taken in first and
  // the pin then moves the request to the sharing use case, both within one call.
  manager()->DeliverFromTool(LinkTag(sample), protoc_.encode("kestcam.TuningUsecaseData", EditedSample(200, false)));
  manager()->DeliverFromTool(LinkTag("[kestcam.TuningUsecase]"), SharingUsecase().SerializeAsString());

  auto bundle = c->Interpolate(Point(*c), {"BlcTuning"});
  ASSERT_TRUE(bundle.ok()) << bundle.status().ToString();
  const auto& blc =
      static_cast<const cadmo::IspTuningBlock<brindlecove::BlcTuning>&>(*(*bundle)->GetBlock("BlcTuning"));
  EXPECT_FLOAT_EQ(blc.tuning().dynamic_param().offsets_r(0), 200);
  EXPECT_FALSE(blc.tuning().enable());

  LevelCoordinates coordinates;
  cadmo::ConvertToLevelCoordinates(SampleCoordinates(), &coordinates);
  // A point pinned by hand to the sharing use case, to ask IsBlockEnabled directly. WbTuning
  // staying on shows that the edit switched off one block and not the whole tree set.
  const cadmo::CommonTuningPoint sharing = GetOverriddenCommonTuningPoint(coordinates, SharingUsecase(),
                                                                          AsCommon(*Point(*c)));
  EXPECT_EQ(*c->IsBlockEnabled(sharing, "BlcTuning"), false);
  EXPECT_EQ(*c->IsBlockEnabled(sharing, "WbTuning"), true);
  // The use case that owns the tuning reads the same edit.
  EXPECT_FALSE(provider_->IsSubBlockEnabled(SampleTuningUsecase(), "BlcTuning", false));
}

// Requests on several threads, reading the tuning that a fallback shares both
// through the fills and through IsBlockEnabled (of the sharing and of the owning
// use case), while the tool's edits of it are taken in on another: every read sees one whole edit (its offsets and its
// switch agree), and after the last edit the sharing use case reads that one.
// Run under ThreadSanitizer, a read of a tree set that an edit replaces or
// frees shows as a report.
TEST_F(RemoteTest, EditsTakenInWhileRequestsReadTheSharedTuning) {
  AddSharingFallback(folder_);
  platform::properties::Set(kParam, "true");
  platform::properties::Set(kInput, "true");
  manager()->SetConnectedForTesting(true);
  auto c = Make();
  const std::string sample = "[kestcam.TuningUsecaseData]" + provider_->EncodeUsecaseKey(SampleTuningUsecase());
  // Edit k: offsets 100 + k (on the low gain node), black level on for even k.
  constexpr int kEdits = 40;
  // The payloads are encoded before the threads start, so the writer does nothing but deliver and
  // take in. The last one, k = 39, has offset 139 and, 39 being odd, the block off.
  std::vector<std::string> edits;
  for (int k = 0; k < kEdits; ++k) {
    edits.push_back(protoc_.encode("kestcam.TuningUsecaseData", EditedSample(100.f + k, k % 2 == 0)));
  }
  manager()->DeliverFromTool(LinkTag("[kestcam.TuningUsecase]"), SharingUsecase().SerializeAsString());
  LevelCoordinates coordinates;
  cadmo::ConvertToLevelCoordinates(SampleCoordinates(), &coordinates);
  const cadmo::CommonTuningPoint sharing = GetOverriddenCommonTuningPoint(coordinates, SharingUsecase(),
                                                                          AsCommon(*Point(*c)));

  const auto own_point = Point(*c);
  // Set after an edit was taken in, so a reader that sees kEdits knows its next fill must find the
  // last edit.
  std::atomic<int> edits_taken{0};
  std::atomic<int> torn{0}, failures{0};
  std::vector<std::thread> threads;
  // The tool's side: each edit is delivered and taken in by a request of the
  // owning use case (the link's own flag is cleared once it is taken).
  threads.emplace_back([&] {
    // An edit is taken in before the next is delivered, so none is overwritten while waiting, and
    // a false return is a real failure. The counter moves on even then, or the readers would not
    // end.
    for (int k = 0; k < kEdits; ++k) {
      manager()->DeliverFromTool(LinkTag(sample), edits[k]);
      if (!provider_->CheckUpdateTuningUsecaseData(SampleTuningUsecase(), k)) ++failures;
      edits_taken = k + 1;
    }
  });
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      // Reads until the last edit is in, and five more after it.
      int after_the_last = 0;
      // The count is raised before the fill, so a failing fill, which skips the rest through
      // continue, still brings the loop to its end.
      while (after_the_last < 5) {
        if (edits_taken.load() == kEdits) ++after_the_last;
        brindlecove::BlcTuning blc;
        CameraState state;
        state.mutable_level_coordinates()->set_real_gain(1.5f);
        if (!provider_->FillSubBlockTuning(SharingUsecase(), state, &blc, false, false).ok() ||
            blc.dynamic_param().offsets_r_size() == 0) {
          ++failures;
          continue;
        }
        // The sample's own trees (offsets 60, on) until the first edit is in.
        const int k = static_cast<int>(blc.dynamic_param().offsets_r(0)) - 100;
        const bool own = k == -40 && blc.enable();
        if (!own && (k < 0 || k >= kEdits || blc.enable() != (k % 2 == 0))) ++torn;
        // Only the status is tested, not the answer, since another edit may arrive between the
        // fill and these calls.
        if (!c->IsBlockEnabled(sharing, "BlcTuning").ok() || !c->IsBlockEnabled(*own_point, "BlcTuning").ok()) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  brindlecove::BlcTuning last;
  CameraState state;
  state.mutable_level_coordinates()->set_real_gain(1.5f);
  ASSERT_TRUE(provider_->FillSubBlockTuning(SharingUsecase(), state, &last, false, false).ok());
  EXPECT_FLOAT_EQ(last.dynamic_param().offsets_r(0), 100.f + kEdits - 1);
  EXPECT_EQ(*c->IsBlockEnabled(sharing, "BlcTuning"), (kEdits - 1) % 2 == 0);
}

// Here the requests themselves take in the updates, on whichever of the four threads comes first,
// while thread 0 delivers the same edit again on each of its 15 turns. Which offsets a request
// sees depends on timing, so the test asserts just that the 60 requests succeed. Failures are
// counted atomically and checked after the join.
TEST_F(RemoteTest, UpdatesRaceFillsSafely) {
  platform::properties::Set(kParam, "true");
  manager()->SetConnectedForTesting(true);
  auto c = Make();
  const std::string name = "[kestcam.TuningUsecaseData]" + provider_->EncodeUsecaseKey(SampleTuningUsecase());
  const std::string bytes = protoc_.encode(
      "kestcam.TuningUsecaseData", "tuning_tree_set { " + AnyText("kestcam.brindlecove.TuningTreeSet", FullTrees(90)) + " }");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        if (t == 0) manager()->DeliverFromTool(LinkTag(name), bytes);
        if (!c->Interpolate(Point(*c, i), {"BlcTuning", "CcmTuning"}).ok()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

// ---- Factories ----

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::properties::Reset();
    manager()->ResetForTesting();
  }
  void TearDown() override {
    platform::properties::Reset();
    manager()->ResetForTesting();
  }
  static Manager* manager() { return Manager::GetSharedInstance(); }
  // The two use cases in the given device folder.
  void Install(const std::string& device_dir) {
    // Copies the files of folder_ to a device path under the temporary root, so the folder must be
    // filled first. This form of copy_file throws when the target exists, so a directory can be
    // installed once per test.
    root_.MakeDirs(device_dir);
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      fs::copy_file(entry.path(), root_.Path(device_dir) / entry.path().filename());
    }
  }
  platform::device::testing::ScopedDeviceRoot root_;
  TuningFolder folder_;
  platform::log::CaptureSink sink_;
};

constexpr const char* kApex = "/apex/com.veltra.marlo.camera.hal/etc/lib64/camera/";
constexpr const char* kData = "/data/vendor/camera/etc/";

TEST_F(FactoryTest, ProvidersByProductDirectoryAndProperties) {
  AddSampleAndDefault(folder_);
  Install(kApex);
  using P = cadmo::ProductId;
  for (P product : {P::kProductA, P::kProductC, P::kProductH, P::kProductP}) {
    auto provider = cadmo::CreateTuningProvider(product, {});
    EXPECT_NE(dynamic_cast<brindlecove::TuningProvider*>(provider.get()), nullptr) << static_cast<int>(product);
  }
  // No provider is a null pointer, not an error status, so callers have to test for it.
  for (P product : {P::kProductD, P::kProductJ, P::kUnknown}) {
    EXPECT_EQ(cadmo::CreateTuningProvider(product, {}), nullptr) << static_cast<int>(product);
  }
  // Redirected: only the data folder is searched, and it is empty here.
  platform::properties::Set("vendor.camera.debug.redirect_tuning_binary", "true");
  EXPECT_EQ(cadmo::CreateTuningProvider(P::kProductC, {}), nullptr);
  EXPECT_TRUE(sink_.Contains("Redirecting tuning binary paths to /data/vendor/camera/etc/"));
  Install(kData);
  EXPECT_NE(cadmo::CreateTuningProvider(P::kProductC, {}), nullptr);

  for (const char* property : {kParam, kInput}) {
    // Resetting first leaves one switch on at a time and also drops the redirection set above.
    // Product D, refused a moment ago, now gets a provider: the remote one is chosen without
    // regard to the products served.
    platform::properties::Reset();
    platform::properties::Set(property, "true");
    auto remote = cadmo::CreateTuningProvider(P::kProductD, {});
    EXPECT_NE(dynamic_cast<V9aguiTuningProvider*>(remote.get()), nullptr) << property;
  }
}

TEST_F(FactoryTest, ControllersByProperties) {
  AddSampleAndDefault(folder_);
  Install(kApex);
  auto common = cadmo::CreateTuningController(kProduct, {});
  ASSERT_TRUE(common.ok());
  EXPECT_EQ((*common)->GetInstanceName(), "bvq-tuning-controller");
  EXPECT_EQ(dynamic_cast<Remote*>(common->get()), nullptr);
  ASSERT_NE(dynamic_cast<Common*>(common->get()), nullptr);
  auto point = (*common)->CreateTuningPoint(SampleUseCase(), SampleInfo(), SampleCoordinates(), 1);
  EXPECT_TRUE((*common)->Interpolate(point, {"BlcTuning"}).ok());

  for (const char* property : {kParam, kInput}) {
    platform::properties::Reset();
    platform::properties::Set(property, "true");
    auto remote = cadmo::CreateTuningController(kProduct, {});
    ASSERT_TRUE(remote.ok());
    EXPECT_NE(dynamic_cast<Remote*>(remote->get()), nullptr) << property;
  }
  // The value counts, not the presence: a property set to "false" leaves the common controller in
  // use.
  platform::properties::Reset();
  platform::properties::Set(kParam, "false");
  EXPECT_EQ(dynamic_cast<Remote*>(cadmo::CreateTuningController(kProduct, {})->get()), nullptr);

  // For a product without a provider the factory still returns a controller with an ok status. The
  // lack shows at the first Interpolate, so success here does not mean that tuning is available.
  auto unserved = cadmo::CreateTuningController(cadmo::ProductId::kProductD, {});
  ASSERT_TRUE(unserved.ok());
  EXPECT_EQ((*unserved)->Interpolate(point, {"BlcTuning"}).status().message(), "Invalid provider");
}

TEST(BlockRegistry, NamesIndicesAndFreshTuples) {
  const auto names = cadmo::internal::BuildBvqBlockNameMap();
  EXPECT_EQ(names.size(), 25u);
  // Names are looked up exactly: bare, without the package prefix, and with matching case. The
  // absent ones are given as -1.
  const struct {
    const char* name;
    int index;  // -1: absent
  } cases[] = {{"BlcTuning", 0}, {"GtnrSharpenerTuning", 8}, {"GtnrTuning", 9}, {"LscStatsTuning", 11},
               {"LscTuning", 12}, {"LtmTuning", 13}, {"LtmDeltaYTuning", 14}, {"WbTuning", 24},
               {"kestcam.brindlecove.BlcTuning", -1}, {"blctuning", -1}, {"BLCTUNING", -1}};
  for (const auto& tc : cases) {
    auto it = names.find(tc.name);
    EXPECT_EQ(it == names.end() ? -1 : static_cast<int>(it->second), tc.index) << tc.name;
  }
  // Every index names the block at that position of the tuple.
  auto tuple = cadmo::internal::BuildBvqTuningBlocksTuple();
  std::vector<std::string> tuple_names;
  // The fold over the comma operator visits the blocks in tuple order, so position i of
  // tuple_names is the name of block i. A block inserted in the tuple but not at the same place in
  // the map is caught by the loop below.
  std::apply([&](auto&... b) { (tuple_names.push_back(b.GetName()), ...); }, tuple);
  for (const auto& [name, index] : names) EXPECT_EQ(tuple_names[index], name);

  // A change to one tuple must not show in the next one built, or requests would share block
  // contents.
  std::get<0>(tuple).mutable_tuning()->set_enable(true);
  EXPECT_FALSE(std::get<0>(cadmo::internal::BuildBvqTuningBlocksTuple()).tuning().has_enable());
}

}  // namespace
}  // namespace kestcam
