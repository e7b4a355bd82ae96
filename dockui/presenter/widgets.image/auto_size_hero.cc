/*
 * Shows a network picture in a card that is also the child of a hero, and builds a stack of two
 * cards for the flight. Layout drives the URL: the layout builder runs adapt() first, and the
 * cards then read the result through url(). The flight builder works on the same state, so the
 * flying cards ask for the URL that was fixed at layout.
 */
#include "dockui/presenter/widgets.image/auto_size_hero.h"

#include <cmath>

#include "dockui/presenter/widgets.image/image_url_sizing.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/navigation/hero.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::presenter {

namespace {

using toolkit::ComponentRef;

// Fills the box and lets the overflow be cropped, so a picture of any aspect ratio leaves no empty
// bands in its card.
std::shared_ptr<const toolkit::ImageView> Covering(const std::string& url) {
  return toolkit::ImageView::Make(toolkit::NetworkImage::Make(url), {.drawing = {.fit = toolkit::BoxFit::kCover}});
}

}  // namespace

const toolkit::KeyRef& AutoSizeHero::FlightFadeKey() {
  // The static is made on the first call, and later calls return the same key object, so a lookup
  // by key finds the fade.
  static const toolkit::KeyRef key = toolkit::MakeValueKey("AutoSizeHero.flightFade");
  return key;
}

namespace {

class AutoSizeHeroState final : public toolkit::StateOf<AutoSizeHero> {
 public:
  ComponentRef build(toolkit::BuildContext&) override {
    const auto& args = component().args();
    return toolkit::Hero::Make(
        {.tag = args.heroTag,
         .child = toolkit::Make<toolkit::LayoutBuilder>(
             [this](toolkit::BuildContext& context, const toolkit::BoxConstraints& constraints) {
               // Has to come before destinationCard(): until the URL is adapted, url() falls back
               // to the one in the arguments, and the card would request that picture first.
               adapt(context, constraints);
               return destinationCard();
             }),
         .flightShuttleBuilder =
             [this](toolkit::BuildContext&, toolkit::AnimationRef<double> animation, toolkit::HeroFlightDirection,
                    toolkit::BuildContext&, toolkit::BuildContext&) {
               // Only the destination fades. The source card stays fully drawn beneath it, so the
               // background does not show through halfway. The flight direction is ignored, and
               // both directions get the same stack.
               auto destination =
                   toolkit::Make<toolkit::FadeTransition>(animation, destinationCard(), AutoSizeHero::FlightFadeKey());
               return toolkit::Make<toolkit::Stack>(
                   toolkit::Stack::Args{.children = {sourceCard(), std::move(destination)}});
             },
         .transitionOnUserGestures = false});
  }

 private:
  // The adapted URL is fixed at the first layout.
  void adapt(toolkit::BuildContext& context, const toolkit::BoxConstraints& constraints) {
    // Later layouts with other constraints return here, so a resize does not request another
    // picture. An image-serving URL first laid out at 200 × 100 with ratio 2 asks for 400 × 200
    // and keeps that.
    if (adaptedUrl_) return;
    const auto* media = toolkit::MediaQuery::MaybeOf(context);
    const double ratio = media ? media->devicePixelRatio : 1.0;
    const toolkit::Size biggest(constraints.maxWidth, constraints.maxHeight);
    // Unbounded constraints give no size to ask for: the URL stays as it is.
    const bool bounded = std::isfinite(biggest.width) && std::isfinite(biggest.height);
    adaptedUrl_ = bounded ? adaptUrl(component().args().url, ratio, biggest) : component().args().url;
  }
  const std::string& url() const { return adaptedUrl_ ? *adaptedUrl_ : component().args().url; }

  // The thumbnail is used as given, without adapting it; only the fallback to url() carries the
  // adapted size.
  std::shared_ptr<const toolkit::ImageView> heroPicture() const {
    const auto& thumbnail = component().args().thumbnailUrl;
    return Covering(thumbnail.empty() ? url() : thumbnail);
  }

  ComponentRef card(double radius, ComponentRef child) const {
    return toolkit::Make<TLThemedCard>(TLThemedCard::Args{.child = std::move(child),
                                                          .color = component().args().color,
                                                          .padding = toolkit::EdgeInsets::All(4),
                                                          .hasShadow = true,
                                                          .borderRadius = radius,
                                                          .clipChild = true,
                                                          .useMaterial = false});
  }

  ComponentRef destinationCard() const {
    // With a thumbnail, the placeholder is the picture that the source card shows, so the image is
    // already there while the large one loads. The casts give both branches of the conditional one
    // type.
    ComponentRef placeholder = component().args().thumbnailUrl.empty()
                                   ? ComponentRef(toolkit::Make<TLPulsingAnimationWidget>())
                                   : ComponentRef(heroPicture());
    return card(component().cornerRadius(),
                toolkit::Make<TLImage>(TLImage::Args{.image = Covering(url()), .placeholder = placeholder}));
  }

  ComponentRef sourceCard() const {
    auto picture = toolkit::Make<TLImage>(
        TLImage::Args{.image = heroPicture(), .placeholder = toolkit::Make<TLPulsingAnimationWidget>()});
    // This radius belongs to the source card only; the destination card takes cornerRadius().
    return card(16, std::move(picture));
  }

  // Empty until the first layout.
  std::optional<std::string> adaptedUrl_;
};

}  // namespace

std::unique_ptr<toolkit::State> AutoSizeHero::createState() const { return std::make_unique<AutoSizeHeroState>(); }

}  // namespace dockui::presenter
