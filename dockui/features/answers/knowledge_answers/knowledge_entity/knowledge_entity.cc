/*
 * Turns the values of one listenable into the knowledge page. KnowledgeEntityState builds a first
 * KnowledgeViewModel, whose type picks one KnowledgeLayout; that layout listens to the same
 * listenable and makes a fresh model from each value, while its T stays fixed until the state
 * builds again. The notifier of the state's ShelvesFlag is passed through the layout to the
 * properties, the side image and the basic layout, so they all follow one flag. initState has to
 * run before build, which reads shelves_.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_entity.h"

#include <unicode/unistr.h>

#include <utility>

#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "dockui/features/answers/knowledge_answers/entity_elements.h"
#include "dockui/features/answers/knowledge_answers/image_validation.h"
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_basic_layout.h"
#include "dockui/features/answers/knowledge_answers/knowledge_themes.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG;
using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_BOOK;
using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_MOVIE;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;

constexpr Color kWhite(0xFFFFFFFF);

// Counts UTF-16 code units, not bytes or characters: "é" counts 1, a character outside the basic
// plane such as an emoji counts 2.
int Utf16Length(const std::string& text) { return icu::UnicodeString::fromUTF8(text).length(); }

// The separator depends on what has been joined so far, not on the index, so empty values leave no
// stray comma: {"", "a", "", "b"} gives "a, b", and a list of empty texts gives "".
std::string JoinNonEmpty(const google::protobuf::RepeatedPtrField<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    if (value.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

// The result refers into the message held by `value`, or to the static empty one for a null Ref,
// so the caller must keep its Ref for as long as it uses the arguments.
const ShowKnowledgeEntityArgs& ArgsOf(const ferrane::Ref<KnowledgeEntityMessage>& value) {
  static const ShowKnowledgeEntityArgs empty;
  return value ? value->showknowledgeentityargs() : empty;
}

// Without a MediaQuery above the context this is a default Size, and the image checks of the view
// model then run against that.
toolkit::Size ScreenSize(toolkit::BuildContext& context) {
  const toolkit::MediaQueryData* media = toolkit::MediaQuery::MaybeOf(context);
  return media ? media->size : toolkit::Size{};
}

// A null value and a message without handles both give an empty list, which the shelves predicate
// in initState reads as "no shelves".
ViewHandles HandlesOf(const ferrane::Ref<KnowledgeEntityMessage>& value) {
  ViewHandles handles;
  if (!value) return handles;
  for (const auto& handle : value->zemblaviewhandles()) {
    handles.push_back(ferrane::Ref<ferrane::client::portals::ViewHandle>::Frozen(handle));
  }
  return handles;
}

// The badge's text: 20 sp, line height 1.2.
toolkit::TextStyle BadgeTextStyle(Color color) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = 20,
          .fontWeight = 400,
          .height = 1.2};
}

// Changes a copy of the surrounding theme, so everything but the text theme is still inherited by
// the child.
ComponentRef WithTextTheme(toolkit::BuildContext& context, const toolkit::TextTheme& textTheme, ComponentRef child) {
  toolkit::ThemeData data = toolkit::Theme::Of(context);
  data.textTheme = textTheme;
  return Make<toolkit::Theme>(std::move(data), std::move(child));
}

ComponentRef AttributionsBlock(const KnowledgeViewModel& model, const AttributionLinkCallback& link,
                               const toolkit::TextStyle& style) {
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(KnowledgeEntity::kAttributionsVeType),
      presenter::RilkVisualElement::Args{.child = Make<AttributionsLayout>(AttributionsLayout::Args{
                                             .pictureAttributions = model.imageAttributions,
                                             .descriptionAttributions = model.descriptionAttributions,
                                             .linkCallback = link,
                                             .textStyle = style,
                                         })});
}

}  // namespace

std::string ToString(KnowledgeType type) {
  switch (type) {
    case KnowledgeType::hiRes:
      return "KnowledgeType.hiRes";
    case KnowledgeType::lowRes:
      return "KnowledgeType.lowRes";
    case KnowledgeType::media:
      return "KnowledgeType.media";
  }
  // Reached only by a value outside the three enumerators; it falls back to lowRes, as
  // buildKnowledgeViewByType does.
  return "KnowledgeType.lowRes";
}

// Fills `images` first, because the picture attribution and the type are derived from it. Unset
// message fields read as their protobuf defaults, so an empty message gives empty texts and lists.
KnowledgeViewModel::KnowledgeViewModel(toolkit::Size screenSize, const KnowledgeEntityMessage& message) {
  const ShowKnowledgeEntityArgs& args = message.showknowledgeentityargs();
  title = args.title();
  subtitle = args.subtitle();
  ratingSource = args.rating().source();
  ratingText = args.rating().textvalue();
  contentRating = args.contentrating();
  normalizedScore = args.rating().normalizedscore();
  entityToken = args.entitytoken();

  // The large images, validated; else the first as it came.
  for (const BackgroundImageItem& item : args.imageitem()) {
    // The size check sees the item after removeInvalidImages, and that reduced item is the one
    // kept.
    BackgroundImageItem valid = ImageValidation::removeInvalidImages(item);
    if (isImageLargeEnough(screenSize, valid)) images.push_back(std::move(valid));
  }
  // Because of this fallback `images` is empty only when the message has no image item at all: two
  // items that are both too small leave item 0 alone in the list.
  if (images.empty() && args.imageitem_size() > 0) images.push_back(args.imageitem(0));

  for (const ShowKnowledgeEntityArgs::Property& property : args.properties()) {
    // A property whose texts are all empty still gets a row, with empty text, so the rows match
    // the message's properties one to one.
    PropertyViewModel row{.name = property.name(), .text = JoinNonEmpty(property.textvalues()), .attributions = {}};
    for (const auto& attribution : property.attributions()) {
      row.attributions.push_back({.name = attribution.sourcename(), .url = attribution.sourceurl()});
    }
    properties.push_back(std::move(row));
  }

  if (!images.empty()) {
    // Credits the first picture kept, not the first received: if item 0 is too small and item 1 is
    // large enough, the attribution is that of item 1. One without a name is left out.
    AttributionViewModel picture = AttributionViewModel::fromImageItem(images.front().attribution());
    if (!picture.name.empty()) imageAttributions.push_back(std::move(picture));
  }
  if (args.descriptionattributions_size() > 0) {
    const auto& first = args.descriptionattributions(0);
    // Unlike the picture's, this attribution is added even when its name is empty.
    descriptionAttributions.push_back({.name = first.sourcename(), .url = first.sourceurl()});
  }

  const auto kind = args.knowledgeentitytype();
  bool anyLarge = false;
  // Checked again because the list may hold the fallback picture, so a non-empty list does not
  // prove that one is large enough.
  for (const BackgroundImageItem& item : images) anyLarge = anyLarge || isImageLargeEnough(screenSize, item);
  // Tested before the picture size, so a book with a large picture is media, not hiRes. For other
  // kinds the rating's source decides: a rating text without a source does not make the page
  // media.
  if (kind == KNOWLEDGE_ENTITY_TYPE_MOVIE || kind == KNOWLEDGE_ENTITY_TYPE_BOOK ||
      kind == KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG || !ratingSource.empty()) {
    type = KnowledgeType::media;
  } else if (anyLarge) {
    type = KnowledgeType::hiRes;
  } else {
    type = KnowledgeType::lowRes;
  }
}

logs::RenderedResultPreviewSize KnowledgeViewModel::previewSize() const {
  logs::RenderedResultPreviewSize preview;
  // For the title "Atlas" and the subtitle "Book" this is 5 + 4 = 9; the ", " joined property
  // texts are not counted.
  preview.set_snippettextshown(Utf16Length(title) + Utf16Length(subtitle));
  preview.set_maxthumbnailshown(type == KnowledgeType::lowRes ? logs::DocPreviewRestrictionsPayload::STANDARD
                                                              : logs::DocPreviewRestrictionsPayload::LARGE);
  return preview;
}

std::unique_ptr<toolkit::State> KnowledgeEntity::createState() const { return std::make_unique<KnowledgeEntityState>(); }

// The layout takes its own copy of the model and copies the listenable and callbacks out of
// `component`.
ComponentRef KnowledgeEntity::buildKnowledgeViewByType(const KnowledgeViewModel& model, const KnowledgeEntity& component,
                                                       std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelves) {
  switch (model.type) {
    case KnowledgeType::hiRes:
      return Make<KnowledgeHiRes>(component, model, std::move(hideShelves));
    case KnowledgeType::media:
      return Make<KnowledgeMedia>(component, model, std::move(hideShelves));
    case KnowledgeType::lowRes:
      break;
  }
  return Make<KnowledgeLowRes>(component, model, std::move(hideShelves));
}

void KnowledgeEntityState::initState() {
  const std::shared_ptr<KnowledgeEntityListenable> listenable = component().listenable();
  // The predicate holds the listenable itself rather than this state, and reads its value when it
  // is called, so handles that arrive after mounting count.
  shelves_ = std::make_unique<ShelvesFlag>(listenable, [listenable] { return !HandlesOf(listenable->value()).empty(); });
  sequence_->forward();
}

// build and hideShelvesNotifier dereference shelves_, so neither may run after this.
void KnowledgeEntityState::dispose() { shelves_.reset(); }

ComponentRef KnowledgeEntityState::build(toolkit::BuildContext& context) {
  const ferrane::Ref<KnowledgeEntityMessage> value = component().listenable()->value();
  static const KnowledgeEntityMessage kEmpty;
  // Made from the value of this moment, without listening. The layout type, the logged feature
  // tree and the preview size come from it and stay as they are until this state builds again,
  // even while the layout shows newer values.
  const KnowledgeViewModel model(ScreenSize(context), value ? *value : kEmpty);
  const ShowKnowledgeEntityArgs& args = ArgsOf(value);

  logs::TidelanternHomeScreenData home;
  // Copied only when present, since mutable_featuretreeref() would otherwise mark an empty one as
  // set in the logged data.
  if (args.has_featuretreeref()) *home.mutable_featuretreeref() = args.featuretreeref();
  ComponentRef page = toolkit::Material::Make({
      .elevation = 0,
      .color = kWhite,
      .animationDuration = std::chrono::milliseconds(200),
      .child = Make<presenter::AnimationSequence>(
          sequence_, Make<FadeInSlideUpTimeline>(
                         args, KnowledgeEntity::buildKnowledgeViewByType(model, component(), shelves_->notifier()))),
  });
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(KnowledgeEntity::kVeType),
      presenter::RilkVisualElement::Args{
          .child = std::move(page),
          .extensions = {visualelements::veMetadata(logs::tidelanternHomeScreenData, home),
                         visualelements::veMetadata(logs::renderedResultPreviewSize, model.previewSize())}});
}

// One body serves the three types: hiRes gets a background only, lowRes a side image and
// attributions, media all of these plus ratings. The `if constexpr` branches drop what a type does
// not use.
template <KnowledgeType T>
ComponentRef KnowledgeLayout<T>::build(toolkit::BuildContext& context) const {
  const toolkit::Size screen = ScreenSize(context);
  // The builder below runs again for later values, so it captures copies instead of `this`. The
  // screen size is captured too: later values are measured against the size read in this build.
  auto listenable = listenable_;
  auto onImageChange = onImageChange_;
  auto link = openAttributionsLink_;
  auto hide = hideShelves_;
  const std::vector<BackgroundImageItem> firstImages = first_.images;
  ComponentRef layout = Make<toolkit::ValueListenableBuilder<ferrane::Ref<KnowledgeEntityMessage>>>(
      listenable,
      [screen, onImageChange, link, hide, firstImages](toolkit::BuildContext& context,
                                                       const ferrane::Ref<KnowledgeEntityMessage>& value,
                                                       const ComponentRef&) -> ComponentRef {
        static const KnowledgeEntityMessage kEmpty;
        const KnowledgeViewModel model(screen, value ? *value : kEmpty);
        const bool hasImages = !model.images.empty();
        // Adapts the page's link callback to the one the rows expect: the string argument is
        // dropped and only the URL is passed on. An empty callback makes a tap do nothing.
        OpenAttributionsLink rowLink = [link](const AttributionViewModel& attribution, const std::string&) {
          if (link) link(attribution.url);
        };
        KnowledgeBasicLayout::Args args{
            .properties = Make<Properties>(model.properties, model.entityToken, rowLink, hide),
            .viewHandles = HandlesOf(value),
            .hideShelvesNotifier = hide,
            .isLowRes = T == KnowledgeType::lowRes,
        };
        // Stays empty for hiRes and lowRes, and the header is given it all the same.
        ComponentRef ratings;
        if constexpr (T == KnowledgeType::media) {
          ratings = Make<Ratings>(Ratings::Args{
              .contentRating = model.contentRating,
              .badgeColor = hasImages ? kWhite : Color(0xFF9AA0A6),
              .badgeTextStyle = BadgeTextStyle(hasImages ? Color(0xFF3C4043) : kWhite),
              .normalizedScore = model.normalizedScore,
              .ratingSource = model.ratingSource,
              .ratingText = model.ratingText,
          });
        }
        args.header = Make<presenter::knowledge_entity::Header>(model.title, model.subtitle, model.entityToken, ratings);
        if constexpr (T == KnowledgeType::hiRes) {
          // The description attributions travel with the background here, so `args.attributions`
          // stays unset for hiRes.
          args.background = Background(BackgroundArgs{
              .imageItems = firstImages,
              .onImageChange = onImageChange,
              .entityDescriptionAttributions = model.descriptionAttributions,
              .openAttributionsLink = link,
          });
        } else {
          // Light text needs the blurred pictures behind it. lowRes has no background, so its
          // attributions are dark even when it has a picture.
          const bool light = T == KnowledgeType::media && hasImages;
          args.attributions = AttributionsBlock(
              model, link, light ? AttributionStyles::lightTextStyle() : AttributionStyles::darkTextStyle());
          // Points into `model.images`, so it is valid only during this run of the builder.
          if (const BackgroundImageItem* picture = model.firstMainImageOrNull()) {
            args.sideImage = Make<AnimatedSideImage>(hide, *picture, model.entityToken);
          }
          if constexpr (T == KnowledgeType::media) {
            // Blurs the current value's pictures; without any, an empty offstage box takes the
            // background's place.
            args.background = hasImages ? Background(BackgroundArgs{.imageItems = model.images,
                                                                    .onImageChange = onImageChange,
                                                                    .addBlur = true})
                                        : Make<toolkit::Offstage>(true, toolkit::SizedBox::Shrink());
          }
        }
        // The high-resolution layout keeps its light text over the first
        // model's pictures, which its background shows whatever later values
        // hold; only the media layout follows the pictures of each value.
        toolkit::TextTheme theme;
        if constexpr (T == KnowledgeType::hiRes) {
          theme = KnowledgeThemes::hiResTextTheme();
        } else if constexpr (T == KnowledgeType::media) {
          // Follows the same `hasImages` as the badge, the attributions and the background; these
          // have to switch together to keep the text readable.
          theme = hasImages ? KnowledgeThemes::mediaTextTheme()
                            : colorThemedLowResTextTheme(presenter::TLTheme::of(context));
        } else {
          theme = colorThemedLowResTextTheme(presenter::TLTheme::of(context));
        }
        // `args` is moved from here, so every slot has to be filled before this line.
        return WithTextTheme(context, theme, Make<KnowledgeBasicLayout>(std::move(args)));
      });
  if constexpr (T == KnowledgeType::hiRes) {
    // Wrapped outside the value builder and tagged with the first model's token, so the tag does
    // not change when a later value carries another token.
    return Make<presenter::HeroTransition>(presenter::HeroTransition::Args{
        .child = std::move(layout), .tag = first_.entityToken, .viewTransition = presenter::ViewTransitionType::none});
  }
  return layout;
}

// The template's build is defined in this .cc, so other translation units link against these
// instantiations; a further KnowledgeType used as a layout needs its own line.
template class KnowledgeLayout<KnowledgeType::hiRes>;
template class KnowledgeLayout<KnowledgeType::lowRes>;
template class KnowledgeLayout<KnowledgeType::media>;

}  // namespace dockui::features::answers::knowledge_answers
