// platform/toolkit/pictures/vector_picture.h
//
// Decoded vector pictures:
// - VectorPicture: a picture with an intrinsic size that draws itself at any
//   scale (an SVG document through librsvg, or a `.vec` replayed into a
//   cairo recording surface);
// - PictureDecodeException: a document that does not parse;
// - ParseSvg(), ParseVec(), CompileVec() (SVG to `.vec`);
// - PictureCache: the decoded pictures of the process by source key; a
//   source asked for while it loads shares the load; clear() forces new
//   decodes.
//
// Example:
//   auto picture = toolkit::ParseSvg(bytes);
//   picture->draw(cr, {48, 48});   // scaled from its intrinsic size to 48 × 48
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

class PictureDecodeException final : public Error {
 public:
  explicit PictureDecodeException(std::string message) : Error(ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "PictureDecodeException"; }
};

class VectorPicture {
 public:
  virtual ~VectorPicture() = default;
  // The intrinsic size (logical pixels).
  virtual Size size() const = 0;
  // Draws the picture onto `cr` filling (0, 0, target.width, target.height).
  virtual void draw(cairo_t* cr, Size target) const = 0;
};
using VectorPictureRef = std::shared_ptr<const VectorPicture>;

// Parses an SVG document; a PictureDecodeException when it does not parse or
// has no size.
VectorPictureRef ParseSvg(std::span<const uint8_t> bytes);
// Reads and replays a `.vec`; a PictureDecodeException when it is malformed or
// its script does not run.
VectorPictureRef ParseVec(std::span<const uint8_t> bytes);
// Renders an SVG document onto cairo's script surface into a `.vec`.
std::vector<uint8_t> CompileVec(std::span<const uint8_t> svg);

class PictureCache {
 public:
  static PictureCache& Instance();
  using Loader = std::function<Future<VectorPictureRef>()>;
  // The picture of `key`: the cached or loading one, else `loader`'s. A
  // failed load is not kept.
  Future<VectorPictureRef> putIfAbsent(const std::string& key, const Loader& loader);
  bool containsKey(const std::string& key) const { return entries_.contains(key); }
  int size() const { return int(entries_.size()); }
  // Forgets every picture: the next use decodes again.
  void clear() { entries_.clear(); }

 private:
  std::map<std::string, Future<VectorPictureRef>> entries_;
};

}  // namespace toolkit
