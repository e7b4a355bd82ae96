// The linear readers on run-length rows made from zint's bar rows, the row
// loop and its line-count filter, and the generated symbol tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "codescan/oned/oned_reader.h"
#include "codescan/oned/oned_tables.h"
#include "codescan/testing/test_images.h"

namespace linnwader {
namespace {

using linnwader::testing::Quote;
using linnwader::testing::ZintBars;

// The runs of a line of pixels (1 dark), light first.
ImageRow RowFromPixels(const std::vector<uint8_t>& pixels, int32_t index = 0) {
  ImageRow row;
  row.index = index;
  int32_t x = 0;
  const int32_t n = static_cast<int32_t>(pixels.size());
  // Runs alternate from light, so a row whose first pixel is dark gets a light run of width 0 in
  // front: pixels 1,1,0 become runs {0, 2, 1} with starts {0, 0, 2}.
  uint8_t colour = 0;
  // The test for empty runs lets a row without pixels through once, which gives it a single run of
  // width 0.
  while (x < n || row.runs.empty()) {
    int32_t start = x;
    while (x < n && pixels[x] == colour) ++x;
    row.runs.push_back(x - start);
    row.starts.push_back(start);
    colour ^= 1;
    if (x >= n) break;
  }
  return row;
}

// Modules scaled to pixels with quiet zones (in modules) on both sides.
std::vector<uint8_t> Scale(const std::vector<uint8_t>& modules, int32_t scale, int32_t lead,
                           int32_t trail) {
  // `lead` and `trail` are in modules, not pixels: 10 modules at scale 3 put 30 light pixels
  // before the first bar.
  std::vector<uint8_t> pixels(static_cast<size_t>(lead * scale), 0);
  for (uint8_t m : modules) pixels.insert(pixels.end(), scale, m);
  pixels.insert(pixels.end(), static_cast<size_t>(trail * scale), 0);
  return pixels;
}

ImageRow Reversed(const ImageRow& row) {
  ImageRow out;
  row.ReverseInto(&out);
  return out;
}

using Tweak = std::function<void(RecognitionOptions*)>;

// One symbol to draw with zint and the single reading expected from it. When `text` is empty,
// `format` is the one that must not be reported; other formats are not ruled out.
struct Case {
  const char* name;
  std::string zint;  // zint arguments without -d
  std::string data;
  int32_t format;
  std::string text;  // expected raw value; empty: nothing is read
  // Null keeps the default options.
  Tweak tweak = nullptr;
  // Modules from the symbol's end back to the start of the end run.
  int32_t endBack = 0;
};

std::vector<Candidate> ReadRow(const ImageRow& row, const RecognitionOptions& options) {
  Candidates found;
  OnedReader::DecodeRow(row, options, &found);
  return found.list();
}

// Built once, on the first call. Some texts differ from the data by design: Code 39's check digit
// for ABC is 10 + 11 + 12 = 33, entry X, and stays in the text unless the option is set. ITF codes
// digits in pairs, so 12345 gains a leading 0. An EAN-13 starting with 0 is reported as UPC-A
// without that 0. In the GS1 text the literal is split after \x1d because the digits that follow
// would otherwise be taken into the hex escape.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"code128", "-b CODE128", "AB12cd!", kFormatCode128, "AB12cd!"},
      {"code128_digits", "-b CODE128", "1234567890", kFormatCode128, "1234567890"},
      {"gs1_128_fnc1_first", "-b GS1_128", "[01]09501101530003", kFormatCode128,
       "]C10109501101530003"},
      {"gs1_128_fnc1_later", "-b GS1_128", "[10]ABC[21]123", kFormatCode128,
       "]C110ABC\x1d" "21123"},
      {"code39", "-b CODE39", "CODE-39 $", kFormatCode39, "CODE-39 $"},
      {"code39_check", "-b CODE39 --vers=1", "ABC", kFormatCode39, "ABC",
       [](RecognitionOptions* o) { o->onedRecognitionOptions.code39UseCheckDigit = true; }},
      {"code39_check_kept_without_option", "-b CODE39 --vers=1", "ABC", kFormatCode39, "ABCX"},
      {"code39_wrong_check", "-b CODE39", "ABC1", kFormatCode39, "",
       [](RecognitionOptions* o) { o->onedRecognitionOptions.code39UseCheckDigit = true; }},
      {"excode39", "-b EXCODE39", "ab", kFormatCode39, "ab",
       [](RecognitionOptions* o) { o->onedRecognitionOptions.code39UseExtendedMode = true; }},
      {"excode39_plain", "-b EXCODE39", "ab", kFormatCode39, "+A+B"},
      {"code39_lone_percent_extended", "-b CODE39", "AB%", kFormatCode39, "",
       [](RecognitionOptions* o) { o->onedRecognitionOptions.code39UseExtendedMode = true; }},
      {"code93", "-b CODE93", "CODE93", kFormatCode93, "CODE93", nullptr, 1},
      {"code93_shifts", "-b CODE93", "aB!", kFormatCode93, "aB!", nullptr, 1},
      {"codabar", "-b CODABAR", "A1234B", kFormatCodabar, "A1234B"},
      {"codabar_short", "-b CODABAR", "A12B", kFormatCodabar, ""},
      {"codabar_short_allowed", "-b CODABAR", "A12B", kFormatCodabar, "A12B",
       [](RecognitionOptions* o) { o->onedRecognitionOptions.codabarMinCodeLength = 4; }},
      {"ean13", "-b EANX", "590123412345", kFormatEan13, "5901234123457"},
      {"isbn", "-b ISBNX", "9780306406157", kFormatEan13, "9780306406157"},
      {"ean8", "-b EANX", "1234567", kFormatEan8, "12345670"},
      {"upca", "-b UPCA", "01234567890", kFormatUpcA, "012345678905"},
      {"ean13_leading_zero_is_upca", "-b EANX", "012345678905", kFormatUpcA, "123456789050"},
      {"upca_ean13_only", "-b UPCA", "01234567890", kFormatUpcA, "",
       [](RecognitionOptions* o) { o->barcodeFormats = kFormatEan13; }},
      {"upca_upca_only", "-b UPCA", "01234567890", kFormatUpcA, "012345678905",
       [](RecognitionOptions* o) { o->barcodeFormats = kFormatUpcA; }},
      {"upce", "-b UPCE", "0123456", kFormatUpcE, "01234565"},
      {"upce_system1", "-b UPCE", "1123456", kFormatUpcE, "11234562"},
      {"itf", "-b C25INTER", "123456", kFormatItf, "123456"},
      {"itf_padded", "-b C25INTER", "12345", kFormatItf, "012345"},
      {"itf_short", "-b C25INTER", "1234", kFormatItf, ""},
      {"itf_short_allowed", "-b C25INTER", "1234", kFormatItf, "1234",
       [](RecognitionOptions* o) { o->onedRecognitionOptions.itfMinCodeLength = 4; }},
  };
  return cases;
}

// Every case read forward, and turned by 180 degrees (modules in reverse
// order) read through the reversed row; with quiet zones and without, at two
// module widths.
TEST(OnedDecodeRow, ZintRows) {
  for (const Case& c : Cases()) {
    const std::vector<uint8_t> bars = ZintBars(c.zint + " -d " + Quote(c.data));
    // An empty result means zint drew nothing; going on would let the cases that expect no reading
    // pass for the wrong reason.
    ASSERT_FALSE(bars.empty()) << c.name;
    RecognitionOptions options;
    if (c.tweak) c.tweak(&options);
    for (int32_t scale : {2, 5}) {
      for (int32_t quiet : {0, 12}) {
        for (bool turned : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + " scale " + std::to_string(scale) + " quiet " +
                       std::to_string(quiet) + (turned ? " turned" : ""));
          // Without quiet zones the symbol starts at the row's first bar and
          // its end run is a narrow last run.
          std::vector<uint8_t> pixels = Scale(bars, scale, quiet, quiet == 0 ? 1 : quiet);
          // Turning the pixels and then reversing the row cancel out, so the expected text and
          // positions below are the same for both values of `turned`.
          if (turned) std::reverse(pixels.begin(), pixels.end());
          const ImageRow row = RowFromPixels(pixels, 7);
          const std::vector<Candidate> found = ReadRow(turned ? Reversed(row) : row, options);
          // A turned symbol is never read in the forward direction.
          if (turned) {
            // For the cases with an empty text this only asks that no candidate carries an empty
            // raw value.
            for (const Candidate& f : ReadRow(row, options)) EXPECT_NE(f.rawValue, c.text);
          }
          if (c.text.empty()) {
            // Another reader may still find something in these bars, so only the case's own format
            // is forbidden.
            for (const Candidate& f : found) EXPECT_NE(f.format, c.format) << f.rawValue;
            continue;
          }
          // All readers enabled by the options run on the row, so one candidate also means that no
          // second symbology misreads the same bars.
          ASSERT_EQ(found.size(), 1u);
          EXPECT_EQ(found[0].format, c.format);
          EXPECT_EQ(found[0].rawValue, c.text);
          EXPECT_EQ(found[0].rawBytes, c.text);
          EXPECT_EQ(found[0].lineCount, 1);
          ASSERT_EQ(found[0].points.size(), 2u);
          // Points are in pixels along the reading direction. With 12 quiet modules at scale 5 the
          // symbol begins at 60, and one of 51 modules ends at (12 + 51) * 5 = 315. The sums are
          // whole numbers small enough for a float to hold exactly, so plain equality works.
          const float begin = static_cast<float>(quiet * scale);
          // The second point is the start of the run after the symbol, except for Code 93, where
          // `endBack` moves it one module back to the start of the final bar.
          const float end = static_cast<float>((quiet + bars.size() - c.endBack) * scale);
          EXPECT_EQ(found[0].points[0].x, begin);
          EXPECT_EQ(found[0].points[1].x, end);
          // The y coordinate is the row index passed to RowFromPixels, not a position in the
          // pixels.
          EXPECT_EQ(found[0].points[0].y, 7);
        }
      }
    }
  }
}

// A leading quiet zone narrower than the reader needs hides the symbol
// (a bar in front of it keeps it off the row's start).
TEST(OnedDecodeRow, NarrowQuietZoneHides) {
  for (const Case& c : Cases()) {
    // Cases that expect nothing would pass here without testing anything, and tweaked ones need
    // their own options, while this test reads with the defaults.
    if (c.text.empty() || c.tweak) continue;
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bars = ZintBars(c.zint + " -d " + Quote(c.data));
    // One dark and one light module: the symbol's quiet zone shrinks to a single module, and the
    // extra bar means the symbol is no longer the first thing in the row.
    std::vector<uint8_t> modules = {1, 0};
    modules.insert(modules.end(), bars.begin(), bars.end());
    const ImageRow row = RowFromPixels(Scale(modules, 3, 10, 10));
    // Only the symbol's own format is checked, as the shifted bars might still suit another
    // reader.
    for (const Candidate& f : ReadRow(row, RecognitionOptions())) EXPECT_NE(f.format, c.format);
  }
}

// After a start pattern has matched, a character that fits no pattern ends the search in that row.
// The reader does not go on to the second symbol, although that one is intact.
TEST(OnedDecodeRow, Code128UnmatchedCharacterAbandonsRow) {
  const std::vector<uint8_t> good = ZintBars("-b CODE128 -d GOOD");
  // The start character takes modules 0 to 10 and is left alone, so the reader does enter this
  // symbol before it fails.
  std::vector<uint8_t> bad = ZintBars("-b CODE128 -d BAD1");
  // Fill the first data character (modules 11-21) with one wide bar.
  for (int m = 11; m < 20; ++m) bad[m] = 1;
  std::vector<uint8_t> modules = bad;
  // 20 light modules give the second symbol an ample quiet zone, so a missing result cannot be
  // blamed on its surroundings.
  modules.insert(modules.end(), 20, 0);
  modules.insert(modules.end(), good.begin(), good.end());
  const ImageRow row = RowFromPixels(Scale(modules, 3, 10, 10));
  Candidate c;
  DecodeCode128(row, RecognitionOptions(), &c);
  EXPECT_TRUE(c.rawValue.empty()) << c.rawValue;
  // The readable symbol alone is read.
  DecodeCode128(RowFromPixels(Scale(good, 3, 10, 10)), RecognitionOptions(), &c);
  // The same candidate is used again, which works because a reader resets it before scanning.
  EXPECT_EQ(c.rawValue, "GOOD");
}

// Rows too short for any pattern, and rows of zero-width runs, give nothing.
TEST(OnedDecodeRow, DegenerateRows) {
  // The rows cover no runs at all, a single run, a lone bar, runs of zero width, and long rows of
  // equal runs that form no symbol.
  const std::vector<std::vector<int32_t>> rows = {
      {}, {0}, {5}, {0, 3}, {0, 1, 1, 1}, std::vector<int32_t>(80, 0),
      std::vector<int32_t>(61, 1), std::vector<int32_t>(200, 2)};
  RecognitionOptions options;
  // Minimum lengths of zero or below take the length filter away, so the readers must reject these
  // rows by their patterns and not by an empty text being too short.
  options.onedRecognitionOptions.code128MinCodeLength = 0;
  options.onedRecognitionOptions.codabarMinCodeLength = -5;
  options.onedRecognitionOptions.itfMinCodeLength = 0;
  options.onedRecognitionOptions.code39MinCodeLength = -1;
  options.onedRecognitionOptions.code93MinCodeLength = 0;
  for (const std::vector<int32_t>& runs : rows) {
    ImageRow row;
    row.index = 0;
    // Starts are running sums, so runs of zero width share one start, as they would in a real row.
    int32_t x = 0;
    for (int32_t r : runs) {
      row.runs.push_back(r);
      row.starts.push_back(x);
      x += r;
    }
    for (const RecognitionOptions& o : {RecognitionOptions(), options}) {
      EXPECT_TRUE(ReadRow(row, o).empty()) << runs.size();
      EXPECT_TRUE(ReadRow(Reversed(row), o).empty()) << runs.size();
    }
  }
}

// The pixels of a symbol at 3 pixels per module, and with `turned` a copy
// turned by 180 degrees after it, which only the reversed scan reads.
std::vector<uint8_t> SymbolPixels(const std::vector<uint8_t>& bars, bool turned) {
  std::vector<uint8_t> pixels = Scale(bars, 3, 10, 10);
  if (turned) {
    // The copy is needed twice over: it is reversed while the original stays as it is, and a
    // vector may not insert a range of its own elements into itself.
    std::vector<uint8_t> copy = pixels;
    std::reverse(copy.begin(), copy.end());
    // The trailing quiet zones of both halves meet in the middle, leaving 20 light modules between
    // the two symbols.
    pixels.insert(pixels.end(), copy.begin(), copy.end());
  }
  return pixels;
}

// An image of `lines` equal rows of these pixels, between two blank rows.
BwImage StackedImage(const std::vector<uint8_t>& pixels, int32_t lines) {
  BwImage image;
  // The two extra rows are y = 0 and y = lines + 1; the symbol fills the rows between them.
  image.Reset(static_cast<int32_t>(pixels.size()), lines + 2);
  for (int32_t y = 1; y <= lines; ++y) {
    for (size_t x = 0; x < pixels.size(); ++x) {
      if (pixels[x]) image.SetPixel(static_cast<int32_t>(x), y);
    }
  }
  // The runs are built from the pixels, so this has to come after the last SetPixel.
  image.BuildRleImage();
  return image;
}

struct LineCase {
  std::string zint;
  int32_t format;
  int32_t scansNeeded;
};

// `scansNeeded` repeats the default minimums of the options. Whoever changes a default has to
// change the matching entry here.
const std::vector<LineCase> kLineCases = {
    {"-b EANX -d 590123412345", kFormatEan13, 1}, {"-b UPCA -d 01234567890", kFormatUpcA, 1},
    {"-b CODE128 -d AB12", kFormatCode128, 1},    {"-b CODE39 -d AB12", kFormatCode39, 2},
    {"-b CODE93 -d AB12", kFormatCode93, 2},      {"-b CODABAR -d A1234B", kFormatCodabar, 2},
    {"-b EANX -d 1234567", kFormatEan8, 3},       {"-b UPCE -d 0123456", kFormatUpcE, 3},
    {"-b C25INTER -d 123456", kFormatItf, 3},
};

// With the default minimums, a symbol is kept once enough scans agree; a row
// holding the symbol and a turned copy counts as two scans.
TEST(OnedDecodeRows, ConsistentLines) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.zint);
    const std::vector<uint8_t> bars = ZintBars(c.zint);
    for (bool turned : {false, true}) {
      for (int32_t lines = 1; lines <= 3; ++lines) {
        // Both directions count towards the minimum. One row with a turned copy gives 2 scans,
        // enough for Code 39 but not for EAN-8, which needs 3; two such rows give 4.
        const int32_t scans = lines * (turned ? 2 : 1);
        Candidates out;
        OnedReader::DecodeRows(StackedImage(SymbolPixels(bars, turned), lines),
                               RecognitionOptions(), &out);
        if (scans < c.scansNeeded) {
          EXPECT_TRUE(out.empty()) << scans;
          continue;
        }
        // Scans with the same reading merge into one candidate, even when they come from two
        // places in the row, and `lineCount` adds them up.
        ASSERT_EQ(out.size(), 1u) << scans;
        EXPECT_EQ(out.list()[0].format, c.format);
        EXPECT_EQ(out.list()[0].lineCount, scans);
      }
    }
  }
  // The minimums are the options'.
  RecognitionOptions strict;
  strict.onedRecognitionOptions.code128MinConsistentLines = 2;
  Candidates out;
  OnedReader::DecodeRows(StackedImage(SymbolPixels(ZintBars("-b CODE128 -d AB12"), false), 1),
                         strict, &out);
  EXPECT_TRUE(out.empty());
  RecognitionOptions lax;
  lax.onedRecognitionOptions.itfMinConsistentLines = 1;
  // `out` was just shown to be empty, so the one candidate counted below comes from this call.
  OnedReader::DecodeRows(StackedImage(SymbolPixels(ZintBars("-b C25INTER -d 123456"), false), 1),
                         lax, &out);
  EXPECT_EQ(out.size(), 1u);
}

// The reversed scan's points come back as x -> L - x - 1; the column pass
// reads a symbol standing upright.
TEST(OnedDecodeRows, PointsAndColumns) {
  const std::vector<uint8_t> bars = ZintBars("-b CODE128 -d AB12");
  // The row holds the symbol and its turned copy, so a single line is read once in each direction.
  const std::vector<uint8_t> pixels = SymbolPixels(bars, true);
  Candidates out;
  OnedReader::DecodeRows(StackedImage(pixels, 1), RecognitionOptions(), &out);
  ASSERT_EQ(out.size(), 1u);
  const std::vector<Point>& p = out.list()[0].points;
  // Two points from the forward scan come first, then two from the reversed scan.
  ASSERT_EQ(p.size(), 4u);
  const float width = static_cast<float>(3 * bars.size());
  const float half = static_cast<float>(pixels.size() / 2);
  // Forward: the first symbol; reversed: the turned copy in the second half,
  // from its right end (its start) to its left end.
  EXPECT_EQ(p[0].x, 30);
  EXPECT_EQ(p[1].x, 30 + width);
  // In the reversed row the copy starts at 30 as well, and L is twice `half`. With 79 modules
  // `half` is 99 * 3 = 297, so L is 594 and the start maps to 594 - 30 - 1 = 563. The end, at 30 +
  // 237 = 267, maps to 326.
  EXPECT_EQ(p[2].x, half + (half - 30) - 1);
  EXPECT_EQ(p[3].x, half + (half - 30 - width) - 1);
  for (const Point& q : p) EXPECT_EQ(q.y, 1);

  // The symbol written down a column.
  const std::vector<uint8_t> column = SymbolPixels(bars, false);
  BwImage upright;
  upright.Reset(12, static_cast<int32_t>(column.size()));
  for (size_t y = 0; y < column.size(); ++y) {
    // Columns 2 to 9 carry the symbol, which gives the eight agreeing scans expected below.
    for (int32_t x = 2; x < 10; ++x) {
      if (column[y]) upright.SetPixel(x, static_cast<int32_t>(y));
    }
  }
  upright.BuildRleImage();
  // The column pass reads these runs, so they must exist before `transposed` is set and DecodeRows
  // is called.
  upright.BuildColumnRleImage(true);
  Candidates rows;
  OnedReader::DecodeRows(upright, RecognitionOptions(), &rows);
  // Seen along its rows the image has at most one bar of 8 pixels per row, so nothing can be read.
  EXPECT_TRUE(rows.empty());
  upright.transposed = true;
  Candidates columns;
  OnedReader::DecodeRows(upright, RecognitionOptions(), &columns);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns.list()[0].rawValue, "AB12");
  EXPECT_EQ(columns.list()[0].lineCount, 8);
  // In the transposed view x runs down the column: 10 quiet modules of 3 pixels make 30. The y of
  // 2 is the first column that holds the symbol.
  EXPECT_EQ(columns.list()[0].points[0].x, 30);
  EXPECT_EQ(columns.list()[0].points[0].y, 2);
}

TEST(OnedPatternMatch, Variance) {
  const int32_t pattern[4] = {3, 2, 1, 1};
  struct VarianceCase {
    std::vector<int32_t> runs;
    bool matches;
  };
  const std::vector<VarianceCase> cases = {
      {{3, 2, 1, 1}, true},   {{30, 20, 10, 10}, true}, {{31, 19, 10, 11}, true},
      {{1, 1, 1, 1}, false},  {{2, 1, 1, 1}, false},    {{0, 0, 0, 0}, false},
      {{3, 2, 1, 3}, false},  {{6, 2, 1, 1}, false},
  };
  for (const VarianceCase& c : cases) {
    // The limits are fixed point with 8 fractional bits: 179 is about 0.7 for a single run, and
    // the 107 below is about 0.42 for the whole pattern. A mismatch returns INT32_MAX, which fails
    // the same comparison.
    const int32_t v = oned::PatternMatchVariance(c.runs.data(), pattern, 4, 179);
    EXPECT_EQ(v < 107, c.matches) << c.runs[0] << "," << c.runs[1] << " -> " << v;
  }
  const int32_t exact[4] = {30, 20, 10, 10};
  // 70 pixels over 7 modules are 10 per module, so each run has exactly its expected width and
  // nothing is left to add up.
  EXPECT_EQ(oned::PatternMatchVariance(exact, pattern, 4, 179), 0);
}

TEST(OnedHelpers, UpceExpansionAndChecksum) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"01234505", "012000003455"}, {"01234515", "012100003455"},
      {"01234535", "012300000455"}, {"01234545", "012340000055"},
      {"01234565", "012345000065"}, {"11234595", "112345000095"},
  };
  // The sixth digit of the body picks the layout. In 01234565 it is 6, so 12345 is followed by
  // four zeros and the 6, giving 012345000065. In 01234505 it is 0, so 12 is followed by 000, 00
  // and 345. The last digit is carried over unverified: 012340000055 is expected although its
  // check digit would be 3.
  for (const auto& [upce, upca] : cases) EXPECT_EQ(oned::ExpandUpce(upce), upca) << upce;
  // Weights alternate 1 and 3 with the check digit at 1: 17 + 3 * 22 + 7 = 90, a multiple of ten.
  // Counting from the right end makes the same rule fit the 8 digits below.
  EXPECT_TRUE(oned::EanChecksumOk("5901234123457"));
  EXPECT_FALSE(oned::EanChecksumOk("5901234123458"));
  EXPECT_TRUE(oned::EanChecksumOk("12345670"));
  // The sum over no digits is 0, also a multiple of ten, so the empty text has to be refused
  // separately.
  EXPECT_FALSE(oned::EanChecksumOk(""));
}

// The tables built from the data files hold the values the readers rely on.
TEST(OnedTables, KnownEntries) {
  // 148 is 010010100 in nine bits, so the second, fifth and seventh elements are wide.
  EXPECT_EQ(oned::kCode39Patterns[39], 148);
  EXPECT_EQ(oned::kCode39Alphabet[39], '*');
  // A character's position is the index of its pattern, so the order matters as much as the
  // content.
  EXPECT_STREQ(oned::kCode39Alphabet, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%");
  EXPECT_STREQ(oned::kCodabarAlphabet, "0123456789-$:/.+ABCD");
  EXPECT_STREQ(oned::kCode93Alphabet, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%abcd*");
  // These six widths add up to 11 modules like any other character; the stop's closing bar of 2
  // modules is not in the table.
  const std::vector<int32_t> stop(oned::kCode128Patterns[106], oned::kCode128Patterns[106] + 6);
  EXPECT_EQ(stop, (std::vector<int32_t>{2, 3, 3, 1, 1, 1}));
  const std::vector<int32_t> startStop93(oned::kCode93Patterns[47], oned::kCode93Patterns[47] + 6);
  EXPECT_EQ(startStop93, (std::vector<int32_t>{1, 1, 1, 1, 4, 1}));
  const int32_t first[10] = {0, 11, 13, 14, 19, 25, 28, 21, 22, 26};
  const int32_t upce0[10] = {56, 52, 50, 49, 44, 38, 35, 42, 41, 37};
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(oned::kEan13FirstDigitParity[k], first[k]);
    EXPECT_EQ(oned::kUpceParity[0][k], upce0[k]);
    // Number system 1 uses the EAN-13 parity words except for check digit 0, where all L is
    // replaced by 7, that is 000111. Row 0 is the complement in six bits: 63 - 7 = 56 and 63 - 11
    // = 52.
    EXPECT_EQ(oned::kUpceParity[1][k], first[k] == 0 ? 7 : first[k]);
    // G widths are the L widths reversed.
    for (int e = 0; e < 4; ++e) {
      EXPECT_EQ(oned::kEanDigitPatterns[10 + k][e], oned::kEanDigitPatterns[k][3 - e]);
    }
  }
  EXPECT_EQ(std::vector<int32_t>(oned::kEanGuard, oned::kEanGuard + 3),
            (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(std::vector<int32_t>(oned::kEanMiddleGuard, oned::kEanMiddleGuard + 5),
            (std::vector<int32_t>(5, 1)));
  EXPECT_EQ(std::vector<int32_t>(oned::kUpceEndGuard, oned::kUpceEndGuard + 6),
            (std::vector<int32_t>(6, 1)));
  EXPECT_EQ(std::vector<int32_t>(oned::kItfStart, oned::kItfStart + 4),
            (std::vector<int32_t>(4, 1)));
  // Wide ITF elements are stored as 3 modules and narrow ones as 1.
  EXPECT_EQ(std::vector<int32_t>(oned::kItfEnd, oned::kItfEnd + 3),
            (std::vector<int32_t>{3, 1, 1}));
  EXPECT_EQ(std::vector<int32_t>(oned::kItfDigits[0], oned::kItfDigits[0] + 5),
            (std::vector<int32_t>{1, 1, 3, 3, 1}));
  EXPECT_EQ(std::vector<int32_t>(oned::kItfDigits[1], oned::kItfDigits[1] + 5),
            (std::vector<int32_t>{3, 1, 1, 1, 3}));
}

// Reads "ascii,encoding" rows of a full-ASCII data file.
std::vector<std::pair<int, std::string>> ReadFullAscii(const std::string& file) {
  std::ifstream in(std::string(CODESCAN_ONED_TABLES_DIR) + "/" + file);
  std::vector<std::pair<int, std::string>> rows;
  std::string line;
  // The first line holds the column names.
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    std::string encoding = line.substr(comma + 1);
    // Only the outer quotes are removed; a doubled quote inside a field would stay doubled.
    if (encoding.size() >= 2 && encoding.front() == '"') {
      encoding = encoding.substr(1, encoding.size() - 2);
    }
    rows.emplace_back(std::stoi(line.substr(0, comma)), encoding);
  }
  return rows;
}

TEST(OnedFullAscii, AllAsciiValues) {
  for (const char* file : {"code39_full_ascii.csv", "code93_full_ascii.csv"}) {
    const auto rows = ReadFullAscii(file);
    // A file that cannot be opened yields no rows and is caught here, where the loop alone would
    // pass without checking anything.
    ASSERT_EQ(rows.size(), 128u) << file;
    const bool is93 = std::string(file).find("93") != std::string::npos;
    for (const auto& [ascii, encoding] : rows) {
      const std::string decoded =
          is93 ? oned::DecodeCode93Extended(encoding) : oned::DecodeCode39Extended(encoding);
      // For value 0 the expected text is one NUL character, which differs from the empty string
      // that reports a failure.
      EXPECT_EQ(decoded, std::string(1, static_cast<char>(ascii))) << file << " " << ascii;
    }
  }
  // Pairs outside the table and trailing shifts fail.
  for (const char* bad : {"%", "A$", "$1", "/P", "%-", "+5"}) {
    EXPECT_EQ(oned::DecodeCode39Extended(bad), "") << bad;
  }
  EXPECT_EQ(oned::DecodeCode93Extended("Ad"), "");
  // In Code 93 these four are ordinary characters; only a to d act as shifts.
  EXPECT_EQ(oned::DecodeCode93Extended("$%/+"), "$%/+");
}

}  // namespace
}  // namespace linnwader
