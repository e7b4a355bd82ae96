/*
 * Checks which text a loading error reason gets in a given locale: the translated select message
 * where the shell's tables hold one, and the English text otherwise. Most tests build the
 * localizations straight from a locale name and compare the texts returned; the last one takes
 * them from a widget's context, after loading the messages and running the isolate. Tables and
 * messages go into stores shared beyond a single test, so the fixture clears those stores after
 * each one.
 */
#include "dockui/client/web_view/error_message_localizations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/localization.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::web_view {
namespace {

namespace wv = ::orrindale::ferrane::services::web_view;
namespace messages = ::dockui::shell::deployment::messages;

class ErrorMessageLocalizationsTest : public toolkit::testing::WidgetTest {
 protected:
  // One test puts "de" and "fr" tables into the shell's lookup and an "es" message into the
  // toolkit's store. Left in place, they would still be there for tests that expect English.
  void TearDown() override {
    toolkit::intl::ClearMessagesForTesting();
    messages::resetMessagesForTesting();
    I18n::resetForTesting();
  }
};

TEST_F(ErrorMessageLocalizationsTest, EveryReasonHasItsEnglishTextAndOthersTheUnspecifiedOne) {
  // Pairs the number of each reason with its text, so a renumbered enum value fails here just as a
  // changed text does.
  const std::vector<std::pair<int, std::string>> table = {
      {1, "Authentication failed"},
      {2, "Bad URL"},
      {3, "Connection failed"},
      {4, "Failed SSL handshake"},
      {5, "Error processing file"},
      {6, "File not found"},
      {7, "Host lookup failed"},
      {8, "IO error"},
      {9, "Proxy authentication error"},
      {10, "Redirect loop"},
      {11, "Request timed out"},
      {12, "Too many requests"},
      {13, "Unknown error"},
      {14, "Unsafe resource"},
      {15, "Unsupported authentication scheme"},
      {16, "Unsupported URL scheme"},
      {17, "Web content process terminated"},
      {18, "Web view has become invalid"},
      {19, "Javascript exception occurred"},
      {20, "Javascript result type is unsupported"},
      {0, "Unspecified error"},
  };
  // "en" has no table; "" (no locale) and a tag that is no locale's read English too.
  for (const std::string locale : {"en", "", "not a locale!"}) {
    ErrorMessageLocalizations texts(locale);
    for (const auto& [value, text] : table) {
      SCOPED_TRACE(locale + " " + std::to_string(value));
      EXPECT_EQ(texts.errorReason(static_cast<wv::LoadingErrorReason>(value)), text);
    }
    // A value this build does not know.
    EXPECT_EQ(texts.errorReason(static_cast<wv::LoadingErrorReason>(21)), "Unspecified error");
  }
}

TEST_F(ErrorMessageLocalizationsTest, ATranslatedSelectMessageInTheShellsTablesServesItsLocaleAlsoForOther) {
  // Tables of the shell's form: key -> template.
  static const std::string kGerman =
      R"({"ErrorMessageLocalizations_errorReason": ["@@select", 0, {"HOST_LOOKUP": "Host nicht gefunden",)"
      R"( "TIMEOUT": "Zeit {abgelaufen}", "other": "Unbekannter Fehler"}]})";
  static const std::string kFrench =
      R"({"ErrorMessageLocalizations_errorReason": ["@@select", 0, {"HOST_LOOKUP": "Hôte introuvable"}]})";
  auto& lookup = messages::internal::EnsureMessageLookup();
  // The factories capture nothing: the templates are static locals, so they stay valid whenever
  // the lookup calls the factory.
  lookup.addLocale("de", [](const std::string& name) { return std::make_shared<const messages::MessageLookup>(name, kGerman); });
  lookup.addLocale("fr", [](const std::string& name) { return std::make_shared<const messages::MessageLookup>(name, kFrench); });
  ErrorMessageLocalizations de("de");
  EXPECT_EQ(de.errorReason(wv::HOST_LOOKUP), "Host nicht gefunden");
  // Braces inside a case's text come back unchanged; they are not read as a placeholder.
  EXPECT_EQ(de.errorReason(wv::TIMEOUT), "Zeit {abgelaufen}");
  EXPECT_EQ(de.errorReason(wv::BAD_URL), "Unbekannter Fehler");
  EXPECT_EQ(de.errorReason(wv::LOADING_ERROR_REASON_UNSPECIFIED), "Unbekannter Fehler");
  // A translation without "other" serves the cases it has; for the others,
  // where the tables' select fails, the English text.
  EXPECT_EQ(ErrorMessageLocalizations("fr").errorReason(wv::HOST_LOOKUP), "H\u00f4te introuvable");
  EXPECT_EQ(ErrorMessageLocalizations("fr").errorReason(wv::BAD_URL), "Bad URL");
  EXPECT_EQ(ErrorMessageLocalizations("es").errorReason(wv::HOST_LOOKUP), "Host lookup failed");
  // The toolkit's own store is not where these texts live.
  toolkit::intl::RegisterMessages("es", {{kErrorReasonMessage, "{reason, select, HOST_LOOKUP {x} other {y}}"}});
  // The same key now has a message for "es" in the toolkit's store, yet the answer is still the
  // English one from before the registration.
  EXPECT_EQ(ErrorMessageLocalizations("es").errorReason(wv::HOST_LOOKUP), "Host lookup failed");
}

TEST_F(ErrorMessageLocalizationsTest, OfTakesTheLocaleOfTheContext) {
  auto initialized = initializeMessages([](const std::string&) { return toolkit::MakeFuture(true); });
  // The load completes only as the isolate runs, so its result can't be checked before this.
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.hasValue());
  std::vector<std::string> seen;
  show(toolkit::Make<Localized>("pt-BR", toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    // The builder can run more than once, so each build appends its locale and the check below
    // looks at the last one.
    seen.push_back(ErrorMessageLocalizations::of(context).localeName());
    return toolkit::SizedBox::Shrink();
  })));
  isolate_.runUntilIdle();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "pt-BR");
}

}  // namespace
}  // namespace ferrane::web_view
