// ispture/translators/testing/fixed_record_checks.h
//
// RecordWordsAre(record, words): the record holds exactly the listed words.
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
#include <sstream>
#include <vector>

#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/translator_checks.h"

namespace cadmo::translators::testing {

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

// RecordWordsAre(record, words): every word of the record equals the listed one
// (written out from the record's published layout over the 0xA5A5A5A5 pattern),
// so a wrong constant in the writer's own table shows.
template <typename Record>
::testing::AssertionResult RecordWordsAre(const Record& record, std::span<const uint32_t> words) {
  if (words.size() != Record::kWordCount) {
    return ::testing::AssertionFailure() << words.size() << " words listed for a record of " << Record::kWordCount;
  }
  for (size_t w = 0; w < Record::kWordCount; ++w) {
    if (record.words[w] != words[w]) {
      std::ostringstream text;
      text << "word " << w << " is 0x" << std::hex << record.words[w] << ", not 0x" << words[w];
      return ::testing::AssertionFailure() << text.str();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace cadmo::translators::testing
