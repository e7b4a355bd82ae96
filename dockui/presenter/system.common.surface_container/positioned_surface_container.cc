/*
 * Places a surface's content on the screen as its SurfacePosition dictates. Two nested listeners
 * split the work: the outer one moves the surface and blocks pointers while it animates, and the
 * inner one builds, wraps and clips the content. The inner listener is handed to the outer as a
 * fixed child, which keeps the frames of a slide cheap.
 */
#include "dockui/presenter/system.common.surface_container/positioned_surface_container.h"

#include <algorithm>

#include "platform/toolkit/material/material.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::presenter {

PositionedSurfaceContainer::PositionedSurfaceContainer(ContentBuilder contentBuilder,
                                                       std::shared_ptr<SurfacePosition> surfacePosition,
                                                       PhysicalModelParameters physicalModelParameters,
                                                       toolkit::KeyRef key)
    : toolkit::StatelessComponent(std::move(key)),
      contentBuilder_(std::move(contentBuilder)),
      surfacePosition_(std::move(surfacePosition)),
      parameters_(physicalModelParameters) {
  // The checks read the members, because the parameters have already been moved from. If both are
  // missing, the position is the one reported.
  if (!surfacePosition_) throw toolkit::ArgumentError::NotNull("surfacePosition");
  if (!contentBuilder_) throw toolkit::ArgumentError::NotNull("contentBuilder");
}

const toolkit::KeyRef& PositionedSurfaceContainer::ClippedBoundaryKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Clipped Activity Boundary");
  return key;
}

toolkit::ComponentRef PositionedSurfaceContainer::build(toolkit::BuildContext&) const {
  std::shared_ptr<SurfacePosition> position = surfacePosition_;
  // Made once per build of this component, so a change of the translation
  // hands the very same child down and nothing below it rebuilds.
  // The clipping also follows the screen size, by which it lays the content out.
  auto clipped = toolkit::Make<TLListenableBuilder>(
      toolkit::Listenable::Merge({position->clipAmount(), position->screenSize()}),
      [this, position](toolkit::BuildContext& context, const toolkit::ComponentRef&) {
        // The content builder runs again when the clip amount or the screen size changes, but not
        // when only the translation does.
        return buildClipped(buildPhysicalized(contentBuilder_(context, *position)));
      });
  auto translation = toolkit::Listenable::Merge(
      {position->animationInProgress(), position->xPosition(), position->yPosition(), position->screenSize()});
  return toolkit::Make<TLListenableBuilder>(
      translation,
      [position](toolkit::BuildContext&, const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
        // The offset and the flag are read afresh on each notification, so this closure needs no
        // values of its own beyond the position. While an animation is in progress, the whole
        // surface ignores pointers.
        return toolkit::Make<toolkit::IgnorePointer>(toolkit::Transform::Translate(position->offset(), child),
                                                     position->animationInProgress()->value());
      },
      clipped);
}

// Only the colour comes from the parameters here. This layer does not clip, since buildClipped()
// wraps its result in the clip.
toolkit::ComponentRef PositionedSurfaceContainer::buildPhysicalized(toolkit::ComponentRef child) const {
  return toolkit::PhysicalModel::Make({.shape = toolkit::BoxShape::kRectangle,
                                       .elevation = 0.0,
                                       .color = parameters_.color,
                                       .shadowColor = toolkit::Color(0xFF000000),
                                       .clipBehavior = toolkit::Clip::kNone,
                                       .child = std::move(child)});
}

toolkit::ComponentRef PositionedSurfaceContainer::buildClipped(toolkit::ComponentRef child) const {
  toolkit::Size screen = surfacePosition_->screenSize()->value();
  // With a screen width of 800 and a clip amount of 200, 600 remain visible. An amount above the
  // screen width gives 0 instead of a negative width.
  double visibleWidth = std::max(0.0, screen.width - surfacePosition_->clipAmount()->value());
  // The content is laid out at the full screen size whatever the clip, so clipping cuts the
  // picture without making the content reflow.
  auto full = toolkit::Make<toolkit::OverflowBox>(
      toolkit::OverflowConstraints{
          .minWidth = screen.width, .maxWidth = screen.width, .minHeight = screen.height, .maxHeight = screen.height},
      std::move(child));
  auto box = toolkit::Make<toolkit::SizedBox>(visibleWidth, screen.height,
                                              toolkit::Make<toolkit::ClipRect>(full, toolkit::Clip::kHardEdge));
  // Centring shares the clipped width between both sides: a 600 wide box in an 800 wide parent
  // leaves 100 on each. The keyed repaint boundary encloses exactly the clipped box.
  return toolkit::Make<toolkit::Center>(toolkit::Make<toolkit::RepaintBoundary>(box, ClippedBoundaryKey()));
}

}  // namespace dockui::presenter
