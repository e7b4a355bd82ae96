/*
 * Turns an SVG document or a `.vec` into a picture that draws at a requested size, and compiles
 * the former into the latter. ParseSvg() and CompileVec() share LoadSvg(), which checks the
 * document, loads it with librsvg and settles its size; the first keeps the handle and renders at
 * each draw, the second renders once into a script. ParseVec() decodes such a file and replays its
 * script into a recording surface, which later draws paint.
 */
#include "platform/toolkit/pictures/vector_picture.h"

#include <cairo-script-interpreter.h>
#include <cairo-script.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

#include "platform/toolkit/pictures/svg_references.h"
#include "platform/toolkit/pictures/vec_format.h"

namespace toolkit {
namespace {

[[noreturn]] void Reject(const std::string& message) { throw PictureDecodeException(message); }

// Rules out a zero or negative size, by which both draw() methods would divide, and NaN or
// infinity, which a `.vec` header can hold as raw bits.
bool ValidSize(double width, double height) {
  return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0 && width <= 1e6 && height <= 1e6;
}

struct RsvgHandleDeleter {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using RsvgHandlePtr = std::unique_ptr<RsvgHandle, RsvgHandleDeleter>;

// Takes ownership of `error`: the message is copied before the free, and a null error or message
// gives the fallback.
std::string TakeGError(GError* error, const char* fallback) {
  std::string message = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return message;
}

RsvgHandlePtr LoadSvg(std::span<const uint8_t> bytes, Size& size) {
  // Has to come before the document is loaded or drawn: one that nests too deeply is refused here,
  // since drawing it could overflow librsvg's stack.
  CheckSvgDocument(bytes);
  GError* error = nullptr;
  RsvgHandlePtr handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (!handle) Reject("SVG: " + TakeGError(error, "does not parse"));
  double width = 0, height = 0;
  // Sizes such as percentages have no value in pixels. The viewBox then stands in, so a viewBox of
  // "0 0 24 16" gives 24 × 16; with neither, the check below rejects the document.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w, h;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    if (hasViewBox) {
      width = viewBox.width;
      height = viewBox.height;
    }
  }
  if (!ValidSize(width, height)) Reject("SVG: the document has no usable size");
  size = {width, height};
  return handle;
}

class SvgDocumentPicture final : public VectorPicture {
 public:
  SvgDocumentPicture(RsvgHandlePtr handle, Size size) : handle_(std::move(handle)), size_(size) {}
  Size size() const override { return size_; }
  void draw(cairo_t* cr, Size target) const override {
    if (target.width <= 0 || target.height <= 0) return;
    cairo_save(cr);
    // Scaled to the target as a whole, so fills that change the aspect ratio stretch.
    cairo_scale(cr, target.width / size_.width, target.height / size_.height);
    // The viewport keeps the intrinsic size because the scale above already maps it to the target:
    // a 40 × 20 picture drawn into 24 × 16 is scaled by 0.6 and 0.8.
    RsvgRectangle viewport{0, 0, size_.width, size_.height};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(handle_.get(), cr, &viewport, &error) && error) g_error_free(error);
    cairo_restore(cr);
  }

 private:
  RsvgHandlePtr handle_;
  Size size_;
};

class RecordedPicture final : public VectorPicture {
 public:
  // Takes over the caller's reference to `recording`, which the destructor gives back.
  RecordedPicture(cairo_surface_t* recording, Size size) : recording_(recording), size_(size) {}
  ~RecordedPicture() override { cairo_surface_destroy(recording_); }
  Size size() const override { return size_; }
  void draw(cairo_t* cr, Size target) const override {
    if (target.width <= 0 || target.height <= 0) return;
    cairo_save(cr);
    cairo_scale(cr, target.width / size_.width, target.height / size_.height);
    cairo_set_source_surface(cr, recording_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

 private:
  cairo_surface_t* recording_;
  Size size_;
};

void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t GetLE(std::span<const uint8_t> in, size_t at, int bytes) {
  uint64_t value = 0;
  // Widened before the shift, since a byte promoted to int cannot be shifted by the 56 bits that
  // the last byte of a double needs. The caller must make sure that at + bytes lies within `in`.
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in[at + i]) << (8 * i);
  return value;
}

double ToDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint64_t FromDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

cairo_status_t AppendScript(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The replay's target: every surface the script asks for is a recording of
// the picture's extent; the first one is the picture.
struct Replay {
  cairo_rectangle_t extents;
  cairo_surface_t* first = nullptr;
};

cairo_surface_t* CreateReplaySurface(void* closure, cairo_content_t content, double, double, long) {
  auto* replay = static_cast<Replay*>(closure);
  cairo_surface_t* surface = cairo_recording_surface_create(content, &replay->extents);
  // The returned reference goes to the interpreter; this extra one keeps the picture alive after
  // the interpreter is destroyed.
  if (!replay->first) replay->first = cairo_surface_reference(surface);
  return surface;
}

}  // namespace

std::vector<uint8_t> EncodeVec(const VecFile& file) {
  std::vector<uint8_t> out(std::begin(kVecMagic), std::end(kVecMagic));
  PutLE(out, kVecVersion, 4);
  PutLE(out, FromDouble(file.size.width), 8);
  PutLE(out, FromDouble(file.size.height), 8);
  PutLE(out, file.script.size(), 4);
  out.insert(out.end(), file.script.begin(), file.script.end());
  return out;
}

VecFile DecodeVec(std::span<const uint8_t> bytes) {
  // The length is tested first, so neither memcmp nor the GetLE() calls read past the end, and the
  // subtraction of the header size below cannot wrap.
  if (bytes.size() < kVecHeaderSize || std::memcmp(bytes.data(), kVecMagic, sizeof kVecMagic) != 0) {
    Reject("vec: not a precompiled vector picture");
  }
  if (GetLE(bytes, 8, 4) != kVecVersion) Reject("vec: unknown version " + std::to_string(GetLE(bytes, 8, 4)));
  VecFile file;
  file.size = {ToDouble(GetLE(bytes, 12, 8)), ToDouble(GetLE(bytes, 20, 8))};
  if (!ValidSize(file.size.width, file.size.height)) Reject("vec: bad intrinsic size");
  uint64_t length = GetLE(bytes, 28, 4);
  // The exact match refuses truncated files and trailing bytes alike: a file of 100 bytes must
  // declare 68. The 64 MiB limit also lets ParseVec() pass the length as an int.
  if (length > kVecMaxScriptBytes || length != bytes.size() - kVecHeaderSize) Reject("vec: bad script length");
  file.script.assign(reinterpret_cast<const char*>(bytes.data()) + kVecHeaderSize, length);
  return file;
}

VectorPictureRef ParseSvg(std::span<const uint8_t> bytes) {
  Size size;
  RsvgHandlePtr handle = LoadSvg(bytes, size);
  return std::make_shared<const SvgDocumentPicture>(std::move(handle), size);
}

std::vector<uint8_t> CompileVec(std::span<const uint8_t> svg) {
  Size size;
  RsvgHandlePtr handle = LoadSvg(svg, size);
  VecFile file{size, {}};
  cairo_device_t* device = cairo_script_create_for_stream(AppendScript, &file.script);
  cairo_surface_t* surface = cairo_script_surface_create(device, CAIRO_CONTENT_COLOR_ALPHA, size.width, size.height);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, size.width, size.height};
  GError* error = nullptr;
  bool rendered = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
  // Finishing the surface and the device completes the script in file.script, which EncodeVec()
  // reads afterwards. All of this comes before the throw, so a failed render releases them too.
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  cairo_device_finish(device);
  cairo_device_destroy(device);
  if (!rendered) Reject("SVG: " + TakeGError(error, "does not render"));
  return EncodeVec(file);
}

VectorPictureRef ParseVec(std::span<const uint8_t> bytes) {
  VecFile file = DecodeVec(bytes);
  Replay replay{{0, 0, file.size.width, file.size.height}};
  cairo_script_interpreter_t* interpreter = cairo_script_interpreter_create();
  cairo_script_interpreter_hooks_t hooks{};
  hooks.closure = &replay;
  hooks.surface_create = CreateReplaySurface;
  cairo_script_interpreter_install_hooks(interpreter, &hooks);
  cairo_status_t fed = cairo_script_interpreter_feed_string(interpreter, file.script.data(), int(file.script.size()));
  cairo_status_t finished = cairo_script_interpreter_finish(interpreter);
  cairo_status_t destroyed = cairo_script_interpreter_destroy(interpreter);
  // Finish and destroy run even when feeding failed, and the earliest failure is the one reported.
  cairo_status_t status = fed != CAIRO_STATUS_SUCCESS ? fed : finished != CAIRO_STATUS_SUCCESS ? finished : destroyed;
  if (status != CAIRO_STATUS_SUCCESS || !replay.first) {
    if (replay.first) cairo_surface_destroy(replay.first);
    Reject(std::string("vec: the drawing does not replay (") + cairo_status_to_string(status) + ")");
  }
  return std::make_shared<const RecordedPicture>(replay.first, file.size);
}

PictureCache& PictureCache::Instance() {
  static PictureCache* cache = new PictureCache();
  return *cache;
}

Future<VectorPictureRef> PictureCache::putIfAbsent(const std::string& key, const Loader& loader) {
  auto it = entries_.find(key);
  // A pending or successful entry is shared; a failed one counts as absent, so its key is loaded
  // anew and the entry overwritten below.
  if (it != entries_.end() && !(it->second.isCompleted() && it->second.hasError())) return it->second;
  Future<VectorPictureRef> load;
  try {
    load = loader();
  } catch (...) {
    // A loader that throws at once is turned into a failed future, so callers meet one kind of
    // failure; an earlier failed entry for the key is removed as well.
    entries_.erase(key);
    return Future<VectorPictureRef>::Failed(AsyncError::Current());
  }
  entries_.insert_or_assign(key, load);
  return load;
}

}  // namespace toolkit
