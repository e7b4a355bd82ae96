/*
 * Lays out a horizontally scrolling row of image cards and keeps it standing at the list's
 * first-shown image. The carousel's state owns a scroll controller whose start offset is worked
 * out from the stated card widths and the screen width, then corrected after layout until the list
 * really stands there. Paging and taps go through a shared callbacks object: the state fills in
 * the two scrolls when it starts, while the card's open callback is looked up when the tap comes.
 * A card draws its thumbnail, optional badge, source name and title, flies as a hero, and logs
 * taps together with a measure of how large its preview appeared.
 */
#include "dockui/features/cards/image_search/image_carousel.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"
#include "dockui/features/cards/image_search/carousel_geometry.h"
#include "dockui/features/cards/image_search/image_models.h"
#include "dockui/features/cards/image_search/layout.h"
#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::image_search {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using ::orrindale::api::client_op::ui::ImageItem;

constexpr presenter::ThemeResource<toolkit::Color> kBadgeIcon{.light = toolkit::Color(0xFF80868B),
                                                              .dark = toolkit::Color(0xFF9AA0A6)};
// Alpha 0xE6 is 230 of 255, so about 90 % opaque: the picture shows through faintly while the text
// stays readable.
constexpr presenter::ThemeResource<toolkit::Color> kBadgeBackground{.light = toolkit::Color(0xE6FFFFFF),
                                                                    .dark = toolkit::Color(0xE6000000)};
// The three glyphs are code points in the toolkit's standard icon font and mean nothing in another
// font family.
constexpr int kVideoGlyph = 0xE037;
constexpr int kProductGlyph = 0xE54E;
constexpr int kRecipeGlyph = 0xE56C;
// Share of the screen width moved by one paging step. On a 1280 wide screen that is 1152, which
// leaves 128 of the previous view visible for orientation.
constexpr double kScrollFraction = 0.9;

// Decelerating curve: it starts at full speed and eases to a stop. The shared instance is built on
// first use, so it does not depend on static initialization order.
const toolkit::CurveRef& ScrollCurve() {
  static const toolkit::CurveRef curve = std::make_shared<toolkit::Cubic>(0, 0, 0.58, 1);
  return curve;
}

// Symmetric curve, slow at both ends, used to fade a loaded picture in over its placeholder.
const toolkit::CurveRef& FadeCurve() {
  static const toolkit::CurveRef curve = std::make_shared<toolkit::Cubic>(0.33, 0, 0.67, 1);
  return curve;
}

// Falls back to 1.0 without media data, so that sizes multiplied by the ratio stay unscaled
// instead of becoming zero.
double DevicePixelRatio(toolkit::BuildContext& context) {
  const toolkit::MediaQueryData* data = toolkit::MediaQuery::MaybeOf(context);
  return data ? data->devicePixelRatio : 1.0;
}

// Falls back to 0 without media data; a paging step is then 0 long and the carousel stays where it
// is.
double ScreenWidth(toolkit::BuildContext& context) {
  const toolkit::MediaQueryData* data = toolkit::MediaQuery::MaybeOf(context);
  return data ? data->size.width : 0.0;
}

// Counts UTF-16 code units after stripping white space at both ends, not bytes: " Café " gives 4
// although its trimmed UTF-8 form takes 5 bytes, and a character outside the basic plane counts as
// 2.
int TrimmedLength(const std::string& text) { return icu::UnicodeString::fromUTF8(text).trim().length(); }

std::string Text(toolkit::BuildContext& context, const std::string& english) {
  return shell::deployment::messages::messageOr(english, english, {}, ferrane::I18n::localeOf(context));
}

// One width per image in list order, from the same cardWidth call that sizes the card itself. The
// two must stay in step, or the offsets computed from these widths would no longer meet the cards'
// edges.
std::vector<double> CardWidths(const isproto::ImageList& list) {
  std::vector<double> widths;
  widths.reserve(list.images_size());
  for (const auto& entry : list.images()) widths.push_back(cardWidth(entry.data().thumbnail()));
  return widths;
}

// The badge over a card's image, or null without one.
ComponentRef Badge(toolkit::BuildContext& context, const ImageItem& item) {
  const auto& search = item.annotations().search();
  int glyph = 0;
  std::string text;
  // The text is the running time for a video and a localized word for the other two kinds. A video
  // without a duration still gets its badge, with the icon alone.
  switch (badgeOf(item.annotations())) {
    case CardBadge::kVideo:
      glyph = kVideoGlyph;
      text = search.video().duration();
      break;
    case CardBadge::kProduct:
      glyph = kProductGlyph;
      text = Text(context, "Product");
      break;
    case CardBadge::kRecipe:
      glyph = kRecipeGlyph;
      text = Text(context, "Recipe");
      break;
    case CardBadge::kNone:
      // Callers must test for null before placing the badge; the item's build then leaves the
      // layer out.
      return nullptr;
  }
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  ComponentRef row = toolkit::Row::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {toolkit::Icon::Make({.icon = {.codePoint = glyph, .fontFamily = toolkit::kStandardIconFontFamily},
                                         .size = 14,
                                         .color = kBadgeIcon.extractFrom(theme)}),
                    Make<toolkit::SizedBox>(7.0, std::nullopt),
                    toolkit::Text::Make(text, answers::knowledge_answers::layout::checkWebsiteTextStyle(theme))}});
  // Rounded only at the corner that faces the picture.
  toolkit::BoxDecoration decoration;
  decoration.color = kBadgeBackground.extractFrom(theme);
  decoration.borderRadius = toolkit::BorderRadius::Only({}, toolkit::Radius::Circular(7), {}, {});
  return toolkit::Container::Make({.padding = toolkit::EdgeInsets{.left = 12, .top = 7, .right = 9, .bottom = 7},
                                   .decoration = std::move(decoration),
                                   .child = std::move(row)});
}

// Holds the scroll position across rebuilds. The controller is tied to one screen width and is
// replaced, not adjusted, when that width changes.
class CarouselState final : public toolkit::StateOf<ImageSearchCarouselWidget> {
 public:
  void initState() override {
    shown_ = component().args().list->firstshownimageindex();
    // The callbacks object is shared and can outlive this state, so each closure holds a weak
    // token and checks it before touching `this`. After dispose the scrolls are still callable but
    // do nothing.
    if (const auto& callbacks = component().args().callbacks) {
      std::weak_ptr<bool> alive = alive_;
      callbacks->scrollLeft = [this, alive] {
        if (alive.lock()) scrollBy(-kScrollFraction);
      };
      callbacks->scrollRight = [this, alive] {
        if (alive.lock()) scrollBy(kScrollFraction);
      };
    }
  }

  void didUpdateComponent(const toolkit::Component&) override {
    const int index = component().args().list->firstshownimageindex();
    // Only a changed first-shown index moves the carousel. A rebuild with the same index, even
    // with other images, leaves the user's scroll position alone.
    if (index == shown_) return;
    shown_ = index;
    // Not built yet, so there is nothing to move: build creates the controller from the current
    // index.
    if (controller_ == nullptr) return;
    const double target = firstShownOffset(index, CardWidths(*component().args().list), width_);
    if (!controller_->hasClients()) {
      // Not laid out yet: the list starts there instead.
      controller_ = std::make_shared<toolkit::ScrollController>(target);
      // Settling that was scheduled for the replaced controller stops by itself, since it compares
      // controllers, so the new one needs its own round.
      settleStart(kStartAttempts);
      return;
    }
    // Jumps without animation, and skips the jump when the list already stands at the target.
    if (controller_->offset() != target) controller_->jumpTo(target);
  }

  // This is the only strong reference to the token, so dropping it turns the paging closures and
  // pending frame callbacks into no-ops at once.
  void dispose() override { alive_.reset(); }

  ComponentRef build(toolkit::BuildContext& context) override {
    const Ref& list = component().args().list;
    const double width = ScreenWidth(context);
    // The controller is made here because the width is only known from the context. The null test
    // is needed besides the width test: without media data the width is 0, equal to the initial
    // `width_`. A new width starts the carousel over at the first-shown image.
    if (controller_ == nullptr || width != width_) {
      width_ = width;
      controller_ = std::make_shared<toolkit::ScrollController>(
          firstShownOffset(list->firstshownimageindex(), CardWidths(*list), width_));
      settleStart(kStartAttempts);
    }
    std::shared_ptr<ImageSearchCarouselCallbacks> callbacks = component().args().callbacks;
    return toolkit::ListView::Separated(
        {.scrollDirection = toolkit::Axis::kHorizontal,
         .controller = controller_,
         .padding = toolkit::EdgeInsets{.left = kCarouselSidePadding,
                                        .top = component().args().topPadding,
                                        .right = kCarouselSidePadding},
         .itemCount = list->images_size(),
         .itemBuilder = [list, callbacks](toolkit::BuildContext&, int index) -> ComponentRef {
           // The closures capture the list and callbacks by value instead of `this`, so they do
           // not depend on the state's lifetime. `openImageDetail` is read at tap time and may
           // therefore be set after the card was built.
           return Make<ImageSearchItemWidget>(index, list->images(index), [callbacks, index] {
             if (callbacks && callbacks->openImageDetail) callbacks->openImageDetail(index);
           });
         },
         .separatorBuilder = [](toolkit::BuildContext&, int) -> ComponentRef {
           return Make<toolkit::SizedBox>(kCardSpacing, std::nullopt);
         }});
  }

 private:
  using Ref = ferrane::Ref<isproto::ImageList>;

  // The list measures its cards only as it lays them out, so its first layout
  // can hold it short of a start further along: after each frame it is moved
  // on to the first-shown offset, which the stated card sizes give exactly,
  // until it stands there.
  static constexpr int kStartAttempts = 4;
  // Schedules one check after the frame and repeats with one attempt fewer. If the first layout
  // holds the list at 900 with a target of 2400, the check jumps to 2400 and looks again after the
  // next frame with 3 attempts left. The limit ends the loop when the target cannot be reached,
  // for instance because the list is too short.
  void settleStart(int attempts) {
    if (attempts <= 0) return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<toolkit::ScrollController> weak = controller_;
    toolkit::Binding::instance().frameClock().addPostFrameCallback([this, alive, weak, attempts](toolkit::Duration) {
      auto controller = weak.lock();
      // Stops when the state is disposed or the controller was replaced meanwhile; otherwise an
      // outdated round would work against the newer one.
      if (!alive.lock() || controller == nullptr || controller != controller_) return;
      // Not attached yet: this frame uses up an attempt and the next one tries again.
      if (!controller->hasClients()) return settleStart(attempts - 1);
      // Recomputed on each attempt, so an index or list that changed between frames is followed.
      const double target = firstShownOffset(shown_, CardWidths(*component().args().list), width_);
      if (controller->offset() == target) return;
      controller->jumpTo(target);
      settleStart(attempts - 1);
    });
  }

  // Negative fractions go left, positive ones right. From offset 300 on a 1280 wide screen, 0.9
  // heads for 300 + 1152 = 1452. Before the first layout there is no position to move and the call
  // is ignored.
  void scrollBy(double fraction) {
    if (controller_ == nullptr || !controller_->hasClients()) return;
    controller_->animateTo(controller_->offset() + fraction * width_, toolkit::Milliseconds(200), ScrollCurve())
        .detach();
  }

  std::shared_ptr<toolkit::ScrollController> controller_;
  // Screen width the controller's start was computed for, and the length that a paging fraction
  // refers to.
  double width_ = 0;
  // First-shown index last taken from the list; updates are compared with it and settling aims at
  // it.
  int shown_ = 0;
  // Lifetime token: only its existence counts, the bool's value is never read.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<toolkit::State> ImageSearchCarouselWidget::createState() const {
  return std::make_unique<CarouselState>();
}

// The key follows the position, not the image: the card at index 3 is "ImageSearchItem3" whichever
// entry it shows.
ImageSearchItemWidget::ImageSearchItemWidget(int index, isproto::ImageEntry entry, std::function<void()> onTap)
    : StatelessComponent(toolkit::MakeValueKey("ImageSearchItem" + std::to_string(index))),
      index_(index),
      entry_(std::move(entry)),
      onTap_(std::move(onTap)) {}

ComponentRef ImageSearchItemWidget::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const ImageItem& data = entry_.data();
  const double width = cardWidth(data.thumbnail());
  const double ratio = DevicePixelRatio(context);
  // An id path of exactly one step marks a search result; any other length is labelled as a
  // related image.
  const std::string label =
      Text(context, zorvetIdPath(entry_.id()).size() == 1 ? "Image search result" : "Related image");

  ComponentRef image = presenter::getImageForProto(&data.thumbnail(), {.cacheWidth = static_cast<int>(width),
                                                                       .devicePixelRatio = ratio,
                                                                       .fit = toolkit::BoxFit::kCover,
                                                                       .height = kCardHeight,
                                                                       .semanticLabel = label,
                                                                       .width = width});
  // Only a real image view can be wrapped with the fade, placeholder and timeout; whatever else
  // the lookup returns is shown as it is.
  if (auto view = std::dynamic_pointer_cast<const toolkit::ImageView>(image)) {
    image = Make<presenter::TLImage>(presenter::TLImage::Args{.image = view,
                                                             .fadeInDuration = toolkit::Milliseconds(350),
                                                             .fadeInCurve = FadeCurve(),
                                                             .placeholder = Make<presenter::TLPulsingAnimationWidget>(),
                                                             .timeout = toolkit::Seconds(60)});
  }
  // The card keeps its stated width with the frame inside, so that the
  // carousel's offsets follow from the stated sizes alone.
  auto framed = [image, width](bool shadow) -> ComponentRef {
    return Make<toolkit::SizedBox>(
        width, kCardHeight,
        Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{.child = image,
                                                                    .borderSide = toolkit::BorderSide::None(),
                                                                    .padding = toolkit::EdgeInsets::All(4),
                                                                    .hasShadow = shadow,
                                                                    .borderRadius = 16,
                                                                    .clipChild = true}));
  };
  // Later layers are painted over earlier ones, so the card has to come before the badge.
  std::vector<ComponentRef> layers = {framed(true)};
  if (ComponentRef badge = Badge(context, data)) {
    // The offset of 4 equals the card's inner padding, which puts the badge in the picture's
    // corner and not on the frame.
    layers.push_back(toolkit::Positioned::Make({.left = 4, .bottom = 4, .child = std::move(badge)}));
  }
  // The tag is the entry's id, not its index, so the transition pairs up the same image on both
  // sides even when their positions differ.
  ComponentRef imageArea = Make<presenter::HeroTransition>(presenter::HeroTransition::Args{
      .child = Make<toolkit::ExcludeSemantics>(toolkit::Stack::Make({.children = std::move(layers)})),
      .tag = entry_.id().ShortDebugString(),
      .viewTransition = presenter::ViewTransitionType::crossfade,
      // In flight the picture goes alone, without badge or shadow.
      .overlayBuilder = [flying = framed(false)](toolkit::Size, toolkit::Offset,
                                                 const std::shared_ptr<toolkit::AnimationController>&) {
        return flying;
      }});

  ComponentRef sourceName = Make<toolkit::Padding>(
      toolkit::EdgeInsets{.left = 4, .top = 16, .right = 4},
      toolkit::Text::Make(toolkit::Text::Args{.text = data.attribution().sourcename(),
                                              .style = layout::visitLinkTextStyle(theme),
                                              .maxLines = 1,
                                              .overflow = toolkit::TextOverflow::kEllipsis}));
  ComponentRef sourceTitle = Make<toolkit::Padding>(
      toolkit::EdgeInsets{.left = 4, .top = 8, .right = 4},
      toolkit::Text::Make(toolkit::Text::Args{.text = data.attribution().sourcetitle(),
                                              .style = shopping_list::Layout::queryCandidateTextStyle(theme),
                                              .maxLines = 4,
                                              .overflow = toolkit::TextOverflow::kEllipsis,
                                              .key = toolkit::MakeValueKey("ImageTitle")}));
  ComponentRef column = Make<toolkit::SizedBox>(
      width, std::nullopt,
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                             .children = {imageArea, sourceName, sourceTitle}}));

  // Derived from the full image's ratio, whereas the card is sized from the thumbnail, so the
  // logged width can differ from the card's width.
  const double shownWidth = std::round(kCardHeight * cardRatio(data.image()));
  const logs::RenderedResultPreviewSize preview = renderedPreviewSize(data, kCardHeight, shownWidth, true, ratio);
  // Copied into locals so that the builder below captures values and not `this`, which may be gone
  // when the tap arrives.
  std::function<void()> onTap = onTap_;
  const std::string logName = "ImageSearchItem(" + std::to_string(index_) + ")";
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kImageCardVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [column, onTap, logName](const visualelements::VisualElementController& ve) -> ComponentRef {
            // The tap is logged before the handler runs, so it is recorded ahead of anything the
            // handler opens, and also when there is no handler. The returned future is already
            // complete.
            presenter::TLInkWell::OnTap tap = [ve, onTap]() -> toolkit::Future<void> {
              visualelements::logTap(ve);
              if (onTap) onTap();
              return toolkit::MakeFuture();
            };
            // Merging makes the card a single button for assistive technology instead of separate
            // texts. The transparent material gives the ink well a surface to draw its ripple on
            // without hiding the card.
            return Make<toolkit::MergeSemantics>(toolkit::Semantics::Make(
                {.button = true},
                toolkit::Material::Make(
                    {.type = toolkit::MaterialType::kTransparency,
                     .child = Make<presenter::TLInkWell>(column, logName, presenter::TLInkWell::Args{.onTap = tap})})));
          },
          .elementIndex = index_,
          .extensions = {visualelements::veMetadata(logs::renderedResultPreviewSize, preview)}});
}

// Rebuilds the carousel in place whenever the listenable's value changes. Its state is kept, so a
// new list arrives there as an update and moves the carousel only if the first-shown index
// differs.
ComponentRef relatedImagesCarouselOf(const std::shared_ptr<toolkit::ValueListenable<isproto::ImageList>>& list,
                                     const std::shared_ptr<ImageSearchCarouselCallbacks>& callbacks) {
  return Make<toolkit::ValueListenableBuilder<isproto::ImageList>>(
      list, [callbacks](toolkit::BuildContext&, const isproto::ImageList& value, const ComponentRef&) -> ComponentRef {
        return Make<ImageSearchCarouselWidget>(ImageSearchCarouselWidget::Args{
            .list = ferrane::Ref<isproto::ImageList>::Frozen(value), .callbacks = callbacks, .topPadding = 24});
      });
}

logs::RenderedResultPreviewSize renderedPreviewSize(const ImageItem& item, double height, double width,
                                                    bool countSnippet, double devicePixelRatio) {
  logs::RenderedResultPreviewSize preview;
  // Both texts are trimmed separately and added: " News " and "Apple pie" give 4 + 9 = 13. Without
  // `countSnippet` the length is reported as 0.
  preview.set_snippettextshown(countSnippet ? TrimmedLength(item.attribution().sourcename()) +
                                                  TrimmedLength(item.attribution().sourcetitle())
                                            : 0);
  // The ratio enters twice because both sides scale with it, giving an area in physical pixels. A
  // 200 × 150 preview is 30000 at ratio 1, hence STANDARD, but 120000 at ratio 2, hence LARGE.
  // Exactly 50000 is still STANDARD, and an area of 0 gives NONE.
  const double shown = height * width * devicePixelRatio * devicePixelRatio;
  preview.set_maxthumbnailshown(shown > 50000  ? logs::DocPreviewRestrictionsPayload::LARGE
                                : shown > 0    ? logs::DocPreviewRestrictionsPayload::STANDARD
                                               : logs::DocPreviewRestrictionsPayload::NONE);
  return preview;
}

}  // namespace dockui::features::cards::image_search
