// platform/toolkit/rendering/layer.h
//
// The layer tree that painting produces and a frame composites:
// - PictureLayer: recorded drawing commands (a cairo recording surface);
// - ContainerLayer and its kinds: OffsetLayer (the retained layer of a repaint
//   boundary), TransformLayer, ClipLayer (rectangle, rounded rectangle, oval or
//   path, with a hard or anti-aliased edge), OpacityLayer, EffectLayer (colour
//   filter, blur, blend mode), ShaderMaskLayer;
// - PaintingContext: what a render object paints through. It records into the
//   current picture and starts a new one whenever a layer is added, so a repaint
//   boundary's retained layer is composited without repainting its parent.
//
// Example (inside a render object's paint):
//   context.pushClipRect(needsCompositing(), offset, Rect::FromOffsetSize({}, size),
//                        [&](PaintingContext& c, Offset o) { c.paintChild(*child, o); });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace toolkit {

class RenderObject;

// How content is clipped: not at all, with a hard (aliased) edge, anti-aliased,
// or anti-aliased with the clipped content gathered in a layer of its own first.
enum class Clip { kNone, kHardEdge, kAntiAlias, kAntiAliasWithSaveLayer };

const char* ClipName(Clip clip);

class Layer {
 public:
  virtual ~Layer() = default;
  // Draws this layer onto `cr` (whose transform maps the layer's coordinates).
  virtual void composite(cairo_t* cr) const = 0;
};

class PictureLayer final : public Layer {
 public:
  explicit PictureLayer(cairo_surface_t* recording) : recording_(recording) {}
  ~PictureLayer() override;
  void composite(cairo_t* cr) const override;

 private:
  cairo_surface_t* recording_;
};

class ContainerLayer : public Layer {
 public:
  void append(std::shared_ptr<Layer> child) { children_.push_back(std::move(child)); }
  void removeAllChildren() { children_.clear(); }
  const std::vector<std::shared_ptr<Layer>>& children() const { return children_; }
  void composite(cairo_t* cr) const override { compositeChildren(cr); }

 protected:
  void compositeChildren(cairo_t* cr) const;

 private:
  std::vector<std::shared_ptr<Layer>> children_;
};

class OffsetLayer : public ContainerLayer {
 public:
  explicit OffsetLayer(Offset offset = {}) : offset(offset) {}
  void composite(cairo_t* cr) const override;
  Offset offset;
};

class TransformLayer final : public ContainerLayer {
 public:
  explicit TransformLayer(Matrix transform) : transform(transform) {}
  void composite(cairo_t* cr) const override;
  Matrix transform;
};

class ClipLayer final : public ContainerLayer {
 public:
  enum class Shape { kRect, kRRect, kOval, kPath };
  ClipLayer(Shape shape, RRect clip, Clip behavior, Path path = {})
      : shape(shape), clip(clip), behavior(behavior), path(std::move(path)) {}
  void composite(cairo_t* cr) const override;
  Shape shape;
  RRect clip;  // a plain rectangle or oval bounds use the rect part
  Clip behavior;
  Path path;   // the outline of a path clip
};

class OpacityLayer final : public ContainerLayer {
 public:
  OpacityLayer(int alpha, Offset offset) : alpha(alpha), offset(offset) {}
  void composite(cairo_t* cr) const override;
  int alpha;  // 0..255
  Offset offset;
};

// EffectLayer: its children gathered in a group, then filtered, blurred and
// composited as the effects say (see LayerEffects). With `bounds` the group
// holds only that rectangle, so a blur clamps at its edges.
class EffectLayer final : public ContainerLayer {
 public:
  explicit EffectLayer(LayerEffects effects, std::optional<Rect> bounds = std::nullopt)
      : effects(std::move(effects)), bounds(bounds) {}
  void composite(cairo_t* cr) const override;
  LayerEffects effects;
  std::optional<Rect> bounds;
};

// ShaderMaskLayer: its children gathered in a group, then `shader` painted
// over `maskRect` of the group with `blendMode` (e.g. destination-in keeps
// the children where the shader is opaque).
class ShaderMaskLayer final : public ContainerLayer {
 public:
  ShaderMaskLayer(Shader shader, Rect maskRect, BlendMode blendMode)
      : shader(std::move(shader)), maskRect(maskRect), blendMode(blendMode) {}
  void composite(cairo_t* cr) const override;
  Shader shader;
  Rect maskRect;
  BlendMode blendMode;
};

// PaintingContext
class PaintingContext {
 public:
  using Painter = std::function<void(PaintingContext& context, Offset offset)>;

  explicit PaintingContext(ContainerLayer& container);
  ~PaintingContext();
  PaintingContext(const PaintingContext&) = delete;
  PaintingContext& operator=(const PaintingContext&) = delete;

  // The canvas of the current picture (started on demand).
  Canvas& canvas();
  // Paints `child` at `offset`: a repaint boundary through its retained layer
  // (repainted only when it needs it), any other child directly.
  void paintChild(RenderObject& child, Offset offset);
  // Ends the current picture and adds `layer` after it.
  void addLayer(std::shared_ptr<Layer> layer);
  // Paints `painter` into `layer` (added here) through a context of its own.
  void pushLayer(const std::shared_ptr<ContainerLayer>& layer, const Painter& painter, Offset childOffset);

  // Clips: with `needsCompositing` (layers below) a clip layer, else a clip
  // on the canvas. Clip::kNone paints unclipped.
  void pushClipRect(bool needsCompositing, Offset offset, const Rect& clip, const Painter& painter,
                    Clip behavior = Clip::kHardEdge);
  void pushClipRRect(bool needsCompositing, Offset offset, const RRect& clip, const Painter& painter,
                     Clip behavior = Clip::kAntiAlias);
  void pushClipOval(bool needsCompositing, Offset offset, const Rect& oval, const Painter& painter,
                    Clip behavior = Clip::kAntiAlias);
  // `path` is in the painter's coordinates before `offset`.
  void pushClipPath(bool needsCompositing, Offset offset, const Path& path, const Painter& painter,
                    Clip behavior = Clip::kAntiAlias);
  // Opacity 0..255 always goes through a layer (the content is composited once).
  void pushOpacity(Offset offset, int alpha, const Painter& painter);
  void pushTransform(bool needsCompositing, Offset offset, const Matrix& transform, const Painter& painter);

  // Repaints a repaint boundary into its retained layer.
  static void RepaintCompositedChild(RenderObject& child);
  void stopRecordingIfNeeded();

 private:
  void pushClip(bool needsCompositing, Offset offset, ClipLayer::Shape shape, const RRect& clip, const Path* path,
                const Painter& painter, Clip behavior);
  ContainerLayer* container_;
  cairo_t* cr_ = nullptr;
  std::optional<Canvas> canvas_;
};

}  // namespace toolkit
