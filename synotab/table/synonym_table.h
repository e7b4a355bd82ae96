// synotab/table/synonym_table.h
//
// SynonymTable: a word's synonyms, built once from pairs-file text and only read
// afterwards, so look-ups may run on several threads at once.
//
// Pairs-file text holds one pair per line, each line ended by a line feed:
//   (first, second) -> 0.9132
// Lines are sorted by descending score; the build stops at the first score below
// the threshold. Words are byte strings of 1 to 31 bytes kept exactly as written.
//
// Example:
//   synotab::SynonymTable table;
//   table.Build("(movie, film) -> 0.9100\n", synotab::kScoreThreshold);
//   table.FindSynonyms("Movie");  // {"film"}
//   table.FindSynonyms("film");   // {"movie"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace synotab {

// The score below which the build stops.
inline constexpr float kScoreThreshold = 0.6f;

// Log tag and text of a line the build could not read.
inline constexpr char kLogTag[] = "SynonymTable";
inline constexpr char kBadLineText[] = "Sscanf read unexpected amount of items (was expecting 3)";

class SynonymTable {
 public:
  // Build()
  //
  // Adds the pairs of `pairs` to the table. The text is split at every line feed
  // (the empty piece after the last one included); each piece is read as
  // "(%31[^,], %31[^)]) -> %f". A piece that does not yield both words and the
  // score is logged (priority error, tag "SynonymTable") and skipped. The first
  // score below `threshold` ends the build; a score equal to it, or one that is
  // not a number, is accepted. Each accepted pair lists the second word under the
  // first and the first under the second, repeats included.
  void Build(std::string_view pairs, float threshold);

  // FindSynonyms()
  //
  // The synonyms of `word` in the order they were added. ASCII capitals of the
  // query are folded to small letters; nothing else is. A word that is not in the
  // table (also the empty word) gives an empty list.
  std::vector<std::string> FindSynonyms(std::string_view word) const;

  // Number of words that have synonyms.
  size_t size() const { return synonyms_.size(); }

 private:
  void AddPair(const std::string& first, const std::string& second);

  absl::flat_hash_map<std::string, std::vector<std::string>> synonyms_;
};

}  // namespace synotab
