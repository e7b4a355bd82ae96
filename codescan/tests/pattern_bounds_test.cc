// The readers' work and memory on patterned pictures (stripes of any
// direction and period, checkerboards) bounded by the picture's size: each
// case runs in a child, whose deadline only tells a bounded recognition from
// one that grows with the square of the picture, and whose peak memory is
// checked against the bound the binarized image states.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/image/binarizer.h"
#include "codescan/image/bw_image.h"
#include "codescan/testing/crowded_pictures.h"
#include "testing/systest/child.h"

namespace linnwader {
namespace {

namespace crowded = testing::crowded;

struct Pattern {
  const char* what;
  int32_t width, height;
  double degrees, period;  // stripes; period 0: a checkerboard of 1-pixel squares
};

crowded::Picture Draw(const Pattern& p) {
  return p.period == 0 ? crowded::Checkerboard(p.width, p.height, 1)
                       : crowded::Stripes(p.width, p.height, p.degrees, p.period);
}

// Draws the pattern's picture and reads it with the given formats (0:
// every reader) in a child, whose address space may grow by `headroom`
// (0: no limit); the child fails when anything is found.
systest::ChildResult RecognizeInChild(const Pattern& p, int32_t formats, uint64_t headroom = 0) {
  return systest::RunInChild(
      [&] {
        const crowded::Picture picture = Draw(p);
        RecognitionOptions options;
        options.barcodeFormats = formats;
        std::vector<Barcode> results;
        Linnwader::Recognize(picture.luminance(), options, &results);
        return results.empty() ? 0 : 1;
      },
      {.address_space_headroom = headroom});
}

TEST(PatternPictures, ARecognitionOfFinePatternsStaysWithinItsMemoryBound) {
  // 4096 x 4096 pixels: the rows' runs took 8 bytes a pixel of vertical
  // stripes, and the columns' as much again of a checkerboard. First of
  // this program's tests, and the picture made in the child, so that no
  // memory the test process once used and freed is there for the child to
  // reuse unseen.
  struct Case {
    Pattern pattern;
    uint64_t runBytesPerPixel;  // of the lines that go over their budget
  };
  const Case cases[] = {
      // Rows and columns alike.
      {{"checkerboard of 1-pixel squares", 4096, 4096, 0, 0}, kMaxRunBytesPerPixel},
      // Rows only; the columns hold a run each.
      {{"vertical stripes, period 2", 4096, 4096, 0, 2}, kMaxRunBytesPerPixel / 2},
  };
  for (const Case& k : cases) {
    const Pattern& c = k.pattern;
    SCOPED_TRACE(c.what);
    const uint64_t pixels = static_cast<uint64_t>(c.width) * c.height;
    const systest::ChildResult r =
        RecognizeInChild(c, 0, 24 * pixels + (uint64_t{256} << 20));
    ASSERT_TRUE(r.ok()) << r.Describe();
    // The picture (a byte a pixel), the run lists, and 3 bytes a pixel for
    // the bits, the PDF417 reader's copy and the readers' records.
    EXPECT_LT(r.PeakMemoryGrowth(), (1 + k.runBytesPerPixel + 3) * pixels + (uint64_t{32} << 20))
        << r.Describe();
  }
}

TEST(PatternPictures, AztecRaysOnStripesStopNearThePatternThatStartedThem) {
  // Every row of stripes holds ring-like runs; a ray walked along the
  // stripes with no bound crossed the whole picture for each (4096 x 4096
  // vertical stripes: 143 s), and on slanted stripes every bullseye found
  // walked its rays to the picture's edge. The Aztec reader alone, so that
  // the time is its own.
  const Pattern cases[] = {
      {"vertical stripes, period 4, 4096 x 8192", 4096, 8192, 0, 4},
      {"stripes at 30 degrees, period 4, 4096 x 4096", 4096, 4096, 30, 4},
      {"diagonal stripes, period 8, 4096 x 4096", 4096, 4096, 45, 8},
  };
  for (const Pattern& c : cases) {
    SCOPED_TRACE(c.what);
    const systest::ChildResult r = RecognizeInChild(c, kFormatAztec);
    EXPECT_TRUE(r.ok()) << r.Describe();
  }
}

TEST(PatternPictures, EveryReaderOnStripesAndCheckerboardsEndsAndFindsNothing) {
  const Pattern cases[] = {
      {"vertical stripes, period 4", 4032, 3024, 0, 4},
      {"horizontal stripes, period 4", 4032, 3024, 90, 4},
      {"diagonal stripes, period 4", 4032, 3024, 45, 4},
      {"stripes at 60 degrees, period 16", 4032, 3024, 60, 16},
      {"checkerboard of 1-pixel squares", 4032, 3024, 0, 0},
  };
  for (const Pattern& c : cases) {
    SCOPED_TRACE(c.what);
    const systest::ChildResult r = RecognizeInChild(c, 0);
    EXPECT_TRUE(r.ok()) << r.Describe();
  }
}

// The runs every line of a binarized image holds, and the storage they take.
struct RunCount {
  int64_t runs = 0, stored = 0;
};

RunCount Count(const std::vector<ImageRow>& lines) {
  RunCount n;
  for (const ImageRow& line : lines) {
    n.runs += static_cast<int64_t>(line.runs.size());
    n.stored += static_cast<int64_t>(line.runs.capacity() + line.starts.capacity()) / 2;
  }
  return n;
}

TEST(PatternPictures, RunListsKeepAtMostTheirBudget) {
  struct Case {
    Pattern pattern;
    bool rowsWithin, columnsWithin;  // whether every line keeps its runs
  };
  const Case cases[] = {
      // A run a pixel along every row (and every column).
      {{"vertical stripes, period 2", 1024, 768, 0, 2}, false, true},
      {{"horizontal stripes, period 2", 1024, 768, 90, 2}, true, false},
      {{"checkerboard of 1-pixel squares", 1024, 768, 0, 0}, false, false},
      // A run every 4 pixels: within the budget, every line kept.
      {{"vertical stripes, period 8", 1024, 768, 0, 8}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.what);
    const crowded::Picture picture = Draw(c.pattern);
    BwImage image;
    ASSERT_TRUE(LocalBlockBinarizer::Binarize(picture.luminance(), &image));
    // Twice over one image, as the recognition's two binarizations do.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(image.BuildRleImage(), c.rowsWithin);
      EXPECT_EQ(image.BuildColumnRleImage(true), c.columnsWithin);
      for (const std::vector<ImageRow>* lines : {&image.rows, &image.columns}) {
        const RunCount n = Count(*lines);
        EXPECT_LE(n.runs, image.RunBudget());
        EXPECT_LE(n.stored, image.RunBudget());
      }
    }
    // A line over the budget is one light run; every other keeps its pixels'
    // runs, which add up to its length.
    for (const ImageRow& row : image.rows) {
      int64_t length = 0;
      for (int32_t run : row.runs) length += run;
      EXPECT_EQ(length, image.width);
    }
  }
}

}  // namespace
}  // namespace linnwader
