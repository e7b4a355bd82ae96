#include "codescan/aztec/aztec_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "codescan/aztec/aztec_bullseyes.h"
#include "codescan/image/perspective.h"
#include "codescan/rs/reed_solomon.h"

namespace linnwader {

int32_t AztecParameters::Dimension() const {
  if (compact()) return 4 * layers + 11;
  return 4 * layers + 15 + 2 * ((2 * layers + 6) / 15);
}

int32_t AztecParameters::TotalBits() const {
  return ((compact() ? 88 : 112) + 16 * layers) * layers;
}

int32_t AztecParameters::WordSize() const {
  if (layers <= 2) return 6;
  if (layers <= 8) return 8;
  if (layers <= 22) return 10;
  return 12;
}

namespace {

// --- Decoder -------------------------------------------------------------------

enum Table { kUpper = 0, kLower = 1, kMixed = 2, kPunct = 3, kDigit = 4, kBinary = 5 };

constexpr uint16_t Shift(int t) { return static_cast<uint16_t>(0xE000 + (t << 8)); }
constexpr uint16_t Latch(int t) { return static_cast<uint16_t>(0xF000 + (t << 8)); }

// Each entry: a character, a pair of characters (high byte first), 0 for
// FLG(n), or a shift or latch to another table.
constexpr uint16_t kUpperTable[32] = {
    Shift(kPunct), ' ', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
    'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', Latch(kLower), Latch(kMixed),
    Latch(kDigit), Shift(kBinary)};
constexpr uint16_t kLowerTable[32] = {
    Shift(kPunct), ' ', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
    'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', Shift(kUpper), Latch(kMixed),
    Latch(kDigit), Shift(kBinary)};
constexpr uint16_t kMixedTable[32] = {
    Shift(kPunct), ' ', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 27, 28, 29, 30, 31, '@', '\\',
    '^', '_', '`', '|', '~', 127, Latch(kLower), Latch(kUpper), Latch(kPunct), Shift(kBinary)};
constexpr uint16_t kPunctTable[32] = {
    0,   '\r', 0x0D0A, 0x2E20, 0x2C20, 0x3A20, '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*',
    '+', ',',  '-',    '.',    '/',    ':',    ';', '<', '=', '>', '?', '[', ']',  '{', '}',
    Latch(kUpper)};
constexpr uint16_t kDigitTable[16] = {
    Shift(kPunct), ' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ',', '.',
    Latch(kUpper), Shift(kUpper)};

const uint16_t* const kTables[5] = {kUpperTable, kLowerTable, kMixedTable, kPunctTable,
                                    kDigitTable};

// Reads n bits (most significant first) from a one-bit-per-byte stream.
bool ReadBits(const std::vector<uint8_t>& bits, int n, size_t* position, int32_t* value) {
  if (*position + n > bits.size()) return false;
  int32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | bits[(*position)++];
  *value = v;
  return true;
}

const GF& FieldForWordSize(int32_t w) {
  switch (w) {
    case 6: return GF::AztecData64Field();
    case 8: return GF::DataMatrixField();
    case 10: return GF::AztecData1024Field();
    default: return GF::AztecData4096Field();
  }
}

int32_t ModuleAt(const std::vector<uint8_t>& grid, int32_t dimension, int32_t column,
                 int32_t row) {
  return grid[static_cast<size_t>(row) * dimension + column];
}

}  // namespace

bool AztecDecoder::VerifyBullseye(const AztecParameters& parameters,
                                  const std::vector<uint8_t>& grid) {
  const int32_t dimension = parameters.Dimension();
  if (grid.size() != static_cast<size_t>(dimension) * dimension) return false;
  const int32_t c = dimension / 2;
  const int32_t reach = parameters.compact() ? 4 : 6;
  const int32_t allowed = parameters.compact() ? 16 : 36;
  int32_t mismatches = 0;
  for (int32_t k = -reach; k <= reach; ++k) {
    for (int32_t j = -reach; j <= reach; ++j) {
      const bool dark = std::max(std::abs(k), std::abs(j)) % 2 == 0;
      if ((ModuleAt(grid, dimension, c + k, c + j) != 0) != dark && ++mismatches > allowed) {
        return false;
      }
    }
  }
  return true;
}

bool AztecDecoder::ExtractData(const AztecParameters& p, const std::vector<uint8_t>& grid,
                               std::vector<uint8_t>* out) {
  const bool compact = p.compact();
  const int32_t layers = p.layers;
  if (layers < 1 || layers > (compact ? 4 : 32) || p.dataCodewords < 1) return false;
  const int32_t dimension = p.Dimension();
  if (grid.size() != static_cast<size_t>(dimension) * dimension) return false;
  const int32_t B = compact ? 4 * layers + 11 : 4 * layers + 14;
  std::vector<int32_t> map(B);
  if (compact) {
    for (int32_t i = 0; i < B; ++i) map[i] = i;
  } else {
    const int32_t o = B / 2, m = dimension / 2;
    for (int32_t i = 0; i < o; ++i) {
      const int32_t skip = i + i / 15;
      map[o - i - 1] = m - skip - 1;
      map[o + i] = m + skip + 1;
    }
  }
  const int32_t total = p.TotalBits();
  std::vector<uint8_t> raw(total);
  int32_t offset = 0;
  for (int32_t i = 0; i < layers; ++i) {
    const int32_t R = 4 * (layers - i) + (compact ? 9 : 12);
    const int32_t low = 2 * i, high = B - 1 - 2 * i;
    for (int32_t j = 0; j < R; ++j) {
      for (int32_t k = 0; k < 2; ++k) {
        raw[offset + 2 * j + k] = ModuleAt(grid, dimension, map[low + k], map[low + j]);
        raw[offset + 2 * R + 2 * j + k] = ModuleAt(grid, dimension, map[low + j], map[high - k]);
        raw[offset + 4 * R + 2 * j + k] =
            ModuleAt(grid, dimension, map[high - k], map[high - j]);
        raw[offset + 6 * R + 2 * j + k] = ModuleAt(grid, dimension, map[high - j], map[low + k]);
      }
    }
    offset += 8 * R;
  }

  const int32_t w = p.WordSize();
  const int32_t n = total / w;
  // The data-codeword count comes from the mode message: it must fit.
  if (n < p.dataCodewords) return false;
  std::vector<int32_t> words(n);
  size_t position = static_cast<size_t>(total - n * w);
  for (int32_t i = 0; i < n; ++i) {
    if (!ReadBits(raw, w, &position, &words[i])) return false;
  }
  const ReedSolomonDecoder decoder(&FieldForWordSize(w));
  if (n > p.dataCodewords && !decoder.Decode(n - p.dataCodewords, &words)) return false;

  out->clear();
  const int32_t all = (1 << w) - 1;
  for (int32_t i = 0; i < p.dataCodewords; ++i) {
    const int32_t v = words[i];
    if (v == 0 || v == all) return false;
    if (v == 1 || v == all - 1) {
      out->insert(out->end(), w - 1, static_cast<uint8_t>(v > 1 ? 1 : 0));
    } else {
      for (int b = w - 1; b >= 0; --b) out->push_back(static_cast<uint8_t>((v >> b) & 1));
    }
  }
  return true;
}

bool AztecDecoder::DecodeBits(const std::vector<uint8_t>& bits, EncodingsConverter* converter,
                              Candidate* candidate) {
  std::string rawBytes, rawValue;
  int table = kUpper, back = kUpper;
  int32_t encoding = kEncodingUnknown;
  size_t position = 0;
  for (;;) {
    if (table == kBinary) {
      int32_t length;
      if (!ReadBits(bits, 5, &position, &length)) break;
      if (length == 0) {
        if (!ReadBits(bits, 11, &position, &length)) return false;
        length += 31;
      }
      // The length is checked against the bits present before any is read.
      if (position + static_cast<size_t>(length) * 8 > bits.size()) return false;
      std::string bytes;
      for (int32_t i = 0; i < length; ++i) {
        int32_t b = 0;
        ReadBits(bits, 8, &position, &b);
        bytes.push_back(static_cast<char>(b));
      }
      rawBytes += bytes;
      // Without an ECI the character set is guessed, so that valid UTF-8
      // stays as it is and other bytes are converted rather than passed on.
      rawValue += Encodings::Decode(bytes, encoding, converter);
      table = back;
      continue;
    }
    int32_t code;
    if (!ReadBits(bits, table == kDigit ? 4 : 5, &position, &code)) break;
    const uint16_t entry = kTables[table][code];
    if (entry == 0) {
      // FLG(n)
      int32_t n;
      if (!ReadBits(bits, 3, &position, &n)) break;
      if (n == 7) return false;
      if (n == 0) {
        rawBytes.push_back('\x1D');
      } else {
        int32_t eci = 0;
        for (int32_t i = 0; i < n; ++i) {
          int32_t digit;
          if (!ReadBits(bits, 4, &position, &digit)) return false;
          if (digit < 2 || digit > 11) return false;
          eci = eci * 10 + (digit - 2);
        }
        encoding = Encodings::GetECIEncoding(eci);
      }
      table = back;
    } else if (entry >= 0xF000) {
      table = back = (entry >> 8) & 0xF;
    } else if (entry >= 0xE000) {
      back = table;
      table = (entry >> 8) & 0xF;
    } else {
      std::string chars;
      if (entry > 0xFF) chars.push_back(static_cast<char>(entry >> 8));
      chars.push_back(static_cast<char>(entry & 0xFF));
      rawBytes += chars;
      rawValue += chars;
      table = back;
    }
  }
  candidate->rawBytes = std::move(rawBytes);
  candidate->rawValue = std::move(rawValue);
  return true;
}

bool AztecDecoder::Decode(const AztecParameters& parameters, const std::vector<uint8_t>& grid,
                          EncodingsConverter* converter, Candidate* candidate) {
  if (!VerifyBullseye(parameters, grid)) return false;
  std::vector<uint8_t> bits;
  if (!ExtractData(parameters, grid, &bits)) return false;
  return DecodeBits(bits, converter, candidate);
}

// --- Detector ----------------------------------------------------------------------

namespace {

constexpr float kPi = 3.14159265358979f;

// The runs of one ray through a centre.
struct RunCollector {
  int32_t n = 0;
  std::vector<Point> boundaries;  // n + 1
  // The same boundaries between the last pixel of one run and the first of
  // the next, in continuous image coordinates (pixel x covers [x, x + 1)).
  std::vector<Point> edges;   // n + 1
  std::vector<int32_t> runs;  // n
  int32_t sum = 0;

  float ModuleSize() const {
    return static_cast<float>(sum - runs.front() - runs.back()) / static_cast<float>(n - 2);
  }
  int32_t Extent() const { return sum - runs.front() - runs.back(); }
  // The extent without the runs' rounding to whole pixels, which makes
  // neighbouring rays of small symbols tie.
  float Span() const {
    const Point& a = edges[1];
    const Point& b = edges[n - 1];
    return std::hypot(b.x - a.x, b.y - a.y);
  }
  // The middle of the middle run along the ray.
  Point Middle() const {
    const Point& a = boundaries[n / 2];
    const Point& b = boundaries[n / 2 + 1];
    return {a.x + std::trunc(b.x - a.x) * 0.5f, a.y + std::trunc(b.y - a.y) * 0.5f};
  }
};

bool InImage(const BwImage& image, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// The boundaries one half of a ray records: at most 7 (a 13-run ray).
struct HalfRay {
  static constexpr int32_t kMax = 7;
  Point found[kMax];
  Point edges[kMax];
  int32_t count = 0;

  void Add(const Point& f, const Point& e) {
    found[count] = f;
    edges[count] = e;
    ++count;
  }
};

// How far, in steps, a ray of n runs walks each way from its centre when
// the pattern that started it has this module size: room for the ray's
// runs at four times that size and more. A walk that goes no further
// bounds the work of a ray by the pattern, not by the picture: in stripes a
// ray along the stripes finds no colour change at all.
int32_t RayReach(float moduleSize, int32_t n) {
  const float reach = 2.0f * static_cast<float>(n) * moduleSize + 2.0f;
  return reach < 65536.0f ? static_cast<int32_t>(reach) : 65536;
}

// Walks from the centre in one direction, recording colour changes until
// `want` (at most HalfRay::kMax) are found: the first pixel of each new
// colour in `found`, and in `edges` the point halfway between it and the
// pixel before. The walk ends after `reach` steps as it does at the image
// edge.
bool WalkHalf(const BwImage& image, float cx, float cy, float sx, float sy, int32_t want,
              int32_t reach, HalfRay* half) {
  half->count = 0;
  int32_t x0 = static_cast<int32_t>(cx), y0 = static_cast<int32_t>(cy);
  if (!InImage(image, x0, y0)) return false;
  int current = image.GetPixel(x0, y0);
  Point last = {static_cast<float>(x0), static_cast<float>(y0)};
  for (int32_t k = 1; half->count < want; ++k) {
    const int32_t x = static_cast<int32_t>(cx + sx * k), y = static_cast<int32_t>(cy + sy * k);
    if (k > reach || !InImage(image, x, y)) {
      if (half->count == want - 1) {
        half->Add(last, {last.x + 0.5f, last.y + 0.5f});
        return true;
      }
      return false;
    }
    const Point before = last;
    last = {static_cast<float>(x), static_cast<float>(y)};
    const int colour = image.GetPixel(x, y);
    if (colour != current) {
      half->Add(last, {(before.x + last.x) * 0.5f + 0.5f, (before.y + last.y) * 0.5f + 0.5f});
      current = colour;
    }
  }
  return true;
}

// The n runs (9 or 13) of the ray through (cx, cy) along (dx, dy), walking
// at most `reach` steps each way. `out` keeps its storage from one ray to
// the next: the row scan collects two rays for nearly every dark run of a
// textured image.
bool CollectRay(const BwImage& image, float cx, float cy, int32_t dx, int32_t dy, int32_t n,
                int32_t reach, RunCollector* out) {
  const int32_t major = std::max(std::abs(dx), std::abs(dy));
  const int32_t half = n / 2 + 1;
  if (major == 0 || half > HalfRay::kMax) return false;
  const float sx = static_cast<float>(dx) / major, sy = static_cast<float>(dy) / major;
  HalfRay negative, positive;
  if (!WalkHalf(image, cx, cy, -sx, -sy, half, reach, &negative)) return false;
  if (!WalkHalf(image, cx, cy, sx, sy, half, reach, &positive)) return false;
  out->n = n;
  out->boundaries.resize(n + 1);
  out->edges.resize(n + 1);
  for (int32_t i = 0; i < half; ++i) {
    out->boundaries[half - 1 - i] = negative.found[i];
    out->edges[half - 1 - i] = negative.edges[i];
    out->boundaries[half + i] = positive.found[i];
    out->edges[half + i] = positive.edges[i];
  }
  out->runs.resize(n);
  out->sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float ddx = out->boundaries[i + 1].x - out->boundaries[i].x;
    const float ddy = out->boundaries[i + 1].y - out->boundaries[i].y;
    out->runs[i] = static_cast<int32_t>(std::sqrt(ddx * ddx + ddy * ddy));
    out->sum += out->runs[i];
  }
  return true;
}

// The ring test over n runs (9 compact, 13 full): equal inner runs, outer
// runs at least as long.
bool RingTest(const int32_t* runs, int32_t n) {
  int32_t s = 0;
  for (int32_t i = 1; i < n - 1; ++i) s += runs[i];
  const int32_t inner = n - 2;
  if (s <= 2 * inner - 1) return false;
  const int32_t m = s / inner, d = s / (2 * inner) + 1;
  for (int32_t i = 1; i < n - 1; ++i) {
    if (std::abs(runs[i] - m) > d) return false;
  }
  return runs[0] >= m - d && runs[n - 1] >= m - d;
}

bool CollectAndTest(const BwImage& image, float cx, float cy, int32_t dx, int32_t dy, int32_t n,
                    int32_t reach, RunCollector* out) {
  return CollectRay(image, cx, cy, dx, dy, n, reach, out) && RingTest(out->runs.data(), n);
}

// The reach of the rays cast from a bullseye: tied to its larger module size.
int32_t DetectionReach(const AztecDetection& d, int32_t n) {
  return RayReach(std::max(d.moduleSizeH, d.moduleSizeV), n);
}

// Rays over an angle range; the passing ray of the largest extent.
bool Sweep(const BwImage& image, const AztecDetection& d, int32_t n, float start, float range,
           int steps, float* angle, RunCollector* best) {
  int failures = 0;
  bool found = false;
  float shift = 0;
  for (int k = 0; k <= steps; ++k) {
    const float a = start + range * k / steps + shift;
    RunCollector ray;
    const int32_t dx = static_cast<int32_t>(1000 * std::cos(a));
    const int32_t dy = static_cast<int32_t>(1000 * std::sin(a));
    if (CollectAndTest(image, d.x, d.y, dx, dy, n, DetectionReach(d, n), &ray)) {
      if (!found || ray.Span() > best->Span()) {
        *best = std::move(ray);
        *angle = a;
        found = true;
      }
    } else {
      shift += kPi / 128;
      if (++failures >= steps / 2) return false;
    }
  }
  return found;
}

Point Extrapolate(const Point& from, const Point& towards) {
  return {from.x + std::trunc(towards.x - from.x) * 1.75f,
          from.y + std::trunc(towards.y - from.y) * 1.75f};
}

bool FindRingCorners(const BwImage& image, AztecDetection* d, int32_t n) {
  float a1, a2, a3;
  RunCollector r1, r2, r3;
  if (!Sweep(image, *d, n, 0, kPi / 2, 4, &a1, &r1)) return false;
  if (!Sweep(image, *d, n, a1 - kPi / 16, kPi / 8, 6, &a2, &r2)) return false;
  if (!Sweep(image, *d, n, a2 + 15 * kPi / 32, kPi / 16, 4, &a3, &r3)) return false;
  const std::vector<Point>& p = r2.boundaries;
  const std::vector<Point>& q = r3.boundaries;
  d->ringCorners = {Extrapolate(p[3], p[1]), Extrapolate(q[3], q[1]),
                    Extrapolate(p[n - 3], p[n - 1]), Extrapolate(q[n - 3], q[n - 1])};
  for (const Point& c : d->ringCorners) {
    if (!(c.x >= 0 && c.y >= 0 && c.x < image.width && c.y < image.height)) return false;
  }
  d->parameters.bullseyeRings = n == 13 ? 7 : 5;
  return true;
}

float Length(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// A straight line fitted to points by least squares across it.
struct FittedLine {
  Point centre, direction;
};

bool FitLine(const std::vector<Point>& points, FittedLine* line) {
  if (points.size() < 3) return false;
  float mx = 0, my = 0;
  for (const Point& p : points) {
    mx += p.x;
    my += p.y;
  }
  mx /= static_cast<float>(points.size());
  my /= static_cast<float>(points.size());
  float sxx = 0, sxy = 0, syy = 0;
  for (const Point& p : points) {
    sxx += (p.x - mx) * (p.x - mx);
    sxy += (p.x - mx) * (p.y - my);
    syy += (p.y - my) * (p.y - my);
  }
  const float angle = 0.5f * std::atan2(2 * sxy, sxx - syy);
  line->centre = {mx, my};
  line->direction = {std::cos(angle), std::sin(angle)};
  return true;
}

bool Intersect(const FittedLine& a, const FittedLine& b, Point* p) {
  const float cross = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
  if (std::abs(cross) < 0.2f) return false;  // closer than about 11 degrees
  const float dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
  const float s = (dx * b.direction.y - dy * b.direction.x) / cross;
  *p = {a.centre.x + s * a.direction.x, a.centre.y + s * a.direction.y};
  return true;
}

// An angle brought into [0, 2 pi).
float Wrap(float a) {
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}

// Ring corners measured on the whole bullseye rather than on two diagonals,
// whose pixel steps put the corners of small symbols a module or more off:
// rays in every direction give points on the middle line of the bullseye's
// outermost light ring (halfway between its two edges, so that dark areas
// grown or shrunk by the binarization cancel); a line fitted to each side's
// points, away from the corners, and the lines' crossings give that ring's
// corners, and the perspective map of that square carries them out to the
// mode ring. False (corners untouched) when the fit is not sound.
bool MeasureRingCorners(const BwImage& image, AztecDetection* d, int32_t rings) {
  const int32_t n = 2 * rings - 1;
  const std::vector<Point>& rc = d->ringCorners;
  float cornerAngle[4];
  for (int k = 0; k < 4; ++k) cornerAngle[k] = std::atan2(rc[k].y - d->y, rc[k].x - d->x);
  std::vector<Point> sides[4];
  constexpr int kRays = 48;
  for (int r = 0; r < kRays; ++r) {
    const float a = kPi * static_cast<float>(r) / kRays;
    RunCollector ray;
    if (!CollectAndTest(image, d->x, d->y, static_cast<int32_t>(1000 * std::cos(a)),
                        static_cast<int32_t>(1000 * std::sin(a)), n, DetectionReach(*d, n),
                        &ray)) {
      continue;
    }
    const std::vector<Point>& e = ray.edges;
    const Point ends[2] = {{(e[1].x + e[2].x) / 2, (e[1].y + e[2].y) / 2},
                           {(e[n - 1].x + e[n - 2].x) / 2, (e[n - 1].y + e[n - 2].y) / 2}};
    for (const Point& p : ends) {
      const float phi = std::atan2(p.y - d->y, p.x - d->x);
      for (int k = 0; k < 4; ++k) {
        const float span = Wrap(cornerAngle[(k + 1) % 4] - cornerAngle[k]);
        const float offset = Wrap(phi - cornerAngle[k]);
        if (offset >= span) continue;
        if (offset > 0.2f * span && offset < 0.8f * span) sides[k].push_back(p);
        break;
      }
    }
  }
  FittedLine lines[4];
  for (int k = 0; k < 4; ++k) {
    if (!FitLine(sides[k], &lines[k])) return false;
  }
  Point inner[4];
  for (int k = 0; k < 4; ++k) {
    if (!Intersect(lines[(k + 3) % 4], lines[k], &inner[k])) return false;
  }
  const float t = static_cast<float>(rings), i = t - 2;
  PerspectiveTransform transform;
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
          -i, -i, i, -i, i, i, -i, i, inner[0].x, inner[0].y, inner[1].x, inner[1].y,
          inner[2].x, inner[2].y, inner[3].x, inner[3].y, &transform)) {
    return false;
  }
  const float module[4][2] = {{-t, -t}, {t, -t}, {t, t}, {-t, t}};
  std::vector<Point> corners(4);
  for (int k = 0; k < 4; ++k) {
    if (!transform.TransformPoint(module[k][0], module[k][1], &corners[k].x, &corners[k].y) ||
        !(corners[k].x >= 0 && corners[k].y >= 0 && corners[k].x < image.width &&
          corners[k].y < image.height)) {
      return false;
    }
    // Each measured corner must lie near the one found on the diagonals.
    const float was = Length(rc[k], {d->x, d->y}), now = Length(corners[k], {d->x, d->y});
    const float turn = Wrap(std::atan2(corners[k].y - d->y, corners[k].x - d->x) -
                            cornerAngle[k] + kPi) - kPi;
    if (!(now > 0.7f * was && now < 1.4f * was && std::abs(turn) < kPi / 8)) return false;
  }
  d->ringCorners = std::move(corners);
  return true;
}

void SampleSides(const BwImage& image, const std::vector<Point>& corners, int32_t rings,
                 uint32_t sides[4]) {
  const int32_t L = 2 * rings;
  for (int k = 0; k < 4; ++k) {
    const Point& a = corners[k];
    const Point& b = corners[(k + 1) % 4];
    uint32_t word = 0;
    for (int32_t i = 0; i < L; ++i) {
      const int32_t x = static_cast<int32_t>(a.x + (b.x - a.x) * i / L);
      const int32_t y = static_cast<int32_t>(a.y + (b.y - a.y) * i / L);
      const int bit = InImage(image, x, y) ? image.GetPixel(x, y) : 0;
      word = (word << 1) | static_cast<uint32_t>(bit);
    }
    sides[k] = word;
  }
}

int BitsDiffer(uint32_t a, uint32_t b) {
  int n = 0;
  for (uint32_t v = a ^ b; v != 0; v &= v - 1) ++n;
  return n;
}

// Rotation 0 ... 3, plus 4 when mirrored; -1 when no pattern matches.
int Orientation(const uint32_t sides[4], int32_t rings) {
  static constexpr uint32_t kExpected[4] = {0xEE0, 0x1DC, 0x83B, 0x707};
  static constexpr uint32_t kMirrored[4] = {0x137, 0x9B8, 0xDC4, 0xE26};
  const int32_t L = 2 * rings;
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t t = (((sides[k] >> (L - 2)) & 3u) << 1) | (sides[k] & 1u);
    v = (v << 3) | t;
  }
  const uint32_t c = (v >> 1) | ((v & 1u) << 11);
  for (int r = 0; r < 4; ++r) {
    if (BitsDiffer(c, kExpected[r]) <= 2) return r;
    if (BitsDiffer(c, kMirrored[r]) <= 2) return r + 4;
  }
  return -1;
}

bool ReadModeMessage(const uint32_t sides[4], AztecDetection* d) {
  const bool compact = d->parameters.compact();
  std::vector<int32_t> bits;
  for (int k = 0; k < 4; ++k) {
    const uint32_t s = sides[k];
    if (compact) {
      const uint32_t v = (s >> 1) & 0x7F;
      for (int b = 6; b >= 0; --b) bits.push_back((v >> b) & 1);
    } else {
      const uint32_t v = ((s >> 2) & 0x3E0) | ((s >> 1) & 0x1F);
      for (int b = 9; b >= 0; --b) bits.push_back((v >> b) & 1);
    }
  }
  const int32_t count = compact ? 7 : 10;
  std::vector<int32_t> words(count);
  for (int32_t i = 0; i < count; ++i) {
    words[i] = (bits[4 * i] << 3) | (bits[4 * i + 1] << 2) | (bits[4 * i + 2] << 1) |
               bits[4 * i + 3];
  }
  const ReedSolomonDecoder decoder(&GF::AztecParameterField());
  std::vector<int32_t> corrected = words;
  if (decoder.Decode(compact ? 5 : 6, &corrected)) {
    if (compact) {
      const int32_t D = (corrected[0] << 4) | corrected[1];
      d->parameters.layers = (D >> 6) + 1;
      d->parameters.dataCodewords = (D & 0x3F) + 1;
    } else {
      const int32_t D =
          (corrected[0] << 12) | (corrected[1] << 8) | (corrected[2] << 4) | corrected[3];
      d->parameters.layers = (D >> 11) + 1;
      d->parameters.dataCodewords = (D & 0x7FF) + 1;
    }
    return true;
  }
  if (!compact) return false;
  // A rune's mode message is XORed with 1010 in every word.
  for (int32_t& w : words) w ^= 0xA;
  if (!decoder.Decode(5, &words)) return false;
  d->parameters.layers = 0;
  d->parameters.dataCodewords = 0;
  d->runeValue = static_cast<uint8_t>((words[0] << 4) | words[1]);
  return true;
}

// --- Edge refinement: walks from the centre to the symbol's edges ----------------

struct EdgeRuns {
  std::vector<int32_t> runs;  // lengths in steps, the centre's dark half-run first
  std::vector<Point> starts;  // where each run starts
  Point end;                  // where the walk stopped
};

Point At(const Point& origin, const Point& step, float k) {
  return {origin.x + k * step.x, origin.y + k * step.y};
}

// The pixel under a walk position; false outside the image.
bool PixelAt(const BwImage& image, const Point& p, int* colour) {
  const float fx = p.x - 0.5f, fy = p.y - 0.5f;
  if (!(fx > -1.0f && fy > -1.0f && fx < image.width && fy < image.height)) return false;
  const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
  if (!InImage(image, x, y)) return false;
  *colour = image.GetPixel(x, y);
  return true;
}

// The module length in steps: the mean of the bullseye's whole runs.
float ModuleSteps(const std::vector<int32_t>& runs, int32_t halfRuns) {
  float sum = 0;
  for (int32_t i = 1; i < halfRuns; ++i) sum += static_cast<float>(runs[i]);
  return sum / static_cast<float>(halfRuns - 1);
}

int32_t Modules(int32_t run, float g) { return static_cast<int32_t>(std::lround(run / g)); }

// Records the colour runs from the origin along the step; with `correct`,
// each run past the bullseye is checked sideways and the direction bent
// towards the module edges found. The walk ends at the image edge, or once
// the runs past the bullseye cover more than `h` modules from the centre
// (LocateEdge reads nothing beyond that run): its steps are a small part
// of a pixel, and a walk to the image edge from every symbol of a crowded
// picture grew with the picture's size for each of them.
void WalkEdge(const BwImage& image, const Point& origin, Point* step, bool correct,
              int32_t halfRuns, int32_t h, EdgeRuns* out) {
  out->runs.clear();
  out->starts.assign(1, origin);
  int colour = 1;
  int32_t run = 0;
  float g = 0;
  // The modules of the runs recorded past the bullseye, as LocateEdge counts.
  int32_t counted = halfRuns - 1;
  const int32_t limit = 4 * (image.width + image.height) * 64;
  for (int32_t k = 0; k < limit; ++k) {
    Point pos = At(origin, *step, static_cast<float>(k));
    int pixel;
    if (!PixelAt(image, pos, &pixel)) {
      out->end = pos;
      out->runs.push_back(run);
      return;
    }
    if (g == 0 && static_cast<int32_t>(out->runs.size()) >= halfRuns) {
      g = ModuleSteps(out->runs, halfRuns);
    }
    if (pixel == colour) {
      ++run;
      // A run that already passes h modules ends the walk whatever its length.
      if (g > 0 && counted + Modules(run, g) > h) {
        out->end = pos;
        out->runs.push_back(run);
        return;
      }
      continue;
    }
    if (correct && static_cast<int32_t>(out->runs.size()) >= halfRuns) {
      const int32_t v = g > 0 ? Modules(run, g) : 0;
      const int32_t F = std::max(static_cast<int32_t>(0.25f * g + 0.5f), 1);
      const int32_t H = std::max(static_cast<int32_t>(0.5f * g + 0.5f), 1);
      bool corrected = false;
      for (int32_t j = 0; j < v && !corrected; ++j) {
        const float back = static_cast<float>(k) - static_cast<float>(j) * g - static_cast<float>(H);
        if (!(back > 0)) break;
        const Point base = At(origin, *step, back);
        const Point sides[2] = {{step->y, -step->x}, {-step->y, step->x}};
        for (const Point& perpendicular : sides) {
          int32_t found = 0;
          for (int32_t i = 1; i <= F; ++i) {
            int probe;
            if (!PixelAt(image, At(base, perpendicular, static_cast<float>(i)), &probe)) break;
            if (probe != colour) {
              found = i;
              break;
            }
          }
          if (found == 0) continue;
          const float f = static_cast<float>(found - F) / back;
          step->x += perpendicular.x * f;
          step->y += perpendicular.y * f;
          pos = At(origin, *step, static_cast<float>(k));
          corrected = true;
          break;
        }
      }
    }
    if (static_cast<int32_t>(out->runs.size()) >= halfRuns && g > 0) counted += Modules(run, g);
    out->runs.push_back(run);
    out->starts.push_back(pos);
    colour = pixel;
    run = 1;
    if (counted >= h) {
      // The edge lies at the end of the run just recorded.
      out->end = pos;
      out->runs.push_back(run);
      return;
    }
  }
  out->end = At(origin, *step, static_cast<float>(limit));
  out->runs.push_back(run);
}

// The symbol's edge on one walk: the image point and its module coordinate
// along the walk's axis; false when the walk saw too few runs.
bool LocateEdge(const EdgeRuns& walk, int32_t halfRuns, int32_t dimension, bool first,
                Point* point, float* coordinate) {
  const int32_t n = static_cast<int32_t>(walk.runs.size());
  if (n <= halfRuns) return false;
  const float g = ModuleSteps(walk.runs, halfRuns);
  if (!(g > 0)) return false;
  const int32_t h = (dimension - 1) / 2;
  int32_t count = halfRuns - 1;
  for (int32_t r = halfRuns; r < n; ++r) {
    const int32_t v = Modules(walk.runs[r], g);
    if (count + v == h) {
      *point = r + 1 < n ? walk.starts[r + 1] : walk.end;
      *coordinate = first ? static_cast<float>(dimension) : 0.0f;
      return true;
    }
    if (count + v > h) {
      *point = walk.starts[r];
      *coordinate = static_cast<float>(first ? dimension - h + count : h - count);
      return true;
    }
    if (r == n - 1) {
      *point = walk.starts[r];
      *coordinate = static_cast<float>(first ? h + count + 1 : h - count);
      return true;
    }
    count += v;
  }
  return false;
}

float Distance2(const Point& a, const Point& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Replaces the ring transform by one through the symbol's edges found on
// the two axes through the centre; leaves it unchanged when a walk fails.
void RefineEdges(const BwImage& image, const AztecDetection& d, int32_t dimension,
                 PerspectiveTransform* transform) {
  const float c = static_cast<float>(dimension) / 2;
  const float t = static_cast<float>(d.parameters.bullseyeRings);
  const float module[4][2] = {{c, c - t + 1}, {c, c + t - 1}, {c - t + 1, c}, {c + t - 1, c}};
  Point m[4];  // T, B, L, R
  for (int i = 0; i < 4; ++i) {
    if (!transform->TransformPoint(module[i][0], module[i][1], &m[i].x, &m[i].y)) return;
  }
  auto same = [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; };
  if (same(m[0], m[1]) || same(m[2], m[3])) return;
  const int32_t halfRuns = d.parameters.compact() ? 4 : 6;
  const float s = (d.moduleSizeH + d.moduleSizeV) / 2 * static_cast<float>(dimension) / 2 /
                  static_cast<float>(std::max(image.width, image.height));
  if (!(s > 0)) return;
  const Point origin{d.x, d.y};
  Point points[4];
  float coordinates[4];
  // Horizontal (R towards L), then vertical (B towards T).
  const Point* axes[2][2] = {{&m[3], &m[2]}, {&m[1], &m[0]}};
  for (int axis = 0; axis < 2; ++axis) {
    const Point& from = *axes[axis][0];
    const Point& to = *axes[axis][1];
    const float length = std::sqrt(Distance2(from, to));
    Point step{(to.x - from.x) / length * s, (to.y - from.y) / length * s};
    EdgeRuns forward, backward;
    WalkEdge(image, origin, &step, true, halfRuns, (dimension - 1) / 2, &forward);
    Point back{-step.x, -step.y};
    WalkEdge(image, origin, &back, false, halfRuns, (dimension - 1) / 2, &backward);
    Point p[2];
    float q[2];
    if (!LocateEdge(forward, halfRuns, dimension, true, &p[0], &q[0]) ||
        !LocateEdge(backward, halfRuns, dimension, false, &p[1], &q[1])) {
      return;
    }
    // The point nearer to corner 0 has the smaller module coordinate.
    if (Distance2(p[1], d.ringCorners[0]) < Distance2(p[0], d.ringCorners[0])) {
      std::swap(p[0], p[1]);
      std::swap(q[0], q[1]);
    }
    if (q[0] > q[1]) {
      q[0] = static_cast<float>(dimension) - q[0];
      q[1] = static_cast<float>(dimension) - q[1];
    }
    points[2 * axis] = p[0];
    points[2 * axis + 1] = p[1];
    coordinates[2 * axis] = q[0];
    coordinates[2 * axis + 1] = q[1];
  }
  PerspectiveTransform refined;
  if (PerspectiveTransform::QuadrilateralToQuadrilateral(
          coordinates[0], c, coordinates[1], c, c, coordinates[2], c, coordinates[3],
          points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y,
          points[3].x, points[3].y, &refined)) {
    *transform = refined;
  }
}

// The module grid through a transform, and the symbol's corners (the
// fallback's when they do not map).
bool Sample(const BwImage& image, int32_t dimension, const PerspectiveTransform& transform,
            const std::vector<Point>& fallback, AztecSampling* out) {
  if (!GridSampler::SampleGrid(image, dimension, dimension, transform, &out->bits)) return false;
  const float dim = static_cast<float>(dimension);
  const float module[4][2] = {{0, 0}, {dim, 0}, {dim, dim}, {0, dim}};
  out->corners.assign(4, Point{});
  for (int i = 0; i < 4; ++i) {
    if (!transform.TransformPoint(module[i][0], module[i][1], &out->corners[i].x,
                                  &out->corners[i].y)) {
      out->corners = fallback;
      break;
    }
  }
  return true;
}

// The modules every symbol of these parameters has: the bullseye, the
// orientation marks and, in full-range symbols, the reference grid (every
// 16th row and column from the centre, alternating dark and light), as
// (column, row, dark).
struct FixedModule {
  int32_t column, row;
  int32_t ring;  // the distance from the centre module, in rings
  bool dark;
};

std::vector<FixedModule> FixedModules(const AztecParameters& p) {
  const int32_t dimension = p.Dimension(), c = dimension / 2;
  const int32_t reach = p.compact() ? 4 : 6, t = p.bullseyeRings;
  std::vector<FixedModule> out;
  for (int32_t row = 0; row < dimension; ++row) {
    for (int32_t column = 0; column < dimension; ++column) {
      const int32_t dx = column - c, dy = row - c;
      const int32_t ring = std::max(std::abs(dx), std::abs(dy));
      if (ring <= reach) {
        out.push_back({column, row, ring, ring % 2 == 0});
      } else if (!p.compact() && (dx % 16 == 0 || dy % 16 == 0)) {
        out.push_back({column, row, ring, (dx + dy) % 2 == 0});
      }
    }
  }
  // The orientation marks: three dark modules at the first corner, two at
  // the second, one at the third and none at the fourth, in reading order.
  const int32_t marks[][3] = {{-t, -t, 1}, {-t + 1, -t, 1}, {-t, -t + 1, 1}, {t, -t, 1},
                              {t, -t + 1, 1}, {t - 1, -t, 0}, {t, t, 0},     {t - 1, t, 0},
                              {t, t - 1, 1},  {-t, t, 0},     {-t + 1, t, 0}, {-t, t - 1, 0}};
  for (const auto& m : marks) out.push_back({c + m[0], c + m[1], t, m[2] != 0});
  return out;
}

// How many fixed modules up to `radius` rings out the transform samples in
// their colour.
int32_t FixedScore(const BwImage& image, const std::vector<FixedModule>& fixed, int32_t radius,
                   const PerspectiveTransform& transform) {
  int32_t score = 0;
  for (const FixedModule& m : fixed) {
    if (m.ring > radius) continue;
    float x, y;
    if (!transform.TransformPoint(static_cast<float>(m.column) + 0.5f,
                                  static_cast<float>(m.row) + 0.5f, &x, &y) ||
        !(x >= 0 && y >= 0 && x < image.width && y < image.height)) {
      continue;
    }
    if ((image.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0) == m.dark) ++score;
  }
  return score;
}

// A transform moved, corner by corner, to where the fixed modules agree best
// with the image: the ring's transform carried out to the symbol's edges
// drifts by a module or more on large symbols, and the reference grid of a
// full-range symbol pins the whole area. The fit grows outwards from the
// centre, 8 modules at a time, so that each stage starts close to its
// answer. Returns the number of fixed modules in their colour, -1 when no
// transform was built.
int32_t FitToFixedModules(const BwImage& image, const AztecParameters& p,
                       const PerspectiveTransform& start, PerspectiveTransform* out) {
  const std::vector<FixedModule> fixed = FixedModules(p);
  const int32_t dimension = p.Dimension();
  const float dim = static_cast<float>(dimension);
  Point q[4];
  const float module[4][2] = {{0, 0}, {dim, 0}, {dim, dim}, {0, dim}};
  for (int i = 0; i < 4; ++i) {
    if (!start.TransformPoint(module[i][0], module[i][1], &q[i].x, &q[i].y)) return -1;
  }
  auto build = [&](const Point* at, PerspectiveTransform* t) {
    return PerspectiveTransform::QuadrilateralToQuadrilateral(
        0, 0, dim, 0, dim, dim, 0, dim, at[0].x, at[0].y, at[1].x, at[1].y, at[2].x, at[2].y,
        at[3].x, at[3].y, t);
  };
  PerspectiveTransform best;
  if (!build(q, &best)) return -1;
  const int32_t half = dimension / 2;
  const float moduleSize = Length(q[0], q[2]) / dim / std::sqrt(2.0f);
  // Each stage stays near where it started: further off, the grid's period
  // lets whole rows of fixed modules line up again in the wrong place.
  const float reach = 2 * moduleSize;
  for (int32_t radius = std::min(p.bullseyeRings + 8, half);; radius = std::min(radius + 8, half)) {
    const Point from[4] = {q[0], q[1], q[2], q[3]};
    int32_t score = FixedScore(image, fixed, radius, best);
    // Steps of a module, half a module and a quarter at the corners.
    for (float step = moduleSize; step > 0.2f * moduleSize; step /= 2) {
      for (int round = 0; round < 16; ++round) {
        bool moved = false;
        for (int i = 0; i < 4; ++i) {
          for (const Point& delta :
               {Point{step, 0}, Point{-step, 0}, Point{0, step}, Point{0, -step}}) {
            Point trial[4] = {q[0], q[1], q[2], q[3]};
            trial[i].x += delta.x;
            trial[i].y += delta.y;
            if (std::abs(trial[i].x - from[i].x) > reach ||
                std::abs(trial[i].y - from[i].y) > reach) {
              continue;
            }
            PerspectiveTransform t;
            if (!build(trial, &t)) continue;
            const int32_t s = FixedScore(image, fixed, radius, t);
            if (s > score) {
              score = s;
              q[i] = trial[i];
              best = t;
              moved = true;
            }
          }
        }
        if (!moved) break;
      }
    }
    if (radius == half) break;
  }
  *out = best;
  return FixedScore(image, fixed, half, best);
}

// The affine part of the ring's transform: the ring's corners say little
// about the perspective of a symbol several times their size, so the fit
// starts from the parallelogram of the ring's mean sides.
PerspectiveTransform Parallelogram(const std::vector<Point>& rc, float c, float t) {
  const Point m{(rc[0].x + rc[1].x + rc[2].x + rc[3].x) / 4,
                (rc[0].y + rc[1].y + rc[2].y + rc[3].y) / 4};
  const Point u{(rc[1].x - rc[0].x + rc[2].x - rc[3].x) / (4 * t),
                (rc[1].y - rc[0].y + rc[2].y - rc[3].y) / (4 * t)};
  const Point v{(rc[3].x - rc[0].x + rc[2].x - rc[1].x) / (4 * t),
                (rc[3].y - rc[0].y + rc[2].y - rc[1].y) / (4 * t)};
  PerspectiveTransform out;
  // Module (x, y) goes to m + (x - c) u + (y - c) v.
  out.c[0] = u.x;
  out.c[1] = v.x;
  out.c[2] = m.x - c * (u.x + v.x);
  out.c[3] = u.y;
  out.c[4] = v.y;
  out.c[5] = m.y - c * (u.y + v.y);
  out.c[8] = 1;
  return out;
}

// The orientation marks and the mode message on the ring through
// d->ringCorners, which end up in reading order.
bool ReadModeRing(const BwImage& image, AztecDetection* d) {
  const int32_t rings = d->parameters.bullseyeRings;
  uint32_t sides[4];
  SampleSides(image, d->ringCorners, rings, sides);
  int orientation = Orientation(sides, rings);
  if (orientation < 0) return false;
  if (orientation >= 4) {
    std::swap(d->ringCorners[1], d->ringCorners[3]);
    SampleSides(image, d->ringCorners, rings, sides);
    orientation = Orientation(sides, rings);
    if (orientation < 0 || orientation >= 4) return false;
  }
  std::rotate(d->ringCorners.begin(), d->ringCorners.begin() + orientation,
              d->ringCorners.end());
  std::rotate(sides, sides + orientation, sides + 4);
  return ReadModeMessage(sides, d);
}

bool DetectPhase2(const BwImage& image, AztecDetection* d) {
  if (!FindRingCorners(image, d, 13) && !FindRingCorners(image, d, 9)) return false;
  const int32_t rings = d->parameters.bullseyeRings;
  // The measured corners first, then the diagonals' own.
  const std::vector<Point> diagonal = d->ringCorners;
  if (!MeasureRingCorners(image, d, rings) || !ReadModeRing(image, d)) {
    d->ringCorners = diagonal;
    if (!ReadModeRing(image, d)) return false;
  }
  const bool rune = d->parameters.layers == 0;
  if (rune) {
    if (!(d->hits > std::max(0.5f * d->moduleSizeV, 5.0f))) return false;
    d->corners = d->ringCorners;
  }
  const int32_t n = 2 * rings - 1;  // 9 compact, 13 full
  if (Length(d->ringCorners[0], d->ringCorners[1]) < 2 * n ||
      Length(d->ringCorners[1], d->ringCorners[2]) < 2 * n) {
    return false;
  }
  const int32_t dimension = rune ? 11 : d->parameters.Dimension();
  const float c = static_cast<float>(dimension) / 2, t = static_cast<float>(rings);
  const std::vector<Point>& rc = d->ringCorners;
  PerspectiveTransform transform;
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
          c - t, c - t, c + t, c - t, c + t, c + t, c - t, c + t, rc[0].x, rc[0].y, rc[1].x,
          rc[1].y, rc[2].x, rc[2].y, rc[3].x, rc[3].y, &transform)) {
    return false;
  }
  // The transform fitted to the fixed modules, the one through the edges
  // found from the centre, and the ring's own: the first sampling that
  // decodes wins.
  const PerspectiveTransform ring = transform;
  if (!rune) RefineEdges(image, *d, dimension, &transform);
  AztecSampling edges;
  if (!Sample(image, dimension, transform, d->ringCorners, &edges)) return false;
  d->bits = std::move(edges.bits);
  d->corners = std::move(edges.corners);
  d->alternates.clear();
  if (rune) return true;
  // Fits from the ring's transform and from its parallelogram, the better
  // fit first, ahead of the edges' transform.
  PerspectiveTransform fits[2];
  const int32_t scores[2] = {FitToFixedModules(image, d->parameters, ring, &fits[0]),
                             FitToFixedModules(image, d->parameters, Parallelogram(rc, c, t),
                                               &fits[1])};
  std::vector<AztecSampling> samplings;
  AztecSampling extra;
  for (int i : {scores[1] > scores[0] ? 1 : 0, scores[1] > scores[0] ? 0 : 1}) {
    if (scores[i] >= 0 && Sample(image, dimension, fits[i], d->ringCorners, &extra)) {
      samplings.push_back(std::move(extra));
    }
  }
  if (!samplings.empty()) {
    std::swap(d->bits, samplings.front().bits);
    std::swap(d->corners, samplings.front().corners);
  }
  for (AztecSampling& sampling : samplings) d->alternates.push_back(std::move(sampling));
  if (Sample(image, dimension, ring, d->ringCorners, &extra)) {
    d->alternates.push_back(std::move(extra));
  }
  return true;
}

}  // namespace

size_t AztecDetector::MaxBullseyes(int32_t width, int32_t height) {
  const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
  return std::max<size_t>(kMinBullseyes, static_cast<size_t>(pixels / kPixelsPerBullseye));
}

bool AztecDetector::Detect(const BwImage& image, std::vector<AztecDetection>* detections,
                           bool* bounded) {
  detections->clear();
  if (bounded != nullptr) *bounded = false;
  if (image.rows.size() != static_cast<size_t>(image.height)) return false;
  AztecBullseyes bullseyes(image.width, image.height);
  RunCollector vertical, horizontal;
  for (int32_t y = 0; y < image.height; ++y) {
    const ImageRow& row = image.rows[y];
    const int32_t count = static_cast<int32_t>(row.runs.size());
    for (int32_t i = 1; i + 9 <= count; i += 2) {
      if (!RingTest(&row.runs[i], 9)) continue;
      const int32_t cx = row.starts[i + 4] + row.runs[i + 4] / 2;
      // Both rays walk no further than the row's pattern makes room for.
      int32_t inner = 0;
      for (int32_t k = i + 1; k < i + 8; ++k) inner += row.runs[k];
      const int32_t reach = RayReach(static_cast<float>(inner) / 7, 9);
      if (!CollectAndTest(image, static_cast<float>(cx), static_cast<float>(y), 0, 1, 9, reach,
                          &vertical)) {
        continue;
      }
      const float cy = vertical.Middle().y;
      if (!CollectAndTest(image, static_cast<float>(cx), std::trunc(cy), 1, 0, 9, reach,
                          &horizontal)) {
        continue;
      }
      bullseyes.Add(horizontal.Middle(), horizontal.ModuleSize(), vertical.ModuleSize());
    }
  }
  const size_t most = MaxBullseyes(image.width, image.height);
  size_t searched = 0;
  for (const AztecBullseye& b : bullseyes.list()) {
    // A bullseye needs more hits than two and than a quarter of its module
    // size.
    if (!(b.hits > std::max(0.25f * b.moduleSizeV, 2.0f))) continue;
    if (searched == most) {
      if (bounded != nullptr) *bounded = true;
      break;
    }
    ++searched;
    AztecDetection d;
    d.x = b.x;
    d.y = b.y;
    d.moduleSizeH = b.moduleSizeH;
    d.moduleSizeV = b.moduleSizeV;
    d.hits = b.hits;
    if (DetectPhase2(image, &d)) detections->push_back(std::move(d));
  }
  return !detections->empty();
}

void AztecReader::Read(const BwImage& image, const RecognitionOptions& options,
                       Candidates* candidates) {
  std::vector<AztecDetection> detections;
  bool bounded = false;
  const bool found = AztecDetector::Detect(image, &detections, &bounded);
  if (bounded) {
    candidates->NoteBound("Aztec bullseyes per pass",
                          AztecDetector::MaxBullseyes(image.width, image.height));
  }
  if (!found) return;
  for (const AztecDetection& d : detections) {
    Candidate candidate;
    candidate.format = kFormatAztec;
    const std::vector<Point>* corners = &d.corners;
    if (d.parameters.layers != 0 || d.parameters.dataCodewords != 0) {
      bool decoded = AztecDecoder::Decode(d.parameters, d.bits, options.encodingsConverter,
                                          &candidate);
      for (size_t i = 0; i < d.alternates.size() && !decoded; ++i) {
        decoded = AztecDecoder::Decode(d.parameters, d.alternates[i].bits,
                                       options.encodingsConverter, &candidate);
        corners = &d.alternates[i].corners;
      }
      if (!decoded) continue;
    } else {
      AztecParameters rune = d.parameters;
      if (!AztecDecoder::VerifyBullseye(rune, d.bits)) continue;
      candidate.rawBytes = std::string(1, static_cast<char>(d.runeValue));
      candidate.rawValue = Encodings::ConvertToUTF8(candidate.rawBytes, options.encodingsConverter);
    }
    candidate.format = kFormatAztec;
    candidate.points = *corners;
    candidates->Merge(std::move(candidate));
  }
}

}  // namespace linnwader
