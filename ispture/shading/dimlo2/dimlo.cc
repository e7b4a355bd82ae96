// The interface's factory and the value types.
#include "ispture/shading/dimlo2/dimlo.h"

#include "ispture/shading/dimlo2/dimlo_impl_bvq.h"
#include "ispture/shading/dimlo2/dimlo_impl_bvqpro.h"

namespace dimlo {

// Sizes the grids of the value types and turns a version number into a new implementation object
// that the caller owns.
void LscTables::Resize(int rows, int columns) {
  gain_r.resize(rows, columns);
  gain_gr.resize(rows, columns);
  gain_gb.resize(rows, columns);
  gain_b.resize(rows, columns);
}

void LscStats::Resize(int rows, int columns) {
  ratio_rg.resize(rows, columns);
  ratio_bg.resize(rows, columns);
  confidence.resize(rows, columns);
}

Dimlo::~Dimlo() = default;

std::unique_ptr<Dimlo> Create(Version version, int lsc_height, int lsc_width) {
  switch (version) {
    case Version::kBvqPro:
      return std::make_unique<DimloImplBvqPro>(lsc_height, lsc_width);
    case Version::kBvq:
      return std::make_unique<DimloImplBvq>(lsc_height, lsc_width);
  }
  // Both enumerators return inside the switch, so only a value cast from outside the enumeration,
  // such as 3, gets here.
  return nullptr;
}

}  // namespace dimlo
