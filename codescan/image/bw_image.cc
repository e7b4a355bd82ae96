#include "codescan/image/bw_image.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

}  // namespace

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

void BwImage::BuildRleImage() {
  rows.resize(static_cast<size_t>(std::max(height, 0)));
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
    // 64 pixels at a time, the first pixel in the top bit: a set bit of
    // `edges` is a pixel whose colour differs from the one before it.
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
      uint64_t edges = word ^ ((word >> 1) | (previous << 63));
      if (n < 64) edges &= ~uint64_t{0} << (64 - n);
      previous = (word >> (64 - n)) & 1;
      while (edges != 0) {
        const int bit = std::countl_zero(edges);
        found[count++] = x + bit;
        edges ^= (uint64_t{1} << 63) >> bit;
      }
    }
    found[count] = width;
    ImageRow& row = rows[y];
    row.index = y;
    for (int32_t i = 0; i < count; ++i) lengths[i] = found[i + 1] - found[i];
    row.starts.assign(found, found + count);
    row.runs.assign(lengths, lengths + count);
  }
}

void BwImage::BuildColumnRleImage(bool all) {
  const int32_t step = all ? 1 : 4;
  auto start_column = [&](int32_t c) {
    ImageRow& column = columns[c];
    column.Reset(height);
    column.index = c;
  };
  int32_t c = 0;
  if (!all) {
    // Columns c and c + 4 share a byte column: walk the rows once per pair.
    for (; c < width - 4; c += 8) {
      start_column(c);
      start_column(c + 4);
      RunBuilder left(&columns[c]), right(&columns[c + 4]);
      const uint8_t* p = &bits[c >> 3];
      for (int32_t y = 0; y < height; ++y, p += bytesPerRow) {
        left.Pixel((*p >> 7) & 1, y);
        right.Pixel((*p >> 3) & 1, y);
      }
      left.Finish();
      right.Finish();
    }
  }
  for (; c < width; c += step) {
    start_column(c);
    RunBuilder builder(&columns[c]);
    for (int32_t y = 0; y < height; ++y) builder.Pixel(GetPixel(c, y), y);
    builder.Finish();
  }
}

}  // namespace linnwader
