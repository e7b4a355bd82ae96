// The root view (host side).
#include "dockui/shell/host/root/root_view.h"

#include <cmath>
#include <cstdio>

#include "dockui/client/portals.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::shell {
namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("root_view"); }

constexpr char kImmersiveSticky[] = "SystemUiMode.immersiveSticky";

// A physical dimension as the logs write it ("600.0", "1234.5").
std::string Dimension(double value) {
  char buffer[32];
  // Whole numbers keep one decimal, so 600 gives "600.0". Others use %g, which keeps six
  // significant digits: 1234.5 stays "1234.5" and 1234.567 becomes "1234.57".
  if (value == std::floor(value)) {
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%g", value);
  }
  return buffer;
}

// Takes its arguments by value because the coroutine can outlive the pointer handler that starts
// it. Failures end in a warning here, as that handler does not await the result.
toolkit::Future<void> SendTouch(std::shared_ptr<root::RootViewControllerClient> controller,
                                screen_touch::ScreenTouchEvent event) {
  try {
    co_await controller->onScreenTouchEvent(ferrane::Ref<screen_touch::ScreenTouchEvent>(std::move(event)));
  } catch (const std::exception& e) {
    Log().warning(std::string("Screen touch not reported: ") + e.what());
  }
}

// Handles its own failures, so init can await it and the resume path can drop its future without
// either seeing an exception.
toolkit::Future<void> EnterImmersiveMode() {
  try {
    co_await toolkit::Binding::instance().setSystemUIMode(kImmersiveSticky);
  } catch (const std::exception& e) {
    Log().warning(std::string("System UI mode not set: ") + e.what());
  }
}

// Both fields must be empty: an account with just an email still counts as one.
bool IsEmptyAccount(const vorel::host::Account& account) { return account.userid().empty() && account.email().empty(); }

// The account's visual-element logging service, made again only when the
// account changes so that a rebuild keeps the recorded elements.
class AccountLogging final : public toolkit::StatefulComponent {
 public:
  AccountLogging(vorel::host::Account account, std::shared_ptr<root::RootViewControllerClient> controller,
                 visualelements::LedgerlyPlatform* platform, toolkit::ComponentRef child)
      : account_(std::move(account)), controller_(std::move(controller)), platform_(platform), child_(std::move(child)) {}
  std::unique_ptr<toolkit::State> createState() const override;

  vorel::host::Account account_;
  std::shared_ptr<root::RootViewControllerClient> controller_;
  visualelements::LedgerlyPlatform* platform_;
  toolkit::ComponentRef child_;
};

class AccountLoggingState final : public toolkit::StateOf<AccountLogging> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    const AccountLogging& component = this->component();
    // The serialized account is the identity of the service, so a change in any serialized field
    // makes a new one, while a new controller or platform alone does not.
    const std::string key = component.account_.SerializeAsString();
    // The null test is needed for the first build: an empty account can serialize to an empty key,
    // which equals the initial accountKey_.
    if (!service_ || key != accountKey_) {
      accountKey_ = key;
      service_ = buildLoggingService(component.account_, *component.controller_, component.platform_);
    }
    return toolkit::Make<visualelements::VELoggingServiceProvider>(service_, component.child_);
  }

 private:
  std::string accountKey_;
  std::shared_ptr<visualelements::VELoggingService> service_;
};

std::unique_ptr<toolkit::State> AccountLogging::createState() const { return std::make_unique<AccountLoggingState>(); }

}  // namespace

ExperimentFlagsScope::Flags ExperimentFlagsScope::of(toolkit::BuildContext& context) {
  // The lookup also registers the context as a dependent, so it is rebuilt when the scope gets a
  // different flags pointer.
  if (const auto* scope = context.dependOnInheritedComponentOfExactType<ExperimentFlagsScope>()) return scope->flags();
  // Made once and never deleted, so every caller without a scope shares one pointer that stays
  // valid until the process ends.
  static const auto* empty = new Flags(std::make_shared<const experiments::RilkFlags>());
  return *empty;
}

// The flags start as an empty, non-null message, so build can run before init has fetched the real
// ones.
RootView::RootView()
    : theme_(std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::darkThemeMode()))),
      flags_(std::make_shared<toolkit::ValueNotifier<ExperimentFlagsScope::Flags>>(
          std::make_shared<const experiments::RilkFlags>())) {}

RootView::~RootView() {
  // observed_ is null if init never ran. Comparing it with the current binding avoids a call
  // through a pointer to a binding that is already gone.
  if (observed_ != nullptr && toolkit::Binding::instanceOrNull() == observed_) observed_->removeObserver(this);
}

toolkit::Future<void> RootView::init() {
  Log().info("[init] Starts");
  observed_ = &toolkit::Binding::ensureInitialized();
  // Registered before the first co_await, so back actions and lifecycle changes that arrive during
  // the fetch reach this view.
  observed_->addObserver(this);
  try {
    ferrane::Ref<experiments::RilkFlags> flags = co_await controller()->getExperimentFlags();
    // A new object is made rather than changing the old one, because ExperimentFlagsScope compares
    // pointers to decide whether to notify.
    flags_->setValue(std::make_shared<const experiments::RilkFlags>(*flags));
  } catch (const std::exception& e) {
    Log().warning(std::string("Experiment flags not fetched, using the defaults: ") + e.what());
  }
  co_await EnterImmersiveMode();
  Log().info("[init] Ends");
}

// The builder captures the controller and the model but not the view itself, so the tree does not
// depend on this object's lifetime. It runs again when dirty_ flips, which is how detach swaps the
// normal tree for an empty one and back.
toolkit::ComponentRef RootView::buildBody() const {
  auto controller = this->controller();
  return toolkit::Make<toolkit::ValueListenableBuilder<bool>>(
      dirty_, [controller, model = model()](toolkit::BuildContext&, const bool& dirty, const toolkit::ComponentRef&) {
        if (dirty) {
          Log().info("creating empty tree");
          // clear() drops the cached images and clearLiveImages() the tracking of those still in
          // use; both are needed to empty the image cache.
          toolkit::ImageCache::Instance().clear();
          toolkit::ImageCache::Instance().clearLiveImages();
          toolkit::PictureCache::Instance().clear();
          return toolkit::ComponentRef(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
        }
        Log().info("creating normal tree");
        const ferrane::Ref<portals::ViewHandle> handle =
            ferrane::Ref<portals::ViewHandle>(model->value()->activitiesview());
        // A handle that serializes to zero bytes names no view, so an empty box takes the place of
        // the portal.
        const bool noView = model->value()->activitiesview().ByteSizeLong() == 0;
        toolkit::ComponentRef activities =
            noView ? toolkit::ComponentRef(toolkit::Make<toolkit::SizedBox>(0.0, 0.0))
                   : toolkit::ComponentRef(toolkit::Make<ferrane::client::Portal>(handle));
        // Makes one handler per event type. Each handler holds the controller by shared pointer,
        // so it stays usable for as long as the listener exists.
        auto touch = [controller](screen_touch::ScreenTouchEvent::Type type) {
          return [controller, type](const toolkit::PointerEvent& event) {
            screen_touch::ScreenTouchEvent touchEvent;
            touchEvent.set_type(type);
            touchEvent.mutable_position()->set_x(event.position.dx);
            touchEvent.mutable_position()->set_y(event.position.dy);
            auto sent = SendTouch(controller, std::move(touchEvent));
          };
        };
        // The listener is the last child and so lies on top. Its translucent hit test lets the
        // same pointer reach the activities below. Cancel is reported as UP, so a touch that began
        // with DOWN is also ended when the system takes it away. The separate repaint boundaries
        // keep a repaint of one layer from repainting the other.
        return toolkit::ComponentRef(toolkit::Make<toolkit::Stack>(toolkit::Stack::Args{
            .fit = toolkit::StackFit::kExpand,
            .children = {
                toolkit::Make<toolkit::RepaintBoundary>(activities, toolkit::MakeValueKey(std::string("activity view boundary"))),
                toolkit::Make<toolkit::RepaintBoundary>(
                    toolkit::Listener::Make({.onPointerDown = touch(screen_touch::ScreenTouchEvent::DOWN),
                                             .onPointerUp = touch(screen_touch::ScreenTouchEvent::UP),
                                             .onPointerCancel = touch(screen_touch::ScreenTouchEvent::UP),
                                             .behavior = toolkit::HitTestBehavior::kTranslucent,
                                             .child = toolkit::SizedBox::Expand()}),
                    toolkit::MakeValueKey(std::string("screen touch event boundary"))),
            }}));
      });
}

// Nests, from the outside in, account logging, theme, experiment flags, the root visual element
// and the body. Logging is outermost so that the root element finds the service above it.
toolkit::ComponentRef RootView::build(toolkit::BuildContext&) {
  Log().info("[build]");
  auto controller = this->controller();
  auto theme = theme_;
  auto flags = flags_;
  auto platform = platform_;
  toolkit::ComponentRef body = buildBody();
  return toolkit::Make<toolkit::ValueListenableBuilder<ferrane::Ref<root::RootViewModel>>>(
      model(), [controller, theme, flags, platform, body](toolkit::BuildContext&, const ferrane::Ref<root::RootViewModel>& model,
                                                         const toolkit::ComponentRef&) {
        vorel::host::Account account = model->account();
        // Clears any other fields left in an account without user id and email, so that all such
        // accounts give AccountLogging the same key and do not cause a new service.
        if (IsEmptyAccount(account)) account.Clear();
        toolkit::ComponentRef marked = toolkit::Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(kRootVisualElementType), presenter::RilkVisualElement::Args{.child = body});
        toolkit::ComponentRef withFlags = toolkit::Make<toolkit::ValueListenableBuilder<ExperimentFlagsScope::Flags>>(
            flags,
            [](toolkit::BuildContext&, const ExperimentFlagsScope::Flags& value, const toolkit::ComponentRef& child) {
              return toolkit::ComponentRef(toolkit::Make<ExperimentFlagsScope>(value, child));
            },
            marked);
        // The flags builder inside gets the marked element as its fixed child, so new flags
        // replace just the scope around it.
        return toolkit::ComponentRef(toolkit::Make<AccountLogging>(
            account, controller, platform, toolkit::Make<presenter::ThemeScope>(theme, withFlags)));
      });
}

toolkit::Future<bool> RootView::didPopRoute() {
  Log().info("[didPopRoute] Starts");
  try {
    co_await controller()->handlePop();
  } catch (const std::exception& e) {
    Log().severe(std::string("HandlePop failed: ") + e.what());
  }
  Log().info("[didPopRoute] Ends");
  // True even when the controller call failed: it tells the toolkit that the pop was handled, so
  // the default back action does not follow.
  co_return true;
}

void RootView::didChangeAppLifecycleState(toolkit::AppLifecycleState state) {
  Log().info("[didChangeAppLifecycleState] " + toolkit::ToString(state));
  const toolkit::Size size = toolkit::Binding::instance().window().physicalSize();
  Log().info("Physical Size: [height]=" + Dimension(size.height) + ", [width]=" + Dimension(size.width));
  if (state == toolkit::AppLifecycleState::kDetached) {
    // A detach is still running while dirty_ is true, so a second kDetached does not start
    // another.
    if (dirty_->value()) return;
    // The view must be owned by a shared_ptr here, or shared_from_this throws.
    auto detaching = detach(shared_from_this());
  } else if (state == toolkit::AppLifecycleState::kResumed) {
    auto entered = EnterImmersiveMode();
  }
}

// Static with a shared self, so that the view stays alive across the co_await even if its owner
// lets go of it meanwhile.
toolkit::Future<void> RootView::detach(std::shared_ptr<RootView> self) {
  Log().info("Marked RootView as dirty.");
  self->dirty_->setValue(true);
  // A normal frame request may be ignored while the app is not visible; the forced one gets the
  // empty tree built and the caches cleared.
  toolkit::Binding::instance().scheduleForcedFrame();
  try {
    co_await self->controller()->onDetachedFromHostView();
  } catch (const std::exception& e) {
    Log().warning(std::string("OnDetachedFromHostView failed: ") + e.what());
  }
  Log().info("Marked RootView as clean.");
  // Reached after a caught failure too. If dirty_ stayed true, the tree would remain empty and
  // later kDetached states would be ignored.
  self->dirty_->setValue(false);
}

}  // namespace dockui::shell
