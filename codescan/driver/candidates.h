// codescan/driver/candidates.h
//
// linnwader::Candidate: one symbol a reader found and decoded.
// linnwader::Candidates: the list of one recognition, which merges repeated
// reads, removes overlapping duplicates and orders the results.
//
// Two candidates are identical when their format and raw value are equal.
// Two-dimensional candidates merge only with overlapping identical ones;
// one-dimensional reads of the same value and orientation merge wherever they
// are, adding up their scan lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codescan/common/barcode.h"

namespace linnwader {

struct Candidate {
  int32_t format = kFormatQrCode;
  std::string rawBytes;
  std::string rawValue;
  // Two-dimensional symbols: four corners. One-dimensional symbols: the start
  // and end point of each merged scan-line read.
  std::vector<Point> points;
  int32_t lineCount = -1;
  int32_t aux = 0;  // carried and copied only
  int32_t variant = 0;

  // Back to the state after construction, except that `rawBytes` is kept.
  void Reset();
};

struct BoundingBox {
  float minX, minY, maxX, maxY;

  bool Meets(const BoundingBox& other) const {
    return minX <= other.maxX && maxX >= other.minX && minY <= other.maxY &&
           maxY >= other.minY;
  }
  float Area() const { return (maxX - minX) * (maxY - minY); }
};

class Candidates {
 public:
  // Distinct symbols one recognition keeps: far more than a picture of
  // readable symbols holds, and a bound on the merges, which compare each
  // new read with every symbol kept. Reads of a symbol not yet kept beyond
  // it are dropped (and the bound logged).
  static constexpr size_t kMaxCandidates = 1024;

  std::vector<Candidate>& list() { return list_; }
  const std::vector<Candidate>& list() const { return list_; }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }

  void Merge(Candidate candidate);
  void Merge(Candidates other);
  void Dedup();
  // Drops each linear read that lies wholly inside the quadrilateral of a
  // two-dimensional symbol read in the same image: the rows of a matrix
  // symbol can spell a linear symbol, checksum included, and the matrix
  // symbol's rows of equal modules repeat it on enough scan lines.
  void DropLinearInsideMatrix();
  // Orders QR codes first, each group by the closeness of its box centre to
  // the image centre.
  void Sort(int32_t width, int32_t height);
  // Keeps one candidate per format by `variant` (used by the token code reader).
  void FilterSameFormat();

  // A reader's bound that cut its work: logged the first time each bound
  // cuts in one recognition. A list made for part of the recognition (the
  // transposed reads) shares its record through ShareBoundsOf.
  void NoteBound(const char* what, size_t bound);
  void ShareBoundsOf(const Candidates& recognition) { bounds_ = recognition.bounds_; }
  // The bounds noted so far, in order.
  const std::vector<std::string>& NotedBounds() const { return *bounds_; }

  static BoundingBox GetBoundingBox(const Candidate& candidate);
  static bool AreIdentical(const Candidate& a, const Candidate& b) {
    return a.format == b.format && a.rawValue == b.rawValue;
  }
  static bool IsHorizontal(const Candidate& candidate);
  // The squared doubled distance of the box centre from the image centre.
  static int64_t CentreDistance(const Candidate& candidate, int32_t width, int32_t height);

 private:
  std::vector<Candidate> list_;
  std::shared_ptr<std::vector<std::string>> bounds_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace linnwader
