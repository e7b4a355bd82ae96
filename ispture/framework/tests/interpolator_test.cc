// Tree interpolation: region search, blends of every field kind, nested levels,
// traversal paths and the exact error texts, over a test-only schema.
#include "ispture/framework/interpolator.h"

#include <algorithm>

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "interp_test.pb.h"
#include "platform/log/log.h"

namespace kestcam {
namespace {

using google::protobuf::TextFormat;

// The check is an EXPECT because ASSERT needs a function that returns void. Bad text therefore
// fails the test, but the caller goes on with whatever was parsed.
isptest::Params P(const std::string& text) {
  isptest::Params p;
  EXPECT_TRUE(TextFormat::ParseFromString(text, &p)) << text;
  return p;
}

// PackFrom stores a serialized copy of p with its type name in the node's Any. A leaf can thus
// hold a message of another type, and the mismatch shows only when the leaf is unpacked, which
// ErrorTexts relies on.
Node Leaf(float lower, float upper, const isptest::Params& p) {
  Node n;
  n.set_lower(lower);
  n.set_upper(upper);
  n.mutable_dynamic_param()->PackFrom(p);
  return n;
}

// Nodes go in as given, with no sorting, so callers list the regions in ascending order. Setting
// the type makes the top level present even without nodes, which is how ErrorTexts gets an empty
// level as distinct from a missing one.
TuningTree Tree(Level::Type type, std::vector<Node> nodes) {
  TuningTree t;
  t.set_enable(true);
  t.mutable_dynamic_top_level()->set_type(type);
  for (auto& n : nodes) *t.mutable_dynamic_top_level()->add_nodes() = n;
  return t;
}

CameraState InterpolationGainState(float gain) {
  CameraState s;
  s.mutable_level_coordinates()->set_real_gain(gain);
  return s;
}

// The gap runs from 1 to 3. Gain 2 gives t = (2 - 1) / (3 - 1) = 0.5, so f = 2 + 0.5 * 2 = 3 and
// r[1] = 2 + 0.5 * 4 = 4; gain 1.5 gives t = 0.25, so 2.5 and 3. On a bound, inside a region or
// beyond the outer ones, the nearest region's values come out unblended.
TEST(InterpolateTree, RegionSearchOnOneLevel) {
  const auto a = P("f: 2 r: [1, 2]"), b = P("f: 4 r: [3, 6]");
  const TuningTree tree = Tree(Level::GAIN, {Leaf(0, 1, a), Leaf(3, 4, b)});
  struct Case {
    float gain;
    float f;
    float r1;
  };
  const Case cases[] = {{2, 3, 4},     {1, 2, 2},   {0.5f, 2, 2}, {-1, 2, 2}, {5, 4, 6},
                        {3, 4, 6},     {3.5f, 4, 6}, {1.5f, 2.5f, 3}};
  for (const auto& c : cases) {
    isptest::Params out;
    ASSERT_TRUE(InterpolateTree(tree, InterpolationGainState(c.gain), &out).ok()) << c.gain;
    EXPECT_FLOAT_EQ(out.f(), c.f) << c.gain;
    EXPECT_FLOAT_EQ(out.r(1), c.r1) << c.gain;
  }
}

TEST(InterpolateTree, ASingleNodeAndATinyGapTakeTheFirstRegion) {
  isptest::Params out;
  // The state sets no colour temperature, yet a lone region still applies: there is no neighbour
  // to blend with.
  ASSERT_TRUE(InterpolateTree(Tree(Level::CCT, {Leaf(3000, 4000, P("f: 7"))}), CameraState(), &out).ok());
  EXPECT_EQ(out.f(), 7);
  // The gap is about 5e-7 wide and the gain lies near its middle, where a plain blend would give
  // about 5. The expected 1 pins that so narrow a gap yields the first region.
  const TuningTree tiny = Tree(Level::GAIN, {Leaf(0, 1, P("f: 1")), Leaf(1.0000005f, 2, P("f: 9"))});
  ASSERT_TRUE(InterpolateTree(tiny, InterpolationGainState(1.0000002f), &out).ok());
  EXPECT_EQ(out.f(), 1);
}

TEST(LinearInterpolateMessage, EachFieldKindBlendsOrKeepsTheFirstRegion) {
  isptest::Other other;
  other.set_f(1);
  isptest::Params a = P("f: 2 i: 2 b: true r: [0, 10] sub { x: 1 deep { y: 2 } } subs { x: 0 } subs { x: 4 }"
                        " old: 1 d: 1 present: 0"),
                  b = P("f: 4 i: 4 b: false r: [4, 20] sub { x: 3 deep { y: 6 } } subs { x: 8 } subs { x: 8 }"
                        " old: 5 d: 5 present: 8");
  // The two Any payloads differ in f, so the check on value() below can tell the first region's
  // bytes from the second's.
  a.mutable_any()->PackFrom(other);
  other.set_f(2);
  b.mutable_any()->PackFrom(other);
  isptest::Params out;
  // A blended value is a + 0.25 * (b - a): r[1] is 10 + 0.25 * 10 = 12.5 and subs[1].x is 4 + 0.25
  // * 4 = 5. Sub-messages blend field by field at both depths, repeated ones index by index.
  ASSERT_TRUE(LinearInterpolateMessage(a, b, 0, 4, 1, &out));  // t = 0.25
  EXPECT_FLOAT_EQ(out.f(), 2.5f);
  EXPECT_EQ(out.i(), 2);
  EXPECT_TRUE(out.b());
  EXPECT_FLOAT_EQ(out.r(0), 1);
  EXPECT_FLOAT_EQ(out.r(1), 12.5f);
  EXPECT_FLOAT_EQ(out.sub().x(), 1.5f);
  EXPECT_FLOAT_EQ(out.sub().deep().y(), 3);
  EXPECT_FLOAT_EQ(out.subs(0).x(), 2);
  EXPECT_FLOAT_EQ(out.subs(1).x(), 5);
  // Reflection reads the field without its generated accessor, which can raise a deprecation
  // warning at compile time.
  const auto* old = out.GetDescriptor()->FindFieldByName("old");
  EXPECT_EQ(out.GetReflection()->GetFloat(out, old), 1);  // deprecated: never blended
  EXPECT_EQ(out.d(), 1);         // double: kept
  EXPECT_EQ(out.any().value(), a.any().value());  // an Any is strings and bytes
  EXPECT_FLOAT_EQ(out.present(), 2);
}

// A value outside the gap is clamped to the nearer end, not extrapolated: -3 would otherwise give
// 2 + (-3) * 2 = -4. The refusals return false and leave a log line that names the reason.
TEST(LinearInterpolateMessage, EndsOfTheGapAndRefusals) {
  const auto a = P("f: 2"), b = P("f: 4");
  isptest::Params out;
  ASSERT_TRUE(LinearInterpolateMessage(a, b, 0, 1, -3, &out));
  EXPECT_EQ(out.f(), 2);
  ASSERT_TRUE(LinearInterpolateMessage(a, b, 0, 1, 7, &out));
  EXPECT_EQ(out.f(), 4);
  // The sink has to exist before the refused calls, since it collects the lines they log.
  platform::log::CaptureSink sink;
  EXPECT_FALSE(LinearInterpolateMessage(a, b, 0, 1, 0.5f, nullptr));
  isptest::Other other;
  EXPECT_FALSE(LinearInterpolateMessage(a, b, 0, 1, 0.5f, &other));
  EXPECT_TRUE(sink.Contains("Output messages pointer is nullptr."));
  EXPECT_TRUE(sink.Contains("Input and output messages are not the same type."));
}

// When the second region is shorter, the whole field keeps the first region's elements, even at
// indices both have: subs[0].x stays 0 where a blend would give 4. The call still succeeds.
TEST(LinearInterpolateMessage, SizeMismatchesKeepTheFirstRegionAndAreLogged) {
  platform::log::CaptureSink sink;
  // b has fewer repeated floats and fewer repeated messages than a.
  const auto a = P("f: 0 r: [1, 2, 3] subs { x: 0 } subs { x: 4 }"), b = P("f: 8 r: [5] subs { x: 8 }");
  isptest::Params out;
  ASSERT_TRUE(LinearInterpolateMessage(a, b, 0, 1, 0.5f, &out));
  EXPECT_FLOAT_EQ(out.f(), 4);  // other fields still blend
  EXPECT_EQ(out.r_size(), 3);
  EXPECT_EQ(out.r(2), 3);
  ASSERT_EQ(out.subs_size(), 2);
  EXPECT_EQ(out.subs(0).x(), 0);
  EXPECT_EQ(out.subs(1).x(), 4);
  EXPECT_TRUE(sink.Contains("Mismatched sizes found at the repeated field isptest.Params.r"));
  EXPECT_TRUE(sink.Contains("Mismatched sizes found at the repeated field isptest.Params.subs"));
}

// A tree is blended on every frame: a mismatch between two of its regions is
// logged on the first frame, not on each one; another pair of regions (another
// tree's, or the same field of another size) is logged on its own first frame.
TEST(InterpolateTree, ASizeMismatchIsLoggedOnceAcrossFrames) {
  platform::log::CaptureSink sink;
  const auto a = P("f: 0 r: [1, 2, 3] subs { x: 0 } subs { x: 4 }"), b = P("f: 8 r: [5] subs { x: 8 }");
  const TuningTree first = Tree(Level::GAIN, {Leaf(10, 11, a), Leaf(13, 14, b)});
  // Same messages as in the first tree, only the bounds differ. Suppressing repeats by field and
  // sizes alone would lose this tree's lines.
  const TuningTree second = Tree(Level::GAIN, {Leaf(20, 21, a), Leaf(23, 24, b)});
  // The bounds are those of the first tree and subs has the same sizes, so only r, now 3 against 2
  // elements instead of 3 against 1, counts as new.
  const TuningTree other_size = Tree(Level::GAIN, {Leaf(10, 11, a), Leaf(13, 14, P("r: [5, 6] subs { x: 8 }"))});
  auto count = [&sink](const std::string& field) {
    const std::string line = "Mismatched sizes found at the repeated field isptest.Params." + field;
    const auto texts = sink.Texts();
    // Comparing the end of the line ignores any prefix the log adds and does not count a longer
    // field name that starts with the same text.
    return std::count_if(texts.begin(), texts.end(), [&line](const std::string& text) {
      return text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0;
    });
  };
  struct Step {
    const char* what;
    const TuningTree* tree;
    float gain;
    int frames;
    long r, subs;  // the lines logged so far
  };
  // The order of the steps matters: one sink collects them all, so each expected count includes
  // the lines of the steps before it.
  const Step steps[] = {
      {"first tree, 100 frames", &first, 12, 100, 1, 1},
      {"first tree, another value in the same gap", &first, 12.5f, 100, 1, 1},
      {"second tree", &second, 22, 100, 2, 2},
      // r of another size is a new mismatch; subs is the same one again.
      {"the first tree with r of another size", &other_size, 12, 100, 3, 2},
  };
  for (const Step& step : steps) {
    for (int frame = 0; frame < step.frames; ++frame) {
      isptest::Params out;
      const cadmo::Status s = InterpolateTree(*step.tree, InterpolationGainState(step.gain), &out);
      ASSERT_TRUE(s.ok()) << step.what << ": " << s.message();
      ASSERT_EQ(out.r_size(), 3) << step.what;  // the first region's, whole
      EXPECT_FLOAT_EQ(out.r(2), 3) << step.what;
    }
    EXPECT_EQ(count("r"), step.r) << step.what;
    EXPECT_EQ(count("subs"), step.subs) << step.what;
  }
}

// The opposite case to a shorter second region: the first region sets the length and the surplus
// element, 100, is dropped without a log line. The common ones blend at t = 0.5, 0 with 8 to 4 and
// 4 with 8 to 6.
TEST(LinearInterpolateMessage, MoreElementsInTheSecondRegionBlendTheCommonOnes) {
  platform::log::CaptureSink sink;
  const auto a = P("subs { x: 0 } subs { x: 4 }"), b = P("subs { x: 8 } subs { x: 8 } subs { x: 100 }");
  isptest::Params out;
  ASSERT_TRUE(LinearInterpolateMessage(a, b, 0, 1, 0.5f, &out));
  ASSERT_EQ(out.subs_size(), 2);
  EXPECT_FLOAT_EQ(out.subs(0).x(), 4);
  EXPECT_FLOAT_EQ(out.subs(1).x(), 6);
  EXPECT_FALSE(sink.Contains("Mismatched sizes"));
}

TEST(InterpolateTree, NestedLevelsBlendTheInnerResults) {
  // Gain on top; each gain region holds a colour-temperature level.
  Node low, high;
  low.set_lower(0);
  low.set_upper(1);
  low.mutable_child_level()->set_type(Level::CCT);
  *low.mutable_child_level()->add_nodes() = Leaf(0, 3000, P("f: 0"));
  *low.mutable_child_level()->add_nodes() = Leaf(5000, 6000, P("f: 10"));
  high.set_lower(3);
  high.set_upper(4);
  high.mutable_child_level()->set_type(Level::CCT);
  *high.mutable_child_level()->add_nodes() = Leaf(0, 3000, P("f: 20"));
  *high.mutable_child_level()->add_nodes() = Leaf(5000, 6000, P("f: 40"));
  // Both axes sit halfway in their gaps. At 4000 the inner levels give 5 and 30, and gain 2 then
  // blends those two to 17.5.
  const TuningTree tree = Tree(Level::GAIN, {low, high});
  CameraState state = InterpolationGainState(2);
  state.mutable_level_coordinates()->set_cct(4000);
  isptest::Params out;
  ASSERT_TRUE(InterpolateTree(tree, state, &out).ok());
  EXPECT_FLOAT_EQ(out.f(), (5 + 30) / 2.0f);
}

TEST(InterpolateTree, ErrorTexts) {
  isptest::Params out;
  // This node has neither a child level nor a packed message, only an index, and is reported like
  // an empty level.
  Node index_leaf;
  index_leaf.set_dynamic_param_index(3);
  Node empty_child;
  // The call is made for its side effect: it marks the child level present while leaving it
  // without nodes.
  empty_child.mutable_child_level();
  Node wrong_type = Leaf(0, 1, P(""));
  isptest::Other other;
  wrong_type.mutable_dynamic_param()->PackFrom(other);
  TuningTree no_top;
  no_top.set_enable(true);
  TuningTree unknown = Tree(Level::UNKNOWN, {Leaf(0, 1, P(""))});
  TuningTree eleven = Tree(static_cast<Level::Type>(11), {Leaf(0, 1, P(""))});
  struct Case {
    const char* what;
    TuningTree tree;
    float gain;
    std::string message;
  };
  // Only the last case needs a gain inside a gap. At 2, between 1 and 3, both regions are
  // unpacked, and the first must succeed for the second one's error to appear.
  const Case cases[] = {
      {"no top level", no_top, 0, "Tree does not have dynamic_top_level."},
      {"empty level", Tree(Level::GAIN, {}), 0, "Empty level. isptest.Params"},
      {"unknown axis", unknown, 0, "Unexpected node type: UNKNOWN"},
      {"a type the enum lacks", eleven, 0, "Unexpected node type: "},
      {"an index leaf", Tree(Level::GAIN, {index_leaf}), 0, "Empty level. isptest.Params"},
      {"a child level without nodes", Tree(Level::GAIN, {empty_child}), 0, "Empty level. isptest.Params"},
      {"first region of another type", Tree(Level::GAIN, {wrong_type}), 0,
       "Failed to Unpack first_region. isptest.Params"},
      {"second region of another type", Tree(Level::GAIN, {Leaf(0, 1, P("")), [&] {
         Node n = wrong_type;
         n.set_lower(3);
         n.set_upper(4);
         return n;
       }()}),
       2, "Failed to Unpack second_region. isptest.Params"},
  };
  for (const auto& c : cases) {
    const cadmo::Status s = InterpolateTree(c.tree, InterpolationGainState(c.gain), &out);
    EXPECT_EQ(s.code(), cadmo::StatusCode::kInvalidArgument) << c.what;
    EXPECT_EQ(s.message(), c.message) << c.what;
  }
  // The tree is empty as well, so this also pins that the output pointer is checked before the
  // levels.
  EXPECT_EQ(InterpolateTree(Tree(Level::GAIN, {}), CameraState(), nullptr).message(),
            "out_dynamic_msg is nullptr.");
}

TEST(TraverseMutableMessageWithPath, VisitsDeclaredFieldsWithNamesAndPaths) {
  isptest::Params p = P("subs { x: 1 } subs { x: 2 deep { y: 3 } }");
  std::vector<std::string> seen;
  // The callback also gets fields that are not set, such as f here, so the expected list follows
  // the schema and not the contents of p.
  TraverseMutableMessageWithPath(&p, [&](std::string* name, std::vector<MutableTraversalPathNode>* path,
                                         const google::protobuf::FieldDescriptor*, google::protobuf::Message*) {
    seen.push_back(*name + "=" + GetFieldPath(path->begin(), path->end()));
    return true;
  });
  // Unset singular messages (sub, any) are not entered; repeated elements are,
  // with their indices in the path but not in the name.
  const std::vector<std::string> expected = {
      "f=f", "i=i", "b=b", "r=r", "sub=sub", "subs=subs",
      "subs.x=subs[0].x", "subs.deep=subs[0].deep",
      "subs.x=subs[1].x", "subs.deep=subs[1].deep", "subs.deep.y=subs[1].deep.y",
      "old=old", "any=any", "d=d", "present=present"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace kestcam
