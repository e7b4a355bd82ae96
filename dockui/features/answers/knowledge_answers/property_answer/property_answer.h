// The property answer page: one property of an entity or a place.
// - PropertyAnswerModel: what one value shows: the header (the entity's label,
//   else its title, and the property's label), the answer and its additional
//   lines, the pictures (the answer's own, then the entity's), and whether a
//   place's map or picture shows as a hero.
// - PropertyAnswerLayer: the header, the answer as large as it fits and the
//   additional lines, entering one after the other (from 600 ms when the page
//   opens over another answer), slowly scrolling in the left three fifths;
//   the side box (the map, which opens the full-screen map when tapped, a
//   place's picture, or the side image) in the right two fifths.
// - PropertyAnswer: the page: its text theme, background and attributions by
//   the pictures (a large one fills the screen; a rated entity's small one
//   fills it blurred; else the themed gradient), handed to the shelves and
//   measured as the knowledge page frame measures, in visual element 88469.
//
// Example:
//   Make<PropertyAnswer>(view.model(), onImageChange, showMap, openLink, keys);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"
#include "dockui/features/answers/knowledge_answers/background/background.h"
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_basic_layout.h"
#include "dockui/framework/ref.h"
#include "dockui/presenter/animation/animation_sequence.h"
#include "dockui/visualelements/ve_types.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers.pb.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

using ShowPropertyAnswerArgs = orrindale::api::client_op::ui::ShowPropertyAnswerArgs;
using PropertyAnswerMessage = ::orrindale::ferrane::tidelantern::features::knowledge_answers::PropertyAnswer;
using PropertyAnswerListenable = toolkit::ValueListenable<ferrane::Ref<PropertyAnswerMessage>>;

struct PropertyAnswerModel {
  static constexpr const char* kAddressPropertyId = "kc:/business/business_location:address";

  std::string entityLabel;
  std::string entityToken;
  std::string propertyLabel;
  std::string answer;
  std::string additionalInfo;
  std::string mapImageUrl;
  std::string heroUrl;
  std::vector<BackgroundImageItem> imageItems;
  bool isMediaType = false;
  bool isLocationAnswerWithMap = false;
  bool isLocalAnswerWithHero = false;
  bool heroAnimationDelay = false;
  bool resetAutoScrollOnUpdate = false;
  logs::feature::TreeRef featureTreeRef;
  ShowPropertyAnswerArgs::TextAnswer textAnswer;
  std::vector<BackgroundImageItem> answerImageItems;
  ViewHandles viewHandles;

  PropertyAnswerModel(const ShowPropertyAnswerArgs& args, bool heroAnimationDelay, bool resetAutoScrollOnUpdate,
                      ViewHandles viewHandles);
  // Of one value of the view's message (the empty one for none).
  static PropertyAnswerModel of(const ferrane::Ref<PropertyAnswerMessage>& value);
  // The answer's length in UTF-16 units; NONE thumbnails without pictures of
  // the answer's own, else STANDARD.
  logs::RenderedResultPreviewSize previewSize() const;
};

// Made once by the view, so that they outlive every rebuild.
struct PropertyAnswerLayerKeys {
  std::shared_ptr<const toolkit::GlobalKey> mainColumn = std::make_shared<toolkit::GlobalKey>("main column");
  std::shared_ptr<const toolkit::GlobalKey> header = std::make_shared<toolkit::GlobalKey>("header");
  std::shared_ptr<const toolkit::GlobalKey> answer = std::make_shared<toolkit::GlobalKey>("answer");
  std::shared_ptr<const toolkit::GlobalKey> additionalInfo = std::make_shared<toolkit::GlobalKey>("additional info");
};

// The page's look for its pictures.
struct PropertyAnswerLook {
  enum class Theme { overImage, themed };
  Theme theme;
  bool showSideImage;
  bool isLowRes;
  // Some large picture, no picture, or only small ones (rated or not).
  static PropertyAnswerLook of(const PropertyAnswerModel& model, toolkit::Size screen);
};

class PropertyAnswerLayer final : public toolkit::StatelessComponent {
 public:
  static constexpr toolkit::Duration kHeroDelay = std::chrono::milliseconds(600);
  static constexpr double kSideBoxMaxHeight = 512;

  struct Args {
    PropertyAnswerModel model;
    bool showSideImage = false;
    std::function<void()> onShowImmersiveMap{};
    std::shared_ptr<const PropertyAnswerLayerKeys> keys{};
    std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelvesNotifier{};
    toolkit::KeyRef key{};
  };
  explicit PropertyAnswerLayer(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  // The header: the entity label in the title-large style, then " / " and
  // the property label in the headline-medium style when there is one.
  static std::shared_ptr<const toolkit::TextSpan> header(const PropertyAnswerModel& model,
                                                        const toolkit::TextTheme& theme);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef sideBox(toolkit::BuildContext& context) const;
  toolkit::ComponentRef knowledgeHeroTransition(toolkit::BuildContext& context, const std::string& url) const;
  toolkit::ComponentRef knowledgeSideImage(toolkit::BuildContext& context) const;

  Args args_;
};

class PropertyAnswer final : public toolkit::StatefulComponent {
 public:
  static constexpr int kVeType = 88469;
  static constexpr int kAttributionsVeType = 88464;

  PropertyAnswer(std::shared_ptr<PropertyAnswerListenable> listenable, ImageChangeCallback onImageChange,
                 std::function<void()> onShowImmersiveMap, AttributionLinkCallback openAttributionsLink,
                 std::shared_ptr<const PropertyAnswerLayerKeys> keys, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        listenable_(std::move(listenable)),
        onImageChange_(std::move(onImageChange)),
        onShowImmersiveMap_(std::move(onShowImmersiveMap)),
        openAttributionsLink_(std::move(openAttributionsLink)),
        keys_(std::move(keys)) {}
  const std::shared_ptr<PropertyAnswerListenable>& listenable() const { return listenable_; }
  const ImageChangeCallback& onImageChange() const { return onImageChange_; }
  const std::function<void()>& onShowImmersiveMap() const { return onShowImmersiveMap_; }
  const AttributionLinkCallback& openAttributionsLink() const { return openAttributionsLink_; }
  const std::shared_ptr<const PropertyAnswerLayerKeys>& keys() const { return keys_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::shared_ptr<PropertyAnswerListenable> listenable_;
  ImageChangeCallback onImageChange_;
  std::function<void()> onShowImmersiveMap_;
  AttributionLinkCallback openAttributionsLink_;
  std::shared_ptr<const PropertyAnswerLayerKeys> keys_;
};

class PropertyAnswerState final : public toolkit::StateOf<PropertyAnswer> {
 public:
  const AnswerMeasures& measures() const { return measures_; }
  const std::shared_ptr<toolkit::ValueNotifier<bool>>& hideShelvesNotifier() const { return shelves_->notifier(); }

  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  void measureWhole();
  void measureCollapsed();
  void afterFrame(std::function<void()> pass);
  toolkit::ComponentRef background(toolkit::Size screen) const;
  toolkit::ComponentRef attributions(toolkit::Size screen) const;

  AnswerMeasures measures_;
  std::unique_ptr<ShelvesFlag> shelves_;
  bool showSideImage_ = false;
  std::shared_ptr<toolkit::ScrollController> scrollController_ = std::make_shared<toolkit::ScrollController>();
  std::shared_ptr<presenter::AnimationSequenceController> sequence_ =
      std::make_shared<presenter::AnimationSequenceController>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dockui::features::answers::knowledge_answers
