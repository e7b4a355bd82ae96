/*
 * Checks the value types of visual element logging without a widget tree: each test builds objects
 * directly and reads them back. An entry pairs a shared key object with a value, and fromEntries
 * folds a list of entries into a dictionary, combining those that share a key. The tests also fix
 * when keys, types and dictionaries count as equal, which name a type reports, and which missing
 * fields throw.
 */
#include "dockui/visualelements/ve_types.h"

#include <gtest/gtest.h>

#include <string>

#include "absl/strings/escaping.h"
#include "logs/proto/core.pb.h"
#include "logs/proto/visual_element.pb.h"

namespace dockui::visualelements {
namespace {

using logs::VisualElementLiteProto;

TEST(ExtensionDictionary, LastValueWinsKeepsTheSecondTargetUrl) {
  auto dictionary = ExtensionDictionary::fromEntries(
      {ExtensionEntry(targetUrlExtension(), std::string("https://a.example/")),
       ExtensionEntry(elementIndexExtension(), 4),
       ExtensionEntry(targetUrlExtension(), std::string("https://b.example/"))});
  // Stops the test here on a null result, because the next lines dereference what find returns.
  ASSERT_NE(dictionary.find(targetUrlExtension()), nullptr);
  EXPECT_EQ(*dictionary.find(targetUrlExtension()), "https://b.example/");
  EXPECT_EQ(*dictionary.find(elementIndexExtension()), 4);
  // Three entries went in, but the two URLs share one key, so two remain.
  EXPECT_EQ(dictionary.entries().size(), 2u);
  // The URL line comes first although its winning value was entered last; a newline separates the
  // lines and none follows the last.
  EXPECT_EQ(dictionary.toString(), "targetUrl: https://b.example/\nelement index: 4");
}

TEST(ExtensionDictionary, MessageExtensionsOfOneElementMergeIntoOneMessage) {
  logs::proto::core::CoreMetadata core;
  core.mutable_timestamp()->set_clientwallclocktimestamp(1000);
  logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata window;
  window.set_zoomlevel(1.5);
  // Set only in the earlier message, so that its survival below shows a merge and not a
  // replacement.
  window.set_playbackrate(2);

  // Different extensions: one message carrying both.
  auto both = ExtensionDictionary::fromEntries(
      {veMetadata(logs::coreVeMetadata, core), veMetadata(logs::tidelanternBrowserWindowVeMetadata, window)});
  // veMetadata files both messages under the one VisualElementLiteProto key, so even different
  // extensions meet in that key's merge.
  const VisualElementLiteProto* merged = both.find(visualElementLiteProtoExtension());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetExtension(logs::coreVeMetadata).timestamp().clientwallclocktimestamp(), 1000);
  EXPECT_EQ(merged->GetExtension(logs::tidelanternBrowserWindowVeMetadata).zoomlevel(), 1.5);

  // The same extension: the earlier message merged with the later one.
  logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata later;
  // Protobuf merging overwrites only the fields set in the later message: zoom goes from 1.5 to 3,
  // while the playback rate of 2 stays.
  later.set_zoomlevel(3);
  auto same = ExtensionDictionary::fromEntries({veMetadata(logs::tidelanternBrowserWindowVeMetadata, window),
                                                veMetadata(logs::tidelanternBrowserWindowVeMetadata, later)});
  const auto& result = same.find(visualElementLiteProtoExtension())->GetExtension(logs::tidelanternBrowserWindowVeMetadata);
  EXPECT_EQ(result.zoomlevel(), 3);
  EXPECT_EQ(result.playbackrate(), 2);
}

TEST(ExtensionDictionary, InteractionMetadataWrapsItsExtension) {
  logs::proto::visual_element::RilkInteractionLoggingData data;
  data.set_touchinteractionid("t1");
  auto dictionary = ExtensionDictionary::fromEntries({interactionMetadata(logs::rilkInteractionLoggingData, data)});
  EXPECT_EQ(dictionary.find(interactionMetadataExtension())->GetExtension(logs::rilkInteractionLoggingData).touchinteractionid(),
            "t1");
}

TEST(ExtensionDictionary, AnAbsentKeyIsACheckedError) {
  // Only the element index is given, so no URL entry exists and the URL lookups below show the
  // three answers for an absent key: false, null and a NotFound status.
  auto dictionary = ExtensionDictionary::fromEntries(commonExtensions(2));
  EXPECT_EQ(dictionary.get(elementIndexExtension()).value(), 2);
  EXPECT_FALSE(dictionary.contains(*targetUrlExtension()));
  EXPECT_EQ(dictionary.find(targetUrlExtension()), nullptr);
  EXPECT_EQ(dictionary.get(targetUrlExtension()).status().code(), absl::StatusCode::kNotFound);
}

TEST(ExtensionDictionary, KeysCompareByIdentityAndDictionariesAsMaps) {
  // Has the same value type and the same merge rule as the URL key but is a separate object, which
  // is enough to make it a different key.
  auto otherUrlKey = ExtensionKey<std::string>::create(ExtensionKey<std::string>::lastValueWins(),
                                                       [](const std::string& v) { return v; });
  auto a = ExtensionDictionary::fromEntries(commonExtensions(1, "u"));
  auto reordered = ExtensionDictionary::fromEntries(
      {ExtensionEntry(targetUrlExtension(), std::string("u")), ExtensionEntry(elementIndexExtension(), 1)});
  auto otherKey = ExtensionDictionary::fromEntries(
      {ExtensionEntry(elementIndexExtension(), 1), ExtensionEntry(otherUrlKey, std::string("u"))});
  auto otherValue = ExtensionDictionary::fromEntries(commonExtensions(1, "v"));
  // Entry order does not take part in equality: index then URL equals URL then index.
  EXPECT_EQ(a, reordered);
  EXPECT_FALSE(a == otherKey);
  EXPECT_FALSE(a == otherValue);
  EXPECT_EQ(otherKey.find(targetUrlExtension()), nullptr);
  // Arguments left out add no entries at all, rather than entries with default values.
  EXPECT_TRUE(commonExtensions().empty());
  EXPECT_TRUE(commonInteractionExtensions().empty());
}

TEST(ExtensionKey, WithTypeNamesTheValueType) {
  // The lambda has no parameters from which T could be deduced, so withType must pass the key's
  // value type explicitly.
  bool isString = targetUrlExtension()->withType([]<typename T>() { return std::is_same_v<T, std::string>; });
  EXPECT_TRUE(isString);
}

TEST(VisualElementType, NameComesFromTheConfiguration) {
  logs::visual_element::UITypeConfig config;
  config.set_name("Card");
  // The configuration text is the serialized message in Base64, so the test encodes its own in the
  // same way.
  std::string base64 = absl::Base64Escape(config.SerializeAsString());
  struct Case {
    const char* what;
    VisualElementType type;
    std::string name;
  };
  // An id alone gives an empty name, while an explicit nullopt falls back to the id in
  // parentheses. Text that cannot be decoded takes the same fallback instead of throwing.
  const Case cases[] = {
      {"empty text", VisualElementType(144445), ""},
      {"no configuration", VisualElementType(144445, std::nullopt), "(144445)"},
      {"Base64 text", VisualElementType(9, base64), "Card"},
      {"message", VisualElementType(9, std::nullopt, config), "Card"},
      {"not Base64", VisualElementType(9, std::string("%%%")), "(9)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type.name(), c.name) << c.what;
  // These two report different names, "" and "(144445)", yet are equal, so the name plays no part
  // in comparing types.
  EXPECT_EQ(VisualElementType(144445), VisualElementType(144445, std::nullopt));
}

TEST(VEData, EqualIdsWithDifferentTypeObjectsAreEqual) {
  VEData a{VisualElementType(7), ExtensionDictionary::fromEntries(commonExtensions(1))};
  VEData b{VisualElementType(7, std::nullopt), ExtensionDictionary::fromEntries(commonExtensions(1))};
  VEData c{VisualElementType(8), ExtensionDictionary::fromEntries(commonExtensions(1))};
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
}

TEST(NullFields, EntriesWithoutKeyAndInteractionsWithoutTimeAreRefused) {
  try {
    // The null pointer is typed so that the constructor can be chosen; the check has to happen at
    // run time.
    ExtensionEntry(std::shared_ptr<const ExtensionKey<int>>(), 1);
    FAIL() << "an entry without a key was built";
  } catch (const NullFieldError& e) {
    EXPECT_EQ(e.type(), "ExtensionEntry");
    EXPECT_EQ(e.field(), "key");
  }
  try {
    // The two nullopt arguments differ in effect: a missing direction is accepted, and the error
    // names only the time.
    Interaction(logs::TAP, std::nullopt, ExtensionDictionary(), std::nullopt);
    FAIL() << "an interaction without a time was built";
  } catch (const NullFieldError& e) {
    EXPECT_EQ(e.type(), "Interaction");
    EXPECT_EQ(e.field(), "interactionTime");
  }
  // The time is kept to the microsecond.
  Interaction a(logs::SWIPE, logs::RIGHT, ExtensionDictionary(), absl::FromUnixNanos(1'000'999));
  // 1,000,999 ns is 1000 µs and 999 ns. Cutting off the rest gives 1000 µs, equal to this time,
  // whereas rounding would give 1001 µs and make the two differ.
  Interaction b(logs::SWIPE, logs::RIGHT, ExtensionDictionary(), absl::FromUnixNanos(1'000'000));
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace dockui::visualelements
