// The toolkit service over the broker: a feature agent calls it through
// SkeinServiceClient and subscribes to its channels; the service follows the
// window of the tree tester's binding and the framework's default locale.
#include "dockui/client/skein_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dockui/framework/localization.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/runtime/zone.h"
#include "testing/systest/temp_dir.h"

namespace ferrane::client {
namespace {

namespace fs = std::filesystem;
using google::protobuf::StringValue;
using Journal = std::vector<std::string>;
using skein_proto::SkeinServiceClient;
using skein_proto::WindowDimensionsResponse;

Ref<StringValue> Text(const std::string& value) {
  Ref<StringValue> out;
  out.mutate()->set_value(value);
  return out;
}

// "w×h r p(l,t,r,b) v(…) g(…)": every published field of a dimensions message.
std::string Describe(const WindowDimensionsResponse& d) {
  // Prints left, top, right, bottom, so insets of 10, 24, 0 and 48 read "(10,24,0,48)".
  auto pad = [](const skein_proto::Padding& p) {
    return "(" + std::to_string(p.left()) + "," + std::to_string(p.top()) + "," + std::to_string(p.right()) + "," +
           std::to_string(p.bottom()) + ")";
  };
  char ratio[16];
  // Two fixed decimals keep the text the same for equal ratios: 1.75 gives "1.75" and 1 gives
  // "1.00".
  std::snprintf(ratio, sizeof ratio, "%.2f", d.devicepixelratio());
  return std::to_string(d.physicalsize().width()) + "x" + std::to_string(d.physicalsize().height()) + " " + ratio +
         " p" + pad(d.padding()) + " v" + pad(d.viewinsets()) + " g" + pad(d.systemgestureinsets());
}

// Stands for the binding's own metrics handler; a type of its own, so a test
// can tell whether the window holds it or a wrapper around it.
// It also notes the zone value of kWhere when there is one.
const toolkit::ZoneKey<std::string> kWhere("where");
struct ToolkitHandler {
  Journal* journal;
  void operator()() const {
    // The lookup gives a null pointer in a zone without the key, and the entry then has no suffix.
    const std::string* where = toolkit::Zone::Current().get(kWhere);
    journal->push_back("toolkit handler" + (where ? " in " + *where : std::string()));
  }
};

class SkeinServiceTest : public toolkit::testing::WidgetTest {
 protected:
  // The order matters: locale, messages, asset folder and window handler are all in place before
  // the service is created. Init is left to each test, so that the state before it can be checked
  // too.
  void SetUp() override {
    I18n::resetForTesting();
    I18n::setSystemLocale("en_GB");
    // Journals each tag whose messages are requested, which lets tests see when loading happens
    // relative to the metrics handler.
    ASSERT_TRUE(ferrane::initializeMessages([this](const std::string& tag) {
                  journal_.push_back("messages " + tag);
                  return toolkit::MakeFuture(true);
                }).hasValue());
    fs::create_directories(assets_ / "assets" / "pages");
    // The explicit length of 9 keeps the NUL byte and what follows it; built from the bare
    // literal, the string would end after "<p>".
    std::ofstream(assets_ / "assets" / "pages" / "place.html", std::ios::binary) << std::string("<p>\0x</p>", 9);
    // Lies beside the asset folder, so a key that climbs out of the folder would find a real file.
    std::ofstream(assets_ / "secret.txt") << "outside";
    previousFolder_ = toolkit::RootAssetBundle::AssetFolder();
    toolkit::RootAssetBundle::SetAssetFolder((assets_ / "assets").string());

    // The toolkit's own metrics handler, which the service chains to.
    binding_.window().setOnMetricsChanged(ToolkitHandler{&journal_});
    root_ = IsolateInternalBroker::Create(nullptr);
    service_ = root_->getOrCreateBroker(MakeAgentProvider("agent:orrindale.ferrane.services.skein_service.skein_service"));
    feature_ = root_->getOrCreateBroker(MakeAgentProvider("agent:feature"));
    // Creating the service already takes over the window's metrics handler, so the toolkit handler
    // has to be installed before this line.
    impl_ = SkeinServiceImpl::create(toolkit::RootAssetBundle::Instance(), binding_.window());
    root_->exportInterface(UnwrapHandle(*service_->registerInstance(skein_proto::SkeinServiceDescriptor::instance(), impl_)));
    // The same object is registered a second time under the lifecycle interface, so tests drive
    // init and dispose through the broker like any other call.
    lifecycle_.emplace(LifecycleCallbackClient::fromHandle(
        service_, service_->registerInstance(LifecycleCallbackDescriptor::instance(), impl_).as<LifecycleCallbackHandle>()));
  }
  void TearDown() override {
    // Tests that dispose the service themselves have already started disposal; the others get it
    // here, while the broker still exists to carry the call.
    if (!impl_->lifecycleHost()->isDisposalStarted()) succeeds(lifecycle_->dispose());
    succeeds(subscriptions_->dispose());
    impl_.reset();
    // Unset after the disposals above, which still need the broker; the next test creates its own.
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    I18n::resetForTesting();
    toolkit::RootAssetBundle::SetAssetFolder(previousFolder_);
  }

  template <class T>
  toolkit::Future<T> settle(toolkit::Future<T> future) {
    // Jumps from timer to timer until the future completes, and gives up when no timer is left. A
    // future that never completes thus fails the expectation below instead of hanging the test.
    while (!future.isCompleted() && isolate_.advanceToNextTimer()) {
    }
    isolate_.runUntilIdle();
    EXPECT_TRUE(future.isCompleted());
    return future;
  }
  // The cast is unchecked, so the locale channel must keep publishing StringValue.
  std::shared_ptr<ValuePublisher<StringValue>> localePublisher() {
    return std::static_pointer_cast<ValuePublisher<StringValue>>(impl_->getDefaultLocaleChannelPublisher());
  }
  template <class T>
  void succeeds(toolkit::Future<T> future) {
    auto done = settle(std::move(future));
    EXPECT_TRUE(done.hasValue()) << (done.hasError() ? done.error().text() : "pending");
  }
  SkeinServiceClient client() { return SkeinServiceClient(feature_); }
  // A failed ASSERT leaves this helper but not the test that called it, which goes on after
  // init().
  void init() {
    auto done = settle(lifecycle_->init());
    ASSERT_TRUE(done.hasValue()) << done.error().text();
  }
  // The status code and message a failed call brought back.
  template <class T>
  std::string statusOf(const toolkit::Future<T>& failed) {
    // Gives the numeric code, a space and the message, such as "3 The locale provided is
    // invalid.". Other errors and successes get texts of their own, so a comparison cannot match
    // them by accident.
    if (!failed.hasError()) return "no error";
    const auto* status = toolkit::ErrorAs<StatusException>(failed.error().error);
    if (status == nullptr) return "not a status: " + failed.error().text();
    return std::to_string(static_cast<int>(status->code())) + " " + status->message();
  }
  // Entries are written through a plain pointer, so the journal must still exist whenever a locale
  // is published. Returns once the subscription is answered.
  void subscribeToLocale(Journal* into) {
    succeeds(client().subscribeToDefaultLocaleChannel(
        [into](const Ref<StringValue>& v) {
          into->push_back("locale " + v->value());
          return toolkit::MakeFuture();
        },
        subscriptions_));
  }
  void subscribeToDimensions(Journal* into) {
    succeeds(client().subscribeToWindowDimensionsChannel(
        [into](const Ref<WindowDimensionsResponse>& v) {
          into->push_back("subscriber " + Describe(*v));
          return toolkit::MakeFuture();
        },
        subscriptions_));
  }

  Journal journal_;
  // The asset folder and a file beside it, removed with the fixture.
  systest::TempDir folder_{"skein_service_test"};
  // Initialised from folder_, so it must stay declared after it.
  fs::path assets_ = folder_.path();
  std::string previousFolder_;
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> service_;
  std::shared_ptr<BrokerImpl> feature_;
  std::shared_ptr<SkeinServiceImpl> impl_;
  std::optional<LifecycleCallbackClient> lifecycle_;
  // Holds the tests' subscriptions, which end together when TearDown disposes it.
  std::shared_ptr<DefaultLifecycleHost> subscriptions_ = LifecycleHost::manualLifecycle();
};

// Follows the locale through three stages: before Init the call is answered but the channel has no
// value, Init publishes, and a later override publishes again.
TEST_F(SkeinServiceTest, TheDefaultLocaleIsAnsweredAndPublishedAfterItsMessagesLoad) {
  EXPECT_TRUE(localePublisher()->value().isNull()) << "no value before Init";
  auto before = settle(client().getDefaultLocale());
  ASSERT_TRUE(before.hasValue()) << before.error().text();
  EXPECT_EQ(before.value()->value(), "en-GB") << "the tag of the parsed default locale";

  // Init publishes the locale after loading its messages, then the metrics
  // (after the toolkit's own handler).
  init();
  EXPECT_EQ(journal_, (Journal{"messages en-GB", "toolkit handler"}));
  // A subscriber joining after Init gets the current locale first.
  Journal seen;
  subscribeToLocale(&seen);
  EXPECT_EQ(seen, Journal{"locale en-GB"});

  // A change loads the new tag's messages, then tells the subscribers.
  journal_.clear();
  // The underscore form is given on purpose: messages and subscribers must both get the tag
  // "de-DE".
  I18n::setOverrideLocale("de_DE");
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"messages de-DE"});
  EXPECT_EQ(seen, (Journal{"locale en-GB", "locale de-DE"}));
  EXPECT_EQ(settle(client().getDefaultLocale()).value()->value(), "de-DE");
  // Another spelling of the same tag publishes nothing new.
  I18n::setOverrideLocale("de-de");
  isolate_.runUntilIdle();
  EXPECT_EQ(seen, (Journal{"locale en-GB", "locale de-DE"}));
}

// Both paths must report the absent locale through their futures. TearDown afterwards still
// expects a dispose to succeed, so a failed Init must leave the service disposable.
TEST_F(SkeinServiceTest, WithoutADefaultLocaleTheCallAndInitFailClearly) {
  I18n::setSystemLocale(std::nullopt);
  ASSERT_FALSE(I18n::defaultLocale()->value().has_value());
  auto answer = settle(client().getDefaultLocale());
  ASSERT_TRUE(answer.hasError());
  EXPECT_NE(answer.error().text().find("The app has no default locale"), std::string::npos) << answer.error().text();
  auto initialized = settle(lifecycle_->init());
  ASSERT_TRUE(initialized.hasError());
  EXPECT_NE(initialized.error().text().find("The app has no default locale"), std::string::npos)
      << initialized.error().text();
}

TEST_F(SkeinServiceTest, ParseLocaleAnswersATagOrInvalidArgument) {
  // The leading 3 is the status code for an invalid argument, as statusOf() prints it.
  const std::string invalid = "3 The locale provided is invalid.";
  struct Case {
    std::string text;
    std::string expected;
  };
  // The valid tags show that underscores become hyphens and that letter case is corrected:
  // "sr_latn_rs" gives "sr-Latn-RS". The invalid ones include an empty text, a trailing separator,
  // bytes that are not ASCII, very long input and a NUL inside the tag, kept by the explicit
  // length of 5.
  std::vector<Case> cases = {
      {"en", "en"},
      {"en_US", "en-US"},
      {"EN-us", "en-US"},
      {"zh-Hant-TW", "zh-Hant-TW"},
      {"sr_latn_rs", "sr-Latn-RS"},
      {"es-419", "es-419"},
      {"", invalid},
      {"e", invalid},
      {"en US", invalid},
      {"en-", invalid},
      {"\xc3\xa9n-US", invalid},
      {"\xff\xfe", invalid},
      {std::string(100000, 'a'), invalid},
      {"en" + std::string(1000, '-') + "US", invalid},
      {std::string("en\0US", 5), invalid},
  };
  for (const auto& c : cases) {
    auto answer = settle(client().parseLocale(Text(c.text)));
    std::string got = answer.hasValue() ? answer.value()->value() : statusOf(answer);
    // Cuts the input to 40 bytes, as one case is 100000 letters long and would flood the failure
    // message.
    EXPECT_EQ(got, c.expected) << "for \"" << c.text.substr(0, 40) << "\"";
  }
}

// The negative inset tells cutting from rounding down: -2.7 must give -2, where rounding down
// would give -3. Likewise 48.999 gives 48, not 49.
TEST_F(SkeinServiceTest, WindowDimensionsAreCutTowardZero) {
  setWindow({1023.9, 767.5}, 1.75);
  binding_.window().setPadding(toolkit::EdgeInsets::LTRB(10.9, 24.5, 0.2, 48.999));
  binding_.window().setViewInsets(toolkit::EdgeInsets::LTRB(0, 0, 0, 300.7));
  binding_.window().setSystemGestureInsets(toolkit::EdgeInsets::LTRB(-2.7, 0, 31.5, 0));
  auto answer = settle(client().getWindowDimensions());
  ASSERT_TRUE(answer.hasValue()) << answer.error().text();
  EXPECT_EQ(Describe(*answer.value()), "1023x767 1.75 p(10,24,0,48) v(0,0,0,300) g(-2,0,31,0)");
}

TEST_F(SkeinServiceTest, MetricsChangesReachTheToolkitHandlerFirstThenChangedOnesTheSubscribers) {
  init();
  journal_.clear();
  // Writes into the same journal as the toolkit handler, so the comparison below also checks which
  // of the two came first.
  subscribeToDimensions(&journal_);
  EXPECT_EQ(journal_, Journal{"subscriber 400x300 1.00 p(0,0,0,0) v(0,0,0,0) g(0,0,0,0)"})
      << "the current metrics first";

  journal_.clear();
  binding_.window().setPhysicalSize({640.2, 480});
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, (Journal{"toolkit handler", "subscriber 640x480 1.00 p(0,0,0,0) v(0,0,0,0) g(0,0,0,0)"}));

  // A change that leaves every published field equal tells no subscriber.
  journal_.clear();
  // 640.9 by 480.4 is cut to 640 by 480, the size already published, so the messages are equal
  // although the window did change.
  binding_.window().setPhysicalSize({640.9, 480.4});
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"toolkit handler"});
}

// Disposes explicitly, then changes both the window and the locale to show that the service reacts
// to neither.
TEST_F(SkeinServiceTest, DisposeReinstallsTheToolkitHandlerAndStopsFollowing) {
  init();
  Journal seen;
  subscribeToLocale(&seen);
  auto disposed = settle(lifecycle_->dispose());
  ASSERT_TRUE(disposed.hasValue()) << disposed.error().text();
  EXPECT_TRUE(impl_->lifecycleHost()->isDisposed());

  // Setting a handler returns the one it replaces, which is the way to look at it here; it is put
  // back two lines on.
  std::function<void()> installed = binding_.window().setOnMetricsChanged(nullptr);
  // target() matches the exact stored type, so a wrapper that merely calls the toolkit handler
  // would give null.
  EXPECT_NE(installed.target<ToolkitHandler>(), nullptr) << "the window holds the toolkit's handler again";
  binding_.window().setOnMetricsChanged(installed);
  journal_.clear();
  binding_.window().setPhysicalSize({500, 500});
  I18n::setOverrideLocale("fr");
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"toolkit handler"}) << "only the reinstalled handler; no messages loaded";
  EXPECT_EQ(seen, Journal{"locale en-GB"});
  EXPECT_EQ(localePublisher()->subscriptionCount(), 0u);
  EXPECT_TRUE(localePublisher()->isDisposed());
  EXPECT_TRUE(std::static_pointer_cast<ValuePublisher<WindowDimensionsResponse>>(
                  impl_->getWindowDimensionsChannelPublisher())
                  ->isDisposed());
}

TEST_F(SkeinServiceTest, MetricsChangesAreHandledInTheZoneTheServiceWasMadeIn) {
  // The fixture's service goes first, so the new one chains directly to the toolkit handler and
  // not to the old service's wrapper.
  succeeds(lifecycle_->dispose());
  // Only the creation runs inside the zone. The window changes outside it, so the zone in the
  // journal must have been captured when the service was made; no init is needed for that.
  auto zoned = toolkit::RunZoned(toolkit::ZoneValues().set(kWhere, std::string("the service's zone")), [this] {
    return SkeinServiceImpl::create(toolkit::RootAssetBundle::Instance(), binding_.window());
  });
  journal_.clear();
  binding_.window().setPhysicalSize({320, 240});
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"toolkit handler in the service's zone"});
  // TearDown knows only impl_, so this second service must be disposed here.
  succeeds(zoned->lifecycleHost()->dispose());
}

TEST_F(SkeinServiceTest, LoadAssetAnswersTheBytesOrNotFound) {
  auto found = settle(client().loadAsset(Text("pages/place.html")));
  ASSERT_TRUE(found.hasValue()) << found.error().text();
  EXPECT_EQ(found.value()->value(), std::string("<p>\0x</p>", 9)) << "every byte, the NUL too";

  // Keys that name no asset, or that would leave the asset folder; the text
  // shows a NUL as "\0".
  struct Case {
    std::string key;
    std::string shown;
  };
  // Covers a file that does not exist, relative and absolute paths to the file outside, a
  // directory and an empty key. The key of 18 bytes has a NUL after "pages/place.html"; code that
  // stopped at the NUL would find the existing page and answer it.
  std::vector<Case> missing = {{"pages/none.html", "pages/none.html"},
                               {"../secret.txt", "../secret.txt"},
                               {"pages/../../secret.txt", "pages/../../secret.txt"},
                               {(assets_ / "secret.txt").string(), (assets_ / "secret.txt").string()},
                               {std::string("pages/place.html\0x", 18), "pages/place.html\\0x"},
                               {"pages", "pages"},
                               {"", ""}};
  for (const auto& c : missing) {
    auto answer = settle(client().loadAsset(Text(c.key)));
    // The leading 5 is the status code for not found. Keys that leave the folder get the same
    // answer as a missing asset, so the reply does not tell whether the file outside exists.
    EXPECT_EQ(statusOf(answer), "5 Unable to load asset: \"" + c.shown + "\".") << "for " << c.shown;
  }
}

}  // namespace
}  // namespace ferrane::client
