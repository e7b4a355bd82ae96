// The knowledge entity page: one answer about a person, a film, a book, a
// song or a thing, full screen.
// - KnowledgeViewModel: what one value of the view's message shows: the
//   images that are large enough for the screen (after validation; else the
//   first one as received), the properties with their texts joined by ", ",
//   the first picture and description attributions, and the layout
//   (KnowledgeType): media for films, books, albums and anything rated,
//   hiRes with a large picture, lowRes otherwise.
// - KnowledgeEntity: the page in its visual element (88466) on a white
//   surface, its entrance timeline started when it is mounted, in the layout
//   of the value current when it is built (KnowledgeHiRes, KnowledgeLowRes or
//   KnowledgeMedia, each filling a KnowledgeBasicLayout with every new value).
//   3 s after each new value the shelves show when that moment's value has
//   any; the listener and the waits end with the component.
//
// Example:
//   Make<KnowledgeEntity>(view.model(), onImageChange, openLink);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"
#include "dockui/features/answers/knowledge_answers/background/background.h"
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_basic_layout.h"
#include "dockui/features/answers/knowledge_answers/properties.h"
#include "dockui/framework/ref.h"
#include "dockui/presenter/animation/animation_sequence.h"
#include "dockui/visualelements/ve_types.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_entity.pb.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

using KnowledgeEntityMessage = ::orrindale::ferrane::tidelantern::features::knowledge_answers::proto::knowledge_entity::KnowledgeEntity;
using ShowKnowledgeEntityArgs = orrindale::api::client_op::ui::ShowKnowledgeEntityArgs;
using KnowledgeEntityListenable = toolkit::ValueListenable<ferrane::Ref<KnowledgeEntityMessage>>;

enum class KnowledgeType { hiRes, lowRes, media };
// "KnowledgeType.hiRes" and so on.
std::string ToString(KnowledgeType type);

struct KnowledgeViewModel {
  std::string title;
  std::string subtitle;
  std::string ratingSource;
  std::string ratingText;
  std::string contentRating;
  double normalizedScore = 0;
  std::vector<BackgroundImageItem> images;
  std::vector<PropertyViewModel> properties;
  std::vector<AttributionViewModel> imageAttributions;
  std::vector<AttributionViewModel> descriptionAttributions;
  KnowledgeType type = KnowledgeType::lowRes;
  std::string entityToken;

  KnowledgeViewModel(toolkit::Size screenSize, const KnowledgeEntityMessage& message);
  const BackgroundImageItem* firstMainImageOrNull() const { return images.empty() ? nullptr : &images.front(); }
  // What the page's visual element logs of it: the title's and subtitle's
  // length in UTF-16 units, LARGE thumbnails for media and hiRes.
  logs::RenderedResultPreviewSize previewSize() const;
};

class KnowledgeEntity final : public toolkit::StatefulComponent {
 public:
  static constexpr int kVeType = 88466;
  static constexpr int kAttributionsVeType = 88464;

  KnowledgeEntity(std::shared_ptr<KnowledgeEntityListenable> listenable, ImageChangeCallback onImageChange,
                  AttributionLinkCallback openAttributionsLink, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        listenable_(std::move(listenable)),
        onImageChange_(std::move(onImageChange)),
        openAttributionsLink_(std::move(openAttributionsLink)) {}
  const std::shared_ptr<KnowledgeEntityListenable>& listenable() const { return listenable_; }
  const ImageChangeCallback& onImageChange() const { return onImageChange_; }
  const AttributionLinkCallback& openAttributionsLink() const { return openAttributionsLink_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // The layout of the model's type, filled with every value of `listenable`.
  static toolkit::ComponentRef buildKnowledgeViewByType(const KnowledgeViewModel& model,
                                                        const KnowledgeEntity& component,
                                                        std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelves);

 private:
  std::shared_ptr<KnowledgeEntityListenable> listenable_;
  ImageChangeCallback onImageChange_;
  AttributionLinkCallback openAttributionsLink_;
};

class KnowledgeEntityState final : public toolkit::StateOf<KnowledgeEntity> {
 public:
  const std::shared_ptr<toolkit::ValueNotifier<bool>>& hideShelvesNotifier() const { return shelves_->notifier(); }

  void initState() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  std::unique_ptr<ShelvesFlag> shelves_;
  std::shared_ptr<presenter::AnimationSequenceController> sequence_ =
      std::make_shared<presenter::AnimationSequenceController>();
};

// The three layouts; each builds a fresh view model from every value.
template <KnowledgeType T>
class KnowledgeLayout final : public toolkit::StatelessComponent {
 public:
  KnowledgeLayout(const KnowledgeEntity& entity, KnowledgeViewModel first,
                  std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelves)
      : listenable_(entity.listenable()),
        onImageChange_(entity.onImageChange()),
        openAttributionsLink_(entity.openAttributionsLink()),
        first_(std::move(first)),
        hideShelves_(std::move(hideShelves)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<KnowledgeEntityListenable> listenable_;
  ImageChangeCallback onImageChange_;
  AttributionLinkCallback openAttributionsLink_;
  KnowledgeViewModel first_;
  std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelves_;
};

using KnowledgeHiRes = KnowledgeLayout<KnowledgeType::hiRes>;
using KnowledgeLowRes = KnowledgeLayout<KnowledgeType::lowRes>;
using KnowledgeMedia = KnowledgeLayout<KnowledgeType::media>;

}  // namespace dockui::features::answers::knowledge_answers
