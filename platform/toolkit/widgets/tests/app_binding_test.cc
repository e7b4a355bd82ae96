#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

class AppBindingTest : public testing::WidgetTest {};

// Writes what it is told into a shared log, and answers the back action as set.
class RecordingObserver : public BindingObserver {
 public:
  RecordingObserver(std::string name, std::vector<std::string>& log, bool handlesBack = false)
      : name_(std::move(name)), log_(log), handlesBack_(handlesBack) {}
  void didChangeAppLifecycleState(AppLifecycleState state) override { log_.push_back(name_ + " " + ToString(state)); }
  void didHaveMemoryPressure() override { log_.push_back(name_ + " memory"); }
  void didChangeLocales(const std::vector<std::string>& locales) override {
    log_.push_back(name_ + " locales " + (locales.empty() ? "" : locales.front()));
  }
  Future<bool> didPopRoute() override {
    log_.push_back(name_ + " back");
    return Future<bool>::Value(handlesBack_);
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool handlesBack_;
};

TEST(AppBindingInstanceTest, EnsureInitializedMakesOneBindingForTheApp) {
  auto clock = std::make_shared<VirtualClock>();
  Isolate isolate(clock);
  Binding& first = Binding::ensureInitialized();
  EXPECT_EQ(&Binding::ensureInitialized(), &first);
  EXPECT_EQ(&Binding::instance(), &first);
  {
    // A tree tester's binding is the instance only while its scope lasts.
    Binding tester(Window({100, 100}, 1.0));
    Binding::InstanceScope scope(tester);
    EXPECT_EQ(&Binding::instance(), &tester);
  }
  EXPECT_EQ(&Binding::instance(), &first);
  EXPECT_EQ(first.lifecycleState(), AppLifecycleState::kResumed);
}

TEST_F(AppBindingTest, ObserversHearOfChangesInRegistrationOrder) {
  std::vector<std::string> log;
  RecordingObserver a("a", log), b("b", log);
  EXPECT_EQ(binding_.lifecycleState(), AppLifecycleState::kResumed);
  binding_.addObserver(&b);
  binding_.addObserver(&a);
  binding_.addObserver(&b);  // once only
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kInactive);
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kInactive);  // no change, no call
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kPaused);
  binding_.handleMemoryPressure();
  binding_.handleLocalesChanged({"de-DE", "en-US"});
  binding_.removeObserver(&b);
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kDetached);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "b AppLifecycleState.inactive", "a AppLifecycleState.inactive", "b AppLifecycleState.paused",
                     "a AppLifecycleState.paused", "b memory", "a memory", "b locales de-DE", "a locales de-DE",
                     "a AppLifecycleState.detached"}));
  EXPECT_EQ(binding_.lifecycleState(), AppLifecycleState::kDetached);
  EXPECT_EQ(binding_.locales(), (std::vector<std::string>{"de-DE", "en-US"}));
  binding_.removeObserver(&a);
}

TEST_F(AppBindingTest, TheBackActionGoesToObserversThenTheNavigatorThenTheHost) {
  testing::FakeNativeHost host;
  host.answerMethod(Binding::kPlatformChannel, "SystemNavigator.pop", testing::HostReply::Success());
  std::vector<std::string> log;
  RecordingObserver a("a", log), b("b", log, /*handlesBack=*/true);
  // No observer handles it and nothing to pop: the host is asked to close the window.
  binding_.addObserver(&a);
  Future<void> unhandled = binding_.handlePopRoute();
  isolate_.runUntilIdle();
  EXPECT_TRUE(unhandled.hasValue());
  ASSERT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  EXPECT_EQ(host.calls(Binding::kPlatformChannel)[0].method, "SystemNavigator.pop");
  // The root navigator pops: the host hears nothing.
  int pops = 0;
  binding_.setRootPopHandler([&] {
    ++pops;
    return Future<bool>::Value(true);
  });
  (void)binding_.handlePopRoute();
  isolate_.runUntilIdle();
  EXPECT_EQ(pops, 1);
  // An observer that handles it stops the ones after it and the navigator.
  binding_.addObserver(&b);
  RecordingObserver c("c", log);
  binding_.addObserver(&c);
  (void)binding_.handlePopRoute();
  isolate_.runUntilIdle();
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a back", "a back", "a back", "b back"}));
  EXPECT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  binding_.setRootPopHandler(nullptr);
  binding_.removeObserver(&a);
  binding_.removeObserver(&b);
  binding_.removeObserver(&c);
}

TEST_F(AppBindingTest, TheSystemUiModeIsSentToTheHost) {
  testing::FakeNativeHost host;
  host.answerMethod(Binding::kPlatformChannel, "SystemChrome.setEnabledSystemUIMode", testing::HostReply::Success());
  Future<void> sent = binding_.setSystemUIMode("SystemUiMode.immersiveSticky");
  isolate_.runUntilIdle();
  EXPECT_TRUE(sent.hasValue());
  EXPECT_EQ(binding_.systemUIMode(), "SystemUiMode.immersiveSticky");
  ASSERT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  EXPECT_EQ(host.calls(Binding::kPlatformChannel)[0].arguments, EncodableValue("SystemUiMode.immersiveSticky"));
  // A host without the request: nothing fails.
  testing::FakeNativeHost bare;
  Future<void> ignored = binding_.setSystemUIMode("SystemUiMode.edgeToEdge");
  isolate_.runUntilIdle();
  EXPECT_TRUE(ignored.hasValue());
}

TEST(PlatformIdentityTest, TheOperatingSystemNameCanBeSetForTests) {
  EXPECT_EQ(Binding::operatingSystem(), "linux");
  Binding::setOperatingSystem("android");
  EXPECT_EQ(Binding::operatingSystem(), "android");
  Binding::setOperatingSystem("");
  EXPECT_EQ(Binding::operatingSystem(), "linux");
}

}  // namespace
}  // namespace toolkit
