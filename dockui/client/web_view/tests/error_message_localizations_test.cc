#include "dockui/client/web_view/error_message_localizations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/framework/localization.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::web_view {
namespace {

namespace wv = ::orrindale::ferrane::services::web_view;

class ErrorMessageLocalizationsTest : public toolkit::testing::WidgetTest {
 protected:
  void TearDown() override {
    toolkit::intl::ClearMessagesForTesting();
    I18n::resetForTesting();
  }
};

TEST_F(ErrorMessageLocalizationsTest, EveryReasonHasItsEnglishTextAndOthersTheUnspecifiedOne) {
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

TEST_F(ErrorMessageLocalizationsTest, ATranslatedSelectMessageServesItsLocaleAlsoForOther) {
  toolkit::intl::RegisterMessages(
      "de", {{kErrorReasonMessage, "{reason, select, HOST_LOOKUP {Host nicht gefunden} TIMEOUT {Zeit {abgelaufen}} "
                                   "other {Unbekannter Fehler}}"}});
  toolkit::intl::RegisterMessages("fr", {{kErrorReasonMessage, "{reason, select, HOST_LOOKUP {Hôte introuvable}}"}});
  ErrorMessageLocalizations de("de-AT");
  EXPECT_EQ(de.errorReason(wv::HOST_LOOKUP), "Host nicht gefunden");
  EXPECT_EQ(de.errorReason(wv::TIMEOUT), "Zeit {abgelaufen}");
  EXPECT_EQ(de.errorReason(wv::BAD_URL), "Unbekannter Fehler");
  EXPECT_EQ(de.errorReason(wv::LOADING_ERROR_REASON_UNSPECIFIED), "Unbekannter Fehler");
  // A translation without "other" is not a select message: English.
  EXPECT_EQ(ErrorMessageLocalizations("fr").errorReason(wv::HOST_LOOKUP), "Host lookup failed");
  EXPECT_EQ(ErrorMessageLocalizations("es").errorReason(wv::HOST_LOOKUP), "Host lookup failed");
}

TEST_F(ErrorMessageLocalizationsTest, OfTakesTheLocaleOfTheContext) {
  auto initialized = initializeMessages([](const std::string&) { return toolkit::MakeFuture(true); });
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.hasValue());
  std::vector<std::string> seen;
  show(toolkit::Make<Localized>("pt-BR", toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    seen.push_back(ErrorMessageLocalizations::of(context).localeName());
    return toolkit::SizedBox::Shrink();
  })));
  isolate_.runUntilIdle();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "pt-BR");
}

TEST(SelectCases, ReadsTheTextFormAndRefusesWhatIsNotASelect) {
  using Cases = std::map<std::string, std::string>;
  EXPECT_EQ(SelectCases("{r, select, A {a} other {b}}"), std::optional<Cases>(Cases{{"A", "a"}, {"other", "b"}}));
  EXPECT_EQ(SelectCases("  A {x y}  other {}  "), std::optional<Cases>(Cases{{"A", "x y"}, {"other", ""}}));
  for (const char* bad : {"", "plain text", "{r, plural, other {x}}", "{r, select, A {a}}", "{r, select, other {x}",
                          "A {a} other {b", "other {b}} tail", "{r, select, other {x}} tail", "{ {x} other {y}}"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SelectCases(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace ferrane::web_view
