/*
 * Builds the animated and loading parts of an entity answer. The timeline's state hands itself
 * down through an inherited component; elements that reach it while building get an entrance
 * delayed by the state's running counter, so the order of building is the order of entrance. An
 * update for the same entity restarts that counter from the length of the running sequence.
 * Ratings and side image are built from their arguments, the image also following a notifier. The
 * preloaded image turns the first result of an image stream into a future, which its builder shows
 * as a load state.
 */
#include "dockui/features/answers/knowledge_answers/entity_elements.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dockui/features/answers/knowledge_answers/formatted_text.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/async.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {

using toolkit::ComponentRef;
using toolkit::Make;

namespace {

// The timeline's state, for the elements below it.
class TimelineScope final : public toolkit::InheritedComponent {
 public:
  TimelineScope(FadeInSlideUpTimelineState* state, ComponentRef child)
      : InheritedComponent(std::move(child)), state_(state) {}
  FadeInSlideUpTimelineState* state() const { return state_; }
  // True even though the state is the same object: the elements below must build again when the
  // timeline does, since that is when they ask for a delay.
  bool updateShouldNotify(const InheritedComponent&) const override { return true; }

 private:
  FadeInSlideUpTimelineState* state_;
};

// The entity title: as large as two lines allow, 40 or 64.
ComponentRef HeaderTitle(toolkit::BuildContext& context, const std::string& title) {
  // The height is a multiple of the font size, so two lines take 2 x 64 = 128 at size 40 and 2 x
  // 76 = 152 at size 64.
  static const std::vector<toolkit::TextStyle> sizes = {
      toolkit::TextStyle{.fontSize = 40, .fontWeight = 400, .height = 1.6},
      toolkit::TextStyle{.fontSize = 64, .fontWeight = 400, .height = 1.1875}};
  return Make<FormattedText>(toolkit::Theme::Of(context).textTheme.titleLarge, title,
                             FormattedText::Options{.fontSizes = sizes, .maxLines = 2});
}

}  // namespace

// ---------------------------------------------------------------- timeline

std::unique_ptr<toolkit::State> FadeInSlideUpTimeline::createState() const {
  return std::make_unique<FadeInSlideUpTimelineState>();
}

FadeInSlideUpTimelineState* FadeInSlideUpTimeline::of(toolkit::BuildContext& context) {
  const auto* scope = context.dependOnInheritedComponentOfExactType<TimelineScope>();
  return scope == nullptr ? nullptr : scope->state();
}

ComponentRef FadeInSlideUpTimeline::addTo(toolkit::BuildContext& context, ComponentRef child, toolkit::KeyRef key) {
  if (FadeInSlideUpTimelineState* timeline = of(context)) return timeline->add(std::move(child), std::move(key));
  // The zero padding adds no space; it is there to carry the key, as the entrance would have done.
  return Make<toolkit::Padding>(toolkit::EdgeInsets{}, std::move(child), std::move(key));
}

void FadeInSlideUpTimelineState::initState() { nextDelay_ = FadeInSlideUpTimeline::kFirstDelay; }

void FadeInSlideUpTimelineState::didUpdateComponent(const toolkit::Component& old) {
  // The same entity again: what is added now comes after what already runs.
  if (static_cast<const FadeInSlideUpTimeline&>(old).args().entitytoken() == component().args().entitytoken()) {
    presenter::AnimationSequenceState* sequence = presenter::AnimationSequence::of(context());
    nextDelay_ = sequence == nullptr ? toolkit::Duration{} : sequence->duration();
  }
}

ComponentRef FadeInSlideUpTimelineState::add(ComponentRef child, toolkit::KeyRef key) {
  const toolkit::Duration delay = nextDelay_;
  // Grown after the copy, so a child gets the delay before its own step: 600, 700, 800 ms for the
  // first three.
  nextDelay_ += presenter::AnimationSequencer::kStagger;
  return Make<presenter::FadeInSlideUpAnimation>(std::move(child), delay, std::move(key));
}

ComponentRef FadeInSlideUpTimelineState::build(toolkit::BuildContext&) {
  // The header's title and lines draw on the same counter as the elements that call addTo, so both
  // kinds join one order of entrance.
  presenter::knowledge_entity::HeaderLines::Hooks hooks{
      .title = HeaderTitle,
      .add = [this](ComponentRef child, toolkit::KeyRef key) { return add(std::move(child), std::move(key)); }};
  return Make<TimelineScope>(this,
                             Make<presenter::knowledge_entity::HeaderLines>(std::move(hooks), component().child()));
}

// ---------------------------------------------------------------- ratings

ComponentRef RatingsBadge::build(toolkit::BuildContext&) const {
  return Make<toolkit::ClipRRect>(
      toolkit::BorderRadius::Circular(7),
      toolkit::Container::Make({.padding = toolkit::EdgeInsets::LTRB(8, 6, 8, 4),
                                .color = color_,
                                .child = toolkit::Text::Make(text_, style_)}));
}

std::string Ratings::ratingLine() const {
  return args_.ratingText.empty() ? std::string() : args_.ratingText + " " + args_.ratingSource;
}

ComponentRef Ratings::build(toolkit::BuildContext& context) const {
  std::vector<ComponentRef> row;
  if (!args_.contentRating.empty()) {
    row.push_back(Make<RatingsBadge>(args_.contentRating, args_.badgeColor, args_.badgeTextStyle));
    row.push_back(Make<toolkit::SizedBox>(8.0, std::nullopt));
  }
  if (!args_.ratingSource.empty()) {
    if (args_.normalizedScore) {
      // A score between 0 and 1 becomes stars out of five: 0.8 gives 4.
      row.push_back(Make<presenter::RatingBar>(*args_.normalizedScore * 5));
      row.push_back(Make<toolkit::SizedBox>(8.0, std::nullopt));
    }
    const toolkit::TextStyle& style = toolkit::Theme::Of(context).textTheme.titleSmall;
    // Takes the width that badge and stars leave, so a long line fades at its end instead of
    // overflowing the row.
    row.push_back(Make<toolkit::Expanded>(toolkit::Text::Make(
        {.text = ratingLine(), .style = style, .maxLines = 1, .overflow = toolkit::TextOverflow::kFade, .softWrap = false})));
  }
  return Make<toolkit::Padding>(
      toolkit::EdgeInsets::LTRB(0, 0, 0, 8),
      Make<toolkit::MergeSemantics>(toolkit::Row::Make(
          {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter, .children = std::move(row)})));
}

// ---------------------------------------------------------------- side image

ComponentRef AnimatedSideImage::build(toolkit::BuildContext&) const {
  // Copied into the closures, which run later, when the notifier changes, and so must not depend
  // on this component still being there.
  auto item = imageItem_;
  auto token = entityToken_;
  return Make<toolkit::ValueListenableBuilder<bool>>(
      hideShelvesNotifier_, [item, token](toolkit::BuildContext&, const bool& hidden, const ComponentRef&) {
        static const toolkit::CurveRef curve = std::make_shared<toolkit::Cubic>(0.6, 0.0, 0.0, 1.0);
        return toolkit::TweenAnimationBuilder<double>::Make(
            {.begin = 0.0,
             .end = hidden ? 1.0 : 0.0,
             .duration = kDuration,
             .curve = curve,
             .builder = [item, token](toolkit::BuildContext&, const double& t, const ComponentRef&) -> ComponentRef {
               // Halfway, at t = 0.5, the size is 193.43 + 51.285 = 244.715 wide and 240 + 96 =
               // 336 high.
               return Make<presenter::SideImage>(
                   presenter::SideImage::Args{.imageItem = item, .size = sizeAt(t), .heroTag = token});
             }});
      });
}

// ---------------------------------------------------------------- staggered builder

namespace internal {

AnimatedWidgetBuilder::AnimatedWidgetBuilder(toolkit::BuildContext& context) {
  presenter::AnimationSequenceState* sequence = presenter::AnimationSequence::of(context);
  if (sequence != nullptr) sequenceDuration_ = sequence->duration();
}

ComponentRef AnimatedWidgetBuilder::build(toolkit::KeyRef key, ComponentRef child) {
  // Zero means that there is no sequence above or that it is still empty: the sequencer then hands
  // out growing delays, so the order of calls counts. Otherwise the children share one delay:
  // after a sequence of 900 ms each starts at 900.
  if (sequenceDuration_ == toolkit::Duration::zero()) return sequencer_.next(std::move(child), std::move(key));
  return Make<presenter::FadeInSlideUpAnimation>(std::move(child), sequenceDuration_, std::move(key));
}

}  // namespace internal

// ---------------------------------------------------------------- preloaded image

std::string ToString(LoadedImageState state) {
  switch (state) {
    case LoadedImageState::inProgress:
      return "LoadedImageState.inProgress";
    case LoadedImageState::succeeded:
      return "LoadedImageState.succeeded";
    case LoadedImageState::failed:
      return "LoadedImageState.failed";
  }
  // Reached only by a value outside the enumerators. With no default case above, the compiler can
  // warn when a new state is left out.
  return "LoadedImageState.unknown";
}

namespace {

// One side of the decode size, truncated to an integer as the loader takes
// it; none when it is not a number or beyond what an int holds, where a cast
// would be undefined.
std::optional<int> DecodeDimension(double pixels) {
  const double truncated = std::trunc(pixels);
  // The limit is 2^31: 2147483647.5 truncates to 2147483647 and is kept, while 2147483648 is
  // refused. NaN and infinity fail the finite test.
  if (!std::isfinite(truncated) || std::abs(truncated) >= 2147483648.0) return std::nullopt;
  return static_cast<int>(truncated);
}

// Holds one load at a time: the completer, stream and picture of the last URL. The listener is
// made once and kept, because the object given to addListener is needed again for removeListener.
class PreloadedImageBuilderState final : public toolkit::StateOf<PreloadedImageBuilder> {
 public:
  void initState() override {
    listener_.emplace(
        [this](const toolkit::ImageInfo& image, bool) {
          // A completer takes one result, while a stream may deliver more, such as the frames of
          // an animated picture; the first one counts.
          if (completer_ && !completer_->isCompleted()) completer_->complete(image);
        },
        [this](const toolkit::AsyncError& error) {
          if (completer_ && !completer_->isCompleted()) completer_->completeError(error);
        });
  }
  void dispose() override {
    // The listener points back to this state, so a stream that kept it could call into a destroyed
    // object.
    if (stream_) stream_->removeListener(*listener_);
  }
  ComponentRef build(toolkit::BuildContext& context) override {
    // Comes first because it sets `image_`, which the closure below copies.
    toolkit::Future<toolkit::ImageInfo> future = loadImage(context);
    auto image = image_;
    auto builder = component().builder();
    return Make<toolkit::FutureBuilder<toolkit::ImageInfo>>(
        future,
        [image, builder](toolkit::BuildContext& context, const toolkit::AsyncSnapshot<toolkit::ImageInfo>& shot) {
          LoadedImageState state = LoadedImageState::inProgress;
          if (shot.connectionState == toolkit::ConnectionState::kDone) {
            state = shot.hasError() ? LoadedImageState::failed : LoadedImageState::succeeded;
          }
          return builder(context, image, state);
        });
  }

 private:
  toolkit::Future<toolkit::ImageInfo> loadImage(toolkit::BuildContext& context) {
    const std::string& url = component().url();
    // A rebuild with the same URL gets the same future and starts no new load, even when the size
    // has changed.
    if (completer_ && url == lastUrl_) return completer_->future();
    lastUrl_ = url;
    // The old stream is left before the completer is replaced; a late result for the old URL could
    // otherwise complete the new future.
    if (stream_) stream_->removeListener(*listener_);
    completer_.emplace();
    const toolkit::Size size = component().size();
    const std::optional<int> width = DecodeDimension(size.width);
    const std::optional<int> height = DecodeDimension(size.height);
    if (!width || !height) {
      // No picture can be decoded at that size: it fails to load, unfetched.
      stream_.reset();
      image_ = nullptr;
      completer_->completeError(toolkit::AsyncError::Of(toolkit::ArgumentError(
          "The decode size is out of range: " + std::to_string(size.width) + " x " + std::to_string(size.height),
          "size")));
      return completer_->future();
    }
    image_ = toolkit::ImageView::Network(url, {}, {.cacheWidth = *width, .cacheHeight = *height});
    stream_ = image_->image()->resolve(toolkit::CreateLocalImageConfiguration(context));
    // Added last, since a picture already in memory can be delivered within this call, and the new
    // completer must be there to take it.
    stream_->addListener(*listener_);
    return completer_->future();
  }

  std::optional<toolkit::Completer<toolkit::ImageInfo>> completer_;
  std::shared_ptr<const toolkit::ImageView> image_;
  std::optional<toolkit::ImageStream> stream_;
  std::optional<toolkit::ImageStreamListener> listener_;
  std::string lastUrl_;
};

}  // namespace

std::unique_ptr<toolkit::State> PreloadedImageBuilder::createState() const {
  return std::make_unique<PreloadedImageBuilderState>();
}

}  // namespace dockui::features::answers::knowledge_answers
