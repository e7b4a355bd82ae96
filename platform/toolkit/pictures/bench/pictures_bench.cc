// The checks before the Lottie and SVG libraries read a document (nesting,
// what the library would build, characters, texts, filters, embedded
// pictures, drawing depth) with the library's load, against the library's
// own load of the same ordinary document (the baseline): the checks must not
// slow ordinary pictures.
#include <benchmark/benchmark.h>
#include <librsvg/rsvg.h>
#include <rlottie_capi.h>

#include <string>
#include <vector>

#include "testing/sysbench/goals.h"
#include "platform/toolkit/pictures/players.h"
#include "platform/toolkit/pictures/vector_picture.h"

namespace {

// A 200 × 200 animation of 60 frames, as loading spinners and confirmations
// are: 24 shape layers of a few grouped paths with keyframed transforms, a
// precomposition shown three times, a repeater of 6 copies.
std::string LottieDocument() {
  // Builds an animated property with keyframes at 0 and 60, the whole length of the animation. The
  // arguments are pasted in as JSON, so they must carry their own brackets, as "[0]" does.
  auto keyframed = [](const std::string& from, const std::string& to) {
    return R"({"a":1,"k":[{"t":0,"s":)" + from + R"(,"e":)" + to +
           R"(,"i":{"x":[0.4],"y":[1]},"o":{"x":[0.6],"y":[0]}},{"t":60,"s":)" + to + "}]}";
  };
  // Fades in, turns and grows while position and anchor stay fixed. The final angle is 30 * i
  // degrees, so layer 3 ends at 90 and layer 0 does not turn.
  auto transform = [&](int i) {
    return R"("ks":{"o":)" + keyframed("[0]", "[100]") + R"(,"r":)" + keyframed("[0]", "[" + std::to_string(30 * i) + "]") +
           R"(,"p":{"a":0,"k":[100,100,0]},"a":{"a":0,"k":[0,0,0]},"s":)" + keyframed("[80,80,100]", "[100,100,100]") + "}";
  };
  const std::string path =
      R"({"ty":"sh","ks":{"a":0,"k":{"i":[[0,0],[-5,0],[0,-5],[5,0]],"o":[[5,0],[0,5],[-5,0],[0,0]],)"
      R"("v":[[0,-20],[20,0],[0,20],[-20,0]],"c":true}}})";
  const std::string paint =
      R"({"ty":"st","c":{"a":0,"k":[0.1,0.4,0.9,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":4},"lc":2,"lj":2},)"
      R"({"ty":"fl","c":{"a":0,"k":[0.9,0.3,0.2,1]},"o":{"a":0,"k":100}},)"
      R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}})";
  // One group holding two copies of the path, an animated trim, a stroke, a fill and the group's
  // transform. Layer 0 alone adds the repeater, placed after the group because a repeater repeats
  // what comes before it in its list.
  auto shapeLayer = [&](int i) {
    return R"({"ty":4,"ind":)" + std::to_string(i + 1) + R"(,"nm":"layer )" + std::to_string(i) +
           R"(","ip":0,"op":60,"st":0,)" + transform(i) + R"(,"shapes":[{"ty":"gr","it":[)" + path + "," + path + "," +
           R"({"ty":"tm","s":)" + keyframed("[0]", "[100]") + R"(,"e":{"a":0,"k":100},"o":{"a":0,"k":0}},)" + paint +
           "]}" + (i == 0 ? R"(,{"ty":"rp","c":{"a":0,"k":6},"o":{"a":0,"k":0},"m":1,"tr":{"ty":"tr","p":{"a":0,"k":[10,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":60},"so":{"a":0,"k":100},"eo":{"a":0,"k":100}}})" : "") +
           "]}";
  };
  std::string precomposition;
  for (int i = 0; i < 4; ++i) precomposition += (i ? "," : "") + shapeLayer(i);
  std::string layers;
  for (int i = 0; i < 3; ++i) {
    // Indices from 100 keep these layers apart from the shape layers, numbered 1 to 24. The
    // trailing comma is valid JSON only because shape layers always follow.
    layers += R"({"ty":0,"ind":)" + std::to_string(100 + i) + R"(,"refId":"comp","w":200,"h":200,"ip":0,"op":60,"st":0,)" +
              transform(i) + "},";
  }
  for (int i = 0; i < 24; ++i) layers += (i ? "," : "") + shapeLayer(i);
  // By the counting in lottie_check.cc this makes 435 layers and shapes. A plain layer counts 8,
  // and layer 0 counts 44 because its group of 7 is repeated 6 times. The top list has 23 * 8 + 44
  // + 3 = 231, and the precomposition's 68 are added for each of its three showings.
  return R"({"v":"5.7.4","fr":30,"ip":0,"op":60,"w":200,"h":200,"nm":"spinner","ddd":0,"assets":[{"id":"comp","layers":[)" +
         precomposition + R"(]}],"layers":[)" + layers + "]}";
}

// A 96 × 96 illustration: a gradient, 40 paths, a few groups with
// transforms, a label.
std::string SvgDocument() {
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='96' viewBox='0 0 96 96'>"
      "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='#4285F4'/>"
      "<stop offset='1' stop-color='#34A853'/></linearGradient></defs>"
      "<style>.stroke { stroke: #202124; stroke-width: 1.5; fill: none }</style>"
      "<rect width='96' height='96' rx='12' fill='url(#g)'/>";
  // Four groups of ten paths, turned by 0, 90, 180 and 270 degrees about the centre of the
  // picture.
  for (int group = 0; group < 4; ++group) {
    svg += "<g transform='rotate(" + std::to_string(group * 90) + " 48 48)'>";
    for (int i = 0; i < 10; ++i) {
      // Start points run from (10, 20) to (37, 38), so no two paths in a group are the same.
      const std::string x = std::to_string(10 + i * 3), y = std::to_string(20 + i * 2);
      svg += "<path class='stroke' d='M" + x + " " + y + " C 30 10, 50 10, 60 " + y + " S 80 60, " + x +
             " 70 Z'/>";
    }
    svg += "</g>";
  }
  svg += "<text x='48' y='90' font-size='8' text-anchor='middle'>Weather</text></svg>";
  return svg;
}

// Built once, on first use, and kept for the life of the process, so the baseline and the checked
// load read identical text.
const std::string& Lottie() {
  static const std::string document = LottieDocument();
  return document;
}

const std::string& Svg() {
  static const std::string document = SvgDocument();
  return document;
}

// The library's own load: the document parsed into the library's model.
void BM_LottieLoad_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    Lottie_Animation* animation = lottie_animation_from_data(Lottie().c_str(), "", "");
    // Keeps the compiler from treating the result as unused and removing work from the loop.
    benchmark::DoNotOptimize(animation);
    // Freed in every iteration, so memory does not pile up and the release is part of the measured
    // time.
    lottie_animation_destroy(animation);
  }
}
BENCHMARK(BM_LottieLoad_Baseline)->Apply(sysbench::Interleaved);

void BM_LottieLoad_Checked(benchmark::State& state) {
  // Copied before the loop, so the conversion to bytes is not timed.
  const std::vector<uint8_t> bytes(Lottie().begin(), Lottie().end());
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::LottieComposition::Parse(bytes));
}
BENCHMARK(BM_LottieLoad_Checked)->Apply(sysbench::Interleaved);
// A ratio of 1.1 leaves the checks about a tenth of the library's own time: a load of 200 µs may
// take 220 µs when checked.
SYS_BENCHMARK_GOAL(BM_LottieLoad_Checked, sysbench::RatioAtMost(1.1));

void BM_SvgLoad_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    // The null error argument means a failure would show only as a null handle, so the document
    // has to stay valid SVG.
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Svg().data()), Svg().size(), nullptr);
    double width = 0, height = 0;
    rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height);
    benchmark::DoNotOptimize(width);
    // Drops the only reference, which frees the parsed document before the next iteration.
    g_object_unref(handle);
  }
}
BENCHMARK(BM_SvgLoad_Baseline)->Apply(sysbench::Interleaved);

void BM_SvgLoad_Checked(benchmark::State& state) {
  const std::vector<uint8_t> bytes(Svg().begin(), Svg().end());
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::ParseSvg(bytes));
}
BENCHMARK(BM_SvgLoad_Checked)->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_SvgLoad_Checked, sysbench::RatioAtMost(1.1));

}  // namespace
