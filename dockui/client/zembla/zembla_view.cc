/*
 * Renders a card from its model and keeps the data the card draws from. A model change reaches the
 * card state as an output value; its builder first applies the output's templates and mutations to
 * the view, then converts the element tree and wraps it in a scope with the store, templates,
 * converter and command resolver. Commands raised in the tree go through the resolver to the
 * controller, while the view's own commands change the same store and templates between outputs.
 * The current theme key and both theme maps are kept, so that a new key can be applied to the maps
 * again.
 */
#include <exception>
#include <utility>

#include "dockui/client/value_listenables.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/elements/data/unknown_fields.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::zembla {

namespace el = ::dockui::elements;

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get(kZemblaViewLogger); }

// The theme-map extension's field number in DataStoreMutationPayload.
constexpr int kThemeMapField = 2;

// The model's elementsOutput, equal by value, so that the card rebuilds only
// when the output changes.
struct OutputValue {
  Ref<ze::ElementsOutput> output;
  friend bool operator==(const OutputValue& a, const OutputValue& b) { return MessageEquals(*a.output, *b.output); }
};

// Compares by pointer and position: the same two handlers in swapped order count as different, and
// so does a new handler object with the same number.
template <class T>
bool SameHandlers(const std::vector<std::shared_ptr<const T>>& a, const std::vector<std::shared_ptr<const T>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The properties converter of the given handlers: plain handlers adapted to
// the renderer's action collector, gesture handlers as they are.
std::shared_ptr<el::PropertiesConverter> MakeConverter(const ZemblaPropertiesHandlers& plain,
                                                       const ZemblaGestureHandlers& gesture) {
  // Within one list a later handler replaces an earlier one of the same number. Each adapter holds
  // its handler by shared pointer, so the converter keeps its handlers alive.
  auto converter = std::make_shared<el::PropertiesConverter>();
  for (const auto& handler : plain) {
    converter->plainHandlers()[handler->extensionNumber()] = el::PlainPropertiesHandler(
        [handler](const std::string& bytes, el::ActionCollector& collector, toolkit::ComponentRef child) {
          return handler->convert(bytes, collector.onTapRegister(), collector.onLongPressRegister(),
                                  std::move(child));
        });
  }
  for (const auto& handler : gesture) {
    converter->gestureHandlers()[handler->extensionNumber()] = el::GesturePropertiesHandler(
        [handler](const std::string& bytes, el::Action tap, el::Action longPress, toolkit::ComponentRef child) {
          return handler->convert(bytes, std::move(tap), std::move(longPress), std::move(child));
        });
  }
  return converter;
}

// The card: keeps its converter and command resolver while their inputs stay
// the same, and knows whether it is still mounted.
class ZemblaCard final : public toolkit::StatefulComponent {
 public:
  explicit ZemblaCard(std::shared_ptr<ZemblaView> view) : view_(std::move(view)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const std::shared_ptr<ZemblaView>& view() const { return view_; }

 private:
  std::shared_ptr<ZemblaView> view_;
};

class ZemblaCardState final : public toolkit::StateOf<ZemblaCard> {
 public:
  void initState() override {
    // The flag lives on the heap because the resolver's handlers share it and may run after this
    // state is gone.
    mounted_ = std::make_shared<bool>(true);
    auto view = component().view();
    output_ = client::ValueListenableTransformExtension::transform<Ref<zi::ZemblaModel>, OutputValue>(
        view->model(), [](const Ref<zi::ZemblaModel>& model) {
          return OutputValue{Ref<ze::ElementsOutput>::Frozen(model->elementsoutput())};
        });
  }
  void dispose() override { *mounted_ = false; }

  toolkit::ComponentRef build(toolkit::BuildContext& context) override {
    const ZemblaContext* zemblaContext = ZemblaContext::of(context);
    static const ZemblaPropertiesHandlers kNoPlain;
    static const ZemblaGestureHandlers kNoGesture;
    const auto& plain = zemblaContext ? zemblaContext->propertiesHandlers() : kNoPlain;
    const auto& gesture = zemblaContext ? zemblaContext->gestureHandlers() : kNoGesture;
    // The first build has no converter yet. Later builds compare with the saved lists and keep the
    // same converter object while the handlers are unchanged.
    if (converter_ == nullptr || !SameHandlers(plain, plain_) || !SameHandlers(gesture, gesture_)) {
      plain_ = plain;
      gesture_ = gesture;
      converter_ = MakeConverter(plain, gesture);
    }
    std::shared_ptr<ZemblaView> view = component().view();
    const auto& numbers = view->model()->value()->extensionnumbers();
    std::vector<int> current(numbers.begin(), numbers.end());
    // The numbers are compared in order: 7, 9 after 9, 7 gives a new resolver.
    if (resolver_ == nullptr || current != numbers_) {
      numbers_ = current;
      resolver_ = makeResolver(view);
    }
    auto converter = converter_;
    auto resolver = resolver_;
    // The builder closure holds the view weakly, so it does not keep the view alive; once the view
    // is gone it shows an empty box.
    std::weak_ptr<ZemblaView> weak = view;
    return toolkit::Make<toolkit::ValueListenableBuilder<OutputValue>>(
        output_, [weak, converter, resolver](toolkit::BuildContext&, const OutputValue& value,
                                             const toolkit::ComponentRef&) -> toolkit::ComponentRef {
          auto view = weak.lock();
          if (view == nullptr) return toolkit::SizedBox::Shrink();
          const ze::ElementsOutput& output = *value.output;
          // Applied before the tree is made, so that the tree finds this output's templates and
          // data in place. The call is outside the try below: a theme failure leaves the builder
          // as an exception, while a bad element tree is caught and logged.
          view->applyOutput(value.output);
          toolkit::ComponentRef tree;
          try {
            tree = el::convertVSElementBytes(output.elementtree().value());
          } catch (const std::exception& e) {
            Log().warning(std::string("The card's element tree does not parse; showing nothing: ") + e.what());
            tree = toolkit::SizedBox::Shrink();
          }
          auto scope = std::make_shared<el::BrackleScope>();
          scope->commandResolver = resolver;
          scope->dataStore = view->dataStore();
          scope->propertiesConverter = converter;
          scope->templateProvider = view->templateProvider();
          return toolkit::Make<el::BrackleContext>(std::move(scope), std::move(tree));
        });
  }

 private:
  // A resolver whose entries of the controller's numbers send "HandleCommand"
  // while the card is mounted, and nothing after.
  std::shared_ptr<el::CommandResolver> makeResolver(const std::shared_ptr<ZemblaView>& view) const {
    auto resolver = std::make_shared<el::CommandResolver>();
    std::weak_ptr<ZemblaView> weak = view;
    for (int number : numbers_) {
      // Captures the shared flag and a weak view instead of this state, so the handler can be
      // called safely at any later time.
      resolver->setHandler(number, el::CommandHandler([weak, mounted = mounted_, number](std::string payload,
                                                                                         el::ScopeRef) {
                             auto view = weak.lock();
                             // A command that arrives after unmounting, or without a controller,
                             // is dropped and reported as completed.
                             if (!*mounted || view == nullptr || view->controller() == nullptr) {
                               return toolkit::MakeFuture();
                             }
                             Ref<zi::HandleCommandRequest> request;
                             request.mutate()->set_extensionnumber(number);
                             request.mutate()->set_buffer(std::move(payload));
                             return view->controller()->handleCommand(request).then(
                                 [](const Ref<google::protobuf::Empty>&) {});
                           }));
    }
    return resolver;
  }

  std::shared_ptr<bool> mounted_;
  client::ValueListenableRef<OutputValue> output_;
  ZemblaPropertiesHandlers plain_;
  ZemblaGestureHandlers gesture_;
  std::shared_ptr<el::PropertiesConverter> converter_;
  std::vector<int> numbers_;
  std::shared_ptr<el::CommandResolver> resolver_;
};

std::unique_ptr<toolkit::State> ZemblaCard::createState() const { return std::make_unique<ZemblaCardState>(); }

}  // namespace

bool operator==(const ThemeMapValue& a, const ThemeMapValue& b) {
  // Two values without a map are equal; a missing map differs from an empty one.
  if (a.map.has_value() != b.map.has_value()) return false;
  return !a.map.has_value() || MessageEquals(*a.map, *b.map);
}

const ZemblaContext* ZemblaContext::of(toolkit::BuildContext& context) {
  return context.dependOnInheritedComponentOfExactType<ZemblaContext>();
}

bool ZemblaContext::updateShouldNotify(const toolkit::InheritedComponent& oldComponent) const {
  const auto& old = static_cast<const ZemblaContext&>(oldComponent);
  return !SameHandlers(propertiesHandlers_, old.propertiesHandlers_) ||
         !SameHandlers(gestureHandlers_, old.gestureHandlers_);
}

std::optional<zt::ThemeMap> PayloadThemeMap(const ze::DataStoreMutationPayload& payload) {
  // A linked extension is taken as already parsed. Otherwise the raw bytes of the field are parsed
  // here, and zero bytes give a map that is present but has no themes.
  if (payload.HasExtension(zt::ThemePayload::themeMap)) return payload.GetExtension(zt::ThemePayload::themeMap);
  std::optional<std::string> bytes = el::getUnknownMessageField(payload, kThemeMapField);
  if (!bytes) return std::nullopt;
  zt::ThemeMap map;
  if (!map.ParseFromString(*bytes)) throw toolkit::FormatException("The mutation's theme map does not parse");
  return map;
}

// The theme key starts as LIGHT, so a theme map applied before the first theme command needs an
// entry for LIGHT.
ZemblaView::ZemblaView()
    : dataStore_(std::make_shared<el::DefaultDataStore>()),
      templateProvider_(std::make_shared<el::DefaultTemplateProvider>()),
      themeMap_(std::make_shared<toolkit::ValueNotifier<ThemeMapValue>>(ThemeMapValue{})),
      themeKey_(std::make_shared<toolkit::ValueNotifier<zi::ThemeKey>>(zi::LIGHT)) {}

toolkit::ComponentRef ZemblaView::build(toolkit::BuildContext&) {
  return toolkit::Make<ZemblaCard>(shared_from_this());
}

void ZemblaView::storeTheme(const zt::ThemeMap& map, bool notify) {
  zi::ThemeKey key = themeKey_->value();
  auto found = map.themes().find(static_cast<uint32_t>(key));
  if (found == map.themes().end()) {
    throw toolkit::ArgumentError("The theme map has no theme for the theme key " + zi::ThemeKey_Name(key),
                                 "themeMap");
  }
  // The entry's key comes from the map itself, so a later theme with the same hash key replaces
  // the earlier one.
  dataStore_->setData(map.themehashkey(), found->second.value(), notify);
}

void ZemblaView::applyOutput(const Ref<ze::ElementsOutput>& output) {
  // A rebuild with the output already applied must not undo what commands
  // changed since.
  if (applied_ && MessageEquals(**applied_, *output)) return;
  for (const auto& data : output->templateparcel().emltemplatedata()) {
    templateProvider_->setTemplateConfig(data.identifier(), data.templateconfig().value());
  }
  applyBatchUpdate(output->datastorebatchupdate());
  // Set last: when a mutation throws, the output does not count as applied, and the next build
  // runs its templates and mutations again from the start.
  applied_ = output;
}

void ZemblaView::applyBatchUpdate(const ze::DataStoreBatchUpdate& update) {
  for (const ze::DataStoreMutation& mutation : update.mutations()) {
    switch (mutation.type()) {
      case ze::REPLACE: {
        // A replacement without a key or payload is skipped; the break leaves the switch, and the
        // loop goes on with the next mutation.
        if (!mutation.has_datastorekey() || !mutation.has_payload()) break;
        std::optional<zt::ThemeMap> map = PayloadThemeMap(mutation.payload());
        if (map) {
          // The map is kept before its theme is looked up, so it stays current even if the lookup
          // throws, and a later theme command can use it. The mutation's own key must be present
          // but is not where the theme is stored.
          themeMap_->setValue(ThemeMapValue{*map});
          storeTheme(*map, false);
        } else {
          // Stored with notify off, as in the theme branch: this runs while the card builds, and
          // the tree that reads the data is made afterwards.
          dataStore_->setData(mutation.datastorekey(), mutation.payload().payload().value(), false);
        }
        break;
      }
      case ze::DELETE:
        if (mutation.has_datastorekey()) dataStore_->removeData(mutation.datastorekey());
        break;
      default:
        // An unknown type is logged and passed over, so the mutations after it still apply.
        Log().warning(kUnknownMutationTypeText);
        break;
    }
  }
}

toolkit::Future<Ref<zi::GetDatastoreDataResponse>> ZemblaView::getDatastoreData(
    CalleeContext&, Ref<zi::GetDatastoreDataRequest> request) {
  Ref<zi::GetDatastoreDataResponse> response;
  // A missing key and a key with empty data give the same answer.
  response.mutate()->set_data(dataStore_->getData(request->key()).value_or(std::string()));
  return toolkit::MakeFuture(response);
}

toolkit::Future<void> ZemblaView::setDatastoreData(CalleeContext&, Ref<zi::SetDatastoreDataRequest> request) {
  dataStore_->setData(request->key(), request->data());
  return toolkit::MakeFuture();
}

toolkit::Future<void> ZemblaView::removeDatastoreData(CalleeContext&, Ref<zi::RemoveDatastoreDataRequest> request) {
  dataStore_->removeData(request->key());
  return toolkit::MakeFuture();
}

toolkit::Future<void> ZemblaView::setTemplateConfig(CalleeContext&, Ref<zi::SetTemplateConfigRequest> request) {
  templateProvider_->setTemplateConfig(request->id(), request->templateconfig());
  return toolkit::MakeFuture();
}

toolkit::Future<void> ZemblaView::setTheme(CalleeContext&, Ref<zi::SetThemeRequest> request) {
  // The key must change first, because storeTheme() reads it to pick the theme. It stays changed
  // when a map below lacks that theme.
  themeKey_->setValue(request->themekey());
  try {
    // The shelf map comes second, so its theme wins if both maps have the same hash key. If the
    // first map lacks the theme, the shelf map is not tried.
    if (themeMap_->get().map) storeTheme(*themeMap_->get().map, true);
    if (shelfThemeMap_) storeTheme(*shelfThemeMap_, true);
  } catch (const toolkit::ArgumentError&) {
    // The error goes to the caller through the future and is not thrown out of the command.
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> ZemblaView::setOrvelleShelfThemeMap(CalleeContext&,
                                                          Ref<zi::SetOrvelleShelfThemeMapRequest> request) {
  // Kept before it is applied, so that later theme commands apply it again. It replaces the
  // previous shelf map even when it lacks the current theme and the command fails.
  shelfThemeMap_ = request->thememap();
  try {
    storeTheme(*shelfThemeMap_, true);
  } catch (const toolkit::ArgumentError&) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  return toolkit::MakeFuture();
}

}  // namespace ferrane::zembla
