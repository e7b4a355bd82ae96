/*
 * Shows one property answer: texts on the left, a map or picture on the right, over a background
 * and with shelves. Each value of the page's message becomes a PropertyAnswerModel, from which
 * PropertyAnswerLook picks theme and side image; PropertyAnswerLayer lays out the answer and
 * PropertyAnswerState puts it into the shelves. State and layer share the page's keys: after a
 * frame the state measures the column through them, in one pass while the hide-shelves notifier
 * holds true and in another while it holds false, and rebuilds when measures_ takes a height.
 */
#include "dockui/features/answers/knowledge_answers/property_answer/property_answer.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "dockui/features/answers/answer_shelves/shelves.h"
#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "dockui/features/answers/knowledge_answers/formatted_text.h"
#include "dockui/features/answers/knowledge_answers/knowledge_list/list_views.h"
#include "dockui/features/answers/knowledge_answers/knowledge_themes.h"
#include "dockui/presenter/widgets.image/auto_size_hero.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::Alignment;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

constexpr double kPadding = 44;
constexpr double kGap = 20;
constexpr presenter::ThemeResource<Color> kPlaceholder{.light = Color(0xFFDADCE0), .dark = Color(0xFF5F6368)};

// Without a MediaQuery the size is zero, and the layer's column then gets a maximum height of 0.
toolkit::Size ScreenSize(toolkit::BuildContext& context) {
  const toolkit::MediaQueryData* media = toolkit::MediaQuery::MaybeOf(context);
  return media ? media->size : toolkit::Size{};
}

// Keeps the order of imageItems. background(), attributions() and PropertyAnswerLook::of() all
// decide by this list, so they must be given the same screen size to agree.
std::vector<BackgroundImageItem> LargeImages(const PropertyAnswerModel& model, toolkit::Size screen) {
  std::vector<BackgroundImageItem> large;
  for (const BackgroundImageItem& item : model.imageItems) {
    if (isImageLargeEnough(screen, item)) large.push_back(item);
  }
  return large;
}

// Rebuilds with every value of the page's message.
ComponentRef WithEachModel(const std::shared_ptr<PropertyAnswerListenable>& listenable,
                           std::function<ComponentRef(toolkit::BuildContext&, const PropertyAnswerModel&)> build) {
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<PropertyAnswerMessage>>>(
      listenable, [build = std::move(build)](toolkit::BuildContext& context,
                                             const ferrane::Ref<PropertyAnswerMessage>& value,
                                             const ComponentRef&) { return build(context, PropertyAnswerModel::of(value)); });
}

}  // namespace

// Flattens the arguments into the fields the page reads. An empty entity label falls back to the
// title of the knowledge entity, and heroUrl stays empty without answer images.
PropertyAnswerModel::PropertyAnswerModel(const ShowPropertyAnswerArgs& args, bool heroDelay, bool resetAutoScroll,
                                         ViewHandles handles)
    : entityLabel(args.entitylabel().empty() ? args.knowledgeentity().title() : args.entitylabel()),
      entityToken(args.entitytoken()),
      propertyLabel(args.propertylabel()),
      answer(args.textanswer().answer()),
      mapImageUrl(args.localentity().maplocationimage().sourceurl()),
      heroUrl(args.imageitem_size() > 0 ? args.imageitem(0).thumbnail().sourceurl() : std::string()),
      isMediaType(!args.knowledgeentity().rating().source().empty()),
      heroAnimationDelay(heroDelay),
      resetAutoScrollOnUpdate(resetAutoScroll),
      featureTreeRef(args.featuretreeref()),
      textAnswer(args.textanswer()),
      answerImageItems(args.imageitem().begin(), args.imageitem().end()),
      viewHandles(std::move(handles)) {
  for (int i = 0; i < args.textanswer().additionalinfo_size(); ++i) {
    // A line break goes only between entries: "a" and "b" become two lines, and a single entry
    // gets no break.
    if (i > 0) additionalInfo += "\n";
    additionalInfo += args.textanswer().additionalinfo(i);
  }
  // The answer's own images come before the entity's, so imageItems.front() is an answer image
  // whenever there is one. sideBox() relies on this order.
  imageItems = answerImageItems;
  imageItems.insert(imageItems.end(), args.knowledgeentity().imageitem().begin(),
                    args.knowledgeentity().imageitem().end());
  // An address gets its map even if the local entity has images; another property gets it only if
  // there are none. Either way the map URL must be set.
  const bool isAddress = args.propertyid() == kAddressPropertyId;
  isLocationAnswerWithMap = args.has_localentity() &&
                            (isAddress || args.localentity().imageitems_size() == 0) &&
                            !args.localentity().maplocationimage().sourceurl().empty();
  // This flag and the map flag can both be true, for instance for a property other than the
  // address with an answer thumbnail, no images in the local entity and a map URL; sideBox() then
  // shows the map, as it tests that flag first.
  isLocalAnswerWithHero = args.has_localentity() && !isAddress && args.imageitem_size() > 0 &&
                          !args.imageitem(0).thumbnail().sourceurl().empty();
}

PropertyAnswerModel PropertyAnswerModel::of(const ferrane::Ref<PropertyAnswerMessage>& value) {
  // A null value reads as an empty message, so the page can be built without a model. The empty
  // message is static because the reference below must stay valid.
  static const PropertyAnswerMessage kEmpty;
  const PropertyAnswerMessage& message = value ? *value : kEmpty;
  ViewHandles handles;
  for (const auto& handle : message.zemblaviewhandles()) {
    handles.push_back(ferrane::Ref<ferrane::client::portals::ViewHandle>::Frozen(handle));
  }
  return PropertyAnswerModel(message.showpropertyanswerargs(), message.heroanimationdelay(),
                             message.resetautoscrollonupdate(), std::move(handles));
}

logs::RenderedResultPreviewSize PropertyAnswerModel::previewSize() const {
  logs::RenderedResultPreviewSize preview;
  // length() counts UTF-16 units, not bytes: "é" as one code point counts 1 though it takes two
  // bytes in UTF-8, and an emoji beyond U+FFFF counts 2.
  preview.set_snippettextshown(icu::UnicodeString::fromUTF8(answer).length());
  // Looks at the answer's own images only; entity images alone leave this at NONE.
  preview.set_maxthumbnailshown(answerImageItems.empty() ? logs::DocPreviewRestrictionsPayload::NONE
                                                         : logs::DocPreviewRestrictionsPayload::STANDARD);
  return preview;
}

PropertyAnswerLook PropertyAnswerLook::of(const PropertyAnswerModel& model, toolkit::Size screen) {
  // The order of the tests matters: one large image is enough for the over-image theme, whatever
  // the entity. Past the second test there are images but none large enough, and only a media
  // entity keeps the over-image theme, since background() then puts its first image behind the
  // text. Change these tests and those in background() together.
  if (!LargeImages(model, screen).empty()) return {Theme::overImage, false, false};
  if (model.imageItems.empty()) return {Theme::themed, false, true};
  if (model.isMediaType) return {Theme::overImage, true, false};
  return {Theme::themed, true, true};
}

ComponentRef PropertyAnswerLayer::knowledgeHeroTransition(toolkit::BuildContext& context, const std::string& url) const {
  if (!args_.showSideImage || url.empty()) return toolkit::SizedBox::Shrink();
  return Make<presenter::AutoSizeHero>(presenter::AutoSizeHero::Args{
      .heroTag = args_.model.entityToken,
      .thumbnailUrl = args_.model.heroUrl,
      .url = url,
      .color = kPlaceholder.extractFrom(presenter::TLTheme::of(context)),
      .key = toolkit::MakeValueKey("hero_transition"),
  });
}

ComponentRef PropertyAnswerLayer::knowledgeSideImage(toolkit::BuildContext& context) const {
  if (!args_.showSideImage || args_.model.imageItems.empty()) return toolkit::SizedBox::Shrink();
  const BackgroundImageItem item = args_.model.imageItems.front();
  const Color placeholder = kPlaceholder.extractFrom(presenter::TLTheme::of(context));
  return Make<toolkit::LayoutBuilder>([item, placeholder](toolkit::BuildContext&,
                                                          const toolkit::BoxConstraints& constraints) -> ComponentRef {
    // The picture needs a finite height. In an unbounded slot it takes what sideBox() would leave
    // it at most: kSideBoxMaxHeight less 44 above and 44 below, so 88 less.
    const double height = std::isfinite(constraints.maxHeight) ? constraints.maxHeight
                                                               : kSideBoxMaxHeight - 2 * kPadding;
    return Make<presenter::SideImage>(presenter::SideImage::Args{
        .imageItem = item, .size = {constraints.maxWidth, height}, .backgroundColor = placeholder});
  });
}

ComponentRef PropertyAnswerLayer::sideBox(toolkit::BuildContext& context) const {
  const PropertyAnswerModel& model = args_.model;
  ComponentRef content;
  // The first match wins: map, then the answer's hero, then the first image. Only the map is given
  // a tap handler here.
  if (model.isLocationAnswerWithMap) {
    content = toolkit::GestureDetector::Make({
        .onTap = args_.onShowImmersiveMap,
        .child = knowledgeHeroTransition(context, model.mapImageUrl),
    });
  } else if (model.isLocalAnswerWithHero && !model.imageItems.empty()) {
    // isLocalAnswerWithHero implies an answer image, so front() is the one whose thumbnail is
    // heroUrl.
    content = knowledgeHeroTransition(context, model.imageItems.front().image().sourceurl());
  } else {
    content = knowledgeSideImage(context);
  }
  return Make<toolkit::ConstrainedBox>(toolkit::BoxConstraints{0, toolkit::kInfinity, 0, kSideBoxMaxHeight},
                                       Make<toolkit::Padding>(EdgeInsets::All(kPadding), std::move(content)));
}

std::shared_ptr<const toolkit::TextSpan> PropertyAnswerLayer::header(const PropertyAnswerModel& model,
                                                                    const toolkit::TextTheme& theme) {
  std::vector<toolkit::InlineSpanRef> spans{toolkit::TextSpan::Make({.text = model.entityLabel, .style = theme.titleLarge})};
  // "Lighthouse" with the property "Height" reads "Lighthouse / Height"; without a property label
  // the slash is left out too.
  if (!model.propertyLabel.empty()) {
    spans.push_back(toolkit::TextSpan::Make({.text = " / " + model.propertyLabel, .style = theme.headlineMedium}));
  }
  return toolkit::TextSpan::Make({.children = std::move(spans)});
}

ComponentRef PropertyAnswerLayer::build(toolkit::BuildContext& context) const {
  const PropertyAnswerModel& model = args_.model;
  const PropertyAnswerLayerKeys& keys = *args_.keys;
  // Finds the theme that PropertyAnswerState::build() sets around the shelves, with the text theme
  // chosen to suit the background.
  const toolkit::TextTheme& theme = toolkit::Theme::Of(context).textTheme;
  // The parts go through next() in reading order; an empty answer or info makes no call and so
  // takes no turn.
  presenter::FadeInSlideUpAnimationSequencer sequencer(model.heroAnimationDelay ? kHeroDelay
                                                                                : toolkit::Duration::zero());
  std::vector<ComponentRef> texts;

  texts.push_back(sequencer.next(
      Make<toolkit::Padding>(EdgeInsets::LTRB(0, kPadding, 0, kGap),
                             toolkit::Text::Make({.text = {},
                                                  .maxLines = 1,
                                                  .overflow = toolkit::TextOverflow::kEllipsis,
                                                  .textSpan = header(model, theme)}),
                             keys.header),
      toolkit::MakeValueKey("property header")));
  if (!model.answer.empty()) {
    texts.push_back(sequencer.next(
        Make<toolkit::Padding>(
            EdgeInsets::LTRB(0, 0, 0, kGap),
            Make<FormattedText>(theme.displaySmall, model.answer,
                                FormattedText::Options{.hideShelvesNotifier = args_.hideShelvesNotifier}),
            keys.answer),
        toolkit::MakeValueKey("property answer")));
  }
  if (!model.additionalInfo.empty()) {
    // Carries a key because measureCollapsed() subtracts the height of this part from the
    // column's.
    texts.push_back(sequencer.next(
        WhileShelvesHidden(args_.hideShelvesNotifier,
                           Make<toolkit::Padding>(EdgeInsets::LTRB(0, 0, 0, kGap),
                                                  toolkit::Text::Make(model.additionalInfo, theme.headlineSmall),
                                                  keys.additionalInfo)),
        toolkit::MakeValueKey("property additional info")));
  }
  const double screenHeight = ScreenSize(context).height;
  // The list gets at most the screen's height; keys.mainColumn sits on the padding inside that
  // limit and is what the state measures.
  ComponentRef left = Make<toolkit::ConstrainedBox>(
      toolkit::BoxConstraints{0, toolkit::kInfinity, 0, screenHeight},
      Make<toolkit::Padding>(EdgeInsets::LTRB(kPadding, 0, 0, 0),
                             Make<AutoScrollList>(AutoScrollList::Args{
                                 .children = std::move(texts),
                                 .padding = EdgeInsets::Zero(),
                                 .startDelay = std::chrono::seconds(3),
                                 .speed = 33.0,
                                 .resetOnUpdate = model.resetAutoScrollOnUpdate,
                             }),
                             keys.mainColumn));
  // The two halves share the width 3 to 2: of 1280, the texts get 768 and the side box 512.
  return toolkit::Row::Make({
      .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
      .children = {Make<toolkit::Expanded>(std::move(left), 3), Make<toolkit::Expanded>(sideBox(context), 2)},
  });
}

std::unique_ptr<toolkit::State> PropertyAnswer::createState() const { return std::make_unique<PropertyAnswerState>(); }

void PropertyAnswerState::initState() {
  const std::shared_ptr<PropertyAnswerListenable> listenable = component().listenable();
  // Must be set before the first build, which asks it for its notifier.
  shelves_ = std::make_unique<ShelvesFlag>(
      listenable, [listenable] { return !PropertyAnswerModel::of(listenable->value()).viewHandles.empty(); });
  sequence_->forward();
}

void PropertyAnswerState::didChangeDependencies() {
  measures_.setScreenHeight(toolkit::MediaQuery::Of(context()).size.height);
}

// The measuring passes use shelves_ without a null check, so none may run once it is reset. That
// is why alive_, which afterFrame() hands over with each pass, is cleared first.
void PropertyAnswerState::dispose() {
  *alive_ = false;
  shelves_.reset();
  scrollController_->dispose();
}

void PropertyAnswerState::afterFrame(std::function<void()> pass) {
  // mounted() is itself a call on this state, so it cannot tell whether the state still exists;
  // alive_ is handed over for that.
  RunAfterFrame(alive_, [this, pass = std::move(pass)] {
    if (mounted()) pass();
  });
}

// Does nothing while the notifier is false or before the column is laid out; a later build
// schedules it again as long as measuring goes on.
void PropertyAnswerState::measureWhole() {
  if (!shelves_->notifier()->value()) return;
  const std::optional<double> column = laidOutHeight(component().keys()->mainColumn);
  if (!column) return;
  // The height taken is at least the screen's: a column of 600 on a screen of 800 gives 800.
  // setState() runs only if the height was taken; otherwise each pass would cause another build,
  // and that build another pass.
  if (measures_.takeWholeHeight(std::max(measures_.screenHeight(), *column))) setState();
}

// The counterpart of measureWhole(): it works only while the notifier holds false.
void PropertyAnswerState::measureCollapsed() {
  if (!measures_.measuring() || shelves_->notifier()->value()) return;
  const std::optional<double> column = laidOutHeight(component().keys()->mainColumn);
  if (!column) return;
  // The info is left out of the collapsed height: a column of 500 with info of 60 gives 440, and
  // if no info is laid out it stays 500.
  const double info = laidOutHeight(component().keys()->additionalInfo).value_or(0);
  if (measures_.takeCollapsedHeight(*column - info, showSideImage_, shelves_->notifier())) setState();
}

ComponentRef PropertyAnswerState::background(toolkit::Size screen) const {
  const ImageChangeCallback onImageChange = component().onImageChange();
  const AttributionLinkCallback link = component().openAttributionsLink();
  return WithEachModel(component().listenable(),
                       [screen, onImageChange, link](toolkit::BuildContext&, const PropertyAnswerModel& model) -> ComponentRef {
                         std::vector<BackgroundImageItem> large = LargeImages(model, screen);
                         if (!large.empty()) {
                           return Background(BackgroundArgs{.imageItems = std::move(large),
                                                            .onImageChange = onImageChange,
                                                            .openAttributionsLink = link});
                         }
                         // Images that are not large enough serve as background only for a media
                         // entity, and then just the first one, blurred.
                         if (!model.imageItems.empty() && model.isMediaType) {
                           return Background(BackgroundArgs{.imageItems = {model.imageItems.front()},
                                                            .onImageChange = onImageChange,
                                                            .addBlur = true,
                                                            .openAttributionsLink = link});
                         }
                         return ThemedGradientBox();
                       });
}

ComponentRef PropertyAnswerState::attributions(toolkit::Size screen) const {
  const AttributionLinkCallback link = component().openAttributionsLink();
  return WithEachModel(
      component().listenable(), [screen, link](toolkit::BuildContext&, const PropertyAnswerModel& model) -> ComponentRef {
        // Credits the first image when none is large enough; with a large one, or with no image,
        // this stays empty.
        if (model.imageItems.empty() || !LargeImages(model, screen).empty()) return toolkit::SizedBox::Shrink();
        // A screen-sized box: the shelves stack it over the answer.
        return Make<toolkit::SizedBox>(screen.width, screen.height, Make<toolkit::Align>(
            Alignment::BottomRight(),
            Make<toolkit::Padding>(
                EdgeInsets::All(kPadding),
                Make<presenter::RilkVisualElement>(
                    visualelements::VisualElementType(PropertyAnswer::kAttributionsVeType),
                    presenter::RilkVisualElement::Args{.child = Make<Attributions>(Attributions::Args{
                                                           .attributions = {AttributionViewModel::fromImageItem(
                                                               model.imageItems.front().attribution())},
                                                           .orientation = Attributions::Orientation::kPortrait,
                                                           .renderLimit = 2,
                                                           .textStyle = AttributionStyles::darkTextStyle(),
                                                           .linkCallback = link,
                                                       })}))));
      });
}

ComponentRef PropertyAnswerState::build(toolkit::BuildContext& context) {
  measures_.clampMinHeight();
  if (measures_.measuring()) afterFrame([this] { measureWhole(); });
  const toolkit::Size screen = ScreenSize(context);
  // Both are made once per build and listen to the model themselves, so the page builder below
  // reuses them for each new value.
  ComponentRef attributionsElement = attributions(screen);
  ComponentRef backgroundElement = background(screen);
  ComponentRef page = WithEachModel(
      component().listenable(),
      [this, screen, attributionsElement, backgroundElement](toolkit::BuildContext& context,
                                                             const PropertyAnswerModel& model) -> ComponentRef {
        const PropertyAnswerLook look = PropertyAnswerLook::of(model, screen);
        // Kept for measureCollapsed(), which runs after the frame and has no model at hand.
        showSideImage_ = look.showSideImage;
        const auto hide = shelves_->notifier();
        ComponentRef answer = Make<PropertyAnswerLayer>(PropertyAnswerLayer::Args{
            .model = model,
            .showSideImage = look.showSideImage,
            .onShowImmersiveMap = component().onShowImmersiveMap(),
            .keys = component().keys(),
            .hideShelvesNotifier = hide,
        });
        ComponentRef shelves = Make<toolkit::ValueListenableBuilder<bool>>(
            hide, [this, answer, attributionsElement, backgroundElement, look, handles = model.viewHandles](
                      toolkit::BuildContext&, const bool&, const ComponentRef&) -> ComponentRef {
              // The notifier's value is ignored here: a change rebuilds this part and so schedules
              // a pass, and measureCollapsed() itself checks that the notifier holds false.
              if (measures_.measuring()) afterFrame([this] { measureCollapsed(); });
              return answer_shelves::Shelves::Make({
                  .viewHandles = handles,
                  .scrollController = scrollController_,
                  .physics = measures_.physics(),
                  .hideShelvesNotifier = shelves_->notifier(),
                  .mainAnswerMinHeight = measures_.mainAnswerMinHeight(),
                  .mainAnswerMaxHeight = measures_.mainAnswerMaxHeight(),
                  .mainAnswer = answer,
                  .attributions = attributionsElement,
                  .background = backgroundElement,
                  .alignment = Alignment::Center(),
                  .isLowRes = look.isLowRes,
              });
            });
        // A copy of the surrounding theme, of which only the text theme is replaced. The answer
        // picks it up because the Theme made below encloses the shelves.
        toolkit::ThemeData data = toolkit::Theme::Of(context);
        data.textTheme = look.theme == PropertyAnswerLook::Theme::overImage
                             ? PropertyRedLines::propertyTextThemeOverImage()
                             : colorThemedPropertyTextTheme(presenter::TLTheme::of(context));
        logs::TidelanternHomeScreenData home;
        *home.mutable_featuretreeref() = model.featureTreeRef;
        return Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(PropertyAnswer::kVeType),
            presenter::RilkVisualElement::Args{
                .child = Make<toolkit::Theme>(std::move(data), std::move(shelves)),
                .extensions = {visualelements::veMetadata(logs::tidelanternHomeScreenData, home),
                               visualelements::veMetadata(logs::renderedResultPreviewSize, model.previewSize())}});
      });
  // The sequence was started in initState(), so a rebuild wraps the page in it again without
  // another call to forward().
  return Make<presenter::AnimationSequence>(sequence_, std::move(page));
}

}  // namespace dockui::features::answers::knowledge_answers
