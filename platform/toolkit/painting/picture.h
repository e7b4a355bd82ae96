// platform/toolkit/painting/picture.h
//
// Picture recording: a PictureRecorder hands out a Canvas whose drawing is
// kept as commands (a cairo recording surface); endRecording() returns the
// Picture, which can be drawn onto another canvas (replayed sharp at any
// scale) or rasterised into an Image of a chosen size.
//
// Example:
//   toolkit::PictureRecorder recorder;
//   recorder.canvas().drawCircle({10, 10}, 8, toolkit::Paint{toolkit::Color(0xFF1A73E8)});
//   toolkit::Picture picture = recorder.endRecording();
//   toolkit::Image image = picture.toImage(20, 20);
#pragma once

#include <memory>
#include <optional>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/image.h"

namespace toolkit {

class Picture {
 public:
  Picture() = default;
  bool isEmpty() const { return !recording_; }
  // The area the recorded commands touch (zero for an empty picture).
  Rect inkBounds() const;
  // Replays the commands onto `cr` under its current transform.
  void playback(cairo_t* cr) const;
  // The picture rasterised into a width × height image (sizes below 1 become
  // 1), its origin at the image's top left, scaled by `pixelRatio`.
  Image toImage(int width, int height, double pixelRatio = 1.0) const;

 private:
  friend class PictureRecorder;
  explicit Picture(std::shared_ptr<cairo_surface_t> recording) : recording_(std::move(recording)) {}
  std::shared_ptr<cairo_surface_t> recording_;
};

class PictureRecorder {
 public:
  // Records without bounds, or only what falls inside `cullRect`.
  explicit PictureRecorder(std::optional<Rect> cullRect = std::nullopt);
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  Canvas& canvas() { return *canvas_; }
  bool isRecording() const { return cr_ != nullptr; }
  // Ends the recording; later calls return an empty picture.
  Picture endRecording();

 private:
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::optional<Canvas> canvas_;
};

}  // namespace toolkit
