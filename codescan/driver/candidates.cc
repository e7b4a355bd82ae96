#include "codescan/driver/candidates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>

#include "platform/log/log.h"

namespace linnwader {
namespace {

// Truncation toward zero that stays defined for values out of range and NaN.
int64_t TruncateSaturating(float v) {
  if (!(v == v)) return 0;
  if (v >= 2.0e9f) return 2000000000;
  if (v <= -2.0e9f) return -2000000000;
  return static_cast<int64_t>(v);
}

}  // namespace

void Candidate::Reset() {
  format = kFormatQrCode;
  rawValue.clear();
  points.clear();
  lineCount = -1;
  aux = 0;
  variant = 0;
}

BoundingBox Candidates::GetBoundingBox(const Candidate& candidate) {
  BoundingBox box{FLT_MAX, FLT_MAX, 0, 0};
  for (const Point& p : candidate.points) {
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
  }
  if (box.maxX == box.minX) box.maxX += 1;
  if (box.maxY == box.minY) box.maxY += 1;
  return box;
}

bool Candidates::IsHorizontal(const Candidate& candidate) {
  if (candidate.points.size() < 2) return false;
  const Point& p0 = candidate.points[0];
  const Point& p1 = candidate.points[1];
  return std::fabs(p0.x - p1.x) > std::fabs(p0.y - p1.y);
}

int64_t Candidates::CentreDistance(const Candidate& candidate, int32_t width, int32_t height) {
  const BoundingBox box = GetBoundingBox(candidate);
  const int64_t dx = TruncateSaturating(static_cast<float>(width) - box.minX - box.maxX);
  const int64_t dy = TruncateSaturating(static_cast<float>(height) - box.minY - box.maxY);
  return dx * dx + dy * dy;
}

void Candidates::Merge(Candidate c) {
  const BoundingBox box = GetBoundingBox(c);
  const bool oned = IsOnedFormat(c.format);
  for (Candidate& entry : list_) {
    if (IsOnedFormat(entry.format) != oned) continue;
    if (!oned) {
      if (GetBoundingBox(entry).Meets(box) && AreIdentical(entry, c)) return;
    } else if (IsHorizontal(entry) == IsHorizontal(c) && AreIdentical(entry, c)) {
      entry.lineCount += c.lineCount;
      entry.points.insert(entry.points.end(), c.points.begin(), c.points.end());
      return;
    }
  }
  if (list_.size() >= kMaxCandidates) {
    NoteBound("distinct symbols", kMaxCandidates);
    return;
  }
  list_.push_back(std::move(c));
}

void Candidates::NoteBound(const char* what, size_t bound) {
  if (std::find(bounds_->begin(), bounds_->end(), what) != bounds_->end()) return;
  bounds_->push_back(what);
  platform::log::Printf(platform::log::Priority::kWarn, kLogTag,
                        "%s: more than %zu in one picture; the rest are not read", what, bound);
}

void Candidates::Merge(Candidates other) {
  for (Candidate& c : other.list_) Merge(std::move(c));
}

void Candidates::Dedup() {
  // Each box once: a linear read merged from many scan lines has many points.
  std::vector<BoundingBox> boxes;
  boxes.reserve(list_.size());
  for (const Candidate& c : list_) boxes.push_back(GetBoundingBox(c));
  for (size_t i = 0; i < list_.size(); ++i) {
    BoundingBox a = boxes[i];
    size_t j = i + 1;
    while (j < list_.size()) {
      const BoundingBox b = boxes[j];
      if (!b.Meets(a)) {
        ++j;
        continue;
      }
      const float intersection = (std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX)) *
                                 (std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY));
      if (!(intersection / std::min(a.Area(), b.Area()) > 0.7f)) {
        ++j;
        continue;
      }
      const bool onedI = IsOnedFormat(list_[i].format);
      if (IsOnedFormat(list_[j].format) != onedI) {
        ++j;
      } else if (!onedI) {
        if (AreIdentical(list_[i], list_[j])) {
          list_.erase(list_.begin() + j);
          boxes.erase(boxes.begin() + j);
        } else {
          ++j;
        }
      } else if (list_[i].lineCount > list_[j].lineCount) {
        list_.erase(list_.begin() + j);
        boxes.erase(boxes.begin() + j);
      } else {
        // The read with more lines wins (the later one on equal counts); look at
        // the survivor's followers again from the start.
        list_[i] = std::move(list_[j]);
        list_.erase(list_.begin() + j);
        boxes[i] = boxes[j];
        boxes.erase(boxes.begin() + j);
        a = boxes[i];
        j = i + 1;
      }
    }
  }
}

namespace {

// Whether p lies inside the convex quadrilateral q (either winding), or
// within `margin` pixels of its edges.
bool InsideQuad(const std::vector<Point>& q, const Point& p, float margin) {
  int sign = 0;
  for (size_t k = 0; k < 4; ++k) {
    const Point& a = q[k];
    const Point& b = q[(k + 1) % 4];
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float length = std::sqrt(ex * ex + ey * ey);
    if (!(length > 0)) return false;
    // The signed distance of p from the edge's line.
    const float d = (ex * (p.y - a.y) - ey * (p.x - a.x)) / length;
    if (std::fabs(d) <= margin) continue;
    const int s = d > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

}  // namespace

void Candidates::DropLinearInsideMatrix() {
  std::vector<const Candidate*> matrices;
  for (const Candidate& c : list_) {
    if (c.points.size() == 4 && (c.format == kFormatQrCode || c.format == kFormatDataMatrix ||
                                 c.format == kFormatAztec || c.format == kFormatPdf417)) {
      matrices.push_back(&c);
    }
  }
  if (matrices.empty()) return;
  std::vector<bool> drop(list_.size(), false);
  for (size_t i = 0; i < list_.size(); ++i) {
    const Candidate& c = list_[i];
    if (!IsOnedFormat(c.format) || c.points.empty()) continue;
    for (const Candidate* m : matrices) {
      // A margin of 2 % of the quadrilateral's shorter side (2 pixels at
      // least) for corners that fall a little inside the symbol's edge.
      const BoundingBox box = GetBoundingBox(*m);
      const float margin =
          std::max(2.0f, 0.02f * std::min(box.maxX - box.minX, box.maxY - box.minY));
      const bool inside = std::all_of(c.points.begin(), c.points.end(), [&](const Point& p) {
        return InsideQuad(m->points, p, margin);
      });
      if (inside) {
        drop[i] = true;
        break;
      }
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < list_.size(); ++i) {
    if (!drop[i]) {
      if (kept != i) list_[kept] = std::move(list_[i]);
      ++kept;
    }
  }
  list_.resize(kept);
}

void Candidates::Sort(int32_t width, int32_t height) {
  // Sorting on the pair (not QR, distance) keeps "QR first, then nearest first"
  // and is a strict weak ordering, which a comparison that puts QR first only
  // when the other is not QR and otherwise compares distances is not.
  std::vector<std::tuple<bool, int64_t, size_t>> keys;
  keys.reserve(list_.size());
  for (size_t i = 0; i < list_.size(); ++i) {
    keys.emplace_back(list_[i].format != kFormatQrCode, CentreDistance(list_[i], width, height),
                      i);
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  std::vector<Candidate> sorted;
  sorted.reserve(list_.size());
  for (const auto& key : keys) sorted.push_back(std::move(list_[std::get<2>(key)]));
  list_ = std::move(sorted);
}

}  // namespace linnwader
