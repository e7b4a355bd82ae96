// dockui/presenter/system.common.surface_container/positioned_surface_container.h
//
// PositionedSurfaceContainer: draws a surface's content where its
// SurfacePosition says: translated by the offset, ignoring pointers while an
// animation task is open, on a physical layer of the surface's background
// colour, laid out at the full screen size and clipped to the centre part
// w - clip amount wide (a repaint boundary keyed "Clipped Activity Boundary",
// centred on the screen). The translation rebuilds on the task flag, x, y and
// the screen size; only the clipping part rebuilds on the clip amount (and the
// screen size).
//
// Example:
//   toolkit::Make<PositionedSurfaceContainer>(
//       [](toolkit::BuildContext&, const SurfacePosition&) { return content; },
//       position, PhysicalModelParameters{.color = toolkit::Color(0xFFFFFFFF)});
#pragma once

#include <functional>
#include <memory>

#include "dockui/presenter/system.common.surface_container/surface_models.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

// The kit's listenable builder: the toolkit's, unchanged.
using TLListenableBuilder = toolkit::AnimatedBuilder;

struct PhysicalModelParameters {
  toolkit::Color color = toolkit::Color(0xFFFFFFFF);
};

class PositionedSurfaceContainer final : public toolkit::StatelessComponent {
 public:
  using ContentBuilder = std::function<toolkit::ComponentRef(toolkit::BuildContext&, const SurfacePosition&)>;
  PositionedSurfaceContainer(ContentBuilder contentBuilder, std::shared_ptr<SurfacePosition> surfacePosition,
                             PhysicalModelParameters physicalModelParameters, toolkit::KeyRef key = nullptr);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

  // The key of the clipped box.
  static const toolkit::KeyRef& ClippedBoundaryKey();

 private:
  toolkit::ComponentRef buildPhysicalized(toolkit::ComponentRef child) const;
  toolkit::ComponentRef buildClipped(toolkit::ComponentRef child) const;

  ContentBuilder contentBuilder_;
  std::shared_ptr<SurfacePosition> surfacePosition_;
  PhysicalModelParameters parameters_;
};

}  // namespace dockui::presenter
