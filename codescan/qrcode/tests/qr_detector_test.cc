// The finder-pattern list's reduction to the best 9: which patterns leave as
// size outliers, which stay and in what order, and its work on long lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "codescan/qrcode/detector.h"
#include "testing/systest/child.h"

namespace linnwader::qrcode {
namespace {

// A pattern named by its x.
FinderPattern Pattern(int id, float moduleSize, float count) {
  return FinderPattern{static_cast<float>(id), 0, moduleSize, count};
}

std::vector<int> Ids(const std::vector<FinderPattern>& list) {
  std::vector<int> ids;
  for (const FinderPattern& p : list) ids.push_back(static_cast<int>(p.x));
  return ids;
}

TEST(FinderPatternList, ReducesToTheNineBestAfterDroppingSizeOutliers) {
  struct Case {
    const char* what;
    std::vector<FinderPattern> list;
    std::vector<int> kept;
  };
  std::vector<Case> cases;
  {
    // Nine of module size 4 seen 1 to 9 times, one of size 40: the outlier
    // leaves, the others are ordered by their sightings.
    Case c{"one outlier, then the most sighted first", {}, {8, 7, 6, 5, 4, 3, 2, 1, 0}};
    for (int i = 0; i < 9; ++i) c.list.push_back(Pattern(i, 4, static_cast<float>(i + 1)));
    c.list.push_back(Pattern(9, 40, 1));
    cases.push_back(c);
  }
  {
    // Two much-sighted patterns of size 10 weigh the mean: the eight of size
    // 100 are outliers, but they leave only while 4 patterns remain, and 3
    // left are not sorted again.
    Case c{"outliers leave while four remain", {}, {9, 0, 1}};
    c.list = {Pattern(0, 10, 100), Pattern(1, 10, 100)};
    for (int i = 2; i < 10; ++i) c.list.push_back(Pattern(i, 100, 1));
    cases.push_back(c);
  }
  {
    // Every pattern seen once and none beyond a fifth of the mean size 5:
    // the nearest to the mean come first, ties in the order of the first
    // sort (farthest first), and the farthest last one is cut.
    Case c{"equal sightings, nearest the mean size first", {}, {0, 5, 8, 9, 3, 4, 1, 2, 6}};
    const float sizes[] = {5, 6, 4, 5.5f, 4.5f, 5, 6, 4, 5.25f, 4.75f};
    for (int i = 0; i < 10; ++i) c.list.push_back(Pattern(i, sizes[i], 1));
    cases.push_back(c);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FinderPatternDetector::SelectBestCandidates(&c.list);
    EXPECT_EQ(Ids(c.list), c.kept);
  }
}

TEST(FinderPatternList, TwoMillionOutliersLeaveInOnePass) {
  // Outliers were erased one at a time from the front of the list, moving
  // every pattern behind each: 200,000 took 1.6 s and 800,000 24 s. The
  // deadline only tells one pass from that.
  const systest::ChildResult r = systest::RunInChild(
      [] {
        constexpr int kOutliers = 2'000'000, kSpacing = 2000;
        std::vector<FinderPattern> list;
        std::vector<int> heavy;
        for (int i = 0; i < kOutliers; ++i) {
          if (i % kSpacing == 0) {
            heavy.push_back(static_cast<int>(list.size()));
            list.push_back(Pattern(heavy.back(), 10, 1000));
          }
          list.push_back(Pattern(static_cast<int>(list.size()), 100, 1));
        }
        FinderPatternDetector::SelectBestCandidates(&list);
        // Only the much-sighted patterns stay, the first 9 in list order.
        heavy.resize(9);
        return Ids(list) == heavy ? 0 : 1;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(r.ok()) << r.Describe();
}

}  // namespace
}  // namespace linnwader::qrcode
