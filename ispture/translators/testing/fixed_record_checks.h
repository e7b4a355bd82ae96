// ispture/translators/testing/fixed_record_checks.h
//
// FixedRecordMatches(record, table): a pattern-filled fixed record after its
// defaults function holds, word for word, the table's values in the table's
// fields and the pattern (0xA5A5A5A5) everywhere else. The expected words are
// built bit by bit from the table, not through the record's writer.
//
// Example:
//   auto fixed = PatternFilled<cadmo::DmscFixedOutput>();
//   ASSERT_TRUE(cadmo::GetDefaultDmsc(out, fixed).ok());
//   EXPECT_TRUE(FixedRecordMatches(fixed, cadmo::translators::kDmscFixedFields));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/translator_checks.h"

namespace cadmo::translator_testing {

template <typename Record>
::testing::AssertionResult FixedRecordMatches(const Record& record,
                                              std::span<const translators::FixedField> table) {
  std::vector<uint32_t> want(Record::kWordCount, kPattern);
  for (const auto& f : table) {
    if (f.word >= Record::kWordCount || f.lo > f.hi || f.hi > 31) {
      return ::testing::AssertionFailure() << "table field of word " << f.word << " bits " << f.lo << "-" << f.hi
                                           << " lies outside the record";
    }
    for (uint32_t bit = f.lo; bit <= f.hi; ++bit) {
      const uint32_t one = 1u << bit;
      const bool set = ((uint64_t{f.value} >> (bit - f.lo)) & 1) != 0;
      want[f.word] = set ? (want[f.word] | one) : (want[f.word] & ~one);
    }
  }
  for (size_t w = 0; w < Record::kWordCount; ++w) {
    if (record.words[w] != want[w]) {
      return ::testing::AssertionFailure() << "word " << w << " is 0x" << std::hex << record.words[w]
                                           << ", the table gives 0x" << want[w];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace cadmo::translator_testing
