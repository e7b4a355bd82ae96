// Portals under portal hosts of test portal services: the build errors, the
// dispatch of each handle to the service of its kind, what rebuilds when hosts
// and embedders are replaced, and the root view from an exported provider.
#include "dockui/client/portals.h"

#include <gtest/gtest.h>

#include "ferrane_client_test/portals_test.pb.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;

// The page travels in a message extension, so a kSkein service finds no skein handle here and
// declines it. Freezing ends the building of the message before the handle is shared.
Ref<portals::ViewHandle> OtherKindHandle(const std::string& page) {
  Ref<portals::ViewHandle> handle;
  handle.mutate()->MutableExtension(ferrane_client_test::OtherKindViewHandle::otherKindViewHandle)->set_page(page);
  handle.freeze();
  return handle;
}

// The instance id is the same for each handle, so two handles made here differ by their type id
// alone. Two calls with one type id give separate but equal messages, which the MessageEquals
// check below relies on.
Ref<portals::ViewHandle> SkeinHandle(const std::string& typeId) {
  Ref<impl::ViewHostInterfaceHandle> host;
  host.mutate()->mutable_internalhandledontinspect()->mutable_instanceid()->set_id(7);
  return newSkeinViewHandle(typeId, host);
}

// Shows a Text naming itself and the handle; a handle may carry a nested
// portal, shown below the text.
class TestPortalService final : public PortalServiceInternal {
 public:
  enum class Kind { kSkein, kOther };
  TestPortalService(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}
  // An empty handle carries neither extension, so both kinds decline it.
  bool supports(const Ref<portals::ViewHandle>& handle) override {
    if (kind_ == Kind::kSkein) return skeinViewHandleOf(*handle).has_value();
    return handle->HasExtension(ferrane_client_test::OtherKindViewHandle::otherKindViewHandle);
  }
  ComponentRef buildPortalWidget(const Ref<portals::ViewHandle>& handle) override {
    ++builds;
    // The optional is read without a check, so a kSkein service may be asked to build only what
    // supports() accepted. A skein handle of type "A (/p/lib/a)" gives the label "skein:A
    // (/p/lib/a)".
    std::string label = name_ + ":" + (kind_ == Kind::kSkein ? skeinViewHandleOf(*handle)->typedescriptor()
                                                             : handle->GetExtension(
                                                                   ferrane_client_test::OtherKindViewHandle::
                                                                       otherKindViewHandle)
                                                                   .page());
    // Tests whether a nested handle was set, not whether it has content: an empty handle still
    // builds a nested Portal, which is how the error for an empty handle inside a view is
    // provoked.
    if (inner) {
      return Make<toolkit::Column>(toolkit::Column::Args{
          .children = {toolkit::Text::Make(label), Make<toolkit::SizedBox>(100.0, 100.0, Make<Portal>(*inner))}});
    }
    return toolkit::Text::Make(label);
  }
  // Kept as weak pointers because the root is itself built from shared pointers to services like
  // this one; strong ones here could close an ownership cycle.
  void setRoot(const std::shared_ptr<PortalServiceInternal>& root) override { roots.push_back(root); }

  int builds = 0;
  std::optional<Ref<portals::ViewHandle>> inner;
  std::vector<std::weak_ptr<PortalServiceInternal>> roots;

 private:
  std::string name_;
  Kind kind_;
};

class PortalsTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // Collects the failure texts in place of the previous handler, which TearDown puts back
    // because the handler outlives the fixture.
    previous_ = toolkit::SetBuildErrorHandler(
        [this](const std::string&, const toolkit::AsyncError& error) { errors_.push_back(error.text()); });
  }
  void TearDown() override { toolkit::SetBuildErrorHandler(previous_); }

  std::vector<std::string> errors_;
  toolkit::BuildErrorHandler previous_;
  std::shared_ptr<TestPortalService> skein_ =
      std::make_shared<TestPortalService>("skein", TestPortalService::Kind::kSkein);
  std::shared_ptr<TestPortalService> other_ =
      std::make_shared<TestPortalService>("other", TestPortalService::Kind::kOther);
};

// Shows one faulty portal per case and compares the whole error text, so a change to the wording
// in the portal code has to be made here too.
TEST_F(PortalsTest, BuildErrorsNameTheHandleAndWhatIsMissing) {
  // The nested case reports its parent by this text, so it must be built from the same type id as
  // that case's outer handle.
  const std::string skeinText = viewHandleText(SkeinHandle("Outer (/p/lib/outer)"));
  struct Case {
    const char* name;
    bool underHost;
    Ref<portals::ViewHandle> handle;
    bool nested;  // the portal sits inside a view shown by the service
    std::string error;
  };
  std::vector<Case> cases = {
      {"outside every host", false, SkeinHandle("A (/p/lib/a)"), false,
       "StateError: Error while creating a Portal/ViewHost: can't find PortalHostInternal in the ancestor chain. "
       "Make sure that the ViewHost is inside a root view or another Portal/ViewHost. If this happens in a test, "
       "make sure ferrane.pumpView is used. ViewHandle: " +
           viewHandleText(SkeinHandle("A (/p/lib/a)"))},
      {"empty handle at the root", true, Ref<portals::ViewHandle>(), false,
       "ArgumentError: Can't create a root view for an empty ViewHandle."},
      {"empty handle inside a view", true, SkeinHandle("Outer (/p/lib/outer)"), true,
       "ArgumentError: Can't create a view for an empty ViewHandle. Parent ViewHandle: " + skeinText},
      {"a handle nobody supports", true, OtherKindHandle("page"), false,
       "ArgumentError: No configured PortalService supports this ViewHandle: `" +
           viewHandleText(OtherKindHandle("page")) + "`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty list, so the size check below proves that this case failed
    // exactly once.
    errors_.clear();
    // Knows the skein service alone, which leaves the handle of the other kind without a taker.
    auto dispatching =
        std::make_shared<DispatchingPortalService>(std::vector<std::shared_ptr<PortalServiceInternal>>{skein_});
    // The outer view then builds normally and the portal inside it fails, so the message can name
    // the outer handle as the parent.
    if (c.nested) skein_->inner = Ref<portals::ViewHandle>();
    ComponentRef portal = Make<Portal>(c.handle);
    show(c.underHost ? Make<PortalHostInternal>(dispatching, portal) : portal);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], c.error);
    skein_->inner.reset();
    // Replaces the failed tree, so the next case builds its portal afresh instead of updating this
    // one.
    show(Make<toolkit::SizedBox>(1.0, 1.0));
  }
}

// Offers handles of two kinds to one dispatcher and checks that each reaches the service of its
// kind, and that the root passed to setRoot() is handed on to both services.
TEST_F(PortalsTest, EachHandleIsBuiltByTheFirstServiceThatSupportsIt) {
  auto dispatching =
      std::make_shared<DispatchingPortalService>(std::vector<std::shared_ptr<PortalServiceInternal>>{other_, skein_});
  // The dispatcher is its own root here; each service must receive that same pointer once.
  dispatching->setRoot(dispatching);
  ASSERT_EQ(other_->roots.size(), 1u);
  ASSERT_EQ(skein_->roots.size(), 1u);
  EXPECT_EQ(other_->roots[0].lock(), dispatching);

  EXPECT_TRUE(dispatching->supports(OtherKindHandle("p")));
  EXPECT_TRUE(dispatching->supports(SkeinHandle("A (/p/lib/a)")));
  // Neither service takes an empty handle, so the dispatcher must not claim it either.
  EXPECT_FALSE(dispatching->supports(Ref<portals::ViewHandle>()));

  show(Make<PortalHostInternal>(
      dispatching, Make<toolkit::Column>(toolkit::Column::Args{
                       .children = {Make<toolkit::SizedBox>(100.0, 50.0, Make<Portal>(OtherKindHandle("page"))),
                                    Make<toolkit::SizedBox>(100.0, 50.0,
                                                            Make<Portal>(SkeinHandle("A (/p/lib/a)")))}})));
  EXPECT_EQ(errors_, std::vector<std::string>{});
  EXPECT_EQ(find(toolkit::testing::ByText("other:page")).size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByText("skein:A (/p/lib/a)")).size(), 1u);
  // One build each shows that no service was asked to build the other's handle.
  EXPECT_EQ(other_->builds, 1);
  EXPECT_EQ(skein_->builds, 1);
  // Each portal's embedder names the view it shows.
  auto embedders = find(toolkit::testing::ByType<ViewHandleEmbedder>());
  ASSERT_EQ(embedders.size(), 2u);
  // The second embedder found belongs to the second portal in the column, the skein one.
  EXPECT_TRUE(MessageEquals(*static_cast<const ViewHandleEmbedder&>(embedders[1]->component()).viewHandle(),
                            *SkeinHandle("A (/p/lib/a)")));
}

// Separates two reasons for a rebuild: a new component from the parent, and a changed inherited
// value that a descendant depends on. Only the second can reach a child whose component object
// stays the same.
TEST_F(PortalsTest, ReplacingTheHostsServiceRebuildsTheViewHostsButAnEmbedderRebuildsNothing) {
  auto handle = SkeinHandle("A (/p/lib/a)");
  auto second = std::make_shared<TestPortalService>("second", TestPortalService::Kind::kSkein);
  show(Make<PortalHostInternal>(skein_, Make<Portal>(handle)));
  EXPECT_EQ(skein_->builds, 1);

  // The same service again: nothing below depends on a change.
  show(Make<PortalHostInternal>(skein_, Make<Portal>(handle)));
  EXPECT_EQ(skein_->builds, 2);  // the new Portal component itself rebuilds its host
  // Clears the count left by the shows above, so the next pump must find nothing waiting to be
  // rebuilt.
  binding_.buildOwner().rebuildCount = 0;
  binding_.pump();
  EXPECT_EQ(binding_.buildOwner().rebuildCount, 0);

  // Another service: the host below the unchanged portal is rebuilt by it.
  auto portal = Make<Portal>(handle);
  show(Make<PortalHostInternal>(skein_, portal));
  // Taken after the first show, since the old service has built several times by now; the switch
  // must not add another build to it.
  int before = skein_->builds;
  show(Make<PortalHostInternal>(second, portal));
  EXPECT_EQ(skein_->builds, before);
  EXPECT_EQ(second->builds, 1);
  EXPECT_EQ(find(toolkit::testing::ByText("second:A (/p/lib/a)")).size(), 1u);

  // An embedder replaced around unchanged children rebuilds none of them.
  auto counted = std::make_shared<int>(0);
  // The builder looks up the embedder on purpose. The count stays at 1 after the handle changes
  // from A to B, which shows that even a registered dependent is not notified.
  auto child = Make<toolkit::Builder>([counted](toolkit::BuildContext& context) -> ComponentRef {
    ++*counted;
    (void)context.dependOnInheritedComponentOfExactType<ViewHandleEmbedder>();
    return Make<toolkit::SizedBox>(1.0, 1.0);
  });
  show(Make<ViewHandleEmbedder>(handle, child));
  EXPECT_EQ(*counted, 1);
  show(Make<ViewHandleEmbedder>(SkeinHandle("B (/p/lib/b)"), child));
  EXPECT_EQ(*counted, 1);
}

class RootProvider final : public portals::RootViewProvider {
 public:
  toolkit::Future<Ref<portals::ViewHandle>> createRootView(CalleeContext&) override {
    ++calls;
    // Fails through the returned future rather than by throwing, so the test follows an error that
    // the provider answers with.
    if (fail) return toolkit::Future<Ref<portals::ViewHandle>>::Failed(toolkit::AsyncError::Of(toolkit::StateError("no root")));
    return toolkit::MakeFuture(SkeinHandle("RootView (/p/lib/root)"));
  }
  int calls = 0;
  bool fail = false;
};

// Calls createRootView() from a second agent in three states: with no provider exported, with a
// working one, and with one that fails.
TEST_F(PortalsTest, TheRootViewComesFromTheExportedProviderUnderAHostOfTheService) {
  auto root = IsolateInternalBroker::Create(nullptr);
  auto rootAgent = root->getOrCreateBroker(MakeAgentProvider("agent:root"));
  auto shell = root->getOrCreateBroker(MakeAgentProvider("agent:shell"));

  // Nobody exports the provider yet.
  auto missing = createRootView(shell, root->buildResolver(), skein_);
  isolate_.runUntilIdle();
  ASSERT_TRUE(missing.hasError());
  EXPECT_NE(missing.error().text().find("RootViewProvider"), std::string::npos) << missing.error().text();

  auto provider = std::make_shared<RootProvider>();
  // Registering the instance belongs to the root agent, while the export on the root broker is
  // what lets the shell agent resolve it.
  root->exportInterface(UnwrapHandle(*rootAgent->registerInstance(portals::RootViewProviderDescriptor::instance(), provider)));
  auto made = createRootView(shell, root->buildResolver(), skein_);
  isolate_.runUntilIdle();
  ASSERT_TRUE(made.hasValue()) << made.error().text();
  show(made.value());
  EXPECT_EQ(find(toolkit::testing::ByText("skein:RootView (/p/lib/root)")).size(), 1u);
  EXPECT_EQ(errors_, std::vector<std::string>{});

  // The same exported provider now fails, so this call has to ask it again; an answer kept from
  // the previous call would hide the error.
  provider->fail = true;
  auto failed = createRootView(shell, root->buildResolver(), skein_);
  isolate_.runUntilIdle();
  ASSERT_TRUE(failed.hasError());
  EXPECT_NE(failed.error().text().find("no root"), std::string::npos) << failed.error().text();
  // The broker is set for the whole isolate, so it is unset here for whatever creates the next
  // one.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace ferrane::client
