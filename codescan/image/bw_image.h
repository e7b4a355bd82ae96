// codescan/image/bw_image.h
//
// linnwader::BwImage: a binarized image, one bit per pixel (1 dark), with
// run-length rows and, where readers need them, run-length columns.
// linnwader::ImageRow: the runs of one row or column, light first and
// alternating; a line that starts dark begins with a light run of length 0.
//
// Example (a row of 10 pixels, pixels 2 to 4 dark):
//   row.runs   == {2, 3, 5}
//   row.starts == {0, 2, 5}
//   row.GetRunIndex(3) == 1
#pragma once

#include <cstdint>
#include <vector>

namespace linnwader {

struct ImageRow {
  int32_t index = -1;
  std::vector<int32_t> runs;
  std::vector<int32_t> starts;

  // Empties both vectors and reserves length / 8 entries in each.
  void Reset(int32_t length);
  // The run containing pixel x: 0 at or before the first start, the last run
  // past the last start.
  int32_t GetRunIndex(int32_t x) const;
  // This line read right to left.
  void ReverseInto(ImageRow* out) const;
};

class BwImage {
 public:
  bool transposed = false;
  bool flipped = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerRow = 0;
  std::vector<uint8_t> bits;
  std::vector<ImageRow> rows;
  std::vector<ImageRow> columns;

  // Sizes the image and clears both flags; every byte is 0 and every line is
  // empty with index -1 (the lines keep their storage for the next build).
  void Reset(int32_t width, int32_t height);
  // The rows' runs. The rows together keep at most RunBudget() runs: when a
  // picture has more (fine stripes, checkerboards, noise), the rows with the
  // most runs are left blank (one light run; their pixels stay in `bits`),
  // and the result is false.
  bool BuildRleImage() { return BuildRleImage(RunBudget()); }
  // The same within another budget (INT64_MAX: every row whole).
  bool BuildRleImage(int64_t budget);
  // Every column when `all`, else columns 0, 4, 8, ...; within RunBudget()
  // as the rows are.
  bool BuildColumnRleImage(bool all);
  // The runs the rows, and again the columns, may keep: one per
  // kPixelsPerRun pixels, lines left blank included, at 8 bytes a run: 4
  // bytes a pixel each way. A line's storage holds no more than its runs.
  // Pictures of symbols stay within it (heavy sensor noise over a symbol:
  // about 0.42 runs a pixel).
  // Small pictures may keep kMinRunBudget runs each way (512 KiB) whatever
  // they show.
  int64_t RunBudget() const;
  static constexpr int64_t kPixelsPerRun = 2;
  static constexpr int64_t kMinRunBudget = int64_t{1} << 16;

  // Line i as the flags select (rows or columns, from the start or the end).
  // i must be in range.
  const ImageRow& GetRleRow(int32_t i) const {
    const std::vector<ImageRow>& lines = transposed ? columns : rows;
    return flipped ? lines[lines.size() - 1 - i] : lines[i];
  }
  // 1 for a dark pixel; ignores both flags.
  int GetPixel(int32_t x, int32_t y) const {
    return (bits[y * bytesPerRow + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void SetPixel(int32_t x, int32_t y) {
    bits[y * bytesPerRow + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  // Width and height as the readers see them (exchanged while transposed).
  int32_t VisibleWidth() const { return transposed ? height : width; }
  int32_t VisibleHeight() const { return transposed ? width : height; }
};

}  // namespace linnwader
