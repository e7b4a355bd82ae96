// dockui/features/answers/knowledge_answers/entity_elements.h
//
// The pieces an entity answer is made of, besides its property rows:
// - FadeInSlideUpTimeline: the answer's entrance timeline. Elements added to
//   it (add(child, key)) fade in and slide up one after the other, the first
//   600 ms in, each next 100 ms later, in the order they are built. Rebuilt
//   for the same entity, it hands out delays from the end of what already
//   runs, so only elements with new keys animate, after the others. It also
//   gives the entity header its title (a formatted text in the title-large
//   style) and its line entrances. It needs an AnimationSequence above it.
// - Ratings and RatingsBadge: the content-rating badge, the stars (score × 5)
//   and "<text> <source>", one accessibility node.
// - AnimatedSideImage: the entity picture, 296 × 432 while the shelves are
//   hidden and 193.43 × 240 while they show (750 ms), hero-tagged with the
//   entity token.
// - internal::AnimatedWidgetBuilder: staggered entrances for a screen that
//   appears inside a running sequence: all at the sequence's end, or staggered
//   from 600 ms when nothing ran before.
// - PreloadedImageBuilder: loads a network picture at a decode size and
//   builds its content by the load's state; loads again only for a new URL.
//
// Example:
//   Make<FadeInSlideUpTimeline>(args, Make<presenter::knowledge_entity::Header>(
//       args.title(), args.subtitle(), args.entitytoken()));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/presenter/animation/animation_sequence.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.image/image_item_fit.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/images/image_stream.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

using ShowKnowledgeEntityArgs = orrindale::api::client_op::ui::ShowKnowledgeEntityArgs;

class FadeInSlideUpTimelineState;

class FadeInSlideUpTimeline final : public toolkit::StatefulComponent {
 public:
  static constexpr toolkit::Duration kFirstDelay = std::chrono::milliseconds(600);

  FadeInSlideUpTimeline(ShowKnowledgeEntityArgs args, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), args_(std::move(args)), child_(std::move(child)) {}
  const ShowKnowledgeEntityArgs& args() const { return args_; }
  const toolkit::ComponentRef& child() const { return child_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // The nearest timeline above (the caller rebuilds with it), or null.
  static FadeInSlideUpTimelineState* of(toolkit::BuildContext& context);
  // The child added to the nearest timeline; without one the child itself
  // under `key`.
  static toolkit::ComponentRef addTo(toolkit::BuildContext& context, toolkit::ComponentRef child,
                                     toolkit::KeyRef key);

 private:
  ShowKnowledgeEntityArgs args_;
  toolkit::ComponentRef child_;
};

class FadeInSlideUpTimelineState final : public toolkit::StateOf<FadeInSlideUpTimeline> {
 public:
  // The child in a fade-in-slide-up entrance under `key`, at the current
  // delay; the delay then grows by 100 ms.
  toolkit::ComponentRef add(toolkit::ComponentRef child, toolkit::KeyRef key);
  // The delay the next element gets.
  toolkit::Duration nextDelay() const { return nextDelay_; }

  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  toolkit::Duration nextDelay_{};
};

// The content-rating badge: its text on a rounded (radius 7) rectangle of its
// colour, padded 8, 6, 8, 4.
class RatingsBadge final : public toolkit::StatelessComponent {
 public:
  RatingsBadge(std::string text, toolkit::Color color, toolkit::TextStyle style, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), text_(std::move(text)), color_(color), style_(std::move(style)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string text_;
  toolkit::Color color_;
  toolkit::TextStyle style_;
};

class Ratings final : public toolkit::StatelessComponent, public presenter::knowledge_entity::RatingsContent {
 public:
  struct Args {
    std::string contentRating{};
    toolkit::Color badgeColor{};
    toolkit::TextStyle badgeTextStyle{};
    std::optional<double> normalizedScore{};
    std::string ratingSource{};
    std::string ratingText{};
    toolkit::KeyRef key{};
  };
  explicit Ratings(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  // "<text> <source>", or empty without a text.
  std::string ratingLine() const;
  // The header shows ratings only with a source.
  bool hasContent() const override { return !args_.ratingSource.empty(); }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

class AnimatedSideImage final : public toolkit::StatelessComponent {
 public:
  static constexpr toolkit::Duration kDuration = std::chrono::milliseconds(750);
  // The picture's size at t (0: shelves shown, 1: hidden).
  static toolkit::Size sizeAt(double t) { return {193.43 + 102.57 * t, 240 + 192 * t}; }

  AnimatedSideImage(std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier,
                    presenter::ImageItem imageItem, std::string entityToken, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        hideShelvesNotifier_(std::move(hideShelvesNotifier)),
        imageItem_(std::move(imageItem)),
        entityToken_(std::move(entityToken)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier_;
  presenter::ImageItem imageItem_;
  std::string entityToken_;
};

namespace internal {

class AnimatedWidgetBuilder {
 public:
  // Reads the duration of the sequence above `context` (zero without one).
  explicit AnimatedWidgetBuilder(toolkit::BuildContext& context);
  toolkit::ComponentRef build(toolkit::KeyRef key, toolkit::ComponentRef child);
  toolkit::Duration sequenceDuration() const { return sequenceDuration_; }

 private:
  presenter::FadeInSlideUpAnimationSequencer sequencer_{FadeInSlideUpTimeline::kFirstDelay};
  toolkit::Duration sequenceDuration_{};
};

}  // namespace internal

enum class LoadedImageState { inProgress, succeeded, failed };
// "LoadedImageState.inProgress" and so on.
std::string ToString(LoadedImageState state);

class PreloadedImageBuilder final : public toolkit::StatefulComponent {
 public:
  using ContentBuilder = std::function<toolkit::ComponentRef(
      toolkit::BuildContext& context, const std::shared_ptr<const toolkit::ImageView>& image, LoadedImageState state)>;
  PreloadedImageBuilder(std::string url, ContentBuilder builder, toolkit::Size size, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), url_(std::move(url)), builder_(std::move(builder)), size_(size) {}
  const std::string& url() const { return url_; }
  const ContentBuilder& builder() const { return builder_; }
  toolkit::Size size() const { return size_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::string url_;
  ContentBuilder builder_;
  toolkit::Size size_;
};

}  // namespace dockui::features::answers::knowledge_answers
