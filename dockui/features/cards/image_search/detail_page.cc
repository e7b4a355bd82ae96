/*
 * Lays out one image's detail page as a vertical list: annotations on the left, the picture on the
 * right and, when there are any, the related images below. One height derived from the screen
 * bounds the picture, sets the least height of the annotations and feeds the plan that chooses
 * between thumbnail and full image. The page controller here condenses the state of its scroll
 * positions into one status. The related images listen to that status and hold a newly arrived
 * list back until the pages are idle, so the carousel is not refilled during a swipe.
 */
#include "dockui/features/cards/image_search/detail_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"
#include "dockui/features/cards/image_search/layout.h"
#include "dockui/features/cards/image_search/localizations.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/framework/ref.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/visualelements/ve_types.h"
#include "logs.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::image_search {

namespace {

using ::orrindale::api::client_op::ui::ImageItem;
using ::orrindale::api::core_types::Image;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

// Used around the row and again as the gap between its two columns.
constexpr double kPageMargin = 44;
constexpr double kScreenTopInset = 44;
constexpr double kRelativeHeightFactor = 0.8;
constexpr double kVisitIconSize = 24;
constexpr double kRatingStarSize = 28;
constexpr double kRatingSpacing = 8;
constexpr char kVideoIcon[] = "assets/ic_video.svg";
constexpr char kVisitIcon[] = "assets/ic_visit.svg";
constexpr char kSeparator[] = " | ";
constexpr char kOutcomeSeparator[] = " · ";

// Gives the child a semantics node of its own, so it is announced apart from its neighbours.
ComponentRef OneNode(ComponentRef child) {
  return toolkit::Semantics::Make({.container = true}, std::move(child));
}

ComponentRef Margin(EdgeInsets insets, ComponentRef child) {
  return Make<toolkit::Padding>(insets, std::move(child));
}

// Width over height, with 1.0 for an image that states no usable size; this also keeps callers
// from dividing by zero. The cast comes before the division, so 800 by 600 gives 1.33 and not 1.
double RatioOf(const Image& image) {
  if (image.width() <= 0 || image.height() <= 0) return 1.0;
  return static_cast<double>(image.width()) / image.height();
}

// The style textWithMargin() falls back on when its caller gives none.
toolkit::TextStyle DefaultLineStyle() {
  return {.color = toolkit::Color(0xFF80868B),
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = 20,
          .fontWeight = 400,
          .height = 1.2};
}

ComponentRef RatingBar(double rating, const std::string& label, const presenter::TLTheme& theme) {
  return Make<presenter::LabeledRatingBar>(presenter::LabeledRatingBar::Args{.rating = rating,
                                                                              .label = label,
                                                                              .iconSize = kRatingStarSize,
                                                                              .spacing = kRatingSpacing,
                                                                              .textStyle = answers::knowledge_answers::layout::ratingTextStyle(theme)});
}

// The lines of a recipe: its rating, time and yield, description and
// ingredients, each shown only when given.
std::vector<ComponentRef> RecipeLines(const ::zorvet::quarterdek::api::v1::common::images::Recipe& recipe,
                                      const presenter::TLTheme& theme, const ImageSearchLocalizations& texts) {
  // Stays empty when the recipe has none of these fields; the annotations then end with the visit
  // link.
  std::vector<ComponentRef> lines;
  if (recipe.has_starsrating()) {
    // A rating without a review count is still drawn, with an empty label.
    lines.push_back(RatingBar(recipe.starsrating(),
                              recipe.has_reviewcount() ? texts.engagementCount(recipe.reviewcount()) : std::string(),
                              theme));
  }
  // The pieces are gathered first so that the separator lands only between two of them: a time of
  // "30 min" without a yield reads just "30 min".
  std::vector<std::string> outcome;
  if (recipe.has_time()) outcome.push_back(recipe.time());
  if (recipe.has_yield()) outcome.push_back(texts.recipeYield(recipe.yield()));
  std::string outcomeText;
  for (const std::string& piece : outcome) {
    if (!outcomeText.empty()) outcomeText += kOutcomeSeparator;
    outcomeText += piece;
  }
  // Tests the joined text and not the fields, so a time that is present but empty adds no blank
  // line.
  if (!outcomeText.empty()) {
    lines.push_back(
        textWithMargin(outcomeText, {.maxLines = 2, .textStyle = answers::knowledge_answers::layout::contentTextStyle(theme), .topMargin = 4}));
  }
  if (recipe.has_description()) lines.push_back(textWithMargin(recipe.description(), {.maxLines = 2, .topMargin = 4}));
  // Heading and list depend on the same test, so the heading never stands over nothing.
  if (recipe.ingredient_size() > 0) {
    lines.push_back(textWithMargin(texts.text("Ingredients"),
                                   {.textStyle = answers::knowledge_answers::layout::recipeTitleTextStyle(theme), .topMargin = 16}));
    // Joined into a single text so that the limit of four lines holds for the whole list: of six
    // short ingredients at most four lines show, and a long one that wraps uses up more than one.
    std::string ingredients;
    for (const std::string& ingredient : recipe.ingredient()) {
      if (!ingredients.empty()) ingredients += "\n";
      ingredients += ingredient;
    }
    lines.push_back(textWithMargin(ingredients, {.maxLines = 4, .topMargin = 8}));
  }
  return lines;
}

// Puts related lines under one shared gap of 24. The result is a single component, so the entry
// animation treats the group as one step.
ComponentRef Group(std::vector<ComponentRef> lines) {
  return Margin(EdgeInsets::LTRB(0, 24, 0, 0),
                toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                       .children = std::move(lines)}));
}

// The lines of a video: who uploaded it and when, its counts and its
// description.
std::vector<ComponentRef> VideoLines(const ::zorvet::quarterdek::api::v1::common::images::Video& video,
                                     const ImageSearchLocalizations& texts) {
  std::vector<ComponentRef> lines;
  // Collected apart from the counts, so a missing author or date leaves no empty group and no
  // stray gap.
  std::vector<ComponentRef> upload;
  if (video.has_author()) upload.push_back(textWithMargin(texts.uploadedBy(video.author())));
  if (video.has_uploaddate()) upload.push_back(textWithMargin(texts.videoUploadDate(video.uploaddate())));
  if (!upload.empty()) lines.push_back(Group(std::move(upload)));
  std::vector<ComponentRef> counts;
  if (video.has_viewcount()) {
    // The text helper gets both the raw count and its formatted form; the likes and comments below
    // work the same way.
    counts.push_back(textWithMargin(texts.viewsCount(video.viewcount(), texts.engagementCount(video.viewcount()))));
  }
  if (video.has_likescount()) {
    counts.push_back(textWithMargin(texts.likesCount(video.likescount(), texts.engagementCount(video.likescount()))));
  }
  if (video.has_commentcount()) {
    counts.push_back(
        textWithMargin(texts.commentsCount(video.commentcount(), texts.engagementCount(video.commentcount()))));
  }
  if (!counts.empty()) lines.push_back(Group(std::move(counts)));
  if (video.has_description()) lines.push_back(textWithMargin(video.description(), {.maxLines = 2, .topMargin = 24}));
  return lines;
}

// The lines of a product: its rating, the price line with the pricing
// notice, and its description.
std::vector<ComponentRef> ProductLines(const ::zorvet::quarterdek::api::v1::common::images::Product& product,
                                       const presenter::TLTheme& theme, const ImageSearchLocalizations& texts) {
  std::vector<ComponentRef> lines;
  if (product.has_starsrating()) {
    lines.push_back(RatingBar(product.starsrating(),
                              product.has_reviewcount() ? texts.engagementCount(product.reviewcount()) : std::string(),
                              theme));
  }
  // Gathered before drawing because price, stock and brand can each be missing, and the separators
  // depend on which remain.
  std::vector<toolkit::InlineSpanRef> pieces;
  // An amount without a currency is not shown. The formatter may also return nothing, in which
  // case the price is left out while stock and brand still appear.
  if (product.has_pricevalue() && product.has_pricecurrency()) {
    if (std::optional<std::string> price = texts.productPrice(product.pricevalue(), product.pricecurrency())) {
      pieces.push_back(toolkit::TextSpan::Make({.text = *price, .style = answers::knowledge_answers::layout::contentTextStyle(theme)}));
    }
  }
  // Presence and value are separate questions here: an unset field says nothing about stock, while
  // a field set to false reads "Out of stock".
  if (product.has_availability()) {
    pieces.push_back(product.availability()
                         ? toolkit::TextSpan::Make({.text = texts.text("In stock"), .style = answers::knowledge_answers::layout::inStockTextStyle(theme)})
                         : toolkit::TextSpan::Make(
                               {.text = texts.text("Out of stock"), .style = answers::knowledge_answers::layout::outOfStockTextStyle(theme)}));
  }
  // Tested for being empty and not for presence, so a brand sent as an empty text counts as
  // missing.
  if (!product.brand().empty()) {
    pieces.push_back(toolkit::TextSpan::Make({.text = product.brand(), .style = answers::knowledge_answers::layout::contentTextStyle(theme)}));
  }
  if (!pieces.empty()) {
    std::vector<toolkit::InlineSpanRef> spans;
    for (auto& piece : pieces) {
      // Puts the separator before each piece except the first, so three pieces become five spans.
      if (!spans.empty()) {
        spans.push_back(toolkit::TextSpan::Make({.text = kSeparator, .style = answers::knowledge_answers::layout::contentTextStyle(theme)}));
      }
      spans.push_back(std::move(piece));
    }
    // The content is in the span tree because the pieces differ in style, and the plain text stays
    // empty. One text with one line also lets the ellipsis cut the row as a whole.
    lines.push_back(toolkit::Text::Make({.text = {},
                                         .maxLines = 1,
                                         .overflow = toolkit::TextOverflow::kEllipsis,
                                         .textSpan = toolkit::TextSpan::Make({.children = std::move(spans)})}));
    // Tied to the line above as a whole, so it appears even when that line has only a brand or a
    // stock note.
    lines.push_back(textWithMargin(texts.text("Check website for latest pricing"),
                                   {.textStyle = answers::knowledge_answers::layout::checkWebsiteTextStyle(theme)}));
  }
  if (product.has_description()) lines.push_back(textWithMargin(product.description(), {.maxLines = 3, .topMargin = 24}));
  return lines;
}

// Sorts the picture by its area in physical pixels, hence the ratio squared. 300 by 200 at ratio 1
// is 60000 and counts as LARGE; 100 by 100 at ratio 2 is 40000 and counts as STANDARD. Exactly
// 50000 is still STANDARD, and an area of zero is NONE.
logs::RenderedResultPreviewSize PreviewSize(double height, double width, double devicePixelRatio) {
  logs::RenderedResultPreviewSize preview;
  preview.set_snippettextshown(0);
  const double shown = height * width * devicePixelRatio * devicePixelRatio;
  preview.set_maxthumbnailshown(shown > 50000 ? logs::DocPreviewRestrictionsPayload::LARGE
                                : shown > 0   ? logs::DocPreviewRestrictionsPayload::STANDARD
                                              : logs::DocPreviewRestrictionsPayload::NONE);
  return preview;
}

// The picture of an image message as a kit image element; an empty box for a
// message whose element is no image (an SVG or vector asset).
std::shared_ptr<const toolkit::ImageView> ImageViewOf(const Image* image, const presenter::ProtoImageArgs& args) {
  // Tries the arguments as given and retries once without the decode height if they are rejected.
  // An error from the second try is not caught and reaches the caller.
  ComponentRef element;
  try {
    element = presenter::getImageForProto(image, args);
  } catch (const toolkit::ArgumentError&) {
    // The decode height cut to a whole number can stray from the stated
    // ratio on a tiny image; the width alone then sets the decode size.
    presenter::ProtoImageArgs widthOnly = args;
    widthOnly.cacheHeight.reset();
    element = presenter::getImageForProto(image, widthOnly);
  }
  // The loader may return another kind of element, which the cast turns into null; the picture for
  // a null image then takes its place.
  auto view = std::dynamic_pointer_cast<const toolkit::ImageView>(element);
  if (view != nullptr) return view;
  return std::dynamic_pointer_cast<const toolkit::ImageView>(presenter::getImageForProto(nullptr, args));
}

// The page's image: the thumbnail alone when it is good enough, else the full
// image decoded at the size it is shown with the thumbnail as placeholder;
// between 215 and 500 wide and 215 and h high at the image's ratio.
class PrimaryImage final : public toolkit::StatelessComponent {
 public:
  PrimaryImage(isproto::ImageEntry entry, double h, ImageSearchAnnotationsWidget::OnTap onTap)
      : toolkit::StatelessComponent(nullptr), entry_(std::move(entry)), h_(h), onTap_(std::move(onTap)) {}

  ComponentRef build(toolkit::BuildContext& context) const override {
    const ImageItem& item = entry_.data();
    const double dpr = toolkit::MediaQuery::Of(context).devicePixelRatio;
    // Depends on the device pixel ratio, so it is worked out in build and not in the constructor.
    const PrimaryImagePlan plan = primaryImagePlan(item, h_, dpr);
    const double ratio = RatioOf(item.image());
    std::shared_ptr<const toolkit::ImageView> main;
    std::shared_ptr<const toolkit::ImageView> placeholder;
    // Points into this component's entry. It is used up within build() and must not be captured by
    // the layout closure below, which runs later.
    const Image* thumbnail = item.has_thumbnail() ? &item.thumbnail() : nullptr;
    // A side that is zero or negative is left unset, so an unknown size is not taken for a real
    // size of nothing.
    auto ownSize = [](const Image& image) {
      presenter::ProtoImageArgs args{.fit = toolkit::BoxFit::kCover};
      if (image.width() > 0) args.width = image.width();
      if (image.height() > 0) args.height = image.height();
      return args;
    };
    // The plan picks the thumbnail alone only for an item that has one, which is why the pointer
    // is dereferenced here without a test.
    if (plan.thumbnailAlone) {
      main = ImageViewOf(thumbnail, ownSize(*thumbnail));
      // The two-layer image below takes a main picture and a placeholder, so the thumbnail fills
      // both places.
      placeholder = ImageViewOf(thumbnail, ownSize(*thumbnail));
    } else {
      presenter::ProtoImageArgs args = ownSize(item.image());
      // Both may be unset when the image states no size; the decode size is then up to the loader.
      args.cacheWidth = plan.cacheWidth;
      args.cacheHeight = plan.cacheHeight;
      main = ImageViewOf(&item.image(), args);
      // With no thumbnail the placeholder is whatever the loader makes of a null image, so there
      // is a view to pass on in either case.
      placeholder = thumbnail != nullptr ? ImageViewOf(thumbnail, ownSize(*thumbnail)) : ImageViewOf(nullptr, {});
    }
    const std::string tag = entry_.id().ShortDebugString();
    // A local copy, so the layout closure owns the callback and does not need this component when
    // it runs.
    const auto onTap = onTap_;
    // The logged preview needs the size the picture really gets, which is known only at layout, so
    // the visual element is made inside the builder.
    ComponentRef sized = Make<toolkit::LayoutBuilder>([=](toolkit::BuildContext&, const toolkit::BoxConstraints& size) {
      ComponentRef picture = Make<presenter::HeroTransition>(presenter::HeroTransition::Args{
          .child = Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
              .child = presenter::TLImage::withThumbnail(main, placeholder),
              .padding = EdgeInsets::All(4),
              .borderRadius = 16,
              .clipChild = true}),
          .tag = tag,
          .viewTransition = presenter::ViewTransitionType::none});
      return Make<presenter::RilkVisualElement>(
          visualelements::VisualElementType(kPrimaryImageVisualElement),
          presenter::RilkVisualElement::Args{
              .child = toolkit::GestureDetector::Make(
                  {.onTap = [onTap] { if (onTap) onTap().detach(); },
                   .behavior = toolkit::HitTestBehavior::kOpaque,
                   .child = std::move(picture)}),
              .extensions = {visualelements::veMetadata(logs::renderedResultPreviewSize,
                                                        PreviewSize(size.maxHeight, size.maxWidth, dpr))}});
    });
    // The height limit may not fall below the minimum. On a screen 200 high h is 124.8, and the
    // maximum then stays at the minimum side instead of contradicting it.
    return Make<toolkit::ConstrainedBox>(
        toolkit::BoxConstraints{.minWidth = kPrimaryImageMinSide,
                                .maxWidth = kPrimaryImageMaxWidth,
                                .minHeight = kPrimaryImageMinSide,
                                .maxHeight = std::max(kPrimaryImageMinSide, h_)},
        Make<toolkit::AspectRatio>(ratio, std::move(sized)));
  }

 private:
  isproto::ImageEntry entry_;
  double h_;
  ImageSearchAnnotationsWidget::OnTap onTap_;
};

// Keeps its own copy of the related list between the page and the carousel. The page may deliver a
// new list at any moment; the copy follows when the pages are idle.
class RelatedImagesState final : public toolkit::StateOf<RelatedImages> {
 public:
  void initState() override {
    // The first list is taken at once, even during a swipe, as there is nothing on screen yet that
    // it could disturb.
    list_->setValue(component().args().list);
    listener_ = toolkit::MakeListener([this] { takeListWhenIdle(); });
    if (component().args().scrollingStatus) component().args().scrollingStatus->addListener(listener_);
  }
  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    const auto& old = static_cast<const RelatedImages&>(oldComponent);
    if (old.args().scrollingStatus != component().args().scrollingStatus) {
      if (old.args().scrollingStatus) old.args().scrollingStatus->removeListener(listener_);
      if (component().args().scrollingStatus) component().args().scrollingStatus->addListener(listener_);
    }
    // Tried on every update: an idle page view takes the new list right away, otherwise the status
    // listener takes it later from the current component.
    takeListWhenIdle();
  }
  void dispose() override {
    if (component().args().scrollingStatus) component().args().scrollingStatus->removeListener(listener_);
  }
  ComponentRef build(toolkit::BuildContext&) override {
    const auto& carousel = component().args().carousel;
    // The height is fixed whatever the carousel holds, so a list that arrives later does not shift
    // the page. The carousel is given the notifier and not the list, and has to listen to it for
    // changes.
    return Make<toolkit::SizedBox>(std::nullopt, kRelatedImagesHeight,
                                   carousel ? carousel(list_, component().args().callbacks) : ComponentRef(Make<toolkit::SizedBox>(0.0, 0.0)));
  }

 private:
  // The list the page now has, but only while no page moves.
  void takeListWhenIdle() {
    const auto& status = component().args().scrollingStatus;
    // An unknown status holds the list back just as scrolling does.
    if (status == nullptr || status->value() != ScrollingStatus::idle) return;
    // Rebuilds often bring an equal list, and skipping it spares the carousel a needless
    // notification.
    if (ferrane::MessageEquals(list_->value(), component().args().list)) return;
    list_->setValue(component().args().list);
  }

  // Joins two bases that both have listener methods; the overrides forward to the notifier's
  // storage so that there is a single set of listeners.
  class ListNotifier final : public toolkit::ChangeNotifier, public toolkit::ValueListenable<isproto::ImageList> {
   public:
    isproto::ImageList value() const override { return value_; }
    void setValue(isproto::ImageList value) {
      // Stored before the listeners are told, since they read the new list back through value().
      value_ = std::move(value);
      notifyListeners();
    }
    void addListener(toolkit::ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
    void removeListener(const toolkit::ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

   private:
    isproto::ImageList value_;
  };

  // Shared with the carousel, which receives this pointer at every build.
  std::shared_ptr<ListNotifier> list_ = std::make_shared<ListNotifier>();
  toolkit::ListenerRef listener_;
};

}  // namespace

// --- ListenableScrollController

ListenableScrollController::~ListenableScrollController() {
  // The listeners point to this controller, so they are taken off before it is destroyed.
  for (Watched& watched : watched_) watched.isScrolling->removeListener(watched.listener);
}

std::unique_ptr<toolkit::ScrollPosition> ListenableScrollController::createScrollPosition(
    toolkit::ScrollPhysicsRef physics, toolkit::AxisDirection direction) {
  std::unique_ptr<toolkit::ScrollPosition> position = PageController::createScrollPosition(std::move(physics), direction);
  // The position's address serves only for comparison with the attached ones and is not followed,
  // so an entry may outlast its position until the next update drops it.
  Watched watched{position.get(), position->isScrollingNotifier(), toolkit::MakeListener([this] { updateStatus(); })};
  watched.isScrolling->addListener(watched.listener);
  watched_.push_back(std::move(watched));
  // The scrollable attaches the position right after making it.
  updateStatus(position.get());
  return position;
}

// Reduces the watched positions to one status. A single scrolling position decides it, idle needs
// at least one position and none in motion, and with no position left it is unknown.
void ListenableScrollController::updateStatus(const toolkit::ScrollPosition* justCreated) {
  const std::vector<toolkit::ScrollPosition*>& attached = positions();
  ScrollingStatus status = ScrollingStatus::unknown;
  for (auto it = watched_.begin(); it != watched_.end();) {
    // The position just made is not in the attached list yet; without this exception it would be
    // dropped before it was ever used.
    const bool isAttached = it->position == justCreated ||
                            std::find(attached.begin(), attached.end(), it->position) != attached.end();
    if (!isAttached) {
      it->isScrolling->removeListener(it->listener);
      // erase() returns the next entry, so the loop continues without advancing; advancing as well
      // would skip one.
      it = watched_.erase(it);
      continue;
    }
    if (it->isScrolling->value()) {
      status = ScrollingStatus::scrolling;
    } else if (status == ScrollingStatus::unknown) {
      status = ScrollingStatus::idle;
    }
    ++it;
  }
  status_->setValue(status);
}

// --- sizes

double relativeHeight(double screenHeight) {
  // On a screen 800 high this gives (800 - 44) * 0.8 = 604.8. The lower bound keeps the result
  // positive on a screen no higher than the inset.
  return std::clamp((screenHeight - kScreenTopInset) * kRelativeHeightFactor, 1.0, 10000.0);
}

bool isHugeImage(const Image& image) {
  // Multiplied as doubles because the product of two large sides can exceed an int: 50000 by 50000
  // is 2.5 billion. An image without a size counts as zero pixels and so not as huge.
  return static_cast<double>(image.width()) * static_cast<double>(image.height()) >= kHugeImagePixels;
}

PrimaryImagePlan primaryImagePlan(const ImageItem& item, double h, double devicePixelRatio) {
  PrimaryImagePlan plan;
  if (item.has_thumbnail()) {
    const Image& thumbnail = item.thumbnail();
    // The thumbnail must cover the largest size shown, in physical pixels: with h at 600 and a
    // ratio of 2 that is 1000 by 1200. For a huge image the thumbnail is taken however small it
    // is, which avoids decoding the full picture.
    plan.thumbnailAlone = (thumbnail.width() >= kPrimaryImageMaxWidth * devicePixelRatio &&
                           thumbnail.height() >= h * devicePixelRatio) ||
                          isHugeImage(item.image());
  }
  // No decode size is set in this case, since the full image is not loaded.
  if (plan.thumbnailAlone) return plan;
  const double ratio = RatioOf(item.image());
  // The decode width is the smallest of three: the widest display, the display height and the
  // image's own height, the last two turned into widths by the ratio. For 3000 by 2000 with h
  // 604.8 and a ratio of 2, the height allows 1814.4 but the width limit gives 1000, so the image
  // is decoded at 1000 by 666. Counting the image's own height keeps a small picture from being
  // decoded larger than it is.
  const double c = std::min(kPrimaryImageMaxWidth * devicePixelRatio,
                            std::min(static_cast<double>(item.image().height()), h * devicePixelRatio) * ratio);
  // An image without a stated size leaves the decoder to the loader's own
  // minimum rather than decoding at nothing.
  if (c >= 1) {
    // Both sides are cut to whole pixels separately, so their ratio can differ slightly from the
    // image's; ImageViewOf() has a retry for that.
    plan.cacheWidth = static_cast<int>(c);
    plan.cacheHeight = static_cast<int>(c / ratio);
  }
  return plan;
}

// --- texts

ComponentRef textWithMargin(const std::string& text, TextWithMarginArgs args) {
  ComponentRef shown = toolkit::Text::Make({.text = text,
                                            .style = args.textStyle.value_or(DefaultLineStyle()),
                                            .maxLines = args.maxLines,
                                            .overflow = toolkit::TextOverflow::kEllipsis});
  // Without a margin the text is returned bare, which saves a padding layer around it.
  if (args.topMargin == 0 && args.rightMargin == 0) return shown;
  return Margin(EdgeInsets::LTRB(0, args.topMargin, args.rightMargin, 0), std::move(shown));
}

toolkit::TextStyle relatedImageTitleTextStyle(const presenter::TLTheme& theme) {
  // Starts from the visit link's style and changes only the colour, so a change to that style
  // shows here too.
  toolkit::TextStyle style = layout::visitLinkTextStyle(theme);
  style.color = features::shared::CardLook::kPrimaryText.extractFrom(theme);
  return style;
}

// --- ImageSearchAnnotationsWidget

ImageSearchAnnotationsWidget::ImageSearchAnnotationsWidget(ImageItem item, bool animate, OnTap onAttributionTap,
                                                           toolkit::KeyRef key)
    : OnMountAnimationSequenceControllerMixin(std::move(key)),
      item_(std::move(item)),
      animate_(animate),
      onAttributionTap_(std::move(onAttributionTap)) {}

ComponentRef ImageSearchAnnotationsWidget::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const ImageSearchLocalizations texts = ImageSearchLocalizations::of(context);
  // An unset submessage reads as its default instance in protobuf, so these references are valid
  // without a presence test and give empty texts.
  const auto& attribution = item_.attribution();
  const auto& search = item_.annotations().search();

  std::vector<ComponentRef> children;
  children.push_back(OneNode(Margin(EdgeInsets::LTRB(0, 0, 0, 20),
                                      toolkit::Text::Make({.text = attribution.sourcetitle(),
                                                           .style = answers::knowledge_answers::layout::longTextStyle(theme),
                                                           .maxLines = 3,
                                                           .overflow = toolkit::TextOverflow::kEllipsis}))));
  // Copied so that the tap closures own the callback and do not refer back to this widget.
  const auto onTap = onAttributionTap_;
  // The icon is hidden from semantics because the link text beside it already says what the row
  // does.
  ComponentRef visitRow = toolkit::Row::Make(
      {.children = {Make<toolkit::ExcludeSemantics>(
                        Make<presenter::SvgButtonIcon>(search.has_video() ? kVideoIcon : kVisitIcon, kVisitIconSize,
                                                       kVisitIconSize, features::shared::CardLook::kSecondaryText.extractFrom(theme))),
                    Make<toolkit::Expanded>(Margin(EdgeInsets::LTRB(12, 0, 0, 0),
                                                   toolkit::Text::Make({.text = texts.visitLink(attribution.sourcename()),
                                                                        .style = layout::visitLinkTextStyle(theme),
                                                                        .maxLines = 1,
                                                                        .overflow = toolkit::TextOverflow::kEllipsis})))}});
  // The tap is wired twice: the semantics action serves assistive tools and the gesture detector
  // serves touch. Both run the same callback, ignore an empty one and do not wait for its result.
  children.push_back(Margin(
      EdgeInsets::LTRB(0, 0, 0, 20),
      toolkit::Semantics::Make(
          {.button = true, .onTap = [onTap] { if (onTap) onTap().detach(); }, .container = true},
          toolkit::GestureDetector::Make({.onTap = [onTap] { if (onTap) onTap().detach(); },
                                          .behavior = toolkit::HitTestBehavior::kOpaque,
                                          .child = std::move(visitRow)}))));
  // The first match wins, in the order recipe, video, product. An item with none of them falls
  // back on the source's summary of the image.
  std::vector<ComponentRef> typed;
  if (search.has_recipe()) {
    typed = RecipeLines(search.recipe(), theme, texts);
  } else if (search.has_video()) {
    typed = VideoLines(search.video(), texts);
  } else if (search.has_product()) {
    typed = ProductLines(search.product(), theme, texts);
  } else {
    typed.push_back(OneNode(Margin(EdgeInsets::LTRB(0, 0, 0, 24),
                                     toolkit::Text::Make(attribution.sourceimagesummary(), answers::knowledge_answers::layout::contentTextStyle(theme)))));
  }
  for (ComponentRef& line : typed) children.push_back(std::move(line));

  if (animate_) {
    presenter::FadeInSlideUpAnimationSequencer sequencer;
    // The sequencer is asked in display order, so the title comes first in the sequence and the
    // typed lines follow the visit link.
    for (ComponentRef& child : children) child = sequencer.next(std::move(child));
  }
  ComponentRef column = toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                               .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                               .children = std::move(children)});
  // The sequence wrapper is added only when the children were wrapped for it above.
  if (!animate_) return column;
  return Make<presenter::AnimationSequence>(controller_, std::move(column));
}

// --- RelatedImages

std::unique_ptr<toolkit::State> RelatedImages::createState() const { return std::make_unique<RelatedImagesState>(); }

// --- ImageSearchDetailPage

ComponentRef ImageSearchDetailPage::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const ImageSearchLocalizations texts = ImageSearchLocalizations::of(context);
  const isproto::ImageDetailPage& page = args_.page;
  // Shared by both columns, so the annotations reach at least as far down as the picture is
  // allowed to.
  const double h = relativeHeight(toolkit::MediaQuery::Of(context).size.height);
  // Related images arrive after the page is first shown, so this may turn true on a later build,
  // which then adds the heading and the carousel together.
  const bool hasRelated = page.has_relatedimagelist();

  std::vector<ComponentRef> left;
  // With this least height a short text does not pull the related heading up beside the picture.
  // The key is the first-page flag: when that changes, the annotations are mounted anew without
  // the animation instead of being updated halfway through it.
  left.push_back(Make<toolkit::ConstrainedBox>(
      toolkit::BoxConstraints{.minHeight = h},
      Make<ImageSearchAnnotationsWidget>(page.primaryimage().data(), args_.firstPage, args_.onAttributionTap,
                                         toolkit::MakeValueKey(args_.firstPage))));
  if (hasRelated) {
    left.push_back(OneNode(textWithMargin(texts.text("Related images"),
                                            {.textStyle = relatedImageTitleTextStyle(theme), .topMargin = 24})));
  }
  ComponentRef right = toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kEnd,
       .children = {Make<PrimaryImage>(page.primaryimage(), h, args_.onAttributionTap),
                    OneNode(textWithMargin(texts.text("Images may be subject to copyright."),
                                             {.rightMargin = 5,
                                              .textStyle = answers::knowledge_answers::layout::checkWebsiteTextStyle(theme),
                                              .topMargin = 8}))}});
  // No bottom margin, so the carousel follows directly below the row.
  ComponentRef row = Margin(
      EdgeInsets::LTRB(kPageMargin, kPageMargin, kPageMargin, 0),
      toolkit::Row::Make(
          {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
           .children = {Make<toolkit::Expanded>(Margin(
                            EdgeInsets::LTRB(0, 0, kPageMargin, 0),
                            toolkit::Column::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kSpaceBetween,
                                                   .mainAxisSize = toolkit::MainAxisSize::kMin,
                                                   .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                   .children = std::move(left)}))),
                        std::move(right)}}));
  // The carousel becomes a list item of its own outside the row's margins, which lets it use the
  // full width of the page.
  std::vector<ComponentRef> items{std::move(row)};
  if (hasRelated) {
    items.push_back(Make<RelatedImages>(RelatedImages::Args{.list = page.relatedimagelist(),
                                                            .scrollingStatus = args_.scrollingStatus,
                                                            .callbacks = args_.carouselCallbacks,
                                                            .carousel = args_.relatedCarousel}));
  }
  // The scroll controller is the one the page view stored for this page, so the vertical scroll
  // commands move this list. The key comes from the image's id, so another image in the same place
  // gets a fresh list and not the old one's state.
  return toolkit::ListView::Children(
      std::move(items),
      {.controller = args_.scrollController,
       .key = toolkit::MakeValueKey(page.primaryimage().id().zorvetid().encrypteddocid())});
}

}  // namespace dockui::features::cards::image_search
