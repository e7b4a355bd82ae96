// Only the full build has readers that keep one candidate per format.
#include <map>

#include "codescan/driver/candidates.h"

namespace linnwader {

void Candidates::FilterSameFormat() {
  std::map<int32_t, size_t> kept;
  size_t i = 0;
  while (i < list_.size()) {
    auto it = kept.find(list_[i].format);
    if (it == kept.end()) {
      kept.emplace(list_[i].format, i);
      ++i;
      continue;
    }
    const int32_t a = list_[i].variant, b = list_[it->second].variant;
    if (a == 0 && b == 0) {
      ++i;
      continue;
    }
    // A kept candidate without variant stays; one with a variant gives way to
    // a new one without, or with a larger one.
    const bool replace = b != 0 && (a == 0 || a > b);
    if (replace) list_[it->second] = list_[i];
    list_.erase(list_.begin() + i);
  }
}

}  // namespace linnwader
