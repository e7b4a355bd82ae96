/*
 * Reduces an image to a few representative colours and matches them to saturation and lightness
 * targets. ExtractSwatches() samples pixels on a grid, counts them in coarse colour bins, splits
 * the bins by median cut into at most kMaxSwatches boxes and averages each box into a swatch.
 * Palette::FromSwatches() ranks swatches by population and lets the targets choose in turn, a
 * chosen swatch being closed to later targets. Populations count grid samples, so for a large
 * image they are shares of the sample rather than pixel totals.
 */
#include "platform/toolkit/palette/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/toolkit/painting/image.h"

namespace toolkit {

namespace {

constexpr int64_t kMaxSamples = 10000;
constexpr size_t kMaxSwatches = 16;
constexpr int kMinAlpha = 128;
constexpr double kMinLightness = 0.05;
constexpr double kMaxLightness = 0.95;

// One quantised colour (5 bits a channel) with the sums of the original
// channels of the pixels that fell into it.
struct Bin {
  int q[3];  // quantised red, green, blue
  int64_t count = 0;
  int64_t sum[3] = {0, 0, 0};
};

// The boxes divide the bin vector into adjoining ranges without overlap, so splitting one may
// reorder its own bins without disturbing the others.
struct Box {
  size_t begin, end;  // range of bins
  int64_t population;
};

int64_t Population(const std::vector<Bin>& bins, size_t begin, size_t end) {
  int64_t total = 0;
  for (size_t i = begin; i < end; ++i) total += bins[i].count;
  return total;
}

// The channel with the widest quantised range inside the box, and that range.
std::pair<int, int> LongestChannel(const std::vector<Bin>& bins, const Box& box) {
  int best = 0, bestRange = -1;
  for (int c = 0; c < 3; ++c) {
    int lo = 31, hi = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
      lo = std::min(lo, bins[i].q[c]);
      hi = std::max(hi, bins[i].q[c]);
    }
    // The strict comparison gives ties to the earlier channel, red before green before blue.
    if (hi - lo > bestRange) {
      best = c;
      bestRange = hi - lo;
    }
  }
  return {best, bestRange};
}

// Splits `box` at the population median along its longest channel.
std::pair<Box, Box> Split(std::vector<Bin>& bins, const Box& box) {
  int channel = LongestChannel(bins, box).first;
  // Sorting along the channel makes any cut position separate low values from high ones.
  std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin),
            bins.begin() + static_cast<std::ptrdiff_t>(box.end),
            [channel](const Bin& a, const Bin& b) { return a.q[channel] < b.q[channel]; });
  int64_t half = box.population / 2;
  int64_t running = 0;
  // The box must hold at least two bins. The cut then stays between begin + 1 and end - 1, so
  // neither half is empty: with counts 5, 1, 1 half is 3, the first bin reaches it, and the halves
  // hold 5 and 2.
  size_t cut = box.begin + 1;
  for (size_t i = box.begin; i < box.end - 1; ++i) {
    running += bins[i].count;
    cut = i + 1;
    if (running >= half) break;
  }
  Box low{box.begin, cut, Population(bins, box.begin, cut)};
  Box high{cut, box.end, box.population - low.population};
  return {low, high};
}

bool InRange(const PaletteTarget& t, const Hsl& hsl) {
  return hsl.saturation >= t.minSaturation && hsl.saturation <= t.maxSaturation &&
         hsl.lightness >= t.minLightness && hsl.lightness <= t.maxLightness;
}

PaletteTarget MakeTarget(double minS, double s, double maxS, double minL, double l, double maxL) {
  PaletteTarget t;
  t.minSaturation = minS;
  t.targetSaturation = s;
  t.maxSaturation = maxS;
  t.minLightness = minL;
  t.targetLightness = l;
  t.maxLightness = maxL;
  return t;
}

constexpr double kVibrant[3] = {0.4, 0.9, 1.0};
constexpr double kMuted[3] = {0.0, 0.2, 0.35};
constexpr double kLight[3] = {0.6, 0.78, 1.0};
constexpr double kNormal[3] = {0.3, 0.5, 0.7};
constexpr double kDark[3] = {0.0, 0.25, 0.4};

PaletteTarget Combine(const double (&s)[3], const double (&l)[3]) {
  return MakeTarget(s[0], s[1], s[2], l[0], l[1], l[2]);
}

}  // namespace

Hsl ToHsl(Color color) {
  double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  Hsl hsl;
  hsl.lightness = (hi + lo) / 2;
  double delta = hi - lo;
  // A grey has no hue, and returning here also avoids dividing by zero below: the saturation
  // divisor is 0 only for black and white.
  if (delta <= 0) return hsl;
  hsl.saturation = delta / (1 - std::fabs(2 * hsl.lightness - 1));
  hsl.saturation = std::clamp(hsl.saturation, 0.0, 1.0);
  double h;
  if (hi == r) {
    h = std::fmod((g - b) / delta, 6.0);
  } else if (hi == g) {
    h = (b - r) / delta + 2;
  } else {
    h = (r - g) / delta + 4;
  }
  h *= 60;
  // Reds that lean towards blue come out negative: (255, 0, 128) gives about -30 and becomes about
  // 330.
  if (h < 0) h += 360;
  hsl.hue = h;
  return hsl;
}

PaletteTarget PaletteTarget::LightVibrant() { return Combine(kVibrant, kLight); }
PaletteTarget PaletteTarget::Vibrant() { return Combine(kVibrant, kNormal); }
PaletteTarget PaletteTarget::DarkVibrant() { return Combine(kVibrant, kDark); }
PaletteTarget PaletteTarget::LightMuted() { return Combine(kMuted, kLight); }
PaletteTarget PaletteTarget::Muted() { return Combine(kMuted, kNormal); }
PaletteTarget PaletteTarget::DarkMuted() { return Combine(kMuted, kDark); }

// The order is a priority, because FromSwatches() serves targets in this sequence and an earlier
// one can take a swatch that a later one also accepts.
std::vector<PaletteTarget> PaletteTarget::Standard() {
  return {Vibrant(), LightVibrant(), DarkVibrant(), Muted(), LightMuted(), DarkMuted()};
}

std::vector<Swatch> ExtractSwatches(const Image& image) {
  const int64_t width = image.width(), height = image.height();
  std::vector<Swatch> swatches;
  if (width <= 0 || height <= 0) return swatches;
  // A regular grid of at most kMaxSamples points, spread over the whole image.
  int64_t cols = width, rows = height;
  if (width * height > kMaxSamples) {
    // Scaling both sides by the same root keeps the image's proportions: 400 by 100 gives a scale
    // of 0.5, so 200 columns and 50 rows. The clamps matter for very thin images, where a side
    // could scale to 0 or to more than kMaxSamples.
    double scale = std::sqrt(double(kMaxSamples) / double(width * height));
    cols = std::clamp<int64_t>(int64_t(double(width) * scale), 1, std::min(width, kMaxSamples));
    rows = std::clamp<int64_t>(kMaxSamples / cols, 1, height);
  }
  std::unordered_map<int, size_t> index;
  std::vector<Bin> bins;
  for (int64_t row = 0; row < rows; ++row) {
    // Adding half the height samples near the middle of each grid cell: 100 rows sampled at 50
    // points give y = 1, 3, up to 99. Without reduction, y equals row.
    int y = int((row * height + height / 2) / rows);
    for (int64_t col = 0; col < cols; ++col) {
      int x = int((col * width + width / 2) / cols);
      Color c = image.pixel(x, y);
      if (c.alpha() < kMinAlpha) continue;
      // The bins group by the top 5 bits, but the sums below keep the full channel values, so the
      // averaged swatches don't lose precision to the grouping.
      int q[3] = {c.red() >> 3, c.green() >> 3, c.blue() >> 3};
      int key = (q[0] << 10) | (q[1] << 5) | q[2];
      auto [it, added] = index.emplace(key, bins.size());
      if (added) bins.push_back(Bin{{q[0], q[1], q[2]}});
      Bin& bin = bins[it->second];
      ++bin.count;
      bin.sum[0] += c.red();
      bin.sum[1] += c.green();
      bin.sum[2] += c.blue();
    }
  }
  if (bins.empty()) return swatches;

  std::vector<Box> boxes = {Box{0, bins.size(), Population(bins, 0, bins.size())}};
  while (boxes.size() < kMaxSwatches) {
    // The most populous box that still holds more than one colour.
    auto next = boxes.end();
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
      if (it->end - it->begin < 2) continue;
      if (next == boxes.end() || it->population > next->population) next = it;
    }
    // With fewer distinct bins than kMaxSwatches, every box ends up holding one bin and the
    // splitting stops early.
    if (next == boxes.end()) break;
    auto [low, high] = Split(bins, *next);
    *next = low;
    // The low half is stored through `next` first, since growing the vector may invalidate that
    // iterator.
    boxes.push_back(high);
  }

  for (const Box& box : boxes) {
    int64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += bins[i].sum[c];
    }
    // Rounds to the nearest integer. The population can't be 0 here: every box holds a bin, and
    // every bin counted at least one pixel.
    auto mean = [&](int c) { return int((sum[c] + box.population / 2) / box.population); };
    Swatch swatch{Color::FromARGB(255, mean(0), mean(1), mean(2)), int(box.population)};
    // Nearly black and nearly white averages are dropped, so the result can be empty even for an
    // opaque image.
    double lightness = ToHsl(swatch.color).lightness;
    if (lightness < kMinLightness || lightness > kMaxLightness) continue;
    swatches.push_back(swatch);
  }
  std::stable_sort(swatches.begin(), swatches.end(),
                   [](const Swatch& a, const Swatch& b) { return a.population > b.population; });
  return swatches;
}

Palette Palette::FromImage(const Image& image, const std::vector<PaletteTarget>& extraTargets) {
  return FromSwatches(ExtractSwatches(image), extraTargets);
}

Palette Palette::FromSwatches(std::vector<Swatch> swatches,
                              const std::vector<PaletteTarget>& extraTargets) {
  Palette palette;
  // Swatches may come from a caller in any order; dominant() and the `largest` value below rely on
  // the most populous being first.
  std::stable_sort(swatches.begin(), swatches.end(),
                   [](const Swatch& a, const Swatch& b) { return a.population > b.population; });
  palette.swatches_ = std::move(swatches);
  int largest = palette.swatches_.empty() ? 0 : palette.swatches_.front().population;
  std::vector<Hsl> hsl;
  for (const Swatch& s : palette.swatches_) hsl.push_back(ToHsl(s.color));
  std::vector<bool> taken(palette.swatches_.size(), false);

  std::vector<PaletteTarget> targets = PaletteTarget::Standard();
  for (const PaletteTarget& extra : extraTargets) {
    // An extra target equal to one already listed is skipped; a second entry would compete for
    // another swatch, and swatch() would return only the first entry.
    if (std::find(targets.begin(), targets.end(), extra) == targets.end()) targets.push_back(extra);
  }
  for (const PaletteTarget& target : targets) {
    std::optional<size_t> best;
    double bestScore = 0;
    for (size_t i = 0; i < palette.swatches_.size(); ++i) {
      if (taken[i] || !InRange(target, hsl[i])) continue;
      // Closeness in lightness weighs up to 6, in saturation up to 3 and population up to 1. For
      // Vibrant(), a swatch at saturation 0.9 and lightness 0.5 with half the largest population
      // scores 6 + 3 + 0.5 = 9.5. On equal scores the more populous swatch wins, as it comes
      // first.
      double score = 6 * (1 - std::fabs(hsl[i].lightness - target.targetLightness)) +
                     3 * (1 - std::fabs(hsl[i].saturation - target.targetSaturation)) +
                     (largest > 0 ? double(palette.swatches_[i].population) / largest : 0);
      if (!best || score > bestScore) {
        best = i;
        bestScore = score;
      }
    }
    std::optional<Swatch> chosen;
    if (best) {
      taken[*best] = true;
      chosen = palette.swatches_[*best];
    }
    // A target without a match is recorded too, with an empty choice, so swatch() returns nullopt
    // both for it and for a target that was not requested.
    palette.chosen_.emplace_back(target, chosen);
  }
  return palette;
}

std::optional<Swatch> Palette::swatch(const PaletteTarget& target) const {
  for (const auto& [t, chosen] : chosen_) {
    if (t == target) return chosen;
  }
  return std::nullopt;
}

std::optional<Swatch> Palette::dominant() const {
  if (swatches_.empty()) return std::nullopt;
  return swatches_.front();
}

}  // namespace toolkit
