/*
 * Parses Lottie documents with rlottie and plays them, and loads and records the files of Flare
 * players that paint nothing. A Lottie view's state runs the view's loader, keeps the composition
 * it yields, and lets a ticker turn elapsed time into a frame number. Each changed number goes
 * through a rebuild to the render box, which rasterises that one frame while painting. Flare
 * actors fetch file sources through one process-wide table, so equal sources share a read. Both
 * states guard late completions in the same way: an alive token tells whether the state still
 * exists, and a generation number tells whether the load is still the current one.
 */
#include "platform/toolkit/pictures/players.h"

#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/pictures/lottie_check.h"
#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/rendering/layer.h"

namespace toolkit {

// ---------------------------------------------------------------- LottieComposition

std::shared_ptr<const LottieComposition> LottieComposition::Parse(std::span<const uint8_t> bytes) {
  // The library reads a NUL-terminated text. It is handed this copy to keep
  // (its C entry point would copy the text once more), without its model
  // cache.
  std::string text(bytes.begin(), bytes.end());
  // A NUL would end the document early for the library, which would then ignore the bytes after
  // it.
  if (text.find('\0') != std::string::npos) throw PictureDecodeException("Lottie: the document holds NUL");
  // Must come before the parse: it keeps the library's recursive reader off documents nested too
  // deeply, and the text is moved away by the next statement.
  CheckLottieDocument(text);
  std::unique_ptr<rlottie::Animation> animation = rlottie::Animation::loadFromData(std::move(text), "", "", false);
  if (!animation) throw PictureDecodeException("Lottie: the document does not parse");
  size_t width = 0, height = 0;
  animation->size(width, height);
  double frameRate = animation->frameRate();
  size_t frames = animation->totalFrame();
  // A usable rate is finite, and the duration in microseconds fits its type.
  const bool usableRate = std::isfinite(frameRate) && frameRate > 0 && double(frames) / frameRate * 1e6 < 9e18;
  // Later code relies on these limits: the frame count fits an int, and it is at least 1, so the
  // modulo in frameAt() and the clamp in render() have a valid range. A side of 16384 still
  // passes, 16385 does not.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !usableRate || frames == 0 ||
      frames > 1000000) {
    throw PictureDecodeException("Lottie: the document has no usable size, frame rate or frames");
  }
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<const LottieComposition>(
      new LottieComposition(std::move(animation), {double(width), double(height)}, frameRate, int(frames)));
}

LottieComposition::LottieComposition(std::unique_ptr<rlottie::Animation> animation, Size size, double frameRate,
                                     int totalFrames)
    : animation_(std::move(animation)), size_(size), frameRate_(frameRate), totalFrames_(totalFrames) {}

// Defined here because the header only declares rlottie::Animation, and the unique_ptr needs the
// complete type to delete it.
LottieComposition::~LottieComposition() = default;

// 90 frames at 30 per second give 3,000,000 microseconds. Parse() has refused compositions whose
// result would not fit the integer.
Duration LottieComposition::duration() const {
  return Microseconds(int64_t(std::llround(totalFrames_ / frameRate_ * 1e6)));
}

// With 60 frames at 30 per second, 2.5 s is frame 75: repeating shows 75 mod 60 = 15, playing once
// stays at 59. Negative times count as 0. The small addend lifts a product that rounding left just
// under a whole number, which floor would otherwise turn into the frame before.
int LottieComposition::frameAt(Duration elapsed, bool repeat) const {
  double seconds = std::chrono::duration<double>(elapsed).count();
  // Counted in doubles: a long time at a high frame rate is beyond any integer.
  double frame = std::floor(std::max(0.0, seconds) * frameRate_ + 1e-9);
  if (repeat) return int(std::fmod(frame, double(totalFrames_)));
  return int(std::min(frame, double(totalFrames_ - 1)));
}

void LottieComposition::render(int frame, Image& target) const {
  cairo_surface_t* s = target.surface();
  // Pending cairo drawing has to reach the pixels before the library writes to them directly; the
  // matching mark_dirty afterwards tells cairo that they changed behind its back.
  cairo_surface_flush(s);
  // The library draws premultiplied ARGB32, the layout of the image.
  rlottie::Surface surface(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)), size_t(target.width()),
                           size_t(target.height()), size_t(cairo_image_surface_get_stride(s)));
  animation_->renderSync(size_t(std::clamp(frame, 0, totalFrames_ - 1)), surface);
  cairo_surface_mark_dirty(s);
}

// ---------------------------------------------------------------- RenderLottie

void RenderLottie::set(LottieCompositionRef composition, int frame, LottieArgs args) {
  // Compared before the members are overwritten. Only these three inputs feed performLayout(); a
  // new frame, fit or alignment changes what is painted within the same box, so a repaint is
  // enough and playback does not lay out on every frame.
  bool relayout = composition != composition_ || args.width != args_.width || args.height != args_.height;
  composition_ = std::move(composition);
  frame_ = frame;
  args_ = std::move(args);
  if (relayout) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

void RenderLottie::performLayout() {
  std::optional<Size> intrinsic;
  // Without a composition there is no natural size, and the box is sized from the constraints and
  // the requested width and height alone.
  if (composition_) intrinsic = composition_->size();
  setSize(SizeForImage(constraints(), args_.width, args_.height, intrinsic));
}

void RenderLottie::paint(PaintingContext& context, Offset offset) {
  if (!composition_ || size().width <= 0 || size().height <= 0) return;
  Size intrinsic = composition_->size();
  FittedSizes fitted = ApplyBoxFit(args_.fit, intrinsic, size());
  // The source sizes are divisors below, so an empty fit has to leave here.
  if (fitted.source.width <= 0 || fitted.destination.width <= 0 || fitted.source.height <= 0 ||
      fitted.destination.height <= 0) {
    return;
  }
  cairo_t* cr = context.canvas().cairo();
  // Rendered at the device's resolution: the whole composition at the
  // fitted scale, placed so that the shown part lands in its destination.
  double sx = 1, sy = 1;
  // Measures how many device pixels one user unit covers, for example 2 and 2 on a canvas scaled
  // by two. The absolute value handles mirrored canvases, and the lower bound keeps 1 / sx and 1 /
  // sy finite.
  cairo_user_to_device_distance(cr, &sx, &sy);
  sx = std::max(std::abs(sx), 1e-3);
  sy = std::max(std::abs(sy), 1e-3);
  double kx = fitted.destination.width / fitted.source.width, ky = fitted.destination.height / fitted.source.height;
  // A 100x50 composition fitted whole into 200x100 has kx = ky = 2; at a device scale of 2 the
  // frame is 400x200 pixels. Very small results are raised to one pixel.
  int width = std::max(1, int(std::lround(intrinsic.width * kx * sx)));
  int height = std::max(1, int(std::lround(intrinsic.height * ky * sy)));
  // The limit is 67,108,864 pixels, so 8192x8192 is still drawn. The product is taken in 64 bits
  // because it could overflow an int.
  if (int64_t(width) * height > int64_t(64) << 20) return;  // a frame beyond any screen is not drawn
  Image frame(width, height);
  composition_->render(frame_, frame);
  Offset destination = args_.alignment.inscribe(fitted.destination, size());
  Offset source = args_.alignment.inscribe(fitted.source, intrinsic);
  cairo_save(cr);
  // The frame holds the whole composition, so parts cropped by the fit would spill outside the box
  // without this clip.
  cairo_rectangle(cr, offset.dx, offset.dy, size().width, size().height);
  cairo_clip(cr);
  // Moves the origin to where the composition's top left corner falls, which may be outside the
  // box. If the fit shows the middle 50x50 of a 100x50 composition in a 100x100 box, the scale is
  // 2 and source.dx is 25, so the frame starts 50 units left of the box.
  cairo_translate(cr, offset.dx + destination.dx - source.dx * kx, offset.dy + destination.dy - source.dy * ky);
  // The frame already has device resolution; undoing the canvas scale maps one of its pixels to
  // about one device pixel instead of enlarging it again.
  cairo_scale(cr, 1 / sx, 1 / sy);
  cairo_set_source_surface(cr, frame.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// ---------------------------------------------------------------- LottieView

namespace {

LottieCompositionRef ParseBytes(const std::vector<uint8_t>& bytes) { return LottieComposition::Parse(bytes); }

// The name is taken by value so that the coroutine owns it while it is suspended.
Future<LottieCompositionRef> LoadLottieAsset(std::string name) {
  std::shared_ptr<const std::vector<uint8_t>> bytes = co_await RootAssetBundle::Instance()->load(name);
  co_return ParseBytes(*bytes);
}

Future<LottieCompositionRef> LoadLottieNetwork(std::string url) {
  ImageBytes bytes = co_await FetchNetworkBytes(std::move(url));
  co_return ParseBytes(*bytes);
}

// Holds either a composition, an error, or neither while a load runs. The generation number rises
// with each load and on disposal, so a result that arrives for an earlier source is dropped.
class LottieViewState : public SingleTickerProviderState<LottieView> {
 public:
  // A load can end after this state is gone: its callback checks the token
  // before touching the state.
  ~LottieViewState() override { *alive_ = false; }
  void initState() override {
    // Created before load(), which uses the ticker at once.
    ticker_ = createTicker([this](Duration elapsed) { tick(elapsed); });
    load();
  }
  void didUpdateComponent(const Component& oldComponent) override {
    // Loaders are function objects that cannot be compared, so the key alone decides whether the
    // document is another one.
    if (static_cast<const LottieView&>(oldComponent).sourceKey() != component().sourceKey()) load();
  }
  void dispose() override {
    ++generation_;
    ticker_->dispose();
    SingleTickerProviderState<LottieView>::dispose();
  }

  ComponentRef build(BuildContext& context) override {
    const LottieArgs& args = component().args();
    // Without an error builder a failed load falls through to a render box with no composition,
    // which draws nothing.
    if (error_ && args.errorBuilder) return args.errorBuilder(context, *error_);
    return std::make_shared<const RenderComponent>(composition_, frame_, args);
  }

 private:
  // Carries a snapshot of the state to the render box: the first build creates the box, and later
  // ones update it through RenderLottie::set().
  class RenderComponent : public LeafRenderObjectComponent {
   public:
    RenderComponent(LottieCompositionRef composition, int frame, LottieArgs args)
        : composition_(std::move(composition)), frame_(frame), args_(std::move(args)) {}
    std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
      return std::make_shared<RenderLottie>(composition_, frame_, args_);
    }
    void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
      static_cast<RenderLottie&>(renderObject).set(composition_, frame_, args_);
    }

   private:
    LottieCompositionRef composition_;
    int frame_;
    LottieArgs args_;
  };

  void load() {
    uint64_t generation = ++generation_;
    // Stopped so that the next document starts its own run from frame 0 instead of continuing the
    // time of the previous one.
    if (ticker_->isActive()) ticker_->stop();
    composition_.reset();
    error_.reset();
    frame_ = 0;
    Future<LottieCompositionRef> future;
    try {
      future = component().loader()();
    } catch (...) {
      // A loader that throws instead of returning a future is turned into a failed one, so both
      // kinds of failure take the same path.
      future = Future<LottieCompositionRef>::Failed(AsyncError::Current());
    }
    auto apply = [this, alive = alive_, generation](const Future<LottieCompositionRef>& done) {
      // The token comes first because the other two tests read members, which no longer exist once
      // the state is destroyed. The lambda owns a share of the token, so reading it stays valid.
      if (!*alive || generation != generation_ || !mounted()) return;
      setState([&] {
        if (done.hasError()) {
          error_ = done.error();
        } else {
          composition_ = done.value();
        }
      });
      if (composition_ && component().args().animate) ticker_->start().detach();
    };
    // A finished future, such as the one from Memory(), is applied directly without setState:
    // load() runs only from initState and didUpdateComponent.
    if (future.isCompleted()) {
      if (future.hasError()) {
        error_ = future.error();
      } else {
        composition_ = future.value();
        if (component().args().animate) ticker_->start().detach();
      }
    } else {
      future.onComplete(apply);
    }
  }

  void tick(Duration elapsed) {
    if (!composition_) return;
    bool repeat = component().args().repeat;
    int frame = composition_->frameAt(elapsed, repeat);
    // Ticks that fall within the same frame cause no rebuild, so a 24 frames per second document
    // rebuilds about 24 times a second however fast the ticker runs.
    if (frame != frame_) setState([&] { frame_ = frame; });
    // Played once, the last frame stays and the ticker stops.
    if (!repeat && frame == composition_->totalFrames() - 1) ticker_->stop();
  }

  TickerRef ticker_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t generation_ = 0;
  LottieCompositionRef composition_;
  std::optional<AsyncError> error_;
  int frame_ = 0;
};

}  // namespace

std::unique_ptr<State> LottieView::createState() const { return std::make_unique<LottieViewState>(); }

std::shared_ptr<const LottieView> LottieView::Memory(std::vector<uint8_t> bytes, LottieArgs args) {
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // The buffer's address serves as the key, and the loader keeps the buffer alive so the address
  // is not reused meanwhile. Two calls with equal bytes get different keys, so a view rebuilt
  // through this method loads again.
  std::string key = "memory:" + std::to_string(reinterpret_cast<uintptr_t>(shared.get()));
  return std::make_shared<const LottieView>(
      key,
      [shared]() -> Future<LottieCompositionRef> {
        try {
          return Future<LottieCompositionRef>::Value(ParseBytes(*shared));
        } catch (...) {
          return Future<LottieCompositionRef>::Failed(AsyncError::Current());
        }
      },
      std::move(args));
}

std::shared_ptr<const LottieView> LottieView::Asset(std::string name, LottieArgs args) {
  // The prefix keeps an asset and a URL with the same text from passing for one document.
  std::string key = "asset:" + name;
  return std::make_shared<const LottieView>(key, [name] { return LoadLottieAsset(name); }, std::move(args));
}

std::shared_ptr<const LottieView> LottieView::Network(std::string url, LottieArgs args) {
  std::string key = "network:" + url;
  return std::make_shared<const LottieView>(key, [url] { return LoadLottieNetwork(url); }, std::move(args));
}

// ---------------------------------------------------------------- Flare stand-in

namespace {

const Logger& FlareLog() { return Logger::Get("flare"); }

using FlareKey = std::pair<const AssetBundle*, std::string>;
using FlareBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The files of the process, kept for the next player of an equal source; a
// network file may be 16 MiB, so only the files used last are kept: at most
// kMaxFlareFiles, with at most kMaxFlareBytes together. A read still running
// is always kept (its players share it).
constexpr size_t kMaxFlareFiles = 16;
constexpr size_t kMaxFlareBytes = size_t{32} << 20;

// One read and its place in the table. The serial tells this read from a later one under the same
// key, bytes stays 0 until the read is done, and recent points at the key's node in the recency
// list.
struct FlareLoad {
  Future<FlareBytes> future;
  uint64_t serial = 0;
  bool done = false;
  size_t bytes = 0;
  std::list<FlareKey>::iterator recent;
};

// Each entry of loads has one node in recency, and bytes is the sum over the entries; changes must
// keep all three in step.
struct FlareLoads {
  std::map<FlareKey, FlareLoad> loads;
  std::list<FlareKey> recency;  // the most recently used first
  size_t bytes = 0;             // of the finished reads
  uint64_t serials = 0;
  std::map<FlareKey, int> counts;

  // The entry is erased last because the two lines before still read it. The count is left alone,
  // so a retry after a failure goes on counting.
  void forget(std::map<FlareKey, FlareLoad>::iterator it) {
    bytes -= it->second.bytes;
    recency.erase(it->second.recent);
    loads.erase(it);
  }
  // Lets go of the finished reads used least recently until the bounds hold
  // (or only running reads are left); their counts go with them.
  void trim() {
    // Walks from the least recently used end towards the front, passing over running reads. With
    // 17 finished small files, only the oldest goes.
    auto at = recency.end();
    while ((loads.size() > kMaxFlareFiles || bytes > kMaxFlareBytes) && at != recency.begin()) {
      --at;
      auto it = loads.find(*at);
      if (!it->second.done) continue;
      // Copied because forget() destroys the list node that holds it, and the count is erased
      // after that.
      const FlareKey key = *at;
      // Steps off the node about to be erased; the next decrement then lands on the one before it.
      at = std::next(at);
      forget(it);
      counts.erase(key);
    }
  }
};

// Allocated once and never destroyed, so a read completing during process exit still finds the
// table.
FlareLoads& Loads() {
  static FlareLoads* loads = new FlareLoads();
  return *loads;
}

}  // namespace

FlareSource FlareSource::Asset(std::string name, std::shared_ptr<AssetBundle> bundle) {
  // Filled in here so that a source without a bundle equals one given the root bundle explicitly.
  if (!bundle) bundle = RootAssetBundle::Instance();
  return FlareSource(std::move(bundle), std::move(name));
}

FlareSource FlareSource::Custom(std::string kind, std::string name, Loader loader) {
  // An empty kind is what marks an asset in loadKey() and toString(), so a custom source may not
  // have one.
  if (kind.empty()) throw ArgumentError("Must not be empty", "kind");
  if (!loader) throw ArgumentError::NotNull("loader");
  FlareSource source(nullptr, std::move(name));
  source.kind_ = std::move(kind);
  source.loader_ = std::move(loader);
  return source;
}

// Assets by bundle and name; the caller's kinds under no bundle, by kind and
// name joined with a NUL.
std::pair<const AssetBundle*, std::string> FlareSource::loadKey() const {
  if (kind_.empty()) return {bundle_.get(), name_};
  // Without the separator, kind "a" with name "bc" and kind "ab" with name "c" would share an
  // entry. It is built by count because a "\0" literal would convert to an empty string.
  return {nullptr, kind_ + std::string(1, '\0') + name_};
}

std::string FlareSource::toString() const {
  if (!kind_.empty()) return kind_ + "(" + name_ + ")";
  std::string bundle = dynamic_cast<const RootAssetBundle*>(bundle_.get()) ? "RootAssetBundle" : "AssetBundle";
  return "AssetFlare(bundle: " + bundle + ", name: " + name_ + ")";
}

Future<std::shared_ptr<const std::vector<uint8_t>>> FlareSource::load() const {
  FlareKey key = loadKey();
  FlareLoads& loads = Loads();
  auto it = loads.loads.find(key);
  // A failed read is tried again next time.
  if (it != loads.loads.end() && !(it->second.future.isCompleted() && it->second.future.hasError())) {
    // Splicing moves the node to the front without invalidating the iterator stored in the entry.
    loads.recency.splice(loads.recency.begin(), loads.recency, it->second.recent);
    return it->second.future;
  }
  if (it != loads.loads.end()) loads.forget(it);
  ++loads.counts[key];
  Future<Bytes> future;
  try {
    // Custom sources have no bundle, so the loader has to be tried first.
    future = loader_ ? loader_() : bundle_->load(name_);
  } catch (...) {
    future = Future<Bytes>::Failed(AsyncError::Current());
  }
  loads.recency.push_front(key);
  const uint64_t serial = ++loads.serials;
  // Stored before the completion callback is registered, so the callback finds the entry even for
  // a read that has already finished.
  loads.loads.insert_or_assign(key, FlareLoad{future, serial, false, 0, loads.recency.begin()});
  // The players of a file show nothing when it fails; the failure is logged
  // here, once per read, however many players share it.
  future.onComplete([what = toString(), key, serial](const Future<Bytes>& done) {
    if (done.hasError()) FlareLog().warning("Flare file " + what + " failed to load: " + done.error().text());
    FlareLoads& loads = Loads();
    auto it = loads.loads.find(key);
    // The entry may have been cleared, or replaced by a newer read of the same key; adding this
    // size to it would spoil the byte total.
    if (it == loads.loads.end() || it->second.serial != serial) return;
    it->second.done = true;
    // Failed reads and null results weigh nothing, but they still count as files until they are
    // trimmed or retried.
    it->second.bytes = done.hasError() || !done.value() ? 0 : done.value()->size();
    loads.bytes += it->second.bytes;
    loads.trim();
  });
  // The new entry may exceed the file limit at once; older finished files make room without
  // waiting for this read to end.
  loads.trim();
  return future;
}

// Gives 0 once the file has been trimmed, since its count goes with it.
int FlareSource::LoadCount(const FlareSource& source) {
  auto it = Loads().counts.find(source.loadKey());
  return it == Loads().counts.end() ? 0 : it->second;
}

// Reads still running go on for the players that hold their futures; on completion they no longer
// match an entry and leave the table as it is.
void FlareSource::ClearLoaded() {
  FlareLoads& loads = Loads();
  loads.loads.clear();
  loads.recency.clear();
  loads.bytes = 0;
  loads.counts.clear();
}

namespace {

// Keeps the bytes loaded from a file source and rebuilds the record when they arrive. A failed
// load leaves them unset.
class FlareActorState : public StateOf<FlareActor> {
 public:
  // A load can end after this state is gone: its callback checks the token
  // before touching the state.
  ~FlareActorState() override { *alive_ = false; }
  void initState() override { load(); }
  void didUpdateComponent(const Component& oldComponent) override {
    if (static_cast<const FlareActor&>(oldComponent).source() != component().source()) load();
  }
  void dispose() override { ++generation_; }

  ComponentRef build(BuildContext&) override {
    const FlareActor& c = component();
    FlareRecord record{c.bytes(), c.source(), c.args().animation, c.args().fit, c.args().alignment, loaded_};
    return std::make_shared<const RenderComponent>(std::move(record));
  }

 private:
  class RenderComponent : public LeafRenderObjectComponent {
   public:
    explicit RenderComponent(FlareRecord record) : record_(std::move(record)) {}
    std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
      return std::make_shared<RenderFlareActor>(record_);
    }
    void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
      // Asks for neither layout nor paint: the box takes the biggest size allowed and draws
      // nothing, whatever the record says.
      static_cast<RenderFlareActor&>(renderObject).setRecord(record_);
    }

   private:
    FlareRecord record_;
  };

  void load() {
    uint64_t generation = ++generation_;
    // Dropped at once, so the record never pairs a new source with the previous file's bytes.
    loaded_.reset();
    // Players made from bytes have no source and nothing to load.
    if (!component().source()) return;
    component().source()->load().onComplete([this, alive = alive_, generation](const auto& done) {
      if (!*alive || generation != generation_ || !mounted() || done.hasError()) return;
      // Copies the bytes out of the shared buffer, so the record stays intact when the table lets
      // the file go.
      setState([&] { loaded_ = *done.value(); });
    });
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t generation_ = 0;
  std::optional<std::vector<uint8_t>> loaded_;
};

}  // namespace

std::unique_ptr<State> FlareActor::createState() const { return std::make_unique<FlareActorState>(); }

std::shared_ptr<const FlareActor> FlareActor::Memory(std::vector<uint8_t> bytes, FlareArgs args) {
  return std::make_shared<const FlareActor>(std::move(bytes), std::nullopt, std::move(args));
}

std::shared_ptr<const FlareActor> FlareActor::File(FlareSource source, FlareArgs args) {
  return std::make_shared<const FlareActor>(std::nullopt, std::move(source), std::move(args));
}

}  // namespace toolkit
