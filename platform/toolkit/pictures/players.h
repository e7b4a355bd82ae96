// platform/toolkit/pictures/players.h
//
// Players of vector animations:
// - LottieComposition: a Lottie document parsed by librlottie (size, frame
//   rate, frame count), rendered frame by frame into ARGB32 pixels;
// - LottieView: plays a composition from UTF-8 bytes, an asset or a URL,
//   fitted and aligned in its box, once or repeating; the frame shown follows
//   the elapsed time of the component's ticker. A document that does not
//   parse fails the load (to the error builder, if any) and draws nothing;
// - FlareSource and FlareActor: a stand-in player of the other animation
//   format, which no library here reads: it takes the bytes or a file source
//   (an asset, equal by bundle folder and name, with a text form), the
//   animation name, fit and alignment, records them on its render box for
//   tests, loads a file source once for the players of equal sources and
//   paints nothing. A file source is an asset or one of the caller's own
//   kinds (a download, say), read by the caller's loader. The files used last
//   are kept for later players (16 of them, 32 MiB together).
//
// Example:
//   toolkit::LottieView::Asset("assets/spinner.json", {.width = 48, .height = 48});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace rlottie {
class Animation;
}

namespace toolkit {

class LottieComposition {
 public:
  // Parses a document; a PictureDecodeException when it does not parse, nests
  // objects and arrays deeper than 256 levels (the library reads them
  // recursively), would build more layers and shapes than the library can
  // hold (precompositions counted per showing, repeaters per copy), or embeds
  // an image beyond the toolkit's decode limits.
  static std::shared_ptr<const LottieComposition> Parse(std::span<const uint8_t> bytes);
  ~LottieComposition();
  LottieComposition(const LottieComposition&) = delete;
  LottieComposition& operator=(const LottieComposition&) = delete;

  Size size() const { return size_; }
  double frameRate() const { return frameRate_; }
  int totalFrames() const { return totalFrames_; }
  Duration duration() const;
  // The frame at `elapsed` since the start: clamped at the last frame, or
  // wrapped around when `repeat`.
  int frameAt(Duration elapsed, bool repeat) const;
  // Frame `frame` drawn over `target`, the whole composition scaled to it.
  void render(int frame, Image& target) const;

 private:
  LottieComposition(std::unique_ptr<rlottie::Animation> animation, Size size, double frameRate, int totalFrames);
  std::unique_ptr<rlottie::Animation> animation_;
  Size size_;
  double frameRate_;
  int totalFrames_;
};
using LottieCompositionRef = std::shared_ptr<const LottieComposition>;

struct LottieArgs {
  using ErrorBuilder = std::function<ComponentRef(BuildContext& context, const AsyncError& error)>;
  std::optional<double> width{};
  std::optional<double> height{};
  BoxFit fit = BoxFit::kContain;
  Alignment alignment = Alignment::Center();
  bool repeat = true;
  bool animate = true;
  ErrorBuilder errorBuilder{};
  KeyRef key{};
};

class RenderLottie : public RenderBox {
 public:
  RenderLottie(LottieCompositionRef composition, int frame, LottieArgs args)
      : composition_(std::move(composition)), frame_(frame), args_(std::move(args)) {}
  void set(LottieCompositionRef composition, int frame, LottieArgs args);
  int frame() const { return frame_; }
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  void performLayout() override;

 private:
  LottieCompositionRef composition_;
  int frame_;
  LottieArgs args_;
};

class LottieView : public StatefulComponent {
 public:
  using Loader = std::function<Future<LottieCompositionRef>()>;
  LottieView(std::string sourceKey, Loader loader, LottieArgs args)
      : StatefulComponent(args.key), sourceKey_(std::move(sourceKey)), loader_(std::move(loader)), args_(std::move(args)) {}
  static std::shared_ptr<const LottieView> Memory(std::vector<uint8_t> bytes, LottieArgs args = {});
  static std::shared_ptr<const LottieView> Asset(std::string name, LottieArgs args = {});
  static std::shared_ptr<const LottieView> Network(std::string url, LottieArgs args = {});
  // Identifies the document: a new key loads again.
  const std::string& sourceKey() const { return sourceKey_; }
  const Loader& loader() const { return loader_; }
  const LottieArgs& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  std::string sourceKey_;
  Loader loader_;
  LottieArgs args_;
};

// ---------------------------------------------------------------- Flare stand-in

class FlareSource {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  using Loader = std::function<Future<Bytes>()>;
  // An asset of `bundle` (the root bundle unless given).
  static FlareSource Asset(std::string name, std::shared_ptr<AssetBundle> bundle = nullptr);
  // A source of the caller's kind `kind` (a non-empty name) identified by
  // `name`, read by `loader`.
  static FlareSource Custom(std::string kind, std::string name, Loader loader);
  // Null for a source of the caller's kind.
  const std::shared_ptr<AssetBundle>& bundle() const { return bundle_; }
  const std::string& name() const { return name_; }
  // Empty for an asset.
  const std::string& kind() const { return kind_; }
  // Equal for one bundle (the same object) and one name; the caller's kinds
  // for one kind and one name.
  bool operator==(const FlareSource& other) const {
    return bundle_ == other.bundle_ && kind_ == other.kind_ && name_ == other.name_;
  }
  // "AssetFlare(bundle: <bundle>, name: <name>)"; "<kind>(<name>)" for the caller's kinds.
  std::string toString() const;
  // The bytes, read from the bundle once for equal sources while they are
  // among the 16 files used last (and the files kept hold 32 MiB at most; a
  // read still running is always shared).
  Future<std::shared_ptr<const std::vector<uint8_t>>> load() const;
  // How many times equal sources were read from their bundle while their
  // file was kept (tests).
  static int LoadCount(const FlareSource& source);
  static void ClearLoaded();

 private:
  FlareSource(std::shared_ptr<AssetBundle> bundle, std::string name) : bundle_(std::move(bundle)), name_(std::move(name)) {}
  std::pair<const AssetBundle*, std::string> loadKey() const;
  std::shared_ptr<AssetBundle> bundle_;
  std::string name_;
  std::string kind_;
  Loader loader_;
};

struct FlareArgs {
  std::string animation{};
  BoxFit fit = BoxFit::kContain;
  Alignment alignment = Alignment::Center();
  KeyRef key{};
};

// What a Flare player was given (and, for a file source, what it loaded).
struct FlareRecord {
  std::optional<std::vector<uint8_t>> bytes;
  std::optional<FlareSource> source;
  std::string animation;
  BoxFit fit = BoxFit::kContain;
  Alignment alignment = Alignment::Center();
  std::optional<std::vector<uint8_t>> loadedBytes;
};

class RenderFlareActor : public RenderBox {
 public:
  explicit RenderFlareActor(FlareRecord record) : record_(std::move(record)) {}
  const FlareRecord& record() const { return record_; }
  void setRecord(FlareRecord record) { record_ = std::move(record); }
  // Paints nothing.
  void paint(PaintingContext&, Offset) override {}

 protected:
  void performLayout() override { setSize(constraints().biggest()); }
  void performResize() override { setSize(constraints().biggest()); }

 private:
  FlareRecord record_;
};

class FlareActor : public StatefulComponent {
 public:
  FlareActor(std::optional<std::vector<uint8_t>> bytes, std::optional<FlareSource> source, FlareArgs args)
      : StatefulComponent(args.key), bytes_(std::move(bytes)), source_(std::move(source)), args_(std::move(args)) {}
  static std::shared_ptr<const FlareActor> Memory(std::vector<uint8_t> bytes, FlareArgs args = {});
  static std::shared_ptr<const FlareActor> File(FlareSource source, FlareArgs args = {});
  const std::optional<std::vector<uint8_t>>& bytes() const { return bytes_; }
  const std::optional<FlareSource>& source() const { return source_; }
  const FlareArgs& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  std::optional<std::vector<uint8_t>> bytes_;
  std::optional<FlareSource> source_;
  FlareArgs args_;
};

}  // namespace toolkit
