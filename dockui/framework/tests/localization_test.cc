// The default locale, message loading with its cache and warnings, the
// localization scope of the default locale, and the font prefetch.
#include "dockui/framework/localization.h"

#include <gtest/gtest.h>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/runtime/timeline.h"

namespace ferrane {
namespace {

// Fixture that clears the static I18n state on both sides of each test, so a default locale,
// override or initializer set by one test does not reach the next. The system locale is pinned to
// en-GB, which makes the expected values independent of the machine.
class LocalizationTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    I18n::resetForTesting();
    toolkit::intl::SetSystemLocaleForTesting("en-GB");
  }
  void TearDown() override {
    I18n::resetForTesting();
    toolkit::intl::SetSystemLocaleForTesting(std::nullopt);
  }
  // An initializer that has messages for "de" only and takes a second.
  MessageInitializer initializer() {
    // The closure captures this to count in calls_, so it must not outlive the fixture. The count
    // rises when a load starts, not when its future completes a second later.
    return [this](const std::string& tag) -> toolkit::Future<bool> {
      ++calls_;
      return toolkit::Delayed(toolkit::Seconds(1)).then([tag] { return tag == "de"; });
    };
  }
  // Filtering by logger name lets the tests compare the whole list exactly, without records of
  // other loggers getting in the way.
  std::vector<std::string> lines(const toolkit::ScopedLogCapture& log, const std::string& logger = "i18n") {
    std::vector<std::string> out;
    for (const auto& r : log.records()) {
      if (r.loggerName == logger) out.push_back(r.message);
    }
    return out;
  }
  int calls_ = 0;
};

TEST_F(LocalizationTest, AnOverrideHidesSystemChangesUntilCleared) {
  auto def = I18n::defaultLocale();
  int told = 0;
  auto listener = toolkit::MakeListener([&] { ++told; });
  def->addListener(listener);
  struct Step {
    std::function<void()> act;
    std::string expected;
  };
  std::vector<Step> steps = {
      {[] { I18n::setSystemLocale("de-DE"); }, "de-DE"},
      {[] { I18n::setOverrideLocale("fr"); }, "fr"},
      {[] { I18n::setSystemLocale("it"); }, "fr"},
      {[] { I18n::setOverrideLocale(std::nullopt); }, "it"},
  };
  // The steps run in order on the same state. The "it" set under the override stays hidden behind
  // "fr" and surfaces only when the override is cleared, so the system value is stored even while
  // it has no effect.
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(def->value().value_or("none"), step.expected);
  }
  EXPECT_EQ(told, 3) << "the hidden system change tells nobody";
  def->removeListener(listener);
}

TEST_F(LocalizationTest, InitializationFollowsThePlatformLocalesAndSetsTheLibraryDefault) {
  toolkit::ScopedLogCapture log;
  auto done = I18n::initializeMessages(initializer());
  // Running until idle advances no timer, so initialization must complete without waiting for the
  // initializer's one-second delay.
  isolate_.runUntilIdle();
  ASSERT_TRUE(done.hasValue()) << (done.hasError() ? done.error().text() : "pending");
  EXPECT_EQ(I18n::defaultLocale()->value().value_or(""), "en-GB");
  EXPECT_TRUE(toolkit::DateLocalizationsLoaded());
  EXPECT_EQ(lines(log), std::vector<std::string>{"Default locale set to: en-GB"});

  log.clear();
  // An empty platform list is logged but leaves the default at en-GB, and no "Default locale set
  // to" line follows.
  binding_.handleLocalesChanged({});
  EXPECT_EQ(lines(log), std::vector<std::string>{"System locale changed: []"});
  EXPECT_EQ(I18n::defaultLocale()->value().value_or(""), "en-GB");

  log.clear();
  // The first entry wins and its underscore becomes a hyphen: ja_JP is stored as ja-JP. The first
  // log line keeps the platform's spelling, and the toolkit's own default follows the new value.
  binding_.handleLocalesChanged({"ja_JP", "en-US"});
  EXPECT_EQ(lines(log), (std::vector<std::string>{"System locale changed: [ja_JP, en-US]", "Default locale set to: ja-JP"}));
  EXPECT_EQ(toolkit::intl::DefaultLocale(), "ja-JP");

  // A second initialization reports its error through the returned future rather than by throwing.
  auto again = I18n::initializeMessages(initializer());
  isolate_.runUntilIdle();
  ASSERT_TRUE(again.hasError());
  EXPECT_EQ(again.error().text(), "StateError: messageInitializer already set!");
}

TEST_F(LocalizationTest, LoadsAreCachedAndAMissingTagIsWarnedOnce) {
  auto early = loadMessagesForLocale("de");
  isolate_.runUntilIdle();
  ASSERT_TRUE(early.hasError());
  EXPECT_EQ(early.error().text(), "ArgumentError: Message initializer not set, call initializeMessages() first!");

  toolkit::ScopedLogCapture log;
  // This future is already complete on return, before the isolate runs.
  ASSERT_TRUE(initializeMessages(initializer()).hasValue());
  auto first = loadMessagesForLocale("xx");
  auto second = loadMessagesForLocale("xx");  // still loading: another call
  // Both delays run side by side, so one second completes both loads. Each ends with false because
  // the initializer accepts only "de", yet the two failures produce a single warning.
  isolate_.advance(toolkit::Seconds(1));
  ASSERT_TRUE(first.hasValue() && second.hasValue());
  EXPECT_FALSE(first.value());
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(lines(log), std::vector<std::string>{"No localized messages loaded for [REDACTED], falling back to default messages."});

  auto de = loadMessagesForLocale("de");
  isolate_.advance(toolkit::Seconds(1));
  ASSERT_TRUE(de.hasValue());
  EXPECT_TRUE(de.value());
  // The calls so far are two for "xx" and one for "de". This repeated load answers from the cache,
  // so the count stays at 3.
  auto cached = loadMessagesForLocale("de");
  isolate_.runUntilIdle();  // no time passes
  ASSERT_TRUE(cached.hasValue());
  EXPECT_TRUE(cached.value());
  EXPECT_EQ(calls_, 3);
  auto xx = loadMessagesForLocale("xx");
  isolate_.runUntilIdle();
  EXPECT_EQ(lines(log).size(), 1u) << "warned once per tag";
}

TEST_F(LocalizationTest, DefaultLocalizationRebuildsWithTheDefaultLocale) {
  ASSERT_TRUE(initializeMessages(initializer()).hasValue());
  std::vector<std::string> seen;
  // The builder records a locale on each build, so the length of seen also checks the number of
  // builds. The first entry is en-US although the system locale is en-GB.
  show(toolkit::Make<DefaultLocalization>(toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    seen.push_back(I18n::localeOf(context));
    return toolkit::SizedBox::Shrink();
  })));
  I18n::setOverrideLocale("ar-EG");
  binding_.pump();
  isolate_.advance(toolkit::Seconds(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"en-US", "ar-EG"}));
  EXPECT_EQ(calls_, 2) << "each scope's locale loads its messages";
}

TEST_F(LocalizationTest, PrefetchLaysTheTextOutInEachFontRoleInsideOneTask) {
  std::vector<std::string> layouts;
  // The earlier hook is kept so it can be put back. The new one refers to locals of this test and
  // must not stay installed after it.
  auto previous = toolkit::SetParagraphLayoutHook(
      [&](const std::string& text, const toolkit::TextStyle& style, double width) {
        EXPECT_EQ(text, fontPrefetchText());
        EXPECT_EQ(width, 1024.0);
        layouts.push_back(style.fontFamily.value_or("") + "|" + std::to_string(style.fontFamilyFallback.size()) +
                          "|" + style.locale.value_or(""));
        toolkit::TimelineInstant("layout");
      });
  toolkit::TimelineRecording recording;
  auto done = prefetchFonts("de-DE");
  // Restoring the hook before the isolate runs is possible because all five layouts happen inside
  // the prefetchFonts call itself.
  toolkit::SetParagraphLayoutHook(previous);
  EXPECT_TRUE(done.hasValue());
  // Each entry reads family, number of fallback families, locale. The order matters as well, since
  // the vectors are compared element by element.
  EXPECT_EQ(layouts, (std::vector<std::string>{"Brand Sans|0|de-DE", std::string(toolkit::kDefaultFontFamily) + "|0|de-DE",
                                               "Brand Sans|1|de-DE", "Brand Sans|20|de-DE", "Brand Display|20|de-DE"}));
  EXPECT_EQ(fontPrefetchEntries()[2].fallback, std::vector<std::string>{"sans-serif"});
  // Seven events are the task start, five layout instants and the task finish. With start and
  // finish at the two ends, each layout lies inside the task.
  ASSERT_EQ(recording.events().size(), 7u);
  EXPECT_EQ(recording.events().front().phase, toolkit::TimelineEvent::Phase::kTaskStart);
  EXPECT_EQ(recording.events().front().name, "prefetching fonts for locale: de-DE");
  EXPECT_EQ(recording.events().back().phase, toolkit::TimelineEvent::Phase::kTaskFinish);
  std::string text = fontPrefetchText();
  EXPECT_EQ(text.size(), 95u + 3u);
  EXPECT_EQ(text.front(), ' ');
}

}  // namespace
}  // namespace ferrane
