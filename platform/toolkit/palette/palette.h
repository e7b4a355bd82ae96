// platform/toolkit/palette/palette.h
//
// Colour palettes extracted from images. Extraction samples at most 10,000
// pixels on a regular grid, skips pixels with alpha below 128, quantises each
// channel to 5 bits and splits the colour histogram by median cut (always the
// box with the largest population, along its longest channel) into at most 16
// swatches: mean colour and population. Near-black and near-white swatches
// (HSL lightness below 0.05 or above 0.95) are dropped.
//
// Targets then pick swatches: each target, in turn, takes the swatch not yet
// taken that lies inside its saturation and lightness ranges and scores best by
// 6·(1 − |Δlightness|) + 3·(1 − |Δsaturation|) + population / largest population.
//
// Example:
//   toolkit::Palette palette = toolkit::Palette::FromImage(image);
//   if (auto swatch = palette.swatch(toolkit::PaletteTarget::DarkVibrant())) use(swatch->color);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/color.h"

namespace toolkit {

class Image;

struct Swatch {
  Color color;  // opaque mean colour
  int population = 0;
  bool operator==(const Swatch&) const = default;
};

// HSL of an opaque colour: hue in degrees [0, 360), saturation and lightness in [0, 1].
struct Hsl {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
};
Hsl ToHsl(Color color);

// A target: ranges and ideals of saturation and lightness.
struct PaletteTarget {
  double minSaturation = 0, targetSaturation = 0.5, maxSaturation = 1;
  double minLightness = 0, targetLightness = 0.5, maxLightness = 1;
  bool operator==(const PaletteTarget&) const = default;

  static PaletteTarget LightVibrant();
  static PaletteTarget Vibrant();
  static PaletteTarget DarkVibrant();
  static PaletteTarget LightMuted();
  static PaletteTarget Muted();
  static PaletteTarget DarkMuted();
  // The six above, in the order they choose.
  static std::vector<PaletteTarget> Standard();
};

class Palette {
 public:
  // An empty palette (no swatches, no target answered).
  Palette() = default;

  // Extracts the swatches of `image` and answers the standard targets and the
  // `extraTargets` (an extra target equal to a standard one gets its answer).
  static Palette FromImage(const Image& image, const std::vector<PaletteTarget>& extraTargets = {});
  // The same from swatches found elsewhere.
  static Palette FromSwatches(std::vector<Swatch> swatches,
                              const std::vector<PaletteTarget>& extraTargets = {});

  // The swatch chosen for `target`, none when no swatch was in range or the
  // target was not asked for.
  std::optional<Swatch> swatch(const PaletteTarget& target) const;
  // The swatch with the largest population.
  std::optional<Swatch> dominant() const;
  // All swatches, largest population first.
  const std::vector<Swatch>& swatches() const { return swatches_; }

 private:
  std::vector<Swatch> swatches_;
  std::vector<std::pair<PaletteTarget, std::optional<Swatch>>> chosen_;
};

// The swatches of `image` (the first half of Palette::FromImage), largest first.
std::vector<Swatch> ExtractSwatches(const Image& image);

}  // namespace toolkit
