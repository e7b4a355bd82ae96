// The echo canceller's configuration blob, the data derived from it and the
// eraser's state by data type.
#include "speechfront/echo_canceller/echo_canceller_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace speech_fendle {
namespace {

// Ties a blob, its arena and the parsed config to one lifetime. The tests build their data and
// state in this same arena and free neither themselves, so no pointer into it may be used once the
// Parsed is gone.
struct Parsed {
  explicit Parsed(std::vector<uint8_t> blob) : bytes(std::move(blob)) {
    // Parsing waits for the constructor body, when the arena exists and the bytes have moved to
    // their final place. A refused blob leaves config null, which each test checks before going
    // on.
    config = ParseEchoCancellerConfig(bytes.data(), bytes.size(), arena);
  }
  ~Parsed() { arena.Destroy(); }
  std::vector<uint8_t> bytes;
  SpeechArena arena = SpeechArena::Create();
  EchoCancellerConfig* config = nullptr;
};

TEST(EchoCancellerConfig, EmptyBlobGivesTheDefaultsAt16kHz) {
  Parsed p({0});
  ASSERT_NE(p.config, nullptr);
  EchoCancellerData* d = nullptr;
  ASSERT_EQ(CreateEchoCancellerData(16000, *p.config, p.arena, &d).code, EchoCancellerStatus::kOk);
  const AlignerData& a = d->aligner;
  const std::vector<int32_t> got = {a.min_reference, a.max_reference, a.min_mixed, a.max_mixed,
                                    a.step, a.latch_threshold_q15, a.max_fft_size, a.min_fft_size,
                                    a.levels, d->eraser.hop, d->eraser.frame_size,
                                    d->eraser.fft_size, d->history};
  // Entries pair with `got` by position, so a field added to one list needs the same index in the
  // other. The history of 1024 equals the frame size 2048 less the hop 1024.
  const std::vector<int32_t> want = {19200, 19200, 14400, 14400, 1600, 4587, 65536, 65536,
                                     1, 1024, 2048, 2048, 1024};
  EXPECT_EQ(got, want);
  EXPECT_EQ(d->precomputed_alignment, -1);
}

TEST(EchoCancellerConfig, EraserVariants) {
  // EchoCancellerConfig { eraser_config { eraser_type 0 } }: the empty struct.
  Parsed original({1, 2, 1, 3, 0});
  ASSERT_NE(original.config, nullptr);
  EXPECT_EQ(original.config->eraser_config.additional_config.original.empty_field, 0);
  // eraser_type 1 gets its LPC struct with defaults, and creation refuses it.
  Parsed lpc({1, 2, 1, 3, 1});
  ASSERT_NE(lpc.config, nullptr);
  EXPECT_EQ(lpc.config->eraser_config.additional_config.lpc.subband_eraser_config.predictor_order,
            3);
  EchoCancellerData* d = nullptr;
  EXPECT_EQ(CreateEchoCancellerData(16000, *lpc.config, lpc.arena, &d).code,
            EchoCancellerStatus::kRefused);
  const struct {
    const char* name;
    std::vector<uint8_t> blob;
    const char* log;
  } refused[] = {
      {"additional_config first", {1, 2, 2, 4, 0, 3, 0},
       "eraser_type has not been set yet, and it is a dependency for additional_config.\n"},
      {"eraser_type 2", {1, 2, 1, 3, 2},
       "EraserConfig.eraser_type is not a valid type for EraserConfig.additional_config"},
      {"eraser_type changed after its struct", {1, 2, 3, 3, 0, 4, 0, 3, 1}, "eraser_type changed"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // The sink must exist before the Parsed below, because the messages are logged while its
    // constructor parses.
    platform::log::CaptureSink capture;
    Parsed p(c.blob);
    EXPECT_EQ(p.config, nullptr);
    bool logged = false;
    // A substring found in one captured line is enough, so other log output does not fail the case
    // and the table can hold just part of a message.
    for (const auto& line : capture.Lines()) logged |= line.text.find(c.log) != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST(EchoCancellerConfig, DataTypeChoosesTheFftStates) {
  for (uint8_t type : {0, 1}) {
    SCOPED_TRACE(type);
    Parsed p({1, 2, 1, 5, type});
    ASSERT_NE(p.config, nullptr);
    EchoCancellerData* d = nullptr;
    ASSERT_EQ(CreateEchoCancellerData(16000, *p.config, p.arena, &d).code,
              EchoCancellerStatus::kOk);
    EchoCancellerState* s = CreateEchoCancellerState(*d, p.arena);
    ASSERT_NE(s, nullptr);
    const EraserState& e = s->eraser;
    // Comparing presence with the type checks absence too: type 1 must have the fft16 pair and
    // leave the other pair null, and type 0 the reverse.
    EXPECT_EQ(e.reference_fft16 != nullptr, type == 1);
    EXPECT_EQ(e.clean_ifft16 != nullptr, type == 1);
    EXPECT_EQ(e.reference_fft != nullptr, type == 0);
    EXPECT_EQ(e.clean_ifft != nullptr, type == 0);
    EXPECT_EQ(e.bins, 1024);
  }
  // Type 2 gets through the parser and is refused only when the data is created, so the config is
  // expected to be non-null here.
  Parsed bad({1, 2, 1, 5, 2});
  ASSERT_NE(bad.config, nullptr);
  EchoCancellerData* d = nullptr;
  EXPECT_EQ(CreateEchoCancellerData(16000, *bad.config, bad.arena, &d).code,
            EchoCancellerStatus::kRefused);
}

// latch_threshold x 32768 truncated, saturating at the int32 range (a NaN gives 0).
TEST(EchoCancellerConfig, LatchThresholdInQ15) {
  const struct {
    float threshold;
    int32_t q15;
  } cases[] = {
      {0.14f, 4587},
      {-0.5f, -16384},
      {1e9f, INT32_MAX},
      {-1e9f, INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MAX},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    // The float goes in as raw bytes, so infinity and NaN reach the parser unchanged.
    uint8_t bits[4];
    std::memcpy(bits, &c.threshold, 4);
    // EchoCancellerConfig { aligner_config { latch_threshold } }
    Parsed p({1, 1, 1, 5, bits[0], bits[1], bits[2], bits[3]});
    ASSERT_NE(p.config, nullptr);
    EchoCancellerData* d = nullptr;
    ASSERT_EQ(CreateEchoCancellerData(16000, *p.config, p.arena, &d).code,
              EchoCancellerStatus::kOk);
    // For 0.14 the product is 4587.52, which truncates to 4587. For 1e9 it lies far beyond int32
    // and stops at INT32_MAX. Creation succeeds for all six thresholds, NaN included.
    EXPECT_EQ(d->aligner.latch_threshold_q15, c.q15);
  }
}

}  // namespace
}  // namespace speech_fendle
