#include "codescan/image/bw_image.h"

#include <algorithm>

namespace linnwader {
namespace {

// Collects the runs of one line, pixel by pixel or eight at a time.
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
  // Eight pixels of one colour starting at `position`.
  void Whole(int dark, int32_t position) {
    if (dark != colour_) {
      line_->runs.push_back(length_);
      line_->starts.push_back(position);
      colour_ = dark;
      length_ = 8;
    } else {
      length_ += 8;
    }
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
  width = w;
  height = h;
  bytesPerRow = (w + 7) / 8;
  bits.assign(static_cast<size_t>(h) * bytesPerRow, 0);
  rows.assign(h, ImageRow());
  columns.assign(w, ImageRow());
}

void BwImage::BuildRleImage() {
  for (int32_t y = 0; y < height; ++y) {
    ImageRow& row = rows[y];
    row.Reset(width);
    row.index = y;
    RunBuilder builder(&row);
    const uint8_t* bytes = &bits[static_cast<size_t>(y) * bytesPerRow];
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
      uint8_t byte = bytes[x >> 3];
      if (byte == 0 || byte == 0xFF) {
        builder.Whole(byte != 0, x);
      } else {
        for (int b = 0; b < 8; ++b) builder.Pixel((byte >> (7 - b)) & 1, x + b);
      }
    }
    for (; x < width; ++x) builder.Pixel(GetPixel(x, y), x);
    builder.Finish();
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
