#include "synotab/table/synonym_table.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

#include "platform/log/log.h"

namespace synotab {
namespace {

// The score is read with the "C" locale's decimal point whatever locale the
// hosting process has set, so "0.6500" always reads as 0.65.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

struct Pair {
  char first[32];
  char second[32];
  float score;
};

// Reads one piece with the pairs-file pattern; returns the number of items read
// (EOF for an empty piece). The piece is copied so the scan ends at its end.
int ScanPiece(std::string_view piece, Pair* pair) {
  const std::string text(piece);
  const locale_t previous = uselocale(CLocale());
  const int items =
      std::sscanf(text.c_str(), "(%31[^,], %31[^)]) -> %f", pair->first, pair->second, &pair->score);
  uselocale(previous);
  return items;
}

}  // namespace

void SynonymTable::Build(std::string_view pairs, float threshold) {
  size_t start = 0;
  while (true) {
    const size_t end = pairs.find('\n', start);
    const std::string_view piece =
        pairs.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    Pair pair;
    if (ScanPiece(piece, &pair) != 3) {
      platform::log::Write(platform::log::Priority::kError, kLogTag, kBadLineText);
    } else if (pair.score < threshold) {
      return;  // lines are sorted by score: nothing after this one qualifies
    } else {
      AddPair(pair.first, pair.second);
    }
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

void SynonymTable::AddPair(const std::string& first, const std::string& second) {
  synonyms_[first].push_back(second);
  synonyms_[second].push_back(first);
}

std::vector<std::string> SynonymTable::FindSynonyms(std::string_view word) const {
  std::string key(word);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  const auto it = synonyms_.find(key);
  return it != synonyms_.end() ? it->second : std::vector<std::string>{};
}

}  // namespace synotab
