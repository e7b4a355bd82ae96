#include "codescan/image/bw_image.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace linnwader {
namespace {

// Collects the runs of one line (a column), pixel by pixel.
class RunBuilder {
 public:
  explicit RunBuilder(ImageRow* line) : line_(line) { line_->starts.push_back(0); }

  void Pixel(int dark, int32_t position) {
    if (dark != colour_) {
      line_->runs.push_back(length_);
      line_->starts.push_back(position);
      colour_ = dark;
      length_ = 0;
    }
    ++length_;
  }
  void Finish() { line_->runs.push_back(length_); }

 private:
  ImageRow* line_;
  int colour_ = 0;
  int32_t length_ = 0;
};

// Which lines keep their runs so that all lines together hold at most
// `budget` runs, a line left blank holding one: the lines with the fewest
// runs first, and of the lines with the count where the budget runs out,
// those that still fit, in line order. Every line when all fit.
class LineBudget {
 public:
  LineBudget(const std::vector<int32_t>& counts, int64_t budget) {
    int64_t total = 0;
    for (int32_t c : counts) total += c;
    if (total <= budget) return;
    all_ = false;
    // Every line holds one run kept or not; what keeping it adds is the
    // rest. A count of 0 is a line not built.
    std::vector<int32_t> sorted;
    for (int32_t c : counts) {
      if (c > 0) sorted.push_back(c);
    }
    std::sort(sorted.begin(), sorted.end());
    int64_t left = budget - static_cast<int64_t>(sorted.size());
    int64_t ofSameCount = 0;  // lines before this one with its count
    for (size_t i = 0; i < sorted.size(); ++i) {
      ofSameCount = i > 0 && sorted[i] == sorted[i - 1] ? ofSameCount + 1 : 0;
      if (sorted[i] - 1 > left) {
        most_ = sorted[i];
        // Those lines too are kept in line order out of what is left.
        left += ofSameCount * (sorted[i] - 1);
        break;
      }
      left -= sorted[i] - 1;
    }
    left_ = std::max<int64_t>(left, 0);
  }

  // Called once per line, in line order.
  bool Keep(int32_t count) {
    if (all_ || count < most_) return true;
    if (count > most_ || left_ < count - 1) return false;
    left_ -= count - 1;
    return true;
  }
  bool all() const { return all_; }

 private:
  bool all_ = true;
  int32_t most_ = 0;  // lines of fewer runs are kept
  int64_t left_ = 0;  // what is left for lines of exactly most_ runs
};

// A line left without its runs: one light run over its whole length, its
// storage given back.
void Blank(ImageRow* line, int32_t length) {
  std::vector<int32_t>(1, length).swap(line->runs);
  std::vector<int32_t>(1, 0).swap(line->starts);
}

// Gives back a line's storage where it holds more than `count` runs (kept
// from an earlier image), so that the budget bounds the storage too.
void Fit(ImageRow* line, int32_t count) {
  const size_t most = static_cast<size_t>(count);
  if (line->runs.capacity() > most) std::vector<int32_t>().swap(line->runs);
  if (line->starts.capacity() > most) std::vector<int32_t>().swap(line->starts);
}

// Calls edges(x, e) for each 64-pixel word of a row of `width` pixels (at
// `bytes`) that holds a colour change, the word's first pixel x in the top
// bit of e: a set bit is a pixel whose colour differs from the one before it
// (before the first pixel: light).
template <typename Edges>
void ForEachEdgeWord(const uint8_t* bytes, int32_t width, Edges edges) {
  uint64_t previous = 0;  // the colour of the last pixel of the word before
  for (int32_t x = 0; x < width; x += 64) {
    const int32_t n = std::min<int32_t>(64, width - x);
    const uint8_t* p = bytes + (x >> 3);
    uint64_t word = 0;
    if (n == 64) {
      std::memcpy(&word, p, sizeof word);
      // 64 pixels of the colour before: no edge.
      if (word == (previous != 0 ? ~uint64_t{0} : 0)) continue;
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
      for (int32_t i = 0; i < (n + 7) / 8; ++i) word |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
    }
    uint64_t e = word ^ ((word >> 1) | (previous << 63));
    if (n < 64) e &= ~uint64_t{0} << (64 - n);
    previous = (word >> (64 - n)) & 1;
    edges(x, e);
  }
}

// The number of runs of every row as BuildRleImage makes them.
std::vector<int32_t> RowRunCounts(const BwImage& image) {
  std::vector<int32_t> counts(static_cast<size_t>(std::max(image.height, 0)), 1);
  for (int32_t y = 0; y < image.height; ++y) {
    int32_t& count = counts[y];
    ForEachEdgeWord(&image.bits[static_cast<size_t>(y) * image.bytesPerRow], image.width,
                    [&](int32_t, uint64_t e) { count += std::popcount(e); });
  }
  return counts;
}

}  // namespace

int64_t BwImage::RunBudget() const {
  const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
  return std::max(pixels / kPixelsPerRun, kMinRunBudget);
}

void ImageRow::Reset(int32_t length) {
  runs.clear();
  starts.clear();
  runs.reserve(length / 8);
  starts.reserve(length / 8);
}

int32_t ImageRow::GetRunIndex(int32_t x) const {
  if (starts.empty()) return 0;
  auto it = std::lower_bound(starts.begin(), starts.end(), x);
  if (it == starts.end()) return static_cast<int32_t>(starts.size()) - 1;
  if (it == starts.begin()) return 0;
  int32_t i = static_cast<int32_t>(it - starts.begin());
  return *it == x ? i : i - 1;
}

void ImageRow::ReverseInto(ImageRow* out) const {
  out->index = index;
  out->runs.clear();
  out->starts.clear();
  out->runs.reserve(runs.size() + 1);
  out->starts.reserve(runs.size() + 1);
  if (runs.empty()) return;
  const int32_t w = starts.back() + runs.back();
  if (runs.size() % 2 == 0) {
    out->runs.push_back(0);
    out->starts.push_back(0);
  }
  for (size_t k = runs.size(); k-- > 0;) {
    out->runs.push_back(runs[k]);
    out->starts.push_back(w - starts[k] - runs[k]);
  }
  if (out->runs.back() == 0) {
    out->runs.pop_back();
    out->starts.pop_back();
  }
}

void BwImage::Reset(int32_t w, int32_t h) {
  transposed = false;
  flipped = false;
  width = w;
  height = h;
  bytesPerRow = (w + 7) / 8;
  bits.assign(static_cast<size_t>(h) * bytesPerRow, 0);
  // The lines keep their storage from the last image of the same size.
  auto empty = [](std::vector<ImageRow>* lines, int32_t n) {
    lines->resize(static_cast<size_t>(std::max(n, 0)));
    for (ImageRow& line : *lines) {
      line.index = -1;
      line.runs.clear();
      line.starts.clear();
    }
  };
  empty(&rows, h);
  empty(&columns, w);
}

bool BwImage::BuildRleImage(int64_t runBudget) {
  rows.resize(static_cast<size_t>(std::max(height, 0)));
  const std::vector<int32_t> counts = RowRunCounts(*this);
  LineBudget budget(counts, runBudget);
  // A row's run starts are gathered here, then copied into the row at their
  // exact count: a row has at most width + 1 runs, and one more entry holds
  // the width, so that run i is starts[i + 1] - starts[i].
  const size_t most = static_cast<size_t>(std::max(width, 0)) + 2;
  std::vector<int32_t> scratch(2 * most);
  int32_t* const found = scratch.data();
  int32_t* const lengths = found + most;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* bytes = &bits[static_cast<size_t>(y) * bytesPerRow];
    int32_t count = 0;
    found[count++] = 0;
    ImageRow& row = rows[y];
    row.index = y;
    if (!budget.Keep(counts[y])) {
      Blank(&row, width);
      continue;
    }
    ForEachEdgeWord(bytes, width, [&](int32_t x, uint64_t edges) {
      while (edges != 0) {
        const int bit = std::countl_zero(edges);
        found[count++] = x + bit;
        edges ^= (uint64_t{1} << 63) >> bit;
      }
    });
    found[count] = width;
    for (int32_t i = 0; i < count; ++i) lengths[i] = found[i + 1] - found[i];
    Fit(&row, count);
    row.starts.assign(found, found + count);
    row.runs.assign(lengths, lengths + count);
  }
  return budget.all();
}

bool BwImage::BuildColumnRleImage(bool all) {
  const int32_t step = all ? 1 : 4;
  // The runs of every column: one, and one more at each pixel whose colour
  // differs from the one above it (above the first row: light).
  std::vector<int32_t> counts(static_cast<size_t>(std::max(width, 0)), 1);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = &bits[static_cast<size_t>(y) * bytesPerRow];
    const uint8_t* above = y > 0 ? p - bytesPerRow : nullptr;
    for (int32_t i = 0; i < bytesPerRow; ++i) {
      unsigned changes = p[i] ^ (above != nullptr ? above[i] : 0u);
      while (changes != 0) {
        const int bit = std::countl_zero(static_cast<uint8_t>(changes));
        const int32_t x = 8 * i + bit;
        if (x < width) ++counts[x];
        changes &= ~(0x80u >> bit);
      }
    }
  }
  if (!all) {
    for (int32_t x = 0; x < width; ++x) {
      if (x % 4 != 0) counts[x] = 0;
    }
  }
  LineBudget budget(counts, RunBudget());
  std::vector<bool> keep(counts.size());
  for (size_t x = 0; x < counts.size(); ++x) keep[x] = budget.Keep(counts[x]);
  auto start_column = [&](int32_t c) {
    ImageRow& column = columns[c];
    const int32_t count = keep[c] ? counts[c] : 1;
    Fit(&column, count);
    column.runs.clear();
    column.starts.clear();
    column.runs.reserve(static_cast<size_t>(count));
    column.starts.reserve(static_cast<size_t>(count));
    column.index = c;
  };
  int32_t c = 0;
  ImageRow scratch;
  if (!all) {
    // Columns c and c + 4 share a byte column: walk the rows once per pair.
    for (; c < width - 4; c += 8) {
      start_column(c);
      start_column(c + 4);
      // A column left blank collects its runs into a scratch line, which
      // only ever holds one column.
      const bool keepLeft = keep[c], keepRight = keep[c + 4];
      RunBuilder left(keepLeft ? &columns[c] : &scratch);
      RunBuilder right(keepRight ? &columns[c + 4] : &scratch);
      const uint8_t* p = &bits[c >> 3];
      for (int32_t y = 0; y < height; ++y, p += bytesPerRow) {
        left.Pixel((*p >> 7) & 1, y);
        right.Pixel((*p >> 3) & 1, y);
      }
      left.Finish();
      right.Finish();
      if (!keepLeft) Blank(&columns[c], height);
      if (!keepRight) Blank(&columns[c + 4], height);
      scratch.runs.clear();
      scratch.starts.clear();
    }
  }
  for (; c < width; c += step) {
    start_column(c);
    if (!keep[c]) {
      Blank(&columns[c], height);
      continue;
    }
    RunBuilder builder(&columns[c]);
    for (int32_t y = 0; y < height; ++y) builder.Pixel(GetPixel(c, y), y);
    builder.Finish();
  }
  return budget.all();
}

}  // namespace linnwader
