// ispture/translators/testing/translator_checks.h
//
// Checks that every translator test shares:
//  - PatternFilled<R>(): an output record with every word 0xA5A5A5A5 (every
//    byte 0xA5 for a byte record), so that a writer that touches bits outside
//    its fields shows;
//  - UnnamedBitsKept(record, fields): every bit outside the named fields still
//    holds the pattern;
//  - ScopeOpensAndCloses(name, call): `call` opens the trace scope `name` (level
//    5) first, closes it last, and every scope inside is balanced; run it once
//    per return path;
//  - MakeBlock(message): a tuning block around a message built in the test.
//
// Example:
//   auto out = PatternFilled<cadmo::LscStatsConfigValue>();
//   ASSERT_TRUE(cadmo::GetDefaultLscStats(out).ok());
//   EXPECT_TRUE(UnnamedBitsKept(out, {Stats::kEnable, Stats::kPixelOrder, ...}));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadmo/trace.h"
#include "cadmo_registers/bit_field.h"
#include "ispture/framework/isp_tuning_block.h"

namespace cadmo::translators::testing {

inline constexpr uint32_t kPattern = 0xA5A5A5A5u;

inline constexpr uint8_t kBytePattern = 0xA5u;

// Records stored as bytes rather than words (fields counted from bit 0 of byte 0).
template <typename Record>
concept ByteStored = requires(Record r) { r.bytes; };

template <typename Record>
Record PatternFilled() {
  Record r;
  if constexpr (ByteStored<Record>) {
    r.bytes.fill(kBytePattern);
  } else {
    r.words.fill(kPattern);
  }
  return r;
}

template <ByteStored Record>
::testing::AssertionResult UnnamedBitsKept(const Record& record,
                                           const std::vector<cadmo_registers::BitField>& fields) {
  std::vector<uint8_t> mask(Record::kByteCount, 0);
  for (const auto& f : fields) {
    for (uint32_t bit = f.first; bit < f.first + f.width; ++bit) mask[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  for (size_t b = 0; b < Record::kByteCount; ++b) {
    const auto kept = static_cast<uint8_t>(~mask[b]);
    if ((record.bytes[b] & kept) != (kBytePattern & kept)) {
      return ::testing::AssertionFailure() << "byte " << b << " is 0x" << std::hex << int{record.bytes[b]}
                                           << ", outside the fields (mask 0x" << int{mask[b]} << ") it must keep 0x"
                                           << int{kBytePattern & kept};
    }
  }
  return ::testing::AssertionSuccess();
}

// The named fields, as one mask over the record's words.
template <typename Record>
std::vector<uint32_t> FieldMask(const std::vector<cadmo_registers::BitField>& fields) {
  std::vector<uint32_t> mask(Record::kWordCount, 0);
  for (const auto& f : fields) {
    for (uint32_t bit = f.first; bit < f.first + f.width; ++bit) mask[bit / 32] |= 1u << (bit % 32);
  }
  return mask;
}

template <typename Record>
::testing::AssertionResult UnnamedBitsKept(const Record& record,
                                           const std::vector<cadmo_registers::BitField>& fields) {
  const std::vector<uint32_t> mask = FieldMask<Record>(fields);
  for (size_t w = 0; w < Record::kWordCount; ++w) {
    if ((record.words[w] & ~mask[w]) != (kPattern & ~mask[w])) {
      return ::testing::AssertionFailure() << "word " << w << " is 0x" << std::hex << record.words[w]
                                           << ", outside the fields (mask 0x" << mask[w] << ") it must keep 0x"
                                           << (kPattern & ~mask[w]);
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult ScopeOpensAndCloses(std::string_view name, const std::function<void()>& call) {
  using Kind = cadmo::testing::TraceRecorder::Kind;
  cadmo::testing::TraceRecorder traces;
  call();
  const auto events = traces.Events();
  if (events.size() < 2 || events.front().kind != Kind::kBegin || events.front().name != name ||
      events.front().level != 5) {
    return ::testing::AssertionFailure() << "the first event is not the begin of " << name << " at level 5";
  }
  if (events.back().kind != Kind::kEnd || events.back().name != name) {
    return ::testing::AssertionFailure() << "the last event is not the end of " << name;
  }
  std::vector<std::string> open;
  for (const auto& e : events) {
    if (e.kind == Kind::kBegin) {
      open.push_back(e.name);
    } else if (open.empty() || open.back() != e.name) {
      return ::testing::AssertionFailure() << "scope " << e.name << " ends without being the innermost open one";
    } else {
      open.pop_back();
    }
    if (open.empty() && &e != &events.back()) {
      return ::testing::AssertionFailure() << name << " closed before the call's last trace event";
    }
  }
  if (!open.empty()) return ::testing::AssertionFailure() << open.size() << " scopes left open";
  return ::testing::AssertionSuccess();
}

template <typename T>
std::unique_ptr<cadmo::IspTuningBlock<T>> MakeBlock(T message) {
  return std::make_unique<cadmo::IspTuningBlock<T>>(std::move(message));
}

}  // namespace cadmo::translators::testing
