// Speaker scoring, adaptation and the serialized speaker model.
#include "speechfront/hotword/speaker_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "platform/log/log.h"

namespace speech_fendle {
namespace {

// A verifier with 8-value d-vectors and two slots; threshold 0.5, adapt 0.75,
// authenticate 0.9, one interval [0.5, 0.75).
struct Verifier {
  // The arena is declared first among the members, so it exists before this body runs and can back
  // the params, the state and every slot. Dimension and slot count shape the state and slots,
  // while dvector_type goes into the params and later picks how Score pools its steps. Id 42 and
  // type 0 are what a serialized model has to carry to load into a default verifier.
  explicit Verifier(int32_t dimension = 8, int32_t slot_count = 2, int32_t dvector_type = 0) {
    ConfidenceIntervalConfig interval{7, 0.5f, 0.75f};
    DeepVerifierConfig c{};
    c.id = 42;
    c.threshold = 0.5f;
    c.dvector_type = dvector_type;
    c.adaptation_threshold = 0.75f;
    c.authentication_threshold = 0.9f;
    c.num_intervals = 1;
    c.intervals = &interval;
    c.offset_from_last_hotword_target_for_rewind = -1;
    params = CreateVerifierParams(c, arena);
    state = CreateVerifierState(*params, dimension, slot_count, arena);
    for (int32_t i = 0; i < slot_count; ++i) slots.push_back(CreateVerifierModelSlot(*params, *state, arena));
  }
  // Params, state and slots were all created from the arena and go with it; the slots vector holds
  // plain pointers and owns nothing.
  ~Verifier() { arena.Destroy(); }

  // One pooled step per output vector, then the scores.
  void Score(const std::vector<std::vector<int16_t>>& steps) {
    // Without the reset, steps from an earlier Score would be pooled into this d-vector: in the
    // adaptation test, {30, 40} followed by {-30, 10} would average to {0, 25} before any folding.
    ResetVerifierState(*state);
    for (const auto& step : steps) {
      // The pooling takes 16-bit words as unsigned. Negative values wrap here, -10 to 65526, and
      // the pooling tests expect them back as negative, so the bits are read as signed.
      std::vector<uint16_t> out(step.begin(), step.end());
      PoolSpeakerOutputs(out.data(), params->dvector_type, *state);
    }
    ScoreSpeakers(*params, slots.data(), static_cast<int32_t>(slots.size()), *state);
  }
  // Writes a trained slot directly, without going through adaptation, so a test can choose exact
  // activations. The vector must not be longer than the verifier's dimension. A train count of 1
  // is what makes scoring consider the slot.
  void Train(int slot, std::vector<int8_t> a) {
    std::copy(a.begin(), a.end(), slots[slot]->activations);
    slots[slot]->train_count = 1;
    int32_t sum = 0;
    for (int8_t v : a) sum += v * v;
    // Scoring relies on the stored norm, so it has to match the activations. It is rounded to a
    // whole number: {3, 4} gives exactly 5, while 1 to 8 sum to 204 in squares and give 14.
    slots[slot]->magnitude = static_cast<int16_t>(std::lround(std::sqrt(sum)));
  }

  SpeechArena arena = SpeechArena::Create();
  VerifierParams* params = nullptr;
  VerifierState* state = nullptr;
  std::vector<VerifierModelSlot*> slots;
};

// A score is the dot product times 256 over the product of both norms, cut to a whole number, kept
// at 0 or above and reported divided by 256. For {3, 4} against {6, 8} that is 50 x 256 / (5 x 10)
// = 256, or 1.0. The flags then follow from comparing it with 0.5, 0.75 and 0.9.
TEST(SpeakerModel, CosineScoresInQ8) {
  struct Case {
    std::string name;
    std::vector<int8_t> slot0;  // empty: untrained
    std::vector<int16_t> dvector;
    float score0;
    int best;
    bool detected, adapt, authenticated, interval;
  };
  // Sums of squares are perfect squares, so norms are exact: 3,4 -> 5.
  const std::vector<Case> cases = {
      {"equal vectors score 256", {3, 4, 0, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0, 0, 0}, 1.0f, 0,
       true, true, true, false},
      {"scaled vectors score 256", {3, 4, 0, 0, 0, 0, 0, 0}, {6, 8, 0, 0, 0, 0, 0, 0}, 1.0f, 0,
       true, true, true, false},
      {"orthogonal vectors score 0", {3, 4, 0, 0, 0, 0, 0, 0}, {4, -3, 0, 0, 0, 0, 0, 0}, 0.0f, 0,
       false, false, false, false},
      {"opposite vectors clamp at 0", {3, 4, 0, 0, 0, 0, 0, 0}, {-3, -4, 0, 0, 0, 0, 0, 0}, 0.0f,
       0, false, false, false, false},
      // dot 12, norms 5 x 5: 12 x 256 / 25 = 122 -> below 0.5
      {"partial overlap", {3, 4, 0, 0, 0, 0, 0, 0}, {0, 3, 4, 0, 0, 0, 0, 0}, 122 / 256.0f, 0,
       false, false, false, false},
      // dot 15, norms 5 x 5: 15 x 256 / 25 = 153, inside [128, 192)
      {"inside the interval", {3, 4, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0},
       153 / 256.0f, 0, true, false, false, true},
      {"untrained slots never become best", {}, {3, 4, 0, 0, 0, 0, 0, 0}, 0.0f, -1, false, false,
       false, false},
      {"a zero d-vector scores 0", {3, 4, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0f, 0,
       false, false, false, false},
  };
  for (const Case& c : cases) {
    Verifier v(8, 2);
    if (!c.slot0.empty()) v.Train(0, c.slot0);
    v.Score({c.dvector});
    EXPECT_FLOAT_EQ(v.state->scores[0], c.score0) << c.name;
    EXPECT_EQ(v.state->scores[1], 0.0f) << c.name;  // slot 1 untrained
    // A trained slot is best even with a score of 0. As ties go to the later slot, untrained slot
    // 1 would win those cases if it were not passed over.
    EXPECT_EQ(v.state->best_speaker, c.best) << c.name;
    EXPECT_EQ(v.state->speaker_detected != 0, c.detected) << c.name;
    EXPECT_EQ(v.state->should_adapt != 0, c.adapt) << c.name;
    EXPECT_EQ(v.state->authenticated != 0, c.authenticated) << c.name;
    EXPECT_EQ(v.state->intervals[0].fired != 0, c.interval) << c.name;
  }
}

// The interval includes its left bound and excludes its right one, so 128 fires and 192 does not.
TEST(SpeakerModel, IntervalBoundsAndTies) {
  // Norms of 8 on both sides: dot 32 scores 128, dot 48 scores 192.
  for (const auto& [dvector, score, fired] :
       std::vector<std::tuple<std::vector<int16_t>, int, bool>>{
           {{4, 4, 0, 0, 4, 4, 0, 0}, 128, true}, {{4, 4, 4, 0, 4, 0, 0, 0}, 192, false}}) {
    Verifier v(8, 2);
    v.Train(0, {4, 4, 4, 4, 0, 0, 0, 0});
    v.Score({dvector});
    // Dividing by 256 is exact in a float, so multiplying back allows a plain equality check.
    EXPECT_EQ(v.state->scores[0] * 256, score);
    EXPECT_EQ(v.state->intervals[0].fired != 0, fired) << score;
    EXPECT_EQ(v.state->intervals[0].left, 0.5f);
    EXPECT_EQ(v.state->intervals[0].right, 0.75f);
    EXPECT_EQ(v.state->intervals[0].label, 7u);
  }
  // Equal scores: the later slot wins.
  Verifier tie(8, 2);
  tie.Train(0, {3, 4, 0, 0, 0, 0, 0, 0});
  tie.Train(1, {3, 4, 0, 0, 0, 0, 0, 0});
  tie.Score({{3, 4, 0, 0, 0, 0, 0, 0}});
  EXPECT_EQ(tie.state->best_speaker, 1);
}

TEST(SpeakerModel, PoolingTypes) {
  struct Case {
    int32_t type;
    std::vector<std::vector<int16_t>> steps;
    std::vector<int8_t> dvector;
  };
  // Type 0 averages and drops the fraction, (1 + 2) / 2 = 1. Type 1 takes the maximum but starts
  // at 0, so -10 and -20 leave 0. Type 2 ends with the values of the second step.
  const std::vector<Case> cases = {
      {0, {{10, -10, 1, 0, 0, 0, 0, 0}, {20, -20, 2, 0, 0, 0, 0, 0}}, {15, -15, 1, 0, 0, 0, 0, 0}},
      {1, {{10, -10, 1, 0, 0, 0, 0, 0}, {20, -20, 2, 0, 0, 0, 0, 0}}, {20, 0, 2, 0, 0, 0, 0, 0}},  // from 0
      {2, {{10, -10, 1, 0, 0, 0, 0, 0}, {20, -20, 2, 0, 0, 0, 0, 0}}, {20, -20, 2, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Verifier v(8, 1, c.type);
    v.Train(0, {1, 0, 0, 0, 0, 0, 0, 0});
    v.Score(c.steps);
    EXPECT_EQ(v.state->frames_accumulated, 2) << c.type;
    EXPECT_EQ(std::vector<int8_t>(v.state->dvector, v.state->dvector + 8), c.dvector) << c.type;
  }
  platform::log::CaptureSink capture;
  Verifier bad(8, 1, 5);
  bad.Score({{1, 2, 3, 4, 5, 6, 7, 8}});
  // An unknown type pools nothing, so the step is not counted, yet scoring still runs afterwards
  // on zero frames.
  EXPECT_EQ(bad.state->frames_accumulated, 0);
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines()[0].text, "Invalid dvector type: 5\n");
}

// Adaptation keeps a running mean, (d-vector + n x old) / (n + 1) for a train count of n. It
// returns count / (count + 1) using the updated count: 0 when untrained, then 1/2, then 2/3.
TEST(SpeakerModel, AdaptationFoldsTheDvectorIn) {
  Verifier v(8, 1);
  VerifierModelSlot& slot = *v.slots[0];
  // Nothing accumulated: the cleared slot stays untrained.
  EXPECT_FLOAT_EQ(AdaptSpeakerSlot(0, *v.state, slot), 0.0f);
  EXPECT_EQ(slot.train_count, 0);

  v.Score({{30, 40, 0, 0, 0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(AdaptSpeakerSlot(0, *v.state, slot), 0.5f);
  EXPECT_EQ(slot.train_count, 1);
  EXPECT_EQ(slot.activations[0], 30);
  EXPECT_EQ(slot.magnitude, 50);

  // This d-vector scores 0 against the slot, as its dot product is -900 + 400 = -500, and is
  // folded in all the same. Whether a speaker should be adapted is left to the caller.
  v.Score({{-30, 10, 0, 0, 0, 0, 0, 0}});
  EXPECT_NEAR(AdaptSpeakerSlot(0, *v.state, slot), 0.6667f, 1e-4);
  EXPECT_EQ(slot.train_count, 2);
  EXPECT_EQ(slot.activations[0], 0);   // (-30 + 30) / 2
  EXPECT_EQ(slot.activations[1], 25);  // (10 + 40) / 2
  // The norm is taken anew from the averaged activations {0, 25}; averaging the old norms, 50 and
  // about 32, would give about 41.
  EXPECT_EQ(slot.magnitude, 25);
  ClearVerifierModelSlot(slot);
  EXPECT_EQ(slot.train_count, 0);
  // A cleared slot has magnitude 1, not the 0 that would be the norm of an empty vector.
  EXPECT_EQ(slot.magnitude, 1);
}

// A model trained as often as its count can say keeps that count when adapted
// again, instead of wrapping to a negative one.
TEST(SpeakerModel, TheLargestTrainCountStaysWhenAdapted) {
  Verifier v(8, 1);
  const int8_t activations[8] = {30, 40, 0, 0, 0, 0, 0, 0};
  // Such a count is out of reach by repeated adaptation in a test, so the record is encoded by
  // hand. Its id and pooling type match the verifier's, or the load would refuse it.
  const DeepVerifierSpeakerModel most{42, 50, INT32_MAX, 8, activations, 0};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeTaggedStruct(kDeepVerifierSpeakerModelSpec, &most, &bytes));
  VerifierModelSlot& slot = *v.slots[0];
  ASSERT_EQ(LoadSpeakerSlot(bytes.data(), bytes.size(), *v.params, slot), kSlotOk);
  v.Score({{-30, 10, 0, 0, 0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(AdaptSpeakerSlot(0, *v.state, slot), 1.0f);
  EXPECT_EQ(slot.train_count, INT32_MAX);
  // The exact mean is just under 30 and is cut to 29. The product n x 30 does not fit in 32 bits,
  // and single precision would round the result to 30, so the mean needs wider arithmetic.
  EXPECT_EQ(slot.activations[0], 29);  // (-30 + n x 30) / (n + 1)
}

TEST(SpeakerModel, SerializedModelsLoadBack) {
  // The bytes beyond the activations are not constant: 38 for 100 values, 28 for none and 34 for
  // 8. Buffers therefore have to be sized with SpeakerModelSerializedSize.
  for (const auto& [dimension, size] : std::vector<std::pair<int32_t, size_t>>{{100, 138}, {0, 28}, {8, 42}}) {
    Verifier v(dimension, 1);
    VerifierModelSlot& slot = *v.slots[0];
    for (int32_t k = 0; k < dimension; ++k) slot.activations[k] = static_cast<int8_t>(k - 50);
    slot.train_count = 3;
    // Deliberately not the norm of these activations: reading 77 back shows that the magnitude is
    // stored and loaded, not recomputed.
    slot.magnitude = 77;
    ASSERT_EQ(SpeakerModelSerializedSize(dimension), static_cast<int64_t>(size));
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(SerializeSpeakerSlot(slot, bytes.data(), bytes.size()), kSlotOk) << dimension;
    std::vector<uint8_t> measured;
    // SerializeSpeakerSlot is given only the slot, so the id 42 and pooling type 0 expected here
    // have to come from what the slot received at creation.
    DeepVerifierSpeakerModel record{42, 77, 3, static_cast<uint32_t>(dimension), slot.activations, 0};
    ASSERT_TRUE(EncodeTaggedStruct(kDeepVerifierSpeakerModelSpec, &record, &measured));
    EXPECT_EQ(measured, bytes) << dimension;
    // One byte short fails.
    EXPECT_EQ(SerializeSpeakerSlot(slot, bytes.data(), bytes.size() - 1), kSlotWriteFailed);

    Verifier other(dimension, 1);
    ASSERT_EQ(LoadSpeakerSlot(bytes.data(), bytes.size(), *other.params, *other.slots[0]), kSlotOk);
    EXPECT_EQ(other.slots[0]->train_count, 3);
    EXPECT_EQ(other.slots[0]->magnitude, 77);
    for (int32_t k = 0; k < dimension; ++k) EXPECT_EQ(other.slots[0]->activations[k], k - 50);
  }
}

TEST(SpeakerModel, IncompatibleModelsLeaveTheSlotAlone) {
  Verifier source(8, 1);
  source.Train(0, {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> good(SpeakerModelSerializedSize(8));
  ASSERT_EQ(SerializeSpeakerSlot(*source.slots[0], good.data(), good.size()), kSlotOk);

  // Dimension, pooling type and id describe the verifier that receives the bytes, not the model
  // inside them.
  struct Case {
    std::string name;
    int32_t dimension;
    int32_t dvector_type;
    int64_t id;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> untrainable;
  const int8_t activations[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Equal to the good model, including the rounded norm of 14, except for the train count, so that
  // alone causes the refusal.
  const DeepVerifierSpeakerModel negative{42, 14, -1, 8, activations, 0};
  ASSERT_TRUE(EncodeTaggedStruct(kDeepVerifierSpeakerModelSpec, &negative, &untrainable));
  std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
  std::vector<uint8_t> version(good);
  version[1] = 1;  // the version after the field count
  const std::vector<Case> cases = {
      {"another verifier id", 8, 0, 43, good},
      {"another pooling type", 8, 1, 42, good},
      {"another activation count", 16, 0, 42, good},
      {"truncated bytes", 8, 0, 42, truncated},
      {"another version", 8, 0, 42, version},
      {"no speaker model at all", 8, 0, 42, {1, 2, 3}},
      // Its next adaptation would divide by train_count + 1 = 0.
      {"a negative train count", 8, 0, 42, untrainable},
  };
  platform::log::CaptureSink capture;
  for (const Case& c : cases) {
    Verifier v(c.dimension, 1, c.dvector_type);
    // Set after the slot was created under id 42, so the mismatch lies in the params handed to the
    // load.
    v.params->id = c.id;
    // The good model also has a train count of 1, so the 9s are what would reveal an overwrite:
    // its first activation is 1.
    v.Train(0, std::vector<int8_t>(static_cast<size_t>(c.dimension), 9));
    EXPECT_EQ(LoadSpeakerSlot(c.bytes.data(), c.bytes.size(), *v.params, *v.slots[0]),
              kSlotIncompatible)
        << c.name;
    EXPECT_EQ(v.slots[0]->activations[0], 9) << c.name;
    EXPECT_EQ(v.slots[0]->train_count, 1) << c.name;
  }
}

}  // namespace
}  // namespace speech_fendle
