// Load of a 50-file tuning folder against plain parsing of the same files, and
// the per-frame fill of every block of a tree set against copying their first
// leaves. The frame counter is the fill's share of a 16.7 ms frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "ispture/framework/testing/tuning_folder.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/log/log.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using kestcam::brindlecove::TuningTreeSet;

// One frame at about 60 frames a second. The frame_share counters form budget times iterations
// over elapsed time and then invert it, so a fill of all blocks that takes 1.67 ms reports 0.1.
constexpr double kFrameBudgetSeconds = 0.0167;

// Every float gets a value; repeated floats get `n` entries; sub-messages (other
// than Any) are filled recursively, repeated ones with one element.
void Fill(Message* m, float value, int n, int depth = 0) {
  const auto* r = m->GetReflection();
  for (int i = 0; i < m->GetDescriptor()->field_count(); ++i) {
    const FieldDescriptor* f = m->GetDescriptor()->field(i);
    // Fields that are neither float nor message keep their defaults.
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
      if (f->is_repeated()) {
        // Entries rise by one: a value of 1 with n = 9 gives 1 to 9.
        for (int k = 0; k < n; ++k) r->AddFloat(m, f, value + k);
      } else {
        r->SetFloat(m, f, value);
      }
    } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && depth < 3 &&
               f->message_type()->full_name() != "google.protobuf.Any") {
      // The depth limit ends the recursion for message types that contain themselves: the
      // outermost message is depth 0, and those at depth 3 get no sub-messages.
      Fill(f->is_repeated() ? r->AddMessage(m, f) : r->MutableMessage(m, f), value, n, depth + 1);
    }
  }
}

// Turns a snake_case field name into a qualified CamelCase prefix, so "ab_cd" becomes
// "kestcam.brindlecove.AbCd". Callers append StaticParam, DynamicParam or Tuning, so the benchmark
// depends on the block messages following this naming.
std::string BlockName(const std::string& field) {
  std::string out;
  bool upper = true;
  for (char c : field) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(c)) : c;
      upper = false;
    }
  }
  return "kestcam.brindlecove." + out;
}

// Looks the type up by full name among the generated messages linked into the binary; the caller
// owns the new message.
std::unique_ptr<Message> NewOf(const std::string& name) {
  const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(name);
  return std::unique_ptr<Message>(kestcam::TuningProviderBase::CreateDynamicMessage(d));
}

// Every tree of the set: gain levels of three nodes, each holding a colour-temperature
// level of three leaves.
TuningTreeSet FullTreeSet() {
  TuningTreeSet set;
  const Descriptor* d = set.GetDescriptor();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    // The cast requires every field of TuningTreeSet to be a single TuningTree; a field of another
    // kind would break this loop.
    auto* tree = static_cast<kestcam::TuningTree*>(set.GetReflection()->MutableMessage(&set, f));
    const std::string block = BlockName(f->name());
    tree->set_enable(true);
    auto static_param = NewOf(block + "StaticParam");
    Fill(static_param.get(), 1, 9);
    tree->mutable_static_param()->PackFrom(*static_param);
    kestcam::Level* top = tree->mutable_dynamic_top_level();
    top->set_type(kestcam::Level::GAIN);
    // The ranges leave gaps, such as gain 2 to 4 and colour temperature 3000 to 4000, so that a
    // coordinate can fall between two nodes and force a blend.
    const float gains[][2] = {{1, 2}, {4, 8}, {16, 32}};
    const float ccts[][2] = {{2000, 3000}, {4000, 5000}, {6000, 7000}};
    for (auto [glo, ghi] : gains) {
      kestcam::Node* g = top->add_nodes();
      g->set_lower(glo);
      g->set_upper(ghi);
      g->mutable_child_level()->set_type(kestcam::Level::CCT);
      for (auto [clo, chi] : ccts) {
        kestcam::Node* c = g->mutable_child_level()->add_nodes();
        c->set_lower(clo);
        c->set_upper(chi);
        auto dynamic = NewOf(block + "DynamicParam");
        // Gives the nine leaves different values, so blends mix unequal numbers: gain 1 with 2000
        // starts at 3, and gain 4 with 2000 starts at 6. Repeated floats get 33 entries.
        Fill(dynamic.get(), glo + clo / 1000, 33);
        c->mutable_dynamic_param()->PackFrom(*dynamic);
      }
    }
  }
  return set;
}

// Writes fifty files that hold the same tree set under different use cases, and keeps their paths
// for the plain parsing run.
class Folder {
 public:
  Folder() {
    const TuningTreeSet set = FullTreeSet();
    for (int i = 0; i < 50; ++i) {
      kestcam::TuningUsecaseData data;
      // Sensor and use case together make each file's key unique: files 0 to 24 are sensor 1 and
      // files 25 to 49 sensor 2, each with use cases 1 to 25. File 27, for example, is sensor 2
      // with use case 3.
      data.mutable_tuning_usecase()->set_camera_sensor(1 + i / 25);
      data.mutable_tuning_usecase()->set_sensor_mode(kestcam::FULL_16_9_1080P_30FPS);
      data.mutable_tuning_usecase()->set_camera_usecase(static_cast<kestcam::CameraUsecase>(1 + i % 25));
      data.mutable_tuning_tree_set()->PackFrom(set);
      const std::string name = "usecase_" + std::to_string(i) + ".binarypb";
      folder_.AddBytes(name, data.SerializeAsString());
      paths_.push_back(folder_.file(name));
    }
  }
  const std::string& dir() const { return folder_.path(); }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  cadmo::testing::TuningFolder folder_{"isp_bench"};
  std::vector<std::string> paths_;
};

class QuietProvider : public kestcam::TuningProviderBase {};

// Parses in two stages, as the tree set is packed in an Any: first the outer message, then the set
// inside it. Writing the folder is not timed.
void BM_ParseFiftyFiles(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) {
    for (const auto& path : folder.paths()) {
      kestcam::TuningUsecaseData data;
      TuningTreeSet set;
      (void)cadmo::ReadBinaryProto(path, &data).ok();
      benchmark::DoNotOptimize(data.tuning_tree_set().UnpackTo(&set));
    }
  }
}
BENCHMARK(BM_ParseFiftyFiles)->Unit(benchmark::kMillisecond);

void BM_LoadFiftyFiles(benchmark::State& state) {
  Folder folder;
  platform::log::CaptureSink quiet;
  for (auto _ : state) {
    // A new provider in each iteration makes every load start from nothing; its destruction is
    // timed too.
    QuietProvider provider;
    benchmark::DoNotOptimize(provider.Load({folder.dir()}, TuningTreeSet::descriptor(), nullptr).ok());
    // Drops the messages captured during this load, so they do not pile up over the iterations.
    quiet.Clear();
  }
}
BENCHMARK(BM_LoadFiftyFiles)->Unit(benchmark::kMillisecond);

// Everything a frame fill needs, prepared outside the timed loops. The folder is declared before
// the provider because the constructor loads from it.
struct FrameSetUp {
  FrameSetUp() : folder() {
    // Lives only until the constructor returns, so it covers the load and not the timed fills.
    platform::log::CaptureSink quiet;
    (void)provider.Load({folder.dir()}, TuningTreeSet::descriptor(), nullptr).ok();
    // These three fields must match a key that Folder wrote; sensor 1 selects among files 0 to 24.
    usecase.set_camera_sensor(1);
    usecase.set_sensor_mode(kestcam::FULL_16_9_1080P_30FPS);
    usecase.set_camera_usecase(kestcam::VIEWFINDER);
    // In the gaps of both levels: every block blends three times.
    camera.mutable_level_coordinates()->set_real_gain(3);
    // With gain 3 and 3500, the neighbours are gain nodes 1-2 and 4-8, each with colour nodes
    // 2000-3000 and 4000-5000. That makes one colour blend under each gain node and then one blend
    // across gain.
    camera.mutable_level_coordinates()->set_cct(3500);
    const Descriptor* d = TuningTreeSet::descriptor();
    // One message per tree, reused for every frame.
    for (int i = 0; i < d->field_count(); ++i) blocks.push_back(NewOf(BlockName(d->field(i)->name()) + "Tuning"));
  }
  Folder folder;
  QuietProvider provider;
  kestcam::TuningUsecase usecase;
  kestcam::CameraState camera;
  std::vector<std::unique_ptr<Message>> blocks;
};

void BM_InterpolateAllBlocks_Baseline(benchmark::State& state) {
  FrameSetUp s;
  for (auto _ : state) {
    // The disabled path: unpack the first leaf, no blending.
    for (auto& block : s.blocks) {
      // Each fill starts from an empty message; the clearing is part of the measured time in both
      // fill benchmarks.
      block->Clear();
      benchmark::DoNotOptimize(s.provider.FillSubBlockTuning(s.usecase, s.camera, block.get(), true, true).ok());
    }
  }
  // Seconds per fill of all blocks, divided by the frame budget.
  state.counters["frame_share"] = benchmark::Counter(
      kFrameBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InterpolateAllBlocks_Baseline)->Unit(benchmark::kMicrosecond);

void BM_InterpolateAllBlocks(benchmark::State& state) {
  FrameSetUp s;
  for (auto _ : state) {
    for (auto& block : s.blocks) {
      block->Clear();
      // Differs from the baseline only in the last argument, false here, so the gap between the
      // two results is the cost of finding and blending the leaves.
      benchmark::DoNotOptimize(s.provider.FillSubBlockTuning(s.usecase, s.camera, block.get(), true, false).ok());
    }
  }
  // Seconds per fill of all blocks, divided by the frame budget.
  state.counters["frame_share"] = benchmark::Counter(
      kFrameBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InterpolateAllBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
