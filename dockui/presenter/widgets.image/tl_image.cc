/*
 * Shows a picture that fades in over a placeholder and gives way to an error element when loading
 * fails or takes too long. TLImageState runs it: mounting or a changed provider leads through
 * reset to load, which subscribes to the image stream and starts a timer. Whichever reports first,
 * picture, error or timeout, cancels the load, sets the phase and starts the fade; when that
 * completes, the placeholder is dropped. A pulsing placeholder and a tinted default image, both
 * coloured by the theme, complete the set.
 */
#include "dockui/presenter/widgets.image/tl_image.h"

#include <cstdio>

#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.image/image_url_sizing.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::presenter {

namespace {

using internal::ImageLoadingPhase;
using toolkit::Color;
using toolkit::ComponentRef;

// Shared by the default error element and the placeholder that stands still. In the dark theme it
// equals kPulseFrom, in the light one it does not.
constexpr ThemeResource<Color> kPlaceholderColor{.light = Color(0xFFDADCE0), .dark = Color(0xFF5F6368)};
constexpr ThemeResource<Color> kPulseFrom{.light = Color(0xFFE8EAED), .dark = Color(0xFF5F6368)};
constexpr ThemeResource<Color> kPulseTo{.light = Color(0xFFF1F3F4), .dark = Color(0xFF80868B)};
constexpr ThemeResource<Color> kDefaultImageTint{.light = Color(0xFF9AA0A6), .dark = Color(0xFF80868B)};

const toolkit::Logger& Log() { return toolkit::Logger::Get("tl_image"); }

// The textual description of an image element: its type and provider.
std::string Describe(const toolkit::ImageView& image) {
  return "ImageView(image: " + (image.image() ? image.image()->toString() : std::string("null")) + ")";
}

ComponentRef DefaultErrorElement(const TLTheme& theme) {
  return toolkit::Make<toolkit::ClipRRect>(
      toolkit::BorderRadius::Circular(5),
      toolkit::Container::Make({.color = kPlaceholderColor.extractFrom(theme), .child = toolkit::Make<DefaultImage>()}),
      toolkit::Clip::kAntiAlias);
}

class TLImageState final : public toolkit::SingleTickerProviderState<TLImage> {
 public:
  void initState() override {
    // No duration is given here, because reset sets it before the first fade. No load starts here
    // either; the first one comes from didChangeDependencies.
    controller_ = toolkit::AnimationController::Make({.vsync = this, .debugLabel = "tl_image fade"});
    controller_->addStatusListener(toolkit::MakeStatusListener([this](toolkit::AnimationStatus status) {
      if (status == toolkit::AnimationStatus::kCompleted && mounted()) setState([this] { placeholderVisible_ = false; });
    }));
    fade_ = std::make_shared<toolkit::CurvedAnimation>(controller_, component().args().fadeInCurve);
  }

  // Image resolution reads its configuration from the context, so a change in what the context
  // provides loads the picture again.
  void didChangeDependencies() override {
    toolkit::SingleTickerProviderState<TLImage>::didChangeDependencies();
    reset();
  }

  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    const TLImage::Args& old = static_cast<const TLImage&>(oldComponent).args();
    const TLImage::Args& now = component().args();
    // Placeholder and errorWidget are compared by identity. A caller that passes a new placeholder
    // object on every rebuild restarts the load each time, so keep one and reuse it. Changes to
    // other arguments, such as onError or timeout, restart nothing; foreground reads the current
    // onError.
    if (!toolkit::ProvidersEqual(old.image->image(), now.image->image()) || old.placeholder != now.placeholder ||
        old.errorWidget != now.errorWidget) {
      reset();
    }
  }

  void dispose() override {
    // Comes first, so that no timer or stream callback reaches the controller after its disposal.
    cancel();
    controller_->dispose();
    toolkit::SingleTickerProviderState<TLImage>::dispose();
  }

  ComponentRef build(toolkit::BuildContext& context) override {
    const TLImage::Args& args = component().args();
    // An empty box takes the place of a missing or dropped placeholder, so the stack has two
    // children in every case and the foreground keeps its position.
    ComponentRef bottom = placeholderVisible_ && args.placeholder ? args.placeholder : toolkit::SizedBox::Shrink();
    return toolkit::Stack::Make(
        {.fit = toolkit::StackFit::kExpand,
         .children = {bottom, toolkit::Make<toolkit::FadeTransition>(fade_, foreground(context))}});
  }

 private:
  ComponentRef foreground(toolkit::BuildContext& context) {
    // load sets the phase before the first build, so an empty one means that the order of calls
    // was broken.
    if (!phase_) throw toolkit::StateError("_imageLoadingPhase should never be null");
    const TLImage::Args& args = component().args();
    switch (*phase_) {
      case ImageLoadingPhase::inProgress:
        return toolkit::SizedBox::Shrink();
      case ImageLoadingPhase::succeeded:
        return args.image;
      case ImageLoadingPhase::failed:
        // Called from build, so each rebuild in the failed phase calls it again. A receiver that
        // wants one report has to keep count itself.
        if (args.onError) args.onError();
        return args.errorWidget ? args.errorWidget : DefaultErrorElement(TLTheme::of(context));
    }
    return toolkit::SizedBox::Shrink();
  }

  // Runs the current load's cancel action once; afterwards it does nothing.
  void cancel() {
    // The action is moved out and replaced before it runs, so a nested cancel finds the empty one.
    // A moved-from std::function has unspecified content, hence the assignment.
    std::function<void()> action = std::move(cancel_);
    cancel_ = [] {};
    if (action) action();
  }

  // The old load is cancelled before the new one subscribes, so it cannot deliver into the new
  // phase. The fade returns to its start, and the curve is rebuilt because the arguments may have
  // brought another one.
  void reset() {
    controller_->setDuration(component().args().fadeInDuration);
    controller_->reset();
    fade_ = std::make_shared<toolkit::CurvedAnimation>(controller_, component().args().fadeInCurve);
    cancel();
    load();
  }

  void load() {
    // Set before subscribing: a cached picture is delivered inside addListener, and writing
    // inProgress afterwards would overwrite its succeeded.
    setState([this] {
      phase_ = ImageLoadingPhase::inProgress;
      placeholderVisible_ = true;
    });
    const toolkit::ImageView& image = *component().args().image;
    const toolkit::ImageDrawing& drawing = image.args().drawing;
    std::optional<toolkit::Size> size;
    if (drawing.width && drawing.height) size = toolkit::Size(*drawing.width, *drawing.height);
    toolkit::ImageStream stream = image.image()->resolve(toolkit::CreateLocalImageConfiguration(context(), size));
    // Each load has its own generation, so a callback of a cancelled load
    // that still runs (a cached delivery inside addListener) finds it stale.
    int generation = ++generation_;
    toolkit::Timer timer = toolkit::Timer::Run(component().args().timeout, [this, generation] {
      if (generation == generation_) onTimeout();
    });
    toolkit::ImageStreamListener listener(
        [this, generation](const toolkit::ImageInfo&, bool synchronousCall) {
          if (generation == generation_) onImage(synchronousCall);
        },
        [this, generation](const toolkit::AsyncError& error) {
          if (generation == generation_) onError(error);
        });
    // Has to be in place before addListener, since onImage may run inside that call and cancels
    // there; assigned later, that cancel would do nothing and the timer would still fire. Example:
    // the first load has generation 1, its cancel makes it 2 and the next load takes 3, so a late
    // callback holding 1 does nothing.
    cancel_ = [this, stream, listener, timer]() mutable {
      stream.removeListener(listener);
      timer.cancel();
      ++generation_;
    };
    stream.addListener(listener);
  }

  // The delivered ImageInfo is not used: foreground shows the ImageView itself. As cancel removes
  // the listener, later frames of the same stream are ignored here. For a synchronous delivery the
  // fade starts at 1.0, its end, and the status listener then drops the placeholder.
  void onImage(bool synchronousCall) {
    cancel();
    setState([this] { phase_ = ImageLoadingPhase::succeeded; });
    // A picture at hand (cached) shows at once, without a visible fade.
    controller_->forward(synchronousCall ? std::optional<double>(1.0) : std::nullopt).detach();
  }

  void onError(const toolkit::AsyncError& error) {
    // Pictures tend to fail together (a list whose server went away), and
    // writing out a stack trace takes the UI thread tens of milliseconds: the
    // first failure of a burst carries its trace, the others of the next
    // kRepeatedLinePeriod their text and error only.
    std::optional<toolkit::StackTrace> trace;
    // The site is this file and line, shared by every TLImage, so a burst is counted across
    // pictures and not per picture.
    if (ferrane::logSiteOpen(__FILE__, __LINE__)) trace = error.stackTrace;
    Log().log(toolkit::Level::kWarning, Describe(*component().args().image) + " load failed",
              ferrane::redact(error.text()), std::move(trace));
    fail();
  }

  void onTimeout() {
    Log().warning(Describe(*component().args().image) + " loading for " +
                  durationText(component().args().timeout) + ", giving up");
    fail();
  }

  // Common end of errors and timeouts. The error element comes in with the same fade as a picture.
  void fail() {
    cancel();
    setState([this] { phase_ = ImageLoadingPhase::failed; });
    controller_->forward().detach();
  }

  std::shared_ptr<toolkit::AnimationController> controller_;
  std::shared_ptr<toolkit::CurvedAnimation> fade_;
  std::optional<ImageLoadingPhase> phase_;
  bool placeholderVisible_ = true;
  std::function<void()> cancel_ = [] {};
  int generation_ = 0;
};

class PulsingState final : public toolkit::SingleTickerProviderState<TLPulsingAnimationWidget> {
 public:
  void initState() override {
    toolkit::Binding* binding = toolkit::Binding::instanceOrNull();
    // Read once: switching the setting while the widget is mounted does not change it. When still,
    // no controller exists, so build and dispose must check before using one.
    still_ = binding && binding->window().accessibilityFeatures().disableAnimations();
    if (still_) return;
    controller_ = toolkit::AnimationController::Make(
        {.duration = toolkit::Milliseconds(650), .vsync = this, .debugLabel = "pulse"});
    controller_->addStatusListener(toolkit::MakeStatusListener([this](toolkit::AnimationStatus status) {
      // Each end of the sweep starts the opposite one, which makes an endless pulse of 2 × 650 =
      // 1300 ms.
      if (status == toolkit::AnimationStatus::kCompleted) controller_->reverse().detach();
      if (status == toolkit::AnimationStatus::kDismissed) controller_->forward().detach();
    }));
    controller_->forward().detach();
  }

  void dispose() override {
    if (controller_) controller_->dispose();
    toolkit::SingleTickerProviderState<TLPulsingAnimationWidget>::dispose();
  }

  ComponentRef build(toolkit::BuildContext& context) override {
    TLTheme theme = TLTheme::of(context);
    if (still_) return toolkit::Container::Make({.color = kPlaceholderColor.extractFrom(theme)});
    Color from = kPulseFrom.extractFrom(theme), to = kPulseTo.extractFrom(theme);
    // The builder holds its own reference to the controller and does not capture this. A tick
    // rebuilds the coloured container, not the whole state.
    auto controller = controller_;
    return toolkit::Make<toolkit::AnimatedBuilder>(
        controller, [controller, from, to](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
          return toolkit::Container::Make({.color = toolkit::LerpValue(from, to, controller->value())});
        });
  }

 private:
  bool still_ = false;
  std::shared_ptr<toolkit::AnimationController> controller_;
};

}  // namespace

namespace internal {

std::string ToString(ImageLoadingPhase phase) {
  switch (phase) {
    case ImageLoadingPhase::inProgress:
      return "_ImageLoadingPhase.inProgress";
    case ImageLoadingPhase::succeeded:
      return "_ImageLoadingPhase.succeeded";
    case ImageLoadingPhase::failed:
      return "_ImageLoadingPhase.failed";
  }
  // A value outside the enumeration prints its number: 7 gives "_ImageLoadingPhase.7".
  return "_ImageLoadingPhase." + std::to_string(int(phase));
}

}  // namespace internal

// Built at first use and kept until the program ends, so the returned reference stays valid. The
// control points are symmetric: half the time gives half the opacity.
const toolkit::CurveRef& TLImage::FadeInCurve() {
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0.33, 0.0, 0.67, 1.0);
  return curve;
}

// The base is initialised before args_, so args.key is read before args is moved from. Placeholder
// and errorWidget may be null; image and fadeInCurve may not, as the state uses them unchecked.
TLImage::TLImage(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {
  if (!args_.image) throw toolkit::ArgumentError::NotNull("image");
  if (!args_.fadeInCurve) throw toolkit::ArgumentError::NotNull("fadeInCurve");
}

std::unique_ptr<toolkit::State> TLImage::createState() const { return std::make_unique<TLImageState>(); }

std::shared_ptr<const TLImage> TLImage::withThumbnail(std::shared_ptr<const toolkit::ImageView> image,
                                                      std::shared_ptr<const toolkit::ImageView> thumbnail) {
  // Called twice, so that the placeholder and the error element are separate TLImages with a state
  // each. It copies the thumbnail, which both need. The capture by reference holds because both
  // calls end before the function returns.
  auto onThumbnail = [&thumbnail] {
    return toolkit::Make<TLImage>(Args{.image = thumbnail, .placeholder = toolkit::Make<TLPulsingAnimationWidget>()});
  };
  return toolkit::Make<TLImage>(Args{.image = std::move(image), .placeholder = onThumbnail(), .errorWidget = onThumbnail()});
}

toolkit::ComponentRef TLImage::autoSizeImage(std::string url, toolkit::BoxFit fit, AutoSizeArgs args) {
  // Made outside the builder, like the provider: a new layout then passes the same objects, and
  // TLImageState takes on the new drawn size without loading again.
  ComponentRef placeholder = args.placeholder ? args.placeholder : toolkit::Make<TLPulsingAnimationWidget>();
  auto provider = KastelNetworkImage::Make(std::move(url));
  bool exclude = args.excludeFromSemantics;
  return toolkit::Make<toolkit::LayoutBuilder>(
      [provider, fit, exclude, placeholder](toolkit::BuildContext&, const toolkit::BoxConstraints& constraints) {
        auto image = toolkit::ImageView::Make(
            provider, {.drawing = {.width = constraints.maxWidth,
                                   .height = constraints.maxHeight,
                                   .fit = fit,
                                   .alignment = toolkit::Alignment::Center(),
                                   .repeat = toolkit::ImageRepeat::kNoRepeat,
                                   .filterQuality = toolkit::FilterQuality::kLow,
                                   .isAntiAlias = false,
                                   .matchTextDirection = false},
                       .gaplessPlayback = false,
                       .excludeFromSemantics = exclude});
        return toolkit::Make<TLImage>(Args{.image = image, .placeholder = placeholder});
      });
}

std::unique_ptr<toolkit::State> TLPulsingAnimationWidget::createState() const {
  return std::make_unique<PulsingState>();
}

std::shared_ptr<const DefaultImage> DefaultImage::byKnowledgeEntityType(KnowledgeEntityType type) {
  switch (type) {
    case orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_MOVIE:
      return toolkit::Make<DefaultImage>("assets/ic_default-movie.svg");
    case orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_TV_SERIES:
      return toolkit::Make<DefaultImage>("assets/ic_default-tv.svg");
    case orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_PERSON:
      return toolkit::Make<DefaultImage>("assets/ic_guest.svg");
    case orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG:
      return toolkit::Make<DefaultImage>("assets/ic_default-song.svg");
    // Types without a picture of their own get DefaultImage's standard asset, and so will a new
    // type until it has a case here.
    default:
      return toolkit::Make<DefaultImage>();
  }
}

// The size is fixed at 136 × 136, centred in the space given. The tint is looked up at build, so
// one object can serve under either theme.
toolkit::ComponentRef DefaultImage::build(toolkit::BuildContext& context) const {
  return toolkit::Make<toolkit::Center>(toolkit::SvgPicture::Asset(
      assetPath_, {.width = 136, .height = 136, .color = kDefaultImageTint.extractFrom(TLTheme::of(context))}));
}

}  // namespace dockui::presenter
