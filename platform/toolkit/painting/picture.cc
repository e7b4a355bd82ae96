/*
 * Records drawing into a cairo recording surface and replays it. The recorder owns surface and
 * context until endRecording(), which passes the surface to a Picture; copies of that Picture
 * share it. toImage() is a playback() onto a fresh image.
 */
#include "platform/toolkit/painting/picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace toolkit {

Rect Picture::inkBounds() const {
  if (!recording_) return {};
  double x, y, w, h;
  cairo_recording_surface_ink_extents(recording_.get(), &x, &y, &w, &h);
  return Rect::FromLTWH(x, y, w, h);
}

void Picture::playback(cairo_t* cr) const {
  if (!recording_) return;
  cairo_save(cr);
  cairo_set_source_surface(cr, recording_.get(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

Image Picture::toImage(int width, int height, double pixelRatio) const {
  Image image(width, height);
  if (!recording_) return image;
  cairo_t* cr = cairo_create(image.surface());
  // Scales the drawing, not the image: a 20 × 20 picture at ratio 2 needs a 40 × 40 image. A ratio
  // that is zero, negative or not finite is ignored, since cairo_scale would put the context into
  // an error state.
  if (std::isfinite(pixelRatio) && pixelRatio > 0) cairo_scale(cr, pixelRatio, pixelRatio);
  playback(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

PictureRecorder::PictureRecorder(std::optional<Rect> cullRect) {
  cairo_rectangle_t extents;
  if (cullRect) extents = {cullRect->left, cullRect->top, std::max(0.0, cullRect->width()),
                           std::max(0.0, cullRect->height())};
  surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, cullRect ? &extents : nullptr);
  cr_ = cairo_create(surface_);
  canvas_.emplace(cr_);
}

PictureRecorder::~PictureRecorder() {
  canvas_.reset();
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

Picture PictureRecorder::endRecording() {
  if (!cr_) return Picture();
  // Layers left open are closed, so what was drawn into them is kept.
  while (canvas_->saveCount() > 0) canvas_->restore();
  canvas_.reset();
  cairo_destroy(cr_);
  cr_ = nullptr;
  std::shared_ptr<cairo_surface_t> recording(surface_, cairo_surface_destroy);
  // Ownership is now with the shared pointer; clearing the member keeps the destructor from
  // releasing the surface again.
  surface_ = nullptr;
  return Picture(std::move(recording));
}

}  // namespace toolkit
