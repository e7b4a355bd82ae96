#include "codescan/pdf417/pdf417_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "codescan/image/binarizer.h"
#include "codescan/image/perspective.h"
#include "codescan/image/warp.h"
#include "codescan/pdf417/codeword_kdtree.h"
#include "codescan/pdf417/pdf417_tables.h"

namespace linnwader {

using pdf417::CodewordColumn;
using pdf417::CodewordRead;
using pdf417::PatternLine;
using pdf417::PatternLines;
using pdf417::SymbolMetadata;
using pdf417::SymbolQuad;

namespace {

// ---- Pattern lines ----------------------------------------------------------

enum LineList { kForwardStart = 0, kForwardStop = 1, kReversedStart = 2, kReversedStop = 3 };

int32_t RunEnd(const ImageRow& row, int32_t k) { return row.starts[k] + row.runs[k]; }

// The widest element and one other of a pattern against their shares of the
// pattern's width.
bool Tolerated(int32_t widest, int32_t other, int32_t width, float widestShare,
               float otherShare) {
  if (width <= 0) return false;
  const float q = static_cast<float>(widest) / width / widestShare;
  const float r = static_cast<float>(other) / width / otherShare;
  return q >= 0.9f && q <= 1.1f && r >= 0.75f && r <= 1.25f;
}

// The lines of one list as they grow down the image. A hit joins the first
// line in creation order whose last hit lies 1 to 25 rows above it and at
// most that many rows plus 2 pixels across, with a similar width. A picture
// of many patterns has thousands of lines, so searching all of them per hit
// would grow with the square of the patterns: the lines are filed instead by
// the column of their last hit in cells 32 pixels wide, so that a hit looks
// only at the three cells around it, and lines whose last hit is more than 25
// rows up leave their cells for good (rows come in increasing order).
class LineBuilder {
 public:
  explicit LineBuilder(std::vector<PatternLine>* lines) : lines_(lines) {}

  void Add(int32_t row, int32_t x, int32_t width) {
    uint32_t best = UINT32_MAX;
    for (int32_t cell = Cell(x - 27); cell <= Cell(x + 27); ++cell) {
      auto it = cells_.find(cell);
      if (it == cells_.end()) continue;
      std::vector<uint32_t>& filed = it->second;
      for (size_t k = 0; k < filed.size();) {
        const PatternLine& line = (*lines_)[filed[k]];
        const int32_t dRow = row - line.row1;
        if (dRow > 25) {  // too far up for this and every later row
          filed[k] = filed.back();
          filed.pop_back();
          continue;
        }
        if (filed[k] < best && dRow >= 1 && std::abs(x - line.x1) <= dRow + 2 &&
            std::abs(width - line.width0) <= line.width0 / 4) {
          best = filed[k];
        }
        ++k;
      }
    }
    if (best == UINT32_MAX) {
      PatternLine line;
      line.x0 = line.x1 = x;
      line.row0 = line.row1 = row;
      line.width0 = line.width1 = width;
      line.count = 1;
      cells_[Cell(x)].push_back(static_cast<uint32_t>(lines_->size()));
      lines_->push_back(line);
      return;
    }
    PatternLine& line = (*lines_)[best];
    const int32_t from = Cell(line.x1), to = Cell(x);
    line.x1 = x;
    line.row1 = row;
    line.width1 = width;
    ++line.count;
    if (from == to) return;
    std::vector<uint32_t>& old = cells_[from];
    old.erase(std::find(old.begin(), old.end(), best));
    cells_[to].push_back(best);
  }

 private:
  static int32_t Cell(int32_t x) { return x >= 0 ? x / 32 : -1 - (-1 - x) / 32; }

  std::vector<PatternLine>* lines_;
  std::unordered_map<int32_t, std::vector<uint32_t>> cells_;
};

// The builders of the four lists.
struct LineBuilders {
  explicit LineBuilders(PatternLines* lines)
      : list{LineBuilder(&lines->lists[0]), LineBuilder(&lines->lists[1]),
             LineBuilder(&lines->lists[2]), LineBuilder(&lines->lists[3])} {}
  LineBuilder list[4];
};

void FindHits(const ImageRow& row, int32_t y, LineBuilders* lines) {
  constexpr float kStartWidest = 8.0f / 17, kStartOther = 3.0f / 17;
  constexpr float kStopWidest = 7.0f / 18, kStopOther = 3.0f / 18;
  const int32_t count = static_cast<int32_t>(row.runs.size());
  const std::vector<int32_t>& len = row.runs;
  for (int32_t i = 0; i + 8 < count; i += 2) {
    bool forwardStart = false, reversedStart = false;
    if (i + 9 < count) {
      const int32_t p = RunEnd(row, i + 8) - row.starts[i + 1];
      if (Tolerated(len[i + 1], len[i + 8], p, kStartWidest, kStartOther)) {
        forwardStart = true;
        lines->list[kForwardStart].Add(y, row.starts[i + 1], p);
      }
    }
    if (!forwardStart) {
      const int32_t p = RunEnd(row, i + 7) - row.starts[i];
      if (Tolerated(len[i + 7], len[i], p, kStartWidest, kStartOther)) {
        reversedStart = true;
        lines->list[kReversedStart].Add(y, row.starts[i], p);
      }
    }
    bool forwardStop = false;
    if (!reversedStart && i + 10 < count) {
      const int32_t p = RunEnd(row, i + 9) - row.starts[i + 1];
      if (Tolerated(len[i + 1], len[i + 4], p, kStopWidest, kStopOther)) {
        forwardStop = true;
        lines->list[kForwardStop].Add(y, row.starts[i + 1], p);
      }
    }
    if ((reversedStart || (!forwardStart && !forwardStop)) && i + 10 < count) {
      const int32_t p = RunEnd(row, i + 9) - row.starts[i + 1];
      if (Tolerated(len[i + 9], len[i + 6], p, kStopWidest, kStopOther)) {
        lines->list[kReversedStop].Add(y, row.starts[i + 1], p);
      }
    }
  }
}

// ---- Quads ------------------------------------------------------------------

struct IPoint {
  int32_t x, y;
};

IPoint TL(const PatternLine& l) { return {l.x0, l.row0}; }
IPoint TR(const PatternLine& l) { return {l.x0 + l.width0, l.row0}; }
IPoint BL(const PatternLine& l) { return {l.x1, l.row1}; }
IPoint BR(const PatternLine& l) { return {l.x1 + l.width1, l.row1}; }

struct ILine {
  IPoint a, b;
};

// The intersection of two lines through integer points; (0, 0) for parallel
// lines. Products in 64-bit integers so that no image size overflows them.
Point Intersect(const ILine& l1, const ILine& l2) {
  const int64_t a = l1.a.x, b = l1.a.y, c = l1.b.x, d = l1.b.y;
  const int64_t e = l2.a.x, f = l2.a.y, g = l2.b.x, h = l2.b.y;
  const int64_t den = (a - c) * (f - h) - (b - d) * (e - g);
  if (den == 0) return {0, 0};
  const float adbc = static_cast<float>(a * d - b * c);
  const float ehfg = static_cast<float>(e * h - f * g);
  const float fden = static_cast<float>(den);
  return {std::floor((adbc * static_cast<float>(e - g) - static_cast<float>(a - c) * ehfg) / fden),
          std::floor((adbc * static_cast<float>(f - h) - static_cast<float>(b - d) * ehfg) / fden)};
}

Point ToPoint(IPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The forward pair: start S on the left, stop T on the right.
SymbolQuad ForwardQuad(const PatternLine& s, const PatternLine& t) {
  const ILine sLeft{TL(s), BL(s)}, sRight{TR(s), BR(s)};
  const ILine tLeft{TL(t), BL(t)}, tRight{TR(t), BR(t)};
  const ILine topL{TL(s), TL(t)}, topR{TR(s), TR(t)};
  const ILine botL{BL(s), BL(t)}, botR{BR(s), BR(t)};
  SymbolQuad q;
  if (s.x0 <= s.x1) {
    q.p[0] = ToPoint(TL(s));
    q.p[1] = Intersect(sLeft, botR);
    q.p[2] = Intersect(tRight, topL);
    q.p[3] = ToPoint(BR(t));
    q.p[4] = Intersect(sRight, topL);
    q.p[5] = ToPoint(BR(s));
    q.p[6] = ToPoint(TL(t));
    q.p[7] = Intersect(tLeft, botR);
  } else {
    q.p[0] = Intersect(sLeft, topR);
    q.p[1] = ToPoint(BL(s));
    q.p[2] = ToPoint(TR(t));
    q.p[3] = Intersect(tRight, botL);
    q.p[4] = ToPoint(TR(s));
    q.p[5] = Intersect(sRight, botL);
    q.p[6] = Intersect(tLeft, topR);
    q.p[7] = ToPoint(BL(t));
  }
  return q;
}

// The reversed pair: stop U on the left, start R on the right (a symbol
// turned by a half turn).
SymbolQuad ReversedQuad(const PatternLine& r, const PatternLine& u) {
  const ILine rLeft{TL(r), BL(r)}, rRight{TR(r), BR(r)};
  const ILine uLeft{TL(u), BL(u)}, uRight{TR(u), BR(u)};
  const ILine topL{TL(u), TL(r)}, topR{TR(u), TR(r)};
  const ILine botL{BL(u), BL(r)}, botR{BR(u), BR(r)};
  SymbolQuad q;
  if (r.x0 <= r.x1) {
    q.p[0] = ToPoint(BR(r));
    q.p[1] = Intersect(rRight, topL);
    q.p[2] = Intersect(uLeft, botR);
    q.p[3] = ToPoint(TL(u));
    q.p[4] = Intersect(rLeft, botR);
    q.p[5] = ToPoint(TL(r));
    q.p[6] = ToPoint(BR(u));
    q.p[7] = Intersect(uRight, topL);
  } else {
    q.p[0] = Intersect(rRight, botL);
    q.p[1] = ToPoint(TR(r));
    q.p[2] = ToPoint(BL(u));
    q.p[3] = Intersect(uLeft, topR);
    q.p[4] = ToPoint(BL(r));
    q.p[5] = Intersect(rLeft, topR);
    q.p[6] = Intersect(uRight, botL);
    q.p[7] = ToPoint(TR(u));
  }
  return q;
}

// Whether the top and start edges meet at no more than about 37 degrees
// from a right angle: perspective of a few per cent of a wide symbol's
// width already slants its short start edge by 10 to 30 degrees. A quad
// let through wrongly still has to pass the row indicators and the error
// correction.
bool NearlyRectangular(const SymbolQuad& q) {
  const float ax = q.p[2].x - q.p[0].x, ay = q.p[2].y - q.p[0].y;
  const float bx = q.p[1].x - q.p[0].x, by = q.p[1].y - q.p[0].y;
  const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
  if (!(la > 0) || !(lb > 0)) return false;
  return std::fabs(ax * bx + ay * by) / (la * lb) < 0.6f;
}

// ---- Column scan ------------------------------------------------------------

// The nearby codeword of slot y: that slot, else the first stored one 1 ... 4
// rows away, above before below.
const CodewordRead* Nearby(const CodewordColumn& column, int32_t y) {
  const int32_t n = static_cast<int32_t>(column.slots.size());
  if (column.slots[y].present()) return &column.slots[y];
  for (int32_t d = 1; d <= 4; ++d) {
    if (y - d >= 0 && column.slots[y - d].present()) return &column.slots[y - d];
    if (y + d < n && column.slots[y + d].present()) return &column.slots[y + d];
  }
  return nullptr;
}

void ReadIndicator(const BwImage& image, bool left, int32_t x, int32_t minWidth,
                   int32_t maxWidth, CodewordColumn* column) {
  const int32_t height = image.VisibleHeight();
  for (int32_t y = 0; y < height; ++y) {
    CodewordRead c;
    if (!Pdf417Reader::ReadCodewordAt(image, left, x, y, minWidth, maxWidth, &c)) continue;
    c.row = (c.value / 30) * 3 + c.cluster / 3;
    column->slots[y] = c;
    x = left ? c.startX : c.endX;
  }
}

void ReadDataColumn(const BwImage& image, const CodewordColumn& previous, int32_t stopX,
                    int32_t* minWidth, int32_t* maxWidth, CodewordColumn* column) {
  const int32_t height = image.VisibleHeight();
  int32_t lastX = -1;
  for (int32_t y = 0; y < height; ++y) {
    int32_t x = -1;
    if (previous.slots[y].present()) {
      x = previous.slots[y].endX;
    } else if (const CodewordRead* near = Nearby(*column, y)) {
      x = near->startX;
    } else if (const CodewordRead* prev = Nearby(previous, y)) {
      x = prev->endX;
    }
    if (x < 0 || x > stopX) {
      if (lastX < 0) continue;
      x = lastX;
    }
    CodewordRead c;
    if (!Pdf417Reader::ReadCodewordAt(image, true, x, y, *minWidth, *maxWidth, &c)) continue;
    column->slots[y] = c;
    lastX = x;
    const int32_t width = c.endX - c.startX;
    if (width < *minWidth && width > 0.98 * *minWidth) *minWidth = width;
    if (width > *maxWidth && width < 1.02 * *maxWidth) *maxWidth = width;
  }
}

// ---- One quad ---------------------------------------------------------------

float Distance(const Point& p, const Point& q) {
  const float dx = p.x - q.x, dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy + 0.5f);
}

// The luminance as a grey image with its rows packed, for the warp.
GrayImage PackLuminance(const Luminance& luminance) {
  GrayImage g;
  g.width = luminance.width;
  g.height = luminance.height;
  g.pixels.resize(static_cast<size_t>(g.width) * g.height);
  for (int32_t y = 0; y < g.height; ++y) {
    std::memcpy(&g.pixels[static_cast<size_t>(y) * g.width],
                luminance.data + static_cast<size_t>(y) * luminance.stride, g.width);
  }
  return g;
}

// Warps the quad upright and reads it; `warpedArea` gets the pixels warped.
bool ReadQuad(const SymbolQuad& quad, bool transposed, const GrayImage& source,
              const Luminance& luminance, EncodingsConverter* converter, Candidate* candidate,
              int64_t* warpedArea) {
  // The outer corners in luminance coordinates.
  auto lum = [&](const Point& p) { return transposed ? Point{p.y, p.x} : p; };
  const Point c0 = lum(quad.p[0]), c2 = lum(quad.p[2]), c3 = lum(quad.p[3]), c1 = lum(quad.p[1]);
  for (const Point& p : {c0, c1, c2, c3}) {
    // Corners far outside any image cannot be truncated to integers.
    if (!(std::fabs(p.x) < 1.0e7f && std::fabs(p.y) < 1.0e7f)) return false;
  }
  const int32_t minX = static_cast<int32_t>(std::min({c0.x, c1.x, c2.x, c3.x}));
  const int32_t maxX = static_cast<int32_t>(std::max({c0.x, c1.x, c2.x, c3.x}));
  const int32_t minY = static_cast<int32_t>(std::min({c0.y, c1.y, c2.y, c3.y}));
  const int32_t maxY = static_cast<int32_t>(std::max({c0.y, c1.y, c2.y, c3.y}));
  const int64_t w = static_cast<int64_t>(maxX) - minX, h = static_cast<int64_t>(maxY) - minY;
  if (w * h == 0 || w * h > static_cast<int64_t>(luminance.stride) * luminance.height) {
    return false;
  }
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  PerspectiveTransform transform;
  GrayImage target;
  bool built;
  if (!transposed) {
    built = PerspectiveTransform::QuadrilateralToQuadrilateral(
        0, 0, fw - 1, 0, fw - 1, fh - 1, 0, fh - 1, c0.x, c0.y, c2.x, c2.y, c3.x, c3.y, c1.x,
        c1.y, &transform);
    target.width = static_cast<int32_t>(w);
    target.height = static_cast<int32_t>(h);
  } else {
    built = PerspectiveTransform::QuadrilateralToQuadrilateral(
        0, 0, fh - 1, 0, fh - 1, fw - 1, 0, fw - 1, c1.x, c1.y, c3.x, c3.y, c2.x, c2.y, c0.x,
        c0.y, &transform);
    target.width = static_cast<int32_t>(h);
    target.height = static_cast<int32_t>(w);
  }
  if (!built) return false;
  *warpedArea = w * h;
  target.pixels.assign(static_cast<size_t>(target.width) * target.height, 0);
  WarpBilinear(source, transform, &target);

  PerspectiveTransform inverse;
  if (!transform.Invert(&inverse)) return false;
  Point v[8];
  for (int k = 0; k < 8; ++k) {
    const Point p = lum(quad.p[k]);
    if (!inverse.TransformPoint(p.x, p.y, &v[k].x, &v[k].y)) return false;
  }
  if (!(v[4].x >= 0 && v[4].x < target.width && v[6].x >= 0 && v[6].x < target.width)) {
    return false;
  }
  const int32_t startX = static_cast<int32_t>(v[4].x), stopX = static_cast<int32_t>(v[6].x);

  const float widths[4] = {Distance(v[0], v[4]), Distance(v[6], v[2]) * 17 / 18,
                           Distance(v[1], v[5]), Distance(v[7], v[3]) * 17 / 18};
  const float lo = *std::min_element(widths, widths + 4);
  const float hi = *std::max_element(widths, widths + 4);
  if (!(lo >= 1 && hi < 1.0e7f)) return false;
  const int32_t minWidth = static_cast<int32_t>(lo), maxWidth = static_cast<int32_t>(hi);
  if (static_cast<float>(maxWidth) / minWidth > 2.5f) return false;

  BwImage warped;
  const Luminance targetLuminance{target.pixels.data(), target.width, target.height,
                                  target.width};
  if (!LocalBlockBinarizer::Binarize(targetLuminance, &warped)) return false;
  warped.BuildRleImage();
  if (!Pdf417Reader::ScanSymbol(warped, startX, stopX, minWidth, maxWidth, converter,
                                candidate)) {
    warped.flipped = true;
    const bool ok = Pdf417Reader::ScanSymbol(warped, startX, stopX, minWidth, maxWidth,
                                             converter, candidate);
    warped.flipped = false;
    if (!ok) return false;
  }
  candidate->points = {quad.p[0], quad.p[1], quad.p[2], quad.p[3]};
  return true;
}

}  // namespace

// ---- The reader ---------------------------------------------------------------

PatternLines Pdf417Reader::FindPatternLines(const BwImage& image) {
  PatternLines all;
  LineBuilders builders(&all);
  const int32_t height = image.VisibleHeight();
  const int32_t available =
      static_cast<int32_t>(image.transposed ? image.columns.size() : image.rows.size());
  for (int32_t y = 0; y < std::min(height, available); ++y) {
    FindHits(image.GetRleRow(y), y, &builders);
  }
  PatternLines kept;
  for (int list = 0; list < 4; ++list) {
    for (const PatternLine& l : all.lists[list]) {
      if (l.count < 5) continue;
      const int32_t extent = std::max(l.x0 + l.width0, l.x1 + l.width1) - std::min(l.x0, l.x1);
      if (extent / (l.row1 - l.row0) <= 3) kept.lists[list].push_back(l);
    }
  }
  return kept;
}

namespace {

// Stop lines tried per start line, nearest first: besides its own stop
// pattern, a symbol's data columns can hold codewords that pass the stop
// test on enough rows to make a line nearer than the real one.
constexpr size_t kStopsPerStart = 8;
// Pattern lines kept per list, the longest first: far more than the symbols
// any picture can hold, and a bound on the pairing of starts with stops.
constexpr size_t kMaxLinesPerList = 2048;
// Outlines warped and read per pass, and the pixels they may warp in all (as
// many as the picture has): a symbol's own outline is about its own size, and
// every start line's nearest stop is read before any second nearest, so every
// symbol of a sheet fits within both.
constexpr size_t kMaxOutlinesPerPass = 512;
constexpr int64_t kWarpAreaPerPicture = 1;

// The start and stop lines of one orientation: forward (start on the left)
// or reversed (stop on the left).
struct LinePair {
  const std::vector<PatternLine>* starts;
  const std::vector<PatternLine>* stops;
  bool reversed;
};

float MiddleX(const PatternLine& l) {
  return (static_cast<float>(l.x0) + l.x1 + (l.width0 + l.width1) * 0.5f) * 0.5f;
}

float MiddleRow(const PatternLine& l) { return (static_cast<float>(l.row0) + l.row1) * 0.5f; }

// The stop lines that could close a symbol with start line s, nearest first
// (at most kStopsPerStart of them): it lies on s's far side (right of a
// forward start, left of a reversed one), its rows overlap s's once these are
// widened by the distance across (a symbol turned by up to 45 degrees; the
// transposed pass reads those turned further), and the quad the two make
// passes the corner test.
std::vector<uint32_t> ClosingStops(const PatternLine& s, const LinePair& pair) {
  std::vector<std::pair<float, uint32_t>> near;  // (squared distance, stop), sorted, bounded
  const float sx = MiddleX(s), sy = MiddleRow(s);
  for (uint32_t k = 0; k < pair.stops->size(); ++k) {
    const PatternLine& t = (*pair.stops)[k];
    const float across = pair.reversed ? sx - MiddleX(t) : MiddleX(t) - sx;
    if (!(across > 0)) continue;
    if (t.row0 > s.row1 + across || t.row1 < s.row0 - across) continue;
    const float down = MiddleRow(t) - sy;
    const float d = across * across + down * down;
    if (near.size() == kStopsPerStart && !(d < near.back().first)) continue;
    if (!NearlyRectangular(pair.reversed ? ReversedQuad(s, t) : ForwardQuad(s, t))) continue;
    near.insert(std::upper_bound(near.begin(), near.end(), std::make_pair(d, k)), {d, k});
    if (near.size() > kStopsPerStart) near.pop_back();
  }
  std::vector<uint32_t> stops;
  for (const auto& [d, k] : near) stops.push_back(k);
  return stops;
}

// Cuts a list to its kMaxLinesPerList lines with the most hits, in their
// order of creation; true when it cut.
bool KeepLongest(std::vector<PatternLine>* lines) {
  if (lines->size() <= kMaxLinesPerList) return false;
  std::vector<uint32_t> order(lines->size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return (*lines)[a].count > (*lines)[b].count;
  });
  order.resize(kMaxLinesPerList);
  std::sort(order.begin(), order.end());
  std::vector<PatternLine> kept;
  kept.reserve(order.size());
  for (uint32_t i : order) kept.push_back((*lines)[i]);
  *lines = std::move(kept);
  return true;
}

}  // namespace

namespace {

// A start line with the stop lines that could close its symbol, nearest
// first.
struct Start {
  const PatternLine* line;
  bool reversed;
  std::vector<uint32_t> stops;
  bool read = false;

  SymbolQuad Quad(const PatternLines& lines, size_t rank) const {
    const PatternLine& t = lines.lists[reversed ? kReversedStop : kForwardStop][stops[rank]];
    return reversed ? ReversedQuad(*line, t) : ForwardQuad(*line, t);
  }
};

// The kept lines of the image (each list cut to its longest lines; `cut`
// tells whether any was) and their start lines that some stop could close.
struct Pairing {
  PatternLines lines;
  std::vector<Start> starts;
  bool cut = false;
};

void PairLines(const BwImage& image, Pairing* out) {
  out->lines = Pdf417Reader::FindPatternLines(image);
  for (std::vector<PatternLine>& list : out->lines.lists) out->cut |= KeepLongest(&list);
  for (const bool reversed : {false, true}) {
    const LinePair pair{&out->lines.lists[reversed ? kReversedStart : kForwardStart],
                        &out->lines.lists[reversed ? kReversedStop : kForwardStop], reversed};
    for (const PatternLine& s : *pair.starts) {
      std::vector<uint32_t> stops = ClosingStops(s, pair);
      if (!stops.empty()) out->starts.push_back({&s, reversed, std::move(stops)});
    }
  }
}

}  // namespace

std::vector<SymbolQuad> Pdf417Reader::FindSymbolQuads(const BwImage& image) {
  Pairing pairing;
  PairLines(image, &pairing);
  std::vector<SymbolQuad> quads;
  for (const Start& start : pairing.starts) {
    for (size_t rank = 0; rank < start.stops.size(); ++rank) {
      quads.push_back(start.Quad(pairing.lines, rank));
    }
  }
  return quads;
}

void Pdf417Reader::Read(const BwImage& image, const Luminance& luminance,
                        EncodingsConverter* converter, Candidates* candidates) {
  if (luminance.data == nullptr || luminance.width <= 0 || luminance.height <= 0 ||
      luminance.stride < luminance.width) {
    return;
  }
  Pairing pairing;
  PairLines(image, &pairing);
  if (pairing.cut) candidates->NoteBound("PDF417 pattern lines", kMaxLinesPerList);
  std::vector<Start>& starts = pairing.starts;
  if (starts.empty()) return;
  const GrayImage source = PackLuminance(luminance);
  // Every start line's nearest stop first, then every unread one's second
  // nearest, and so on: the outlines of the symbols themselves come before
  // those reaching over several, so a bound that cuts drops the latter. A
  // start line's first read is its symbol's; one with a stop further away
  // would read the same symbol again, with corners reaching over both.
  const int64_t areaBudget =
      kWarpAreaPerPicture * static_cast<int64_t>(luminance.width) * luminance.height;
  int64_t area = 0;
  size_t outlines = 0;
  bool bounded = false;
  for (size_t rank = 0; rank < kStopsPerStart && !bounded; ++rank) {
    for (Start& start : starts) {
      if (start.read || rank >= start.stops.size()) continue;
      if (outlines == kMaxOutlinesPerPass || area >= areaBudget) {
        bounded = true;
        break;
      }
      const SymbolQuad quad = start.Quad(pairing.lines, rank);
      ++outlines;
      Candidate candidate;
      candidate.format = kFormatPdf417;
      int64_t warped = 0;
      const bool ok = ReadQuad(quad, image.transposed, source, luminance, converter, &candidate,
                               &warped);
      area += warped;
      if (ok) {
        start.read = true;
        candidates->list().push_back(std::move(candidate));
      }
    }
  }
  if (bounded) candidates->NoteBound("PDF417 outlines per pass", kMaxOutlinesPerPass);
}

uint32_t Pdf417Reader::MatchPattern(const int32_t widths[8]) {
  int64_t total = 0;
  for (int k = 0; k < 8; ++k) total += widths[k];
  const float s = static_cast<float>(total);
  int32_t counts[8] = {};
  int32_t l = 0;
  float m = 0;
  for (int i = 0; i < 17; ++i) {
    const float t = s / 34 + s * i / 17;
    if (l < 7 && t >= m + widths[l]) {
      m += widths[l];
      ++l;
    }
    ++counts[l];
  }
  uint32_t pattern = 0;
  for (int k = 0; k < 8; ++k) {
    for (int32_t n = 0; n < counts[k]; ++n) pattern = (pattern << 1) | (k % 2 == 0 ? 1 : 0);
  }
  if (SymbolToCodeword(pattern) >= 0 || total <= 0) return pattern;
  CodewordKdTree::Vector q;
  for (int k = 0; k < 8; ++k) {
    q[k] = static_cast<int8_t>(std::min(widths[k] / s * 255 + 0.5f, 127.0f));
  }
  const CodewordKdTree::Nearest nearest = CodewordKdTree::Shared().FindNearest(q, INT32_MAX, INT32_MAX);
  return nearest.point >= 0 ? nearest.value : pattern;
}

int32_t Pdf417Reader::SymbolToCodeword(uint32_t pattern) {
  const uint32_t key = pattern & 0x3FFFF;
  const std::span<const pdf417::SymbolEntry> table = pdf417::SymbolTable();
  auto it = std::lower_bound(
      table.begin(), table.end(), key,
      [](const pdf417::SymbolEntry& e, uint32_t k) { return e.pattern < k; });
  if (it == table.end() || it->pattern != key) return -1;
  return (it->value - 1) % pdf417::kCodewordsPerCluster;
}

bool Pdf417Reader::ReadCodewordAt(const BwImage& image, bool leftToRight, int32_t x, int32_t row,
                                  int32_t minWidth, int32_t maxWidth, CodewordRead* out) {
  const int32_t lines =
      static_cast<int32_t>(image.transposed ? image.columns.size() : image.rows.size());
  if (row < 0 || row >= lines) return false;
  const ImageRow& r = image.GetRleRow(row);
  const int32_t count = static_cast<int32_t>(r.runs.size());
  if (count < 9 || r.starts.size() != r.runs.size()) return false;
  int32_t f = -1;
  for (int32_t k = std::max(r.GetRunIndex(x - 2), 1); k < count && r.starts[k] <= x + 2; ++k) {
    if (k % 2 == 1 && r.starts[k] >= x - 2) {
      f = k;
      break;
    }
  }
  if (f < 0) return false;
  const int32_t first = leftToRight ? f : f - 8;
  if (first < 1 || first + 8 >= count) return false;
  int32_t widths[8];
  int32_t width = 0;
  for (int k = 0; k < 8; ++k) {
    widths[k] = r.runs[first + k];
    width += widths[k];
  }
  if (width < minWidth - 2 || width > maxWidth + 2) return false;
  const uint32_t pattern = MatchPattern(widths);
  const uint32_t key = pattern & 0x3FFFF;
  const std::span<const pdf417::SymbolEntry> table = pdf417::SymbolTable();
  auto it = std::lower_bound(
      table.begin(), table.end(), key,
      [](const pdf417::SymbolEntry& e, uint32_t k) { return e.pattern < k; });
  if (it == table.end() || it->pattern != key) return false;
  out->startX = r.starts[first];
  out->endX = out->startX + width;
  out->row = -1;
  out->value = (it->value - 1) % pdf417::kCodewordsPerCluster;
  // The cluster from the bar widths, (b1 - b2 + b3 - b4 + 9) mod 9.
  const uint32_t w = pdf417::kCodewordPatterns[it->value - 1].widths;
  out->cluster = (pdf417::ElementWidth(w, 0) - pdf417::ElementWidth(w, 2) +
                  pdf417::ElementWidth(w, 4) - pdf417::ElementWidth(w, 6) + 9) %
                 9;
  return true;
}

bool Pdf417Reader::ScanSymbol(const BwImage& image, int32_t startX, int32_t stopX,
                              int32_t minWidth, int32_t maxWidth, EncodingsConverter* converter,
                              Candidate* candidate) {
  if (startX < 0 || stopX >= image.VisibleWidth()) return false;
  const size_t height = static_cast<size_t>(image.VisibleHeight());
  CodewordColumn left, right;
  left.isLeft = true;
  left.slots.resize(height);
  right.slots.resize(height);
  ReadIndicator(image, true, startX, minWidth, maxWidth, &left);
  ReadIndicator(image, false, stopX, minWidth, maxWidth, &right);
  SymbolMetadata metadata;
  if (!ReadMetadata(&left, &metadata) && !ReadMetadata(&right, &metadata)) return false;

  std::vector<CodewordColumn> columns(metadata.columns + 2);
  columns.front() = std::move(left);
  columns.back() = std::move(right);
  for (int32_t k = 1; k <= metadata.columns; ++k) {
    columns[k].slots.resize(height);
    ReadDataColumn(image, columns[k - 1], stopX, &minWidth, &maxWidth, &columns[k]);
  }
  return DecodeColumns(&columns, metadata, converter, candidate);
}

}  // namespace linnwader
