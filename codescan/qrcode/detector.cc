/*
 * Locates QR symbols in a binarised image and samples one into a grid of dimension x dimension
 * bytes, 1 for dark, ready for the decoder. Finder detection scans run-length rows, confirms each
 * hit down its column and again across its centre row, and merges repeated sightings into one dark
 * and one light list. Given three ordered patterns, Detector::Detect measures the module size,
 * derives the dimension and fits a module-to-image perspective transform. Alignment patterns then
 * refine that transform and, for larger versions, give a grid of local transforms. Helpers return
 * false, or a negative size, on failure, and Detect writes its result last.
 */
#include "codescan/qrcode/detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "codescan/qrcode/decoder.h"

namespace linnwader::qrcode {
namespace {

float Distance(float x0, float y0, float x1, float y1) {
  const float dx = x0 - x1, dy = y0 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

float Distance(const FinderPattern& a, const FinderPattern& b) {
  return Distance(a.x, a.y, b.x, b.y);
}

// Float to int truncation that stays defined for any value.
int32_t Truncate(float v) {
  // NaN is the one value unequal to itself. It becomes -1, a coordinate that the range checks on
  // pixel positions reject.
  if (!(v == v)) return -1;
  // With the magnitude capped at 1e9, the sum or difference of two truncated values still fits in
  // int32_t, as x - h and x + h in FindAlignmentPattern require.
  if (v >= 1.0e9f) return 1000000000;
  if (v <= -1.0e9f) return -1000000000;
  return static_cast<int32_t>(v);
}

bool Inside(const BwImage& image, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// --- Finder patterns: vertical and horizontal confirmation ------------------

// Confirms a row hit along column x; fills the centre row and the vertical
// total of the five runs.
bool VerifyPattern(const BwImage& image, int32_t x, int32_t y, int colour, int32_t length,
                   int32_t total, float* centreY, int32_t* verticalTotal) {
  // The runs a, b, c, d, e are read top to bottom: outer ring, inner gap, centre, inner gap, outer
  // ring. The walk starts inside the centre at row y, goes up to count b and a, then restarts
  // below y for d and e. Both y and the pixel (x, y) must belong to a row hit, since y itself is
  // not range-checked.
  const int32_t height = image.height;
  if (x < 0 || x >= image.width) return false;
  auto pixel = [&](int32_t yy) { return image.GetPixel(x, yy); };
  int32_t up = y;
  while (up >= 0 && pixel(up) == colour) --up;
  if (up < 0) return false;
  // The centre pixels from y upwards, y included. The part below y is added later to give the
  // whole centre run c.
  const int32_t skipped = y - up;
  int32_t b = 0;
  // No ring may be longer than the row's centre run, which spans three modules to the ring's one.
  // The limit also stops the walk from crossing large plain areas.
  while (up >= 0 && pixel(up) != colour && b <= length) {
    ++b;
    --up;
  }
  if (up < 0 || b > length) return false;
  int32_t a = 0;
  // The outer ring may end at the top edge of the image, so reaching row -1 here is not a failure,
  // unlike in the two loops above.
  while (up >= 0 && pixel(up) == colour && a <= length) {
    ++a;
    --up;
  }
  if (a > length) return false;
  int32_t down = y + 1, below = 0;
  while (down < height && pixel(down) == colour) {
    ++below;
    ++down;
  }
  if (down >= height) return false;
  // First row past the centre run. Subtracting half of c gives the centre in pixel-edge
  // coordinates: a centre on rows 10 to 12 has firstBelow 13 and c 3, so centreY is 11.5, the
  // middle of row 11.
  const int32_t firstBelow = down;
  const int32_t c = below + skipped;
  int32_t d = 0;
  while (down < height && pixel(down) != colour && d < length) {
    ++d;
    ++down;
  }
  if (down >= height || d >= length) return false;
  int32_t e = 0;
  while (down < height && pixel(down) == colour && e < length) {
    ++e;
    ++down;
  }
  if (e >= length) return false;
  const int32_t v = a + b + c + d + e;
  // The column total may differ from the row total by less than 40 percent. For a row total of 21,
  // a difference of 8 passes (40 < 42) and 9 fails (45).
  if (std::abs(v - total) * 5 >= 2 * total) return false;
  const int32_t runs[5] = {a, b, c, d, e};
  if (!FinderPatternDetector::CheckPattern(runs)) return false;
  *centreY = firstBelow - c * 0.5f;
  *verticalTotal = v;
  return true;
}

bool CheckPatternHorizontal(const BwImage& image, int32_t y, int32_t x, int colour,
                            int32_t total, float* centreX) {
  // Repeats the row test on the row through the confirmed centre, because the first hit may have
  // crossed the pattern off centre. The run holding x must be the middle of five runs of the right
  // proportions; its midpoint becomes centreX.
  if (y < 0 || y >= image.height) return false;
  const ImageRow& row = image.GetRleRow(y);
  const int32_t n = static_cast<int32_t>(row.runs.size());
  // Unless the last run starts at or after x, there are not enough runs to the right of x to
  // complete a pattern.
  if (n < 7 || row.starts.back() < x) return false;
  const int32_t k = row.GetRunIndex(x);
  // The window k - 2 to k + 2 must stay inside the row. Even-numbered runs count as colour 0 and
  // odd ones as colour 1, so the parity of k gives the colour of the centre run.
  if (k < 2 || k + 2 >= n || k % 2 != colour) return false;
  int32_t sum = 0;
  for (int32_t i = k - 2; i <= k + 2; ++i) sum += row.runs[i];
  // Stricter than the vertical check, because both totals are measured along rows: less than 20
  // percent apart. For a total of 21, a difference of 4 passes and 5 fails.
  if (std::abs(sum - total) * 5 >= total) return false;
  if (!FinderPatternDetector::CheckPattern(&row.runs[k - 2])) return false;
  *centreX = row.runs[k] * 0.5f + row.starts[k];
  return true;
}

// --- Alignment patterns -----------------------------------------------------

bool ValidatePattern(const int32_t counts[3], float moduleSize) {
  // Three runs match when each is within half a module of one module. Failing that, the outer two
  // must agree within half a module and the sum must be near three modules. With module size 4,
  // runs of 2, 8, 2 fail the first test but pass the second, which admits a centre thickened by
  // blur.
  const float half = moduleSize * 0.5f;
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(counts[i] - moduleSize) < half)) all = false;
  }
  if (all) return true;
  const float sum = static_cast<float>(counts[0] + counts[1] + counts[2]);
  return std::fabs(static_cast<float>(counts[0] - counts[2])) < half &&
         std::fabs(3 * moduleSize - sum) < half;
}

bool ValidateVerticalPattern(const BwImage& image, int32_t x, int32_t row, int dark,
                             int32_t maxCount, int32_t total, float moduleSize, float* centreY) {
  // Counts the run above, the centre and the run below along column x, starting at row. The centre
  // is counted in two parts, upwards from row and then downwards from row + 1, so the row's own
  // pixel is counted once.
  if (x < 0 || x >= image.width || row < 0 || row >= image.height) return false;
  auto pixel = [&](int32_t yy) { return image.GetPixel(x, yy); };
  int32_t counts[3] = {0, 0, 0};
  int32_t y = row;
  while (y >= 0 && pixel(y) == dark && counts[1] <= maxCount) {
    ++counts[1];
    --y;
  }
  if (counts[1] > maxCount) return false;
  while (y >= 0 && pixel(y) != dark && counts[0] <= maxCount) {
    ++counts[0];
    --y;
  }
  if (counts[0] > maxCount) return false;
  y = row + 1;
  while (y < image.height && pixel(y) == dark && counts[1] <= maxCount) {
    ++counts[1];
    ++y;
  }
  // A centre that touches the bottom edge has no run below it and is rejected. The outer runs
  // themselves may be cut off by the image border.
  if (y >= image.height || counts[1] > maxCount) return false;
  const int32_t firstBelow = y;
  while (y < image.height && pixel(y) != dark && counts[2] <= maxCount) {
    ++counts[2];
    ++y;
  }
  if (counts[2] > maxCount) return false;
  const int32_t vertical = counts[0] + counts[1] + counts[2];
  if (std::abs(vertical - total) * 5 >= 2 * total) return false;
  if (!ValidatePattern(counts, moduleSize)) return false;
  const float cy = firstBelow - counts[1] * 0.5f;
  if (cy < 0) return false;
  *centreY = cy;
  return true;
}

// --- Geometry -----------------------------------------------------------------

bool CreateTransform(const FinderPatterns& p, int32_t dimension, const AlignedPattern* alignment,
                     PerspectiveTransform* transform) {
  // Maps module coordinates to image coordinates from four point pairs, in the order top left, top
  // right, bottom right, bottom left. A finder is 7 modules wide, so its centre lies 3.5 modules
  // in from the edges: at dimension 25 the centres are at 3.5 and 21.5.
  const float d = static_cast<float>(dimension);
  float mx = d - 3.5f, my = d - 3.5f, ix = p.fourthCorner[0], iy = p.fourthCorner[1];
  // Without a usable alignment pattern, the third pair links the estimated fourth corner to the
  // place where a fourth finder centre would be. With one, both the image point and its module
  // position are replaced together; mixing them would skew the transform.
  if (alignment != nullptr && alignment->moduleSize > 0) {
    mx = alignment->moduleX;
    my = alignment->moduleY;
    ix = alignment->x;
    iy = alignment->y;
  }
  return PerspectiveTransform::QuadrilateralToQuadrilateral(
      3.5f, 3.5f, d - 3.5f, 3.5f, mx, my, 3.5f, d - 3.5f, p.topLeft.x, p.topLeft.y,
      p.topRight.x, p.topRight.y, ix, iy, p.bottomLeft.x, p.bottomLeft.y, transform);
}

bool FindAlignmentPattern(const BwImage& image, int32_t x, int32_t y, int radius, int dark,
                          float moduleSize, AlignmentPattern* out) {
  if (radius < 2) return false;
  // The radius is in modules and h in pixels: module size 3.5 and radius 4 search 14 pixels each
  // way. Clamping shrinks the window at the borders, and a prediction far outside the image leaves
  // it empty in that direction.
  const int32_t h = Truncate(moduleSize * radius);
  const int32_t left = std::clamp(x - h, 0, image.width - 1);
  const int32_t right = std::clamp(x + h, 0, image.width - 1);
  const int32_t top = std::clamp(y - h, 0, image.height - 1);
  const int32_t bottom = std::clamp(y + h, 0, image.height - 1);
  return AlignmentPatternDetector::Detect(image, left, top, right - left, bottom - top, dark, out,
                                          moduleSize);
}

// Looks for the alignment pattern expected at a module position and, when
// found, rebuilds the transform with it as the third point.
bool FindAlignedPattern(const BwImage& image, const FinderPatterns& p, int32_t dimension,
                        float moduleSize, float moduleX, float moduleY, int radius,
                        PerspectiveTransform* transform) {
  float x, y;
  // The current transform predicts where the pattern should be, so the search is as good as the
  // transform passed in. That transform is overwritten only on success, which lets callers try
  // several positions or radii in turn.
  if (!transform->TransformPoint(moduleX, moduleY, &x, &y)) return false;
  AlignmentPattern found;
  if (!FindAlignmentPattern(image, Truncate(x), Truncate(y), radius, p.isDark ? 1 : 0,
                            moduleSize, &found)) {
    return false;
  }
  AlignedPattern aligned{found.x, found.y, found.moduleSize, moduleX, moduleY};
  // CreateTransform ignores an alignment pattern whose size is not positive, so the caller's
  // estimate fills in here.
  if (aligned.moduleSize <= 0) aligned.moduleSize = moduleSize;
  PerspectiveTransform rebuilt;
  if (!CreateTransform(p, dimension, &aligned, &rebuilt)) return false;
  *transform = rebuilt;
  return true;
}

void RefineTransform(const BwImage& image, const FinderPatterns& p, const Version& version,
                     float moduleSize, PerspectiveTransform* transform) {
  // Pins the transform's far corner to an alignment pattern where one can be found. Otherwise the
  // transform stays as it came, based on the three finders and the estimated fourth corner.
  const std::vector<int32_t>& c = version.alignmentCenters;
  const int32_t dimension = version.Dimension();
  if (c.empty()) return;
  // Versions 2 to 6 have a single alignment pattern, near the bottom right. The radius grows from
  // 4 to 10 modules so that a match close to the prediction is preferred to a more distant one.
  if (version.versionNumber <= 6) {
    // Alignment centres are module indices; adding 0.5 gives the middle of the module, so index 18
    // becomes 18.5.
    const float position = c.back() + 0.5f;
    for (int radius : {4, 6, 8, 10}) {
      if (FindAlignedPattern(image, p, dimension, moduleSize, position, position, radius,
                             transform)) {
        return;
      }
    }
    return;
  }
  const size_t n = c.size();
  const float last = c.back() + 0.5f;
  // In larger symbols the prediction for the far corner may be too inaccurate to search directly.
  // Any alignment pattern found gives an intermediate transform, from which the bottom-right one
  // is looked for again; the result is kept only if that second search succeeds too.
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // These three positions fall on the finder patterns, where a QR symbol has no alignment
      // pattern.
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      // Each attempt works on a copy, so an intermediate pattern that does not lead to the far
      // corner leaves no trace in the transform.
      PerspectiveTransform copy = *transform;
      const float x = c[i] + 0.5f, y = c[j] + 0.5f;
      if (!FindAlignedPattern(image, p, dimension, moduleSize, x, y, 4, &copy)) continue;
      const bool bottomRight = i == n - 1 && j == n - 1;
      if (bottomRight ||
          FindAlignedPattern(image, p, dimension, moduleSize, last, last, 4, &copy)) {
        *transform = copy;
        return;
      }
    }
  }
}

bool FindAlignmentPatterns(const BwImage& image, const FinderPatterns& p, const Version& version,
                           float moduleSize, const PerspectiveTransform& transform,
                           std::vector<AlignedPattern>* table) {
  // Fills an n x n table, row i and column j, pairing module positions with image positions. A
  // positive moduleSize marks an entry as found, which is what CreateTransformGrid tests. The
  // version must have at least one alignment centre, since the corner entries are written
  // unconditionally.
  const std::vector<int32_t>& c = version.alignmentCenters;
  const size_t n = c.size();
  const float d = static_cast<float>(version.Dimension());
  table->assign(n * n, AlignedPattern());
  auto at = [&](size_t i, size_t j) -> AlignedPattern& { return (*table)[i * n + j]; };
  // The finders take the three corners that have no alignment pattern. Their module position is
  // the finder centre, 3.5 modules in, not the alignment coordinate of that row and column.
  at(0, 0) = {p.topLeft.x, p.topLeft.y, p.topLeft.moduleSize, 3.5f, 3.5f};
  at(0, n - 1) = {p.topRight.x, p.topRight.y, p.topRight.moduleSize, d - 3.5f, 3.5f};
  at(n - 1, 0) = {p.bottomLeft.x, p.bottomLeft.y, p.bottomLeft.moduleSize, 3.5f, d - 3.5f};
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      AlignedPattern& entry = at(i, j);
      entry.moduleX = c[j] + 0.5f;
      entry.moduleY = c[i] + 0.5f;
      float x, y;
      // A position that cannot be projected fails the whole table, whereas a pattern that is
      // merely not seen leaves its entry unfound.
      if (!transform.TransformPoint(entry.moduleX, entry.moduleY, &x, &y)) return false;
      AlignmentPattern found;
      if (FindAlignmentPattern(image, Truncate(x), Truncate(y), 4, p.isDark ? 1 : 0, moduleSize,
                               &found)) {
        entry.x = found.x;
        entry.y = found.y;
        entry.moduleSize = found.moduleSize > 0 ? found.moduleSize : moduleSize;
      }
    }
  }
  AlignedPattern& corner = at(n - 1, n - 1);
  // A missing far corner falls back to the estimated fourth finder centre, so its module position
  // becomes d - 3.5 as well. All four table corners are then filled, and the rectangle over the
  // whole symbol has its points.
  if (corner.moduleSize <= 0) {
    corner = {p.fourthCorner[0], p.fourthCorner[1], moduleSize, d - 3.5f, d - 3.5f};
  }
  return true;
}

void CreateTransformGrid(const std::vector<AlignedPattern>& table, size_t n, int32_t dimension,
                         TransformGrid* grid) {
  // Adds a transform for each rectangle of table entries whose four corners were found, not just
  // for neighbouring entries, so larger rectangles cover the gaps left by missing patterns. With n
  // at 7, the QR maximum, that is at most 21 x 21 = 441 rectangles.
  auto at = [&](size_t i, size_t j) -> const AlignedPattern& { return table[i * n + j]; };
  auto found = [&](size_t i, size_t j) { return at(i, j).moduleSize > 0; };
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = 0; j + 1 < n; ++j) {
      if (!found(i, j)) continue;
      for (size_t k = i + 1; k < n; ++k) {
        for (size_t m = j + 1; m < n; ++m) {
          if (!found(i, m) || !found(k, m) || !found(k, j)) continue;
          const AlignedPattern &a = at(i, j), &b = at(i, m), &c = at(k, m), &e = at(k, j);
          PerspectiveTransform t;
          if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
                  a.moduleX, a.moduleY, b.moduleX, b.moduleY, c.moduleX, c.moduleY, e.moduleX,
                  e.moduleY, a.x, a.y, b.x, b.y, c.x, c.y, e.x, e.y, &t)) {
            continue;
          }
          // Regions on the rim of the table are stretched to the symbol's edge, since the modules
          // outside the outermost centres have no rectangle of their own. The far limit is
          // dimension + 1 so that the corner points at coordinate dimension, which Detect maps,
          // lie within it.
          const int32_t left = j == 0 ? 0 : Truncate(a.moduleX);
          const int32_t top = i == 0 ? 0 : Truncate(a.moduleY);
          const int32_t right = m == n - 1 ? dimension + 1 : Truncate(c.moduleX);
          const int32_t bottom = k == n - 1 ? dimension + 1 : Truncate(c.moduleY);
          grid->AddTransform(left, top, right, bottom, t);
        }
      }
    }
  }
  grid->SortTransforms();
}

// Whether pattern p takes the sighting q (AddCandidate's test).
bool Absorbs(const FinderPattern& p, const FinderPattern& q) {
  // The test is not symmetric: the distance across is limited by p's module size and the distance
  // down by q's. PatternIndex::Add derives its cell range and its size cut-off from these exact
  // limits, so a change here needs a matching change there.
  const float sizeDifference = std::fabs(p.moduleSize - q.moduleSize);
  return std::fabs(p.x - q.x) <= p.moduleSize && std::fabs(p.y - q.y) <= q.moduleSize &&
         (sizeDifference <= p.moduleSize || sizeDifference <= 1.0f);
}

// Merges q into p: the running mean of the centres; the module size stays.
void Absorb(FinderPattern* p, const FinderPattern& q) {
  // The sighting counts as one whatever its own count: a centre at 10 with count 2 that takes a
  // sighting at 13 moves to (20 + 13) / 3 = 11.
  const float n = p->count;
  p->x = (p->x * n + q.x) / (n + 1);
  p->y = (p->y * n + q.y) / (n + 1);
  p->count = n + 1;
}

// The patterns of one colour found so far, filed by position, for merging
// each new sighting. A sighting joins the first pattern in list order whose
// centre lies within that pattern's module size across and the sighting's
// module size down, with a similar module size. A picture tiled with
// finder-like squares gives a pattern for nearly every square, so searching
// the whole list per sighting would grow with the square of their number.
// Patterns are filed instead by module-size class: class k holds module sizes
// up to 2^k, in cells 2^k pixels square, so a pattern of class k that can take
// a sighting lies in the three cell columns around the sighting and the cell
// rows its module size spans; classes whose sizes are too small for the
// sighting are skipped. The lowest list index among the matches found is the
// pattern the whole list would give.
class PatternIndex {
 public:
  // Borrows the list and files what it already holds. While the index is in use, patterns must be
  // added or moved through Add alone, because keys_[i] has to describe the current position of
  // entry i.
  explicit PatternIndex(std::vector<FinderPattern>* list) : list_(list) {
    for (uint32_t i = 0; i < list_->size(); ++i) File(i);
  }

  void Add(const FinderPattern& q) {
    // Absorbs needs q's size minus p's to be at most p's size or at most 1, so p must be at least
    // half of q's size or q's size less 1. For a size of 8 the lower bound is 4, and the classes
    // holding sizes up to 1 and up to 2 are skipped.
    const float lowest = std::min(q.moduleSize * 0.5f, q.moduleSize - 1.0f);
    // The list size stands for no match. As the lowest index wins, the result does not depend on
    // the order in which cells are visited.
    size_t best = list_->size();
    for (int level = 0; level <= kMaxLevel; ++level) {
      if ((levels_ & (uint64_t{1} << level)) == 0) continue;
      const float cell = std::ldexp(1.0f, level);
      if (cell < lowest) continue;  // every pattern here is too small for q
      // A pixel of slack on each side for the rounding of the bounds.
      const int64_t left = CellOf(q.x - cell - 1, cell), right = CellOf(q.x + cell + 1, cell);
      const int64_t top = CellOf(q.y - q.moduleSize - 1, cell);
      const int64_t bottom = CellOf(q.y + q.moduleSize + 1, cell);
      for (int64_t cy = top; cy <= bottom; ++cy) {
        for (int64_t cx = left; cx <= right; ++cx) {
          auto it = cells_.find(Key(level, cx, cy));
          if (it == cells_.end()) continue;
          for (const uint32_t index : it->second) {
            if (index < best && Absorbs((*list_)[index], q)) best = index;
          }
        }
      }
    }
    if (best == list_->size()) {
      // The pattern must be in the list before File reads it, and its index must equal the length
      // of keys_, to which File appends.
      list_->push_back(q);
      File(static_cast<uint32_t>(best));
      return;
    }
    Absorb(&(*list_)[best], q);
    // The running mean moves the centre: refile it when it changes cells.
    const uint64_t key = KeyOf((*list_)[best]);
    // Merging leaves the module size alone, so the class and its bit in levels_ stay valid; only
    // the cell can change.
    if (key == keys_[best]) return;
    std::vector<uint32_t>& old = cells_[keys_[best]];
    old.erase(std::find(old.begin(), old.end(), static_cast<uint32_t>(best)));
    cells_[key].push_back(static_cast<uint32_t>(best));
    keys_[best] = key;
  }

 private:
  // The highest class must fit both the 6 bits it gets in Key and the 64-bit mask levels_.
  static constexpr int kMaxLevel = 40;
  // Cell numbers run from -2^28 to 2^28 - 1. Shifted by 2^28 they fit in 29 bits, so the two
  // coordinates and the 6-bit class fill a 64-bit key without overlap.
  static constexpr int64_t kCellRange = int64_t{1} << 28;

  void File(uint32_t index) {
    const FinderPattern& p = (*list_)[index];
    keys_.push_back(KeyOf(p));
    cells_[keys_.back()].push_back(index);
    levels_ |= uint64_t{1} << LevelOf(p.moduleSize);
  }
  static uint64_t KeyOf(const FinderPattern& p) {
    const int level = LevelOf(p.moduleSize);
    const float cell = std::ldexp(1.0f, level);
    return Key(level, CellOf(p.x, cell), CellOf(p.y, cell));
  }
  // The smallest class k with moduleSize <= 2^k.
  static int LevelOf(float moduleSize) {
    if (!(moduleSize > 1.0f)) return 0;
    int exponent = 0;
    const float mantissa = std::frexp(moduleSize, &exponent);  // moduleSize = m * 2^e
    // frexp returns a mantissa from 0.5 up to 1, and exactly 0.5 for a power of two. Size 4 is 0.5
    // x 2^3 and belongs to class 2, while 5 is 0.625 x 2^3 and belongs to class 3.
    const int level = mantissa == 0.5f ? exponent - 1 : exponent;
    return std::min(level, kMaxLevel);
  }
  static int64_t CellOf(float v, float cell) {
    const float c = std::floor(v / cell);
    // The negated comparison also catches NaN. Clamping keeps the order of cells, so a range
    // computed in Add still spans the clamped cell of a pattern within it.
    if (!(c > -static_cast<float>(kCellRange))) return -kCellRange;
    if (!(c < static_cast<float>(kCellRange))) return kCellRange - 1;
    return static_cast<int64_t>(c);
  }
  static uint64_t Key(int level, int64_t cx, int64_t cy) {
    return (static_cast<uint64_t>(level) << 58) |
           (static_cast<uint64_t>(cx + kCellRange) << 29) | static_cast<uint64_t>(cy + kCellRange);
  }

  std::vector<FinderPattern>* list_;
  std::vector<uint64_t> keys_;  // each pattern's cell
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
  uint64_t levels_ = 0;  // bit k: class k holds a pattern
};

}  // namespace

// --- Finder pattern detector ---------------------------------------------------

bool FinderPatternDetector::CheckPattern(const int32_t runs[5]) {
  // Tests five runs for the ratio 1:1:3:1:1. The centre is compared with three sevenths of the
  // total, but the rings only with their opposite partners, so evenly spread ink does not matter.
  // For a total of 21 the centre should be 9 and the tolerance is 2; below a total of 10 the
  // tolerance is 0.
  const int32_t total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  if (total < 7) return false;
  const int32_t tolerance = total / 10;
  const int32_t centre = static_cast<int32_t>(total / 7.0f * 3 + 0.5f);
  return std::abs(centre - runs[2]) <= tolerance && std::abs(runs[0] - runs[4]) <= tolerance &&
         std::abs(runs[1] - runs[3]) <= tolerance;
}

void FinderPatternDetector::AddCandidate(const FinderPattern& q, std::vector<FinderPattern>* list) {
  // Linear counterpart of PatternIndex::Add: the first matching pattern in list order takes the
  // sighting. Both use Absorbs and Absorb, which keeps their results alike.
  for (FinderPattern& p : *list) {
    if (Absorbs(p, q)) {
      Absorb(&p, q);
      return;
    }
  }
  list->push_back(q);
}

void FinderPatternDetector::SelectBestCandidates(std::vector<FinderPattern>* list) {
  // Drops patterns whose module size is out of line, then ranks the rest and keeps nine. The list
  // must not be empty, as the sums are divided by its size and weights.
  const size_t n = list->size();
  double weighted = 0, weights = 0;
  for (const FinderPattern& p : *list) {
    // Squaring the count lets patterns seen on many rows dominate the mean: one seen 10 times
    // weighs as much as 100 seen once.
    weighted += static_cast<double>(p.moduleSize) * p.count * p.count;
    weights += static_cast<double>(p.count) * p.count;
  }
  const float mean = static_cast<float>(weighted / weights);
  double squares = 0;
  for (const FinderPattern& p : *list) squares += (p.moduleSize - mean) * (p.moduleSize - mean);
  const float deviation = static_cast<float>(std::sqrt(squares / n));
  // The farthest from the mean come first, so the removal below takes the worst outliers before
  // its lower bound on the number of patterns stops it.
  std::stable_sort(list->begin(), list->end(), [mean](const FinderPattern& a, const FinderPattern& b) {
    return std::fabs(a.moduleSize - mean) > std::fabs(b.moduleSize - mean);
  });
  // The 20 percent floor protects lists of nearly equal sizes, where the deviation alone would
  // discard good patterns. With mean 5 and deviation 0.5 the limit is 1.
  const float limit = std::max(deviation, 0.2f * mean);
  // Outliers leave from the front while at least 4 patterns remain: one pass
  // that moves each kept pattern once, however many leave.
  size_t kept = 0, remaining = n;
  for (size_t i = 0; i < n; ++i) {
    if (remaining >= 4 && std::fabs((*list)[i].moduleSize - mean) > limit) {
      --remaining;
    } else {
      (*list)[kept++] = (*list)[i];
    }
  }
  list->resize(kept);
  if (list->size() < 4) return;
  float sum = 0;
  for (const FinderPattern& p : *list) sum += p.moduleSize;
  const float mean2 = sum / list->size();
  std::stable_sort(list->begin(), list->end(),
                   [mean2](const FinderPattern& a, const FinderPattern& b) {
                     // More sightings rank higher; equal counts are settled by closeness to the
                     // mean size of the patterns that survived.
                     if (a.count != b.count) return a.count > b.count;
                     return std::fabs(a.moduleSize - mean2) < std::fabs(b.moduleSize - mean2);
                   });
  if (list->size() > 9) list->resize(9);
}

void FinderPatternDetector::Detect(const BwImage& image, std::vector<FinderPattern>* darkList,
                                   std::vector<FinderPattern>* lightList) {
  const int32_t height = image.height;
  // One index per colour, so a light pattern is never merged with a dark one. Both lists may
  // already hold patterns, which then take new sightings too.
  PatternIndex darkIndex(darkList), lightIndex(lightList);
  for (int32_t y = 0; y < height; ++y) {
    const ImageRow& row = image.GetRleRow(y);
    const std::vector<int32_t>& r = row.runs;
    const std::vector<int32_t>& s = row.starts;
    size_t i = 0;
    // Slides a window of five runs along the row. A failed check moves it by one run, which also
    // switches the colour being looked for.
    while (i + 4 < r.size()) {
      if (!CheckPattern(&r[i]) || y == 0 || y == height - 1) {
        ++i;
        continue;
      }
      const int colour = static_cast<int>(i % 2);
      const int32_t length = r[i + 2];
      const int32_t x = s[i + 2] + length / 2;
      const int32_t total = r[i] + r[i + 1] + r[i + 2] + r[i + 3] + r[i + 4];
      float centreY, centreX;
      int32_t vertical;
      if (!VerifyPattern(image, x, y, colour, length, total, &centreY, &vertical)) {
        ++i;
        continue;
      }
      const int32_t cy = Truncate(centreY);
      // The rows just above and below the centre get a try as well, so one noisy row, or a centre
      // rounded to the wrong row, does not lose the pattern.
      if (!CheckPatternHorizontal(image, cy, x, colour, total, &centreX) &&
          !CheckPatternHorizontal(image, Truncate(centreY - 1), x, colour, total, &centreX) &&
          !CheckPatternHorizontal(image, Truncate(centreY + 1), x, colour, total, &centreX)) {
        ++i;
        continue;
      }
      // Row and column totals each span 7 modules, so their sum is divided by 14: 21 and 21 give a
      // module size of 3.
      FinderPattern pattern{centreX, centreY, (vertical + total) / 14.0f, 1.0f};
      (colour == 1 ? darkIndex : lightIndex).Add(pattern);
      // Skips the windows that would start at the next two runs, the centre among them. The scan
      // resumes at the second gap, so a neighbouring pattern can still be found.
      i += 3;
    }
  }
  if (darkList->size() > 9) SelectBestCandidates(darkList);
  if (lightList->size() > 9) SelectBestCandidates(lightList);
}

// --- Alignment pattern detector ------------------------------------------------

bool AlignmentPatternDetector::Detect(const BwImage& image, int32_t left, int32_t top,
                                      int32_t width, int32_t height, int dark,
                                      AlignmentPattern* out, float moduleSize) {
  // Holds the centres seen so far. A second sighting close to one of them ends the search, which
  // guards against an accidental single match.
  std::vector<AlignmentPattern> possible;
  const int32_t middle = top + height / 2;
  const int32_t end = left + width;
  // Returns true when the group confirms an earlier possible centre.
  auto handle = [&](const int32_t counts[3], int32_t row, int32_t columnEnd) {
    if (!ValidatePattern(counts, moduleSize)) return false;
    // columnEnd is one past the last column of the group. With runs of 3, 3, 3 ending at 20, the
    // centre run covers columns 14 to 16 and cx is 20 - 3 - 1.5 = 15.5.
    const float cx = columnEnd - counts[2] - counts[1] * 0.5f;
    const int32_t total = counts[0] + counts[1] + counts[2];
    float cy;
    if (!ValidateVerticalPattern(image, Truncate(cx), row, dark, 2 * total / 3, total,
                                 moduleSize, &cy)) {
      return false;
    }
    const float size = total / 3.0f;
    for (const AlignmentPattern& p : possible) {
      const float sizeDifference = std::fabs(size - p.moduleSize);
      if (std::fabs(cy - p.y) <= p.moduleSize && std::fabs(cx - p.x) <= p.moduleSize &&
          (sizeDifference <= 1.0f || sizeDifference <= p.moduleSize)) {
        *out = {cx, cy, size};
        return true;
      }
    }
    possible.push_back({cx, cy, size});
    return false;
  };
  for (int32_t n = 0; n < height; ++n) {
    // Visits the rows outwards from the middle: 0, -1, +1, -2, +2 and so on, so that patterns near
    // the predicted position are met first.
    const int32_t row = middle + ((n & 1) ? -((n + 1) / 2) : n / 2);
    if (row < 0 || row >= image.height) continue;
    int32_t x = std::max(left, 0);
    const int32_t stop = std::min(end, image.width);
    while (x < stop && image.GetPixel(x, row) != dark) ++x;
    // The runs are the gap before the centre, the centre and the gap after it, and state is the
    // one being counted. The loop above skipped any leading gap, whose true length the window edge
    // may hide, so a row's first group starts with counts[0] at 0.
    int32_t counts[3] = {0, 0, 0};
    int state = 0;
    for (; x < stop; ++x) {
      if (image.GetPixel(x, row) == dark) {
        if (state == 2) {
          if (handle(counts, row, x)) return true;
          // The gap that closed this group also opens the next one, and the current pixel is the
          // first of the next centre.
          counts[0] = counts[2];
          counts[1] = 1;
          counts[2] = 0;
          state = 1;
        } else {
          state = 1;
          ++counts[1];
        }
      } else {
        if (state == 1) state = 2;
        ++counts[state];
      }
    }
    // The window may end inside a group, so what was counted up to the edge gets its check here.
    if (handle(counts, row, stop)) return true;
  }
  // No centre was confirmed twice, so the first one seen is used: the one from the row visited
  // earliest, near the middle of the window.
  if (possible.empty()) return false;
  *out = possible.front();
  return true;
}

// --- Detector ------------------------------------------------------------------

float Detector::BlackWhiteBlackRunSize(const BwImage& image, int32_t x, int32_t y, int32_t tx,
                                       int32_t ty) {
  // Walks a Bresenham line from a finder centre towards a target and measures the distance to the
  // outer edge of the pattern, about 3.5 modules. State 0 is the centre, 1 the gap, 2 the outer
  // ring; leaving the ring gives state 3 and ends the walk.
  if (!Inside(image, x, y)) return -1;
  // Swapping the axes on steep lines makes the loop advance one pixel at a time along the longer
  // direction, so no pixel of the line is skipped.
  const bool steep = std::abs(ty - y) > std::abs(tx - x);
  int32_t fromMajor = steep ? y : x, fromMinor = steep ? x : y;
  int32_t toMajor = steep ? ty : tx, toMinor = steep ? tx : ty;
  const int32_t dMajor = std::abs(toMajor - fromMajor), dMinor = std::abs(toMinor - fromMinor);
  const int32_t majorStep = fromMajor < toMajor ? 1 : -1;
  const int32_t minorStep = fromMinor < toMinor ? 1 : -1;
  const int startColour = image.GetPixel(x, y);
  int state = 0;
  int32_t error = -dMajor / 2;
  int32_t minor = fromMinor;
  for (int32_t steps = 0; steps <= dMajor; ++steps) {
    const int32_t major = fromMajor + steps * majorStep;
    const int32_t px = steep ? minor : major, py = steep ? major : minor;
    const bool inside = Inside(image, px, py);
    const int colour = inside ? image.GetPixel(px, py) : -1;
    if (state == 0 || state == 2) {
      // Leaving the image counts as the end of the centre or of the outer ring, so a pattern cut
      // off at the border still gives a length. In the gap it changes nothing.
      if (!inside || colour != startColour) ++state;
    } else if (inside && colour == startColour) {
      state = 2;
    }
    if (state == 3) {
      // Measures to the pixel's near edge in either direction. From 20, a change at pixel 30 gives
      // 10 steps, and a change at pixel 9 takes 11 steps but gives 10; together they are 20, the
      // width of pixels 10 to 29.
      const float along = static_cast<float>(majorStep > 0 ? steps : steps - 1);
      const float across = static_cast<float>(minor - fromMinor);
      return std::sqrt(along * along + across * across);
    }
    error += dMinor;
    if (error > 0) {
      minor += minorStep;
      error -= dMajor;
    }
  }
  // The target came before the end of the ring, so the full distance to it is returned.
  return Distance(static_cast<float>(x), static_cast<float>(y), static_cast<float>(tx),
                  static_cast<float>(ty));
}

float Detector::EstimateFinderPatternSize(const BwImage& image, int32_t x, int32_t y, int32_t tx,
                                          int32_t ty) {
  // Adds the walk towards the target and the walk to the target's mirror image about (x, y), which
  // together cross the whole pattern, 7 modules. If either fails, so does the estimate.
  const float a = BlackWhiteBlackRunSize(image, x, y, tx, ty);
  if (a < 0) return -1;
  const float b = BlackWhiteBlackRunSize(image, x, y, 2 * x - tx, 2 * y - ty);
  if (b < 0) return -1;
  return a + b;
}

float Detector::CalculateModuleSizeOneWay(const BwImage& image, const FinderPattern& p,
                                          const FinderPattern& q) {
  // Measures along the line between two finders, once at each end. A failure of -1 is still
  // negative after the division by 7, so the tests below recognise it and use the other end alone.
  const float first =
      EstimateFinderPatternSize(image, Truncate(p.x), Truncate(p.y), Truncate(q.x), Truncate(q.y)) /
      7;
  const float second =
      EstimateFinderPatternSize(image, Truncate(q.x), Truncate(q.y), Truncate(p.x), Truncate(p.y)) /
      7;
  if (first < 0) return second;
  if (second < 0) return first;
  return (first + second) / 2;
}

float PatternDistance(const FinderPattern& a, const FinderPattern& b) { return Distance(a, b); }

FinderPatterns OrderPatterns(const FinderPattern& a, const FinderPattern& b,
                             const FinderPattern& c) {
  // The three centres form a right-angled triangle whose longest side joins top right and bottom
  // left, so the pattern opposite that side is the top left.
  const float ab = Distance(a, b), bc = Distance(b, c), ac = Distance(a, c);
  const FinderPattern *t, *u, *v;
  if (bc >= ab && bc >= ac) {
    t = &a, u = &b, v = &c;
  } else if (ab >= bc && ab >= ac) {
    t = &c, u = &a, v = &b;
  } else {
    t = &b, u = &a, v = &c;
  }
  // The sign of the cross product tells the other two apart, with y pointing down. For t at (0,
  // 0), u at (0, 10) and v at (10, 0), z is 100, so u is bottom left and v top right.
  const float z = (v->x - t->x) * (u->y - t->y) - (v->y - t->y) * (u->x - t->x);
  // The colour flag isDark and the fourthCorner are not set here, though Detector::Detect depends
  // on both.
  FinderPatterns patterns;
  patterns.topLeft = *t;
  patterns.bottomLeft = z < 0 ? *v : *u;
  patterns.topRight = z < 0 ? *u : *v;
  return patterns;
}

float Detector::CalculateModuleSize(const BwImage& image, const FinderPatterns& p) {
  const FinderPattern &tl = p.topLeft, &tr = p.topRight, &bl = p.bottomLeft;
  auto level = [](const FinderPattern& a, const FinderPattern& b) {
    return std::fabs(a.y - b.y) < (a.moduleSize + b.moduleSize) * 0.5f;
  };
  auto plumb = [](const FinderPattern& a, const FinderPattern& b) {
    return std::fabs(a.x - b.x) < (a.moduleSize + b.moduleSize) * 0.5f;
  };
  // In an upright symbol, or one turned by a quarter, rows and columns cross the modules squarely
  // and the scanned sizes can be averaged. At other angles such cuts are longer than a module is
  // wide, so the size is measured along the symbol's own edges.
  if ((level(tl, tr) && plumb(tl, bl)) || (plumb(tl, tr) && level(tl, bl))) {
    return (tl.moduleSize + tr.moduleSize + bl.moduleSize) / 3;
  }
  return (CalculateModuleSizeOneWay(image, tl, tr) + CalculateModuleSizeOneWay(image, tl, bl)) / 2;
}

bool Detector::ComputeDimension(const FinderPatterns& p, float moduleSize, int32_t* dimension) {
  const float d1 = Distance(p.topLeft, p.topRight) / moduleSize;
  const float d2 = Distance(p.topLeft, p.bottomLeft) / moduleSize;
  // Finder centres are 7 modules closer together than the symbol is wide, hence the added 7.
  const float estimate = (d1 + d2) * 0.5f + 7;
  // Written as a negation so that NaN fails too, before the conversion to an integer.
  if (!(estimate >= 0 && estimate < 1000)) return false;
  const int32_t q = static_cast<int32_t>(estimate + 0.5f) / 4;
  // QR dimensions are 4 x version + 17, so they leave 1 when divided by 4, and the estimate is
  // rounded to such a value. An estimate of 25.8 gives q 6 and stays at 25; 27.4 is 2.4 above 25
  // and becomes 29.
  const int32_t d = estimate - (4 * q + 1) < 2 ? 4 * q + 1 : 4 * q + 5;
  Version version;
  if (!Version::GetVersion(d, &version)) return false;
  *dimension = d;
  return true;
}

bool Detector::Detect(const BwImage& image, const FinderPatterns& p, bool enableAlignmentGrid,
                      DetectorResult* result) {
  const float moduleSize = CalculateModuleSize(image, p);
  // Modules smaller than a pixel cannot be sampled. The negated form also rejects NaN and the
  // negative sizes that stand for failed measurements.
  if (!(moduleSize >= 1.0f)) return false;
  int32_t dimension;
  if (!ComputeDimension(p, moduleSize, &dimension)) return false;
  Version version;
  // The result needs no check, since ComputeDimension has already had this dimension accepted by
  // GetVersion.
  Version::GetVersion(dimension, &version);
  PerspectiveTransform transform;
  if (!CreateTransform(p, dimension, nullptr, &transform)) return false;
  // Must run before the alignment table is built, because the table's search positions are
  // predicted with the refined transform.
  RefineTransform(image, p, version, moduleSize, &transform);

  // The grid is given the address of the overall transform, which therefore has to stay in scope
  // as long as the grid is used.
  TransformGrid grid(&transform);
  // From version 7 on, symbols have several alignment patterns, enough to split the area into
  // regions with their own transforms.
  if (enableAlignmentGrid && version.versionNumber >= 7) {
    std::vector<AlignedPattern> table;
    if (!FindAlignmentPatterns(image, p, version, moduleSize, transform, &table)) return false;
    CreateTransformGrid(table, version.alignmentCenters.size(), dimension, &grid);
  }
  std::vector<uint8_t> bits;
  if (!GridSampler::SampleGrid(image, dimension, dimension, grid, &bits)) return false;
  // A light-on-dark symbol is inverted so that the decoder sees 1 for a dark module in both cases.
  if (!p.isDark) {
    for (uint8_t& b : bits) b ^= 1;
  }
  const float d = static_cast<float>(dimension);
  // The outer corners in module coordinates: bottom left, top left, top right, bottom right.
  const float corners[4][2] = {{0, d}, {0, 0}, {d, 0}, {d, d}};
  std::vector<Point> points;
  for (const auto& corner : corners) {
    Point point;
    if (!grid.TransformPoint(corner[0], corner[1], &point.x, &point.y)) return false;
    points.push_back(point);
  }
  result->dimension = dimension;
  result->bits = std::move(bits);
  result->points = std::move(points);
  return true;
}

}  // namespace linnwader::qrcode
