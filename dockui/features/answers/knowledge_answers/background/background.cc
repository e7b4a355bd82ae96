/*
 * Turns an image item into a BackgroundModel and draws it, with a placeholder until the model
 * arrives. The widget state asks BackgroundModelInjector for a resolution, which fetches the
 * decoded picture, blurs it if asked, then takes the palette from the cache or from a second, much
 * smaller fetch. The finished model comes back through a callback that rebuilds the widget with
 * the picture, its gradients and its attributions. Resolutions share the process's palette cache,
 * keyed by the main image's URL, and each isolate holds the listeners of its own fetches. A
 * generation counter in the state decides whether a finished resolution may still be delivered.
 */
#include "dockui/features/answers/knowledge_answers/background/background.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_set>

#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::features::answers::knowledge_answers {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;

namespace {

// The longest text is 17 characters, as in "Color(0xff3c4043)", plus the terminator, so 24 bytes
// hold it. The zero padding keeps the alpha digits visible when alpha is small.
std::string ColorText(Color color) {
  char text[24];
  std::snprintf(text, sizeof text, "Color(0x%08x)", color.value);
  return text;
}

toolkit::Logger& Log() { return toolkit::Logger::Get("background_model"); }

}  // namespace

// ---------------------------------------------------------------- palette

std::string ColorPalette::toString() const {
  return "ColorPalette(" + ColorText(darkColor) + ", " + ColorText(midColor) + ", " + ColorText(lightColor) + ")";
}

ColorPalette ColorPalette::defaultPalette() {
  return {Color(0xFF3C4043), Color(0xF0FFFFFF), Color(0xF0FFFFFF)};
}

// Only the dark colour depends on the picture. The mid and light colours are the same fixed values
// as in the default palette.
ColorPalette ColorPalette::fromPalette(const toolkit::Palette& palette) {
  auto dark = palette.swatch(toolkit::PaletteTarget::DarkVibrant());
  if (!dark) dark = palette.swatch(toolkit::PaletteTarget::DarkMuted());
  if (!dark) return defaultPalette();
  return {dark->color, Color(0xF0FFFFFF), Color(0xF0FFFFFF)};
}

std::optional<ColorPalette> PaletteCache::get(const std::string& url) {
  auto found = entries_.find(std::string_view(url));
  if (found == entries_.end()) return std::nullopt;
  // Splicing relinks the node without copying or moving it, so the iterator stored in the map and
  // the key that views the node's string both stay valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

void PaletteCache::put(const std::string& url, const ColorPalette& palette) {
  // The URL is copied once, into the order list, and the map's key views
  // that copy (list entries stay where they are): a data URL can be
  // megabytes long.
  order_.emplace_front(url, palette);
  // The entry is put at the front of the list before the map is asked, because the map's key must
  // view a string that the list already owns. For a known URL try_emplace changes nothing: the map
  // keeps its old key and its iterator to the older node.
  auto [entry, added] = entries_.try_emplace(std::string_view(order_.front().first), order_.begin());
  if (!added) {
    // The new node is the duplicate here and nothing in the map refers to it, so it can go. The
    // older node takes the new palette and moves to the front.
    order_.pop_front();
    entry->second->second = palette;
    order_.splice(order_.begin(), order_, entry->second);
    return;
  }
  while (entries_.size() > capacity_) {
    // The map entry must go before the list node: its key views the node's string, and erasing has
    // to read that string to find the entry.
    entries_.erase(std::string_view(order_.back().first));
    order_.pop_back();
  }
}

void PaletteCache::clear() {
  // The keys are dropped before the strings they view.
  entries_.clear();
  order_.clear();
}

PaletteCache& PaletteCache::shared() {
  static PaletteCache cache(100);
  return cache;
}

// ---------------------------------------------------------------- measures

int backgroundDecodeWidth(int declaredWidth, double windowPhysicalWidth) {
  // A picture declared 4000 wide in a window 1080.5 pixels wide is decoded at 1080; one declared
  // 800 wide stays at 800, so decoding never asks for more than the declared width.
  return std::min(declaredWidth, int(windowPhysicalWidth));
}

// The division drops the remainder: a declared width of 160 gives 10, and from 256 up the result
// stays at 16.
int paletteSourceDecodeWidth(int declaredWidth) { return std::min(declaredWidth / 16, 16); }

// The result refers into the item, so the item must outlive its use and must not be moved from
// meanwhile.
const ::orrindale::api::core_types::Image& paletteSource(const BackgroundImageItem& item) {
  if (item.has_thumbnail() && !item.thumbnail().sourceurl().empty()) return item.thumbnail();
  return item.image();
}

// Under a cover fit one axis of the image shows whole and the other only in part. The visible part
// of the width is boxRatio / imageRatio, that of the height the inverse. For a 1600 × 800 image in
// a square box half the width shows; with crop fractions of 0.1 left and 0.2 right the region
// needs 0.7 of it, so the result is 0.2.
double maxOverCropping(toolkit::Size box, const BackgroundImageItem& item) {
  if (!item.has_cropinfo()) return 0;
  const auto& crop = item.cropinfo();
  const double regionWidth = 1.0 - crop.left() - crop.right();
  const double regionHeight = 1.0 - crop.top() - crop.bottom();
  const double boxRatio = box.width / box.height;
  const double imageRatio = double(item.image().width()) / double(item.image().height());
  // The axis that shows whole gives a ratio of 1 or more and so no positive loss; the 0.0 covers a
  // region that fits on both axes.
  return std::max({regionWidth - boxRatio / imageRatio, regionHeight - imageRatio / boxRatio, 0.0});
}

bool isImageLargeEnough(toolkit::Size box, const BackgroundImageItem& item) {
  constexpr double kMaxOverCropping = std::clamp(0.1, 0.0, 1.0);
  constexpr double kMaxUpScaling = std::clamp(1.25, 1.0, 10.0);
  // This goes by the declared size, not the decoded one: an 800 × 600 image may fill a box of up
  // to 1000 × 750, both limits included.
  if (box.width > kMaxUpScaling * item.image().width() || box.height > kMaxUpScaling * item.image().height()) {
    return false;
  }
  // The crop fractions are single-precision fields: an over-cropping within
  // their rounding of the limit counts as the limit.
  return maxOverCropping(box, item) < kMaxOverCropping - 1e-6;
}

// ---------------------------------------------------------------- resolution

std::shared_ptr<const toolkit::Image> addBlurToImage(const toolkit::Image& image) {
  toolkit::PictureRecorder recorder;
  // The blur belongs to the layer and takes effect when restore() merges it into the canvas, so
  // the picture has to be drawn between the two calls.
  recorder.canvas().saveLayer(toolkit::LayerEffects{.blurSigma = 10});
  recorder.canvas().drawImage(image, {0, 0});
  recorder.canvas().restore();
  return std::make_shared<const toolkit::Image>(recorder.endRecording().toImage(image.width(), image.height()));
}

namespace {

// A fetch in flight: nothing but the isolate refers to its listener, which must
// live until the first picture or the load's failure.
struct HeldFetch {
  toolkit::ImageStream stream;
  // Empty before the fetch is set up and again after its release, which is how a second release
  // knows there is nothing left to do.
  std::optional<toolkit::ImageStreamListener> listener;
};
// The isolate's fetches in flight. They go with the isolate, so a load that
// never ends (its isolate stopped first) leaves nothing behind.
struct HeldFetches {
  // Entries are told apart by pointer, so two fetches of the same URL at once are held and
  // released separately.
  std::unordered_set<std::shared_ptr<HeldFetch>> held;
};

}  // namespace

// Bridges a listener-based image stream to a future. The completer is copied into the callback and
// shares its state with the future returned here, so the first picture reaches the caller after
// this function has returned.
toolkit::Future<std::shared_ptr<const toolkit::Image>> fetchBackgroundImage(
    const std::string& url, const toolkit::ImageConfiguration& configuration, std::optional<int> decodeWidth,
    std::optional<int> decodeHeight) {
  toolkit::Completer<std::shared_ptr<const toolkit::Image>> completer;
  const toolkit::ImageProviderRef provider =
      toolkit::ResizeImage::ResizeIfNeeded(decodeWidth, decodeHeight, toolkit::NetworkImage::Make(url, 1.0));
  auto fetch = std::make_shared<HeldFetch>();
  fetch->stream = provider->resolve(configuration);
  // The isolate holds the listener until the first picture or the load's
  // failure; the callbacks refer to it weakly, so no cycle keeps it longer. A
  // failed load lets go of it too; the fetch stays pending (the background keeps
  // its placeholder) and the error goes to the isolate's uncaught-error handler,
  // as it does for a stream that no listener handles.
  toolkit::Isolate& isolate = toolkit::Isolate::Current();
  auto release = [weak = std::weak_ptr<HeldFetch>(fetch)] {
    // The local pointer keeps the fetch alive to the end of the release, even when the set's
    // reference, erased below, was the last other one.
    const std::shared_ptr<HeldFetch> held = weak.lock();
    if (!held || !held->listener) return;
    held->stream.removeListener(*held->listener);
    held->listener.reset();
    // The isolate is looked up again rather than captured, so a callback that comes when there is
    // no current isolate skips the set.
    if (toolkit::Isolate* current = toolkit::Isolate::CurrentOrNull()) {
      current->attachment<HeldFetches>().held.erase(held);
    }
  };
  fetch->listener.emplace(
      [completer, release](const toolkit::ImageInfo& info, bool) {
        // A stream can deliver more than one picture; the first completes the future and later
        // ones are ignored.
        if (!completer.isCompleted()) completer.complete(info.image);
        release();
      },
      [release](const toolkit::AsyncError& error) {
        release();
        if (toolkit::Isolate* current = toolkit::Isolate::CurrentOrNull()) current->reportUncaughtError(error);
      });
  // The fetch must be in the set before the listener is added: a picture already in the cache can
  // call the listener inside addListener, and its release must find the entry to erase. Inserted
  // afterwards, the finished fetch would stay held until the isolate goes.
  isolate.attachment<HeldFetches>().held.insert(fetch);
  fetch->stream.addListener(*fetch->listener);
  return completer.future();
}

namespace {

// `source` is read in place, not copied (its URL may be a data URL of
// megabytes): it belongs to the item of the resolution that awaits this
// computation to its end.
toolkit::Future<ColorPalette> ComputeColorPalette(const ::orrindale::api::core_types::Image& source,
                                                  toolkit::ImageConfiguration configuration) {
  // The decode width comes from the source's own declared width, which for a thumbnail differs
  // from that of the main image.
  auto loading = fetchBackgroundImage(source.sourceurl(), configuration, paletteSourceDecodeWidth(source.width()));
  std::shared_ptr<const toolkit::Image> small = co_await loading;
  const std::vector<toolkit::PaletteTarget> extra = {toolkit::PaletteTarget::DarkVibrant(),
                                                     toolkit::PaletteTarget::Muted()};
  co_return ColorPalette::fromPalette(toolkit::Palette::FromImage(*small, extra));
}

}  // namespace

// A coroutine: the item and the configuration are taken by value so that they live in its frame
// while it waits. The cache is taken by reference and must outlive the resolution. The model is
// delivered once, when both picture and palette are ready.
toolkit::Future<BackgroundModel> BackgroundModel::resolveWith(BackgroundImageItem imageItem, bool addBlur,
                                                              double windowPhysicalWidth,
                                                              toolkit::ImageConfiguration configuration,
                                                              PaletteCache& cache) {
  BackgroundModel model;
  model.attribution =
      imageItem.has_attribution() ? AttributionViewModel::fromImageItem(imageItem.attribution()) : AttributionViewModel{};
  // A data URL can hold megabytes: the item's own string is read, not copied.
  const std::string& url = imageItem.image().sourceurl();
  auto fetching =
      fetchBackgroundImage(url, configuration, backgroundDecodeWidth(imageItem.image().width(), windowPhysicalWidth));
  std::shared_ptr<const toolkit::Image> picture = co_await fetching;
  // The blur works on the decoded copy, and the palette comes from a fetch of its own, so blurring
  // does not change the colours found.
  if (addBlur) picture = addBlurToImage(*picture);
  model.image = std::move(picture);
  // The key is the main image's URL even when the palette is taken from the thumbnail, so get and
  // put agree. A hit saves the second fetch.
  if (auto cached = cache.get(url)) {
    model.palette = *cached;
  } else {
    auto computing = ComputeColorPalette(paletteSource(imageItem), configuration);
    // Awaiting the outcome gives an error as a value, so a failed computation costs only the
    // palette and not the picture already decoded.
    auto outcome = co_await computing.outcome();
    if (outcome.ok()) {
      model.palette = outcome.value();
      cache.put(url, model.palette);
    } else {
      // The default palette is not put in the cache, so the next resolution of this URL computes
      // again.
      Log().warning("Exception while computing palette: " + ferrane::redact(outcome.error().text()));
      model.palette = ColorPalette::defaultPalette();
    }
  }
  // The item is moved last: url and the palette source refer into it until this point.
  model.imageItem = std::move(imageItem);
  co_return model;
}

// The window width and the image configuration are read here, before any waiting, so the coroutine
// does not need the context to stay alive.
toolkit::Future<BackgroundModel> BackgroundModel::resolve(toolkit::BuildContext& context, BackgroundImageItem imageItem,
                                                          bool addBlur) {
  const toolkit::Window& window = toolkit::Binding::instance().window();
  return resolveWith(std::move(imageItem), addBlur, window.physicalSize().width,
                     toolkit::CreateLocalImageConfiguration(context), PaletteCache::shared());
}

toolkit::Future<BackgroundModel> BackgroundModelInjector::of(toolkit::BuildContext& context,
                                                             BackgroundImageItem imageItem, bool addBlur) {
  // The result is not used; the call is made to register the dependency. When the injector is
  // replaced, the dependent state's didChangeDependencies runs and resolves the picture again.
  context.dependOnInheritedComponentOfExactType<BackgroundModelInjector>();
  return BackgroundModel::resolve(context, std::move(imageItem), addBlur);
}

// ---------------------------------------------------------------- presentation

namespace {

// The expanding child makes the decorated box fill the space its parent gives it.
ComponentRef GradientBox(Color from, Color to) {
  return Make<toolkit::DecoratedBox>(toolkit::BoxDecoration{
      .gradient = toolkit::LinearGradient{.begin = toolkit::Alignment::CenterLeft(),
                                          .end = toolkit::Alignment::CenterRight(),
                                          .colors = {from, to}}},
      toolkit::SizedBox::Expand());
}

}  // namespace

ComponentRef PlaceholderGradientBox() { return GradientBox(Color(0xFF202124), Color(0xFF9AA0A6)); }
// Black at about half opacity (0x80 of 0xFF) on the left, running out to fully clear on the right,
// so the left side is darkened most.
ComponentRef MiddleGradientOverImageBox() { return GradientBox(Color(0x80000000), Color(0x00000000)); }

std::vector<AttributionViewModel> StaticBackground::descriptionAttributionsFor(
    const AttributionViewModel& picture, const std::optional<std::vector<AttributionViewModel>>& description) {
  if (!description) return {};
  // With description entries A, B, C, a named picture gives C and an unnamed one B, C. The count
  // is capped by the size, so the start iterator below cannot fall before the beginning.
  const size_t count = std::min(description->size(), picture.name.empty() ? size_t(2) : size_t(1));
  return std::vector<AttributionViewModel>(description->end() - long(count), description->end());
}

// The base class is initialized first, so args.key is read before args is moved into its member.
StaticBackground::StaticBackground(BackgroundImageItem imageItem, BackgroundArgs args)
    : StatefulComponent(args.key), imageItem_(std::move(imageItem)), args_(std::move(args)) {}

ComponentRef Background(BackgroundArgs args) {
  if (args.imageItems.empty()) throw toolkit::ArgumentError("Must not be empty", "imageItems");
  // The first item is copied, not moved, so the list inside args stays whole when args is handed
  // on.
  BackgroundImageItem first = args.imageItems.front();
  return Make<StaticBackground>(std::move(first), std::move(args));
}

namespace {

// Holds what is shown over time: whether the cached picture can serve as the base layer, the
// resolved model once there is one, and the opacity that fades the model in.
class StaticBackgroundState final : public toolkit::StateOf<StaticBackground> {
 public:
  // The model is not cleared here, so a picture already shown stays up until the new resolution
  // delivers.
  void didChangeDependencies() override {
    resolveImageItem();
    checkForPreloadedImage();
  }

  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    const auto& old = static_cast<const StaticBackground&>(oldComponent);
    // Items are compared by their serialized bytes. When only the args differ the model is kept; a
    // changed callback or attribution list is read from the args at the next build.
    if (old.imageItem().SerializeAsString() != component().imageItem().SerializeAsString()) {
      model_.reset();
      resolveImageItem();
      checkForPreloadedImage();
    }
  }

  // Moves the count on, so a resolution still pending no longer matches and does not call setState
  // on a disposed state.
  void dispose() override { ++*generation_; }

  ComponentRef build(toolkit::BuildContext& context) override {
    const toolkit::Size screen = toolkit::MediaQuery::Of(context).size;
    const bool addBlur = component().args().addBlur;
    // The cached picture is not blurred, so with blur on it would show sharp and then change; the
    // placeholder is shown instead.
    const bool cachedShown = preloaded_ && !addBlur;
    ComponentRef base = cachedShown ? Make<presenter::TLImageItem>(component().imageItem(), screen)
                                    : placeholderBox(/*shown=*/true);
    // Later children paint over earlier ones, so the model's layer fades in over the base. With a
    // cached picture as the base the same image is already visible, and a short fade is enough.
    return toolkit::Stack::Make({
        .fit = toolkit::StackFit::kExpand,
        .children = {base, toolkit::AnimatedOpacity::Make({
                               .opacity = opacity_,
                               .duration = cachedShown ? StaticBackground::kCachedFade : StaticBackground::kFade,
                               .child = modelLayer(screen),
                           })},
    });
  }

 private:
  // A new resolution; the one pending before it never delivers.
  void resolveImageItem() {
    // The first resolution gets 1, the next 2; when the first one ends late it finds 2 instead of
    // its own 1 and is dropped.
    const int generation = ++*generation_;
    auto resolving = BackgroundModelInjector::of(context(), component().imageItem(), component().args().addBlur);
    // The counter outlives the state: a resolution that ends after disposal
    // or after a newer one finds another count and delivers nothing.
    std::weak_ptr<int> current = generation_;
    resolving.then([this, generation, current](const BackgroundModel& model) {
      const auto counter = current.lock();
      // This check must come before any use of the captured this, which may no longer exist when
      // the counter is gone.
      if (!counter || *counter != generation) return;
      // Model and opacity change in one setState, so the same rebuild brings in the picture and
      // starts its fade.
      setState([&] {
        model_ = model;
        opacity_ = 1.0;
      });
    }).detach([](const toolkit::AsyncError& error) {
      // A picture that cannot be fetched leaves the background as it is.
      Log().warning("Background picture not resolved: " + ferrane::redact(error.text()));
    });
  }

  // Whether the image cache holds the picture at once.
  void checkForPreloadedImage() {
    preloaded_ = false;
    // This provider is not wrapped with a decode width as in fetchBackgroundImage, so it asks for
    // the picture at its own size.
    const auto provider = toolkit::NetworkImage::Make(component().imageItem().image().sourceurl());
    const toolkit::ImageStream stream = provider->resolve(toolkit::CreateLocalImageConfiguration(context()));
    bool found = false;
    const toolkit::ImageStreamListener listener([&found](const toolkit::ImageInfo&, bool) { found = true; });
    // A picture held in the cache calls the listener within this call, so found is settled when it
    // returns. The listener refers to a local variable and must be removed before the function
    // ends; a picture that loads later does not count.
    stream.addListener(listener);
    stream.removeListener(listener);
    preloaded_ = found;
  }

  ComponentRef modelLayer(toolkit::Size screen) const {
    if (!model_) return toolkit::SizedBox::Shrink();
    // Runs during build, each time there is a model, so the receiver can get the same palette
    // repeatedly.
    if (component().args().onImageChange) component().args().onImageChange(model_->palette);
    // The gradient runs from the picture's dark colour to the same colour at alpha 0, so only the
    // opacity changes from left to right and not the hue.
    const Color dark = model_->palette.darkColor;
    return toolkit::Stack::Make({
        .alignment = toolkit::Alignment::Center(),
        .fit = toolkit::StackFit::kExpand,
        .children = {Make<RawImageItem>(model_->image, model_->imageItem, screen), MiddleGradientOverImageBox(),
                     GradientBox(dark, dark.withAlpha(0)), imageAttribution(model_->attribution),
                     placeholderBox(/*shown=*/false)},
    });
  }

  // Shown, it appears at once with no animation; hidden, it goes to opacity 0 over kFade. There is
  // no picture to credit, so an empty attribution is passed and the description's attributions can
  // still appear.
  ComponentRef placeholderBox(bool shown) const {
    return toolkit::AnimatedOpacity::Make({
        .opacity = shown ? 1.0 : 0.0,
        .duration = shown ? toolkit::Duration(0) : StaticBackground::kFade,
        .child = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand,
                                       .children = {PlaceholderGradientBox(), imageAttribution({})}}),
    });
  }

  ComponentRef imageAttribution(const AttributionViewModel& attribution) const {
    const auto& args = component().args();
    if (args.addBlur) return toolkit::SizedBox::Shrink();
    // The flex factors 3 and 2 leave the right two fifths to the attributions: in a row 1000 wide
    // they get 400, or 288 inside the padding of 56 on each side.
    return Make<toolkit::Align>(
        toolkit::Alignment::BottomRight(),
        toolkit::Row::Make({.children = {
                                Make<toolkit::Expanded>(toolkit::SizedBox::Shrink(), 3),
                                Make<toolkit::Expanded>(
                                    Make<toolkit::Padding>(
                                        toolkit::EdgeInsets::All(56),
                                        Make<AttributionsLayout>(AttributionsLayout::Args{
                                            .pictureAttributions = {attribution},
                                            .descriptionAttributions = StaticBackground::descriptionAttributionsFor(
                                                attribution, args.entityDescriptionAttributions),
                                            .linkCallback = args.openAttributionsLink,
                                        })),
                                    2),
                            }}));
  }

  // Empty until a resolution delivers, and again after the item changes; modelLayer draws nothing
  // meanwhile.
  std::optional<BackgroundModel> model_;
  bool preloaded_ = false;
  // Goes from 0 to 1 with the first model delivered, which is the change AnimatedOpacity animates.
  double opacity_ = 0.0;
  // The state holds the only lasting strong reference; the callbacks hold weak ones, so they can
  // tell when the state is gone.
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<toolkit::State> StaticBackground::createState() const {
  return std::make_unique<StaticBackgroundState>();
}

// ---------------------------------------------------------------- raw image item

double RawImageItem::rasterScale(toolkit::Size picture, const BackgroundImageItem& item, toolkit::Size box) {
  const toolkit::Size declared(item.image().width(), item.image().height());
  const toolkit::FittedSizes fitted = toolkit::ApplyBoxFit(toolkit::BoxFit::kCover, picture, declared);
  // The decoded picture can be smaller than its declared size, and this is how many of its pixels
  // stand for one declared pixel: 800 × 400 decoded from 1600 × 800 gives 0.5.
  const double used = std::min(fitted.source.width / fitted.destination.width,
                               fitted.source.height / fitted.destination.height);
  // Continuing with 0.5, an item cover scale of 0.75 gives about 0.667. The picture is then laid
  // out 800 / 0.667 = 1200 wide, the same as 1600 × 0.75, so the decode size does not change where
  // the picture lands.
  return used / presenter::TLImageItem::calculateScale(item, box, presenter::ImageItemFit::cover);
}

ComponentRef RawImageItem::build(toolkit::BuildContext&) const {
  const toolkit::Size picture(image_->width(), image_->height());
  const double scale = rasterScale(picture, imageItem_, size_);
  const toolkit::Offset shift = presenter::TLImageItem::calculateTranslation(imageItem_, size_,
                                                                             presenter::ImageItemFit::cover);
  const double width = picture.width / scale, height = picture.height / scale;
  // A cover fit can make the picture larger than its box, and OverflowBox lets it keep its full
  // size instead of being squeezed to the parent's constraints. The equal minimum and maximum fix
  // that size, and the translation then moves the picture to the item's calculated position.
  return toolkit::Transform::Translate(
      shift, Make<toolkit::OverflowBox>(
                 toolkit::OverflowConstraints{.minWidth = width, .maxWidth = width, .minHeight = height,
                                              .maxHeight = height},
                 Make<toolkit::RawImage>(image_, scale,
                                         toolkit::ImageDrawing{.alignment = toolkit::Alignment::Center(),
                                                               .repeat = toolkit::ImageRepeat::kNoRepeat,
                                                               .filterQuality = toolkit::FilterQuality::kLow})));
}

}  // namespace dockui::features::answers::knowledge_answers
