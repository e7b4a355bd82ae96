// platform/toolkit/rendering/retained_clip.h
//
// PushRetainedClipRect(): a rectangular clip whose clip layer a render object
// keeps from frame to frame. With compositing (layers below), the kept layer is
// updated and filled again instead of a new one being made each frame; without
// it, the clip goes on the canvas and there is no layer to keep.
//
// Example (inside a render object's paint):
//   clipLayer_ = toolkit::PushRetainedClipRect(context, needsCompositing(), offset,
//       Rect::FromOffsetSize({}, size()), [&](PaintingContext& c, Offset o) { ... },
//       Clip::kHardEdge, std::move(clipLayer_));
#pragma once

#include <memory>

#include "platform/toolkit/rendering/layer.h"

namespace toolkit {

// Paints `painter` clipped to `clip` (in the painter's coordinates, shifted by
// `offset`) and returns the clip layer to keep: `oldLayer` reused, a new one,
// or none when nothing was composited (no compositing, or Clip::kNone).
inline std::shared_ptr<ClipLayer> PushRetainedClipRect(PaintingContext& context, bool needsCompositing, Offset offset,
                                                       const Rect& clip, const PaintingContext::Painter& painter,
                                                       Clip behavior, std::shared_ptr<ClipLayer> oldLayer) {
  if (!needsCompositing || behavior == Clip::kNone) {
    context.pushClipRect(false, offset, clip, painter, behavior);
    return nullptr;
  }
  RRect shifted = RRect::FromRectAndRadius(clip, Radius()).shift(offset);
  std::shared_ptr<ClipLayer> layer = std::move(oldLayer);
  if (layer) {
    layer->removeAllChildren();
    layer->shape = ClipLayer::Shape::kRect;
    layer->clip = shifted;
    layer->behavior = behavior;
  } else {
    layer = std::make_shared<ClipLayer>(ClipLayer::Shape::kRect, shifted, behavior);
  }
  context.pushLayer(layer, painter, offset);
  return layer;
}

}  // namespace toolkit
