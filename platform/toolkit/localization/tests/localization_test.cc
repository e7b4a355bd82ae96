// Localization scopes and the root asset bundle.
#include <gtest/gtest.h>

#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/localization/localizations.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// Counts its loads through a pointer to the test's own variable, which must outlive the delegate.
// The answer to shouldReload is fixed at construction, so a test can tell a reload caused by the
// locale from one asked for by a delegate.
class CountingDelegate final : public LocalizationsDelegate {
 public:
  explicit CountingDelegate(int* loads, bool reload) : loads_(loads), reload_(reload) {}
  Future<std::shared_ptr<const void>> load(const intl::Locale&) const override {
    ++*loads_;
    return MakeFuture(std::shared_ptr<const void>());
  }
  bool shouldReload(const LocalizationsDelegate&) const override { return reload_; }

 private:
  int* loads_;
  bool reload_;
};

class LocalizationsTest : public testing::WidgetTest {};

TEST_F(LocalizationsTest, TheScopeGivesItsLocaleAndDirectionAndLoadsItsDelegates) {
  int loads = 0;
  std::optional<intl::Locale> seen;
  TextDirection direction = TextDirection::kLtr;
  // The probe copies what it sees into the locals above on each build. They are captured by
  // reference, so it must not be built after the test body ends.
  auto probe = Make<Builder>([&](BuildContext& context) -> ComponentRef {
    seen = Localizations::localeOf(context);
    direction = Directionality::Of(context);
    return SizedBox::Shrink();
  });
  auto delegates = StandardLocalizationsDelegates();
  delegates.push_back(std::make_shared<CountingDelegate>(&loads, false));
  show(Make<Localizations>(intl::ParseLocale("ar-EG"), delegates, probe));
  // Runs the queued work, so that the date flag checked below has been set.
  isolate_.runUntilIdle();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->toLanguageTag(), "ar-EG");
  EXPECT_EQ(direction, TextDirection::kRtl);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(DateLocalizationsLoaded());

  // The same locale with a delegate that does not ask to reload: no load.
  auto same = StandardLocalizationsDelegates();
  // The list has new objects but the same length and locale, which leaves shouldReload as the only
  // possible cause of a load.
  same.push_back(std::make_shared<CountingDelegate>(&loads, false));
  show(Make<Localizations>(intl::ParseLocale("ar-EG"), same, probe));
  EXPECT_EQ(loads, 1);
  // Another locale loads again and reaches the probe.
  show(Make<Localizations>(intl::ParseLocale("de"), same, probe));
  // The delegate still answers false, so the second load comes from the changed locale alone.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(seen->toLanguageTag(), "de");
  EXPECT_EQ(direction, TextDirection::kLtr);

  show(probe);
  // The probe now stands outside any Localizations, and localeOf must give nothing rather than the
  // last locale.
  EXPECT_FALSE(seen.has_value());
}

TEST(AssetBundleTest, KeysLoadFilesBelowTheFolderOnly) {
  // SYS_TEST_SOURCE_DIR must be set in the environment, with the fixtures in its "assets"
  // subfolder.
  RootAssetBundle::SetAssetFolder(std::string(getenv("SYS_TEST_SOURCE_DIR")) + "/assets");
  Isolate isolate(std::make_shared<VirtualClock>());
  auto page = RootAssetBundle::Instance()->load("templates/page.html");
  // No event loop has run since the call: load finishes its reading before it returns.
  ASSERT_TRUE(page.hasValue());
  EXPECT_EQ(std::string(page.value()->begin(), page.value()->end()), "<p>{{name}}</p>\n");
  // The length 21 covers the 19 characters of "templates/page.html", the NUL and the "x"; without
  // it the string would end at the NUL and name the existing page. "templates" is a folder, so it
  // passes the key check and fails as not being a regular file.
  for (const std::string& key : {std::string("missing.html"), std::string("../tests/localization_test.cc"),
                                 std::string("templates/../../CMakeLists.txt"), std::string("/etc/hostname"),
                                 std::string("templates/page.html\0x", 21), std::string(""), std::string("templates")}) {
    SCOPED_TRACE(key);
    auto failed = RootAssetBundle::Instance()->load(key);
    ASSERT_TRUE(failed.hasError());
    EXPECT_NE(ErrorAs<AssetLoadError>(failed.error().error), nullptr);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(failed.error().text().rfind("AssetLoadError: Unable to load asset: \"", 0), 0u) << failed.error().text();
  }
}

}  // namespace
}  // namespace toolkit
