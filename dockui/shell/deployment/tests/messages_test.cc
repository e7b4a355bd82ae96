// Locale-name resolution, the message initializer and its tables, message
// uses in a locale, and the template evaluator.
#include "dockui/shell/deployment/messages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell::deployment::messages {
namespace {

// Resets the message state before and after each test and clears the default locale at the end,
// because both outlive a single test: a table one test registers would otherwise be found by the
// next. The isolate runs on a virtual clock and drives the asynchronous loads.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { resetMessagesForTesting(); }
  void TearDown() override {
    resetMessagesForTesting();
    toolkit::intl::SetDefaultLocale(std::nullopt);
  }
  // Starts the initialization, then drains the isolate so that the future has completed before
  // value() reads it. The result is true when the name led to a table and false when it did not.
  bool Init(const std::string& name) {
    auto done = initializeMessages(name);
    isolate_.runUntilIdle();
    return done.value();
  }
  static Template English(const std::string& key) { return *englishDefault(key); }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
};

TEST_F(MessagesTest, LocaleNamesHaveACanonicalFormAndALanguagePart) {
  struct Case {
    std::string name, canonical, language;
  };
  // The first separator becomes an underscore and a short tail goes to upper case, so "de-at"
  // gives "de_AT", while the longer tail of "zh-Hant-TW" keeps its case and its second hyphen.
  // "EN" and "en-u" keep their canonical form unchanged, yet both have the language "en".
  const std::vector<Case> cases = {
      {"de-at", "de_AT", "de"},      {"de_AT", "de_AT", "de"},       {"zh-TW", "zh_TW", "zh"},
      {"es-419", "es_419", "es"},    {"zh-Hant-TW", "zh_Hant-TW", "zh"}, {"fil-PH", "fil_PH", "fil"},
      {"EN", "EN", "en"},            {"de", "de", "de"},             {"en-u", "en-u", "en"},
      {"english", "english", "english"}, {"DE-DE", "DE_DE", "de"},   {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonicalizedLocale(c.name), c.canonical) << c.name;
    EXPECT_EQ(shortLocale(c.name), c.language) << c.name;
  }
  // The name itself wins over its forms.
  std::vector<std::string> asked;
  // Records each name offered, so that the order of the attempts can be checked as well as the
  // answer.
  auto accepts = [&asked](const std::string& name) {
    asked.push_back(name);
    return name == "de";
  };
  EXPECT_EQ(verifiedLocale("de-DE", accepts), "de");
  // The name as given is tried first, then its canonical form, then its language, and the search
  // stops at the first one accepted.
  EXPECT_EQ(asked, (std::vector<std::string>{"de-DE", "de_DE", "de"}));
  EXPECT_EQ(verifiedLocale("fr-FR", accepts), std::nullopt);
}

TEST_F(MessagesTest, InitializingRegistersTheTableTheNameResolvesTo) {
  struct Case {
    std::string name;
    bool registered;
    std::string table;  // the table a use in that locale finds
  };
  // A region without a table falls back to its language: "de-DE" ends at "de", whereas "de-AT" has
  // a table of its own. "en-US" and "zh-CN" find nothing, since neither the region nor the bare
  // language has a table. "de_ch" shows the region going to upper case before the search.
  const std::vector<Case> cases = {
      {"de-AT", true, "de_AT"}, {"de-DE", true, "de"},  {"en-US", false, ""}, {"zh-TW", true, "zh_TW"},
      {"zh-CN", false, ""},     {"pt-BR", true, "pt"},  {"nb-NO", true, "nb"}, {"de_ch", true, "de_CH"},
      {"en", false, ""},        {"xx-YY", false, ""},   {"no", true, "no"},    {"es-US", true, "es_US"},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh start: the lookup that a successful row leaves behind would break the
    // nullptr check of a later row such as "zh-CN".
    resetMessagesForTesting();
    EXPECT_EQ(Init(c.name), c.registered) << c.name;
    CompositeMessageLookup* lookup = messageLookup();
    if (!c.registered) {
      // Nothing was registered, and nothing was set up for it.
      EXPECT_EQ(lookup, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(lookup, nullptr) << c.name;
    // The lookup is asked with the raw name, not the resolved one, so this covers the resolution
    // on use as well. localeName() then tells which table answered.
    auto table = lookup->tableFor(c.name);
    ASSERT_NE(table, nullptr) << c.name;
    EXPECT_EQ(table->localeName(), c.table) << c.name;
  }
}

TEST_F(MessagesTest, UsesShowTheLocaleTableElseTheEnglishDefault) {
  ASSERT_TRUE(Init("en-CA"));
  ASSERT_TRUE(Init("en-GB"));
  ASSERT_FALSE(Init("en-US"));
  struct Case {
    std::string key, locale, expected;
  };
  // "en-US" has no table, so its rows show the English default, which for a plain key is the text
  // of the key itself. "en_GB" finds the table registered through "en-GB", as both spellings
  // resolve alike.
  const std::vector<Case> cases = {
      {"Off limits", "en-CA", "Off-limits"},
      {"Off limits", "en-US", "Off limits"},
      {"Off limits", "en-GB", "Off limits"},
      {"Noon", "en-GB", "Midday"},
      {"Got it", "en_GB", "OK"},
      {"Noon", "en-CA", "Noon"},
      {"Your connection to this site is notsecure", "en-US", "Your connection to this site is notsecure"},
      // A key no table has shows itself.
      {"Not a key of any table", "en-CA", "Not a key of any table"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(c.key, {}, c.locale), c.expected) << c.key << " in " << c.locale;
  // Without a locale the default locale decides.
  toolkit::intl::SetDefaultLocale("en-CA");
  EXPECT_EQ(message("Off limits"), "Off-limits");
  // A French table exists, but this test has not initialized it, so "fr-FR" counts here as a
  // locale without one.
  toolkit::intl::SetDefaultLocale("fr-FR");
  EXPECT_EQ(message("Off limits"), "Off limits");
  // The text the caller passes takes the place of the English default when no table applies.
  EXPECT_EQ(messageOr("Off limits", "Keep out", {}, "fr-FR"), "Keep out");
}

TEST_F(MessagesTest, ATableRegisteredAfterAMissIsFoundOnTheNextUse) {
  ASSERT_TRUE(Init("de"));
  // The lookup now exists and remembers that en-CA had no table.
  EXPECT_EQ(message("Off limits", {}, "en-CA"), "Off limits");
  // Registering has to override the remembered miss. If the lookup kept that answer, the next use
  // would still show "Off limits".
  ASSERT_TRUE(Init("en-CA"));
  EXPECT_EQ(message("Off limits", {}, "en-CA"), "Off-limits");
}

TEST_F(MessagesTest, NamedKeysEvaluateTheirTemplates) {
  ASSERT_TRUE(Init("en-GB"));
  struct Case {
    std::string key;
    MessageArguments arguments;
    std::string expected;
  };
  // The comment counts pass a number that picks the branch and a second argument with its text:
  // 1.5 is not one, so it gives "1.5 comments". TIMEOUT is matched with or without the enum name
  // before the dot, and an unknown reason takes the fallback text.
  const std::vector<Case> cases = {
      {"ImageSearchLocalizations_commentsCount", {1, "one"}, "one comment"},
      {"ImageSearchLocalizations_commentsCount", {5, "5"}, "5 comments"},
      {"ImageSearchLocalizations_commentsCount", {1.5, "1.5"}, "1.5 comments"},
      {"ErrorMessageLocalizations_errorReason", {"TIMEOUT"}, "Request timed out"},
      {"ErrorMessageLocalizations_errorReason", {"LoadingErrorReason.TIMEOUT"}, "Request timed out"},
      {"ErrorMessageLocalizations_errorReason", {"NO_SUCH_REASON"}, "Unspecified error"},
      {"ErrorMessageLocalizations_errorReason", {"a.b.NO_SUCH_REASON"}, "Unspecified error"},
      {"_clockStyleHoursMinutesAndSeconds", {"1", "02", "03"}, "1:02:03"},
      {"BrowserWindowLocalizations_zoomValueTtsForScreenReader", {"150%"}, "150% zoom"},
      {"fallbackTitleText", {"pasta"}, "I heard \"pasta\""},
      {"RelativeDateLocalizationsLong_relativeTimeDaysFuture", {1}, "in 1 day"},
      {"RelativeDateLocalizationsLong_relativeTimeDaysFuture", {0}, "in 0 days"},
      {"hoursLong", {21}, "21 hrs"},
  };
  // "en-GB" evaluates the template of its registered table, while "en-US" has no table and
  // evaluates the English default. Both must give the same text.
  for (const Case& c : cases) {
    EXPECT_EQ(message(c.key, c.arguments, "en-GB"), c.expected) << c.key;
    EXPECT_EQ(message(c.key, c.arguments, "en-US"), c.expected) << c.key;
  }
}

TEST_F(MessagesTest, ChoiceFormsPickTheirBranch) {
  struct Case {
    std::string tmpl;
    MessageArguments arguments;
    std::string locale;
    std::string expected;
  };
  // After the marker come the index of the argument to count and then the branches in the fixed
  // order zero, one, two, few, many, other.
  const std::string plural = R"(["@@plural", 0, "zero", "one", "two", "few", "many", "other"])";
  // Null leaves a branch out. The last branch is itself a list, joined from argument 0 and "
  // other", so a count of 6 gives "6 other".
  const std::string sparse = R"(["@@plural", 0, null, null, null, "few", null, [0, " other"]])";
  const std::string gender = R"(["@@gender", 0, "she", "he", "they"])";
  // Japanese has no "one" category, so the row with 1 and "ja" shows that an exact match comes
  // before the plural rules. In Welsh, 2 belongs to two and 6 to many; both are null in the sparse
  // template, so 2 goes to few and 6 to other. In a list an integer is an argument index, which is
  // why 0 turns into "x" while 1.5 and true are written out.
  const std::vector<Case> cases = {
      // Exact 0, 1 and 2 take their branches whatever the locale's rules.
      {plural, {0}, "en", "zero"},
      {plural, {1}, "ja", "one"},
      {plural, {2}, "en", "two"},
      // Otherwise the locale's plural rules choose.
      {plural, {3}, "ar", "few"},
      {plural, {11}, "ar", "many"},
      {plural, {21}, "en", "other"},
      {plural, {21}, "ru", "one"},
      // An absent branch falls to other; the two category falls to few first.
      {sparse, {1}, "en", "1 other"},
      {sparse, {2}, "cy", "few"},
      {sparse, {6}, "cy", "6 other"},
      {gender, {"female"}, "en", "she"},
      {gender, {"male"}, "en", "he"},
      {gender, {"unknown"}, "en", "they"},
      {R"(["@@gender", 0, null, "he", "they"])", {"female"}, "en", "they"},
      {R"(["@@select", 0, {"a": ["A", 1], "other": "?"}])", {"a", "!"}, "en", "A!"},
      // A concatenation writes non-integer elements as their own text.
      {R"([1.5, " and ", 0, true])", {"x"}, "en", "1.5 and xtrue"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluateJsonTemplate(Template::parse(c.tmpl), c.arguments, c.locale), c.expected)
        << c.tmpl << " in " << c.locale;
  }
  // An empty template yields no value, which is neither an empty string nor an error.
  EXPECT_EQ(evaluateJsonTemplate(Template(), {}), std::nullopt);
  EXPECT_EQ(evaluateJsonTemplate(Template::parse(R"(["@@plural", 0, "none", null, null, null, null, "x"])"), {0}),
            "none");
}

TEST_F(MessagesTest, BadTemplatesAndArgumentsFailTheEvaluation) {
  struct Case {
    std::string tmpl;
    MessageArguments arguments;
    std::string error;  // the start of the error's text
  };
  // A bare 3 is an argument index too, so without arguments it is out of range. The short plural
  // has a branch for its count of 1 and is still refused, because the later slots are missing.
  const std::vector<Case> cases = {
      {R"(["@@select", 0, {"a": "A"}])", {"b"}, "ArgumentError: The 'other' case must be specified"},
      {R"(["@@select", 0, "not cases"])", {"b"}, "ArgumentError"},
      {R"([0, " and ", 4])", {"x"}, "IndexError"},
      {R"([-1])", {"x"}, "IndexError"},
      {"3", {}, "IndexError"},
      {R"(["@@plural", 2, null, "one", null, null, null, "other"])", {1}, "IndexError"},
      {R"(["@@plural", 0, null, "one", null, null, null, "other"])", {"five"}, "ArgumentError"},
      {R"(["@@plural", 0, null, "one"])", {1}, "ArgumentError"},
      {R"(["@@plural"])", {1}, "ArgumentError"},
      {R"(["@@gender", "zero", "f", "m", "o"])", {"f"}, "ArgumentError"},
  };
  for (const Case& c : cases) {
    try {
      evaluateJsonTemplate(Template::parse(c.tmpl), c.arguments, "en");
      // Reached only when the evaluation returned instead of throwing. The failure is not fatal,
      // so the remaining rows still run.
      ADD_FAILURE() << c.tmpl << " evaluated";
    } catch (const toolkit::Error& e) {
      // rfind from position 0 is a prefix test, so a row may give just the error's type or, like
      // the first one, the start of its message too.
      EXPECT_EQ(e.toString().rfind(c.error, 0), 0u) << c.tmpl << ": " << e.toString();
    }
  }
}

TEST_F(MessagesTest, EveryTableParsesWithTheSameKeys) {
  const auto& loaders = _deferredLibraries();
  ASSERT_EQ(tableLocales().size(), 30u);
  std::set<std::string> expected;
  // The keys of the English defaults are the reference: a table with a key too few or too many
  // fails the comparison below.
  const MessageLookup english("en_US", internal::EnglishDefaultsText());
  for (const auto& [key, value] : english.messages()) expected.insert(key);
  EXPECT_EQ(expected.size(), 183u);
  for (const std::string& locale : tableLocales()) {
    ASSERT_EQ(loaders.count(locale), 1u) << locale;
    // A table is found only once its unit was loaded.
    EXPECT_THROW(_findExact(locale), toolkit::StateError) << locale;
    EXPECT_FALSE(_messagesExistFor(locale)) << locale;
    auto load = loaders.at(locale)();
    isolate_.runUntilIdle();
    ASSERT_TRUE(load.isCompleted() && !load.hasError());
    auto table = _findExact(locale);
    ASSERT_NE(table, nullptr) << locale;
    EXPECT_EQ(table, _findExact(locale)) << "one instance per unit";
    EXPECT_EQ(table->localeName(), locale);
    std::set<std::string> keys;
    for (const auto& [key, value] : table->messages()) keys.insert(key);
    EXPECT_EQ(keys, expected) << locale;
  }
  // With the one loader per locale checked above, this size rules out a loader for a locale that
  // tableLocales() does not list.
  EXPECT_EQ(loaders.size(), 30u);
  // A locale that has no unit gives null, unlike one whose unit is still to be loaded, which
  // throws.
  EXPECT_EQ(_findExact("en_US"), nullptr);
  // This resolves to "de" without a load of its own because the loop above has already loaded that
  // unit.
  EXPECT_EQ(_findGeneratedMessagesFor("de-DE")->localeName(), "de");
  // Locales that share a table share its text.
  std::map<std::string_view, const char*> textOf;
  // Keeps the address of the text, not its words. gtest compares const char pointers by address,
  // so the groups below must use the very same buffer; equal copies would fail.
  for (const auto& generated : internal::GeneratedTables()) textOf[generated.localeName] = generated.jsonText.data();
  const std::vector<std::vector<std::string_view>> shared = {
      {"de", "de_AT", "de_CH"}, {"en_AU", "en_GB", "en_IE", "en_IN", "en_SG", "en_ZA"},
      {"es_CL", "es_CO", "es_MX", "es_PE", "es_PR", "es_US"}, {"fr", "fr_CH"}, {"nb", "no"}};
  for (const auto& group : shared) {
    for (std::string_view locale : group) EXPECT_EQ(textOf.at(locale), textOf.at(group.front())) << locale;
  }
  EXPECT_NE(textOf.at("en_CA"), textOf.at("en_GB"));
}

}  // namespace
}  // namespace dockui::shell::deployment::messages
