/*
 * Checks how image URLs are recognised by host, how options are read out of them and how new
 * options are merged in. Host recognition depends on process-wide patterns, so the fixture tests
 * install their own set before each test and clear it afterwards. A URL passes the host check
 * first, then its path decides between the content form, with options after "=", and the legacy
 * form, with options in a path segment of their own. The last tests cover how host patterns come
 * from system properties, including the first use in a fresh process.
 */
#include "dockui/images/image_url_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/properties/properties.h"

namespace dockui::images {
namespace {

class ImageUrlUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKastelHostSettings({.production = R"(lh[3-6]\.example\.test|127\.0\.0\.1:4711)",
                           .productionWithImage = R"(sandbox\.example\.test)",
                           .lowPriority = R"(lp[1-4]\.example\.test)",
                           .sandboxDev = R"((?:qa|dev)[-.]imgdev\.sandbox\.test)",
                           .corpDev = R"(imgdev-(?:qa|dev)\.corp\.test)"});
  }
  // The settings outlive the fixture object, so the patterns are cleared here to keep them from
  // reaching later tests in the same process.
  void TearDown() override { SetKastelHostSettings({}); }

  // Zero leaves the field absent instead of storing 0, so Size(100, 0) merges as "w100" alone and
  // Size(0, 0) is an empty record.
  static ImageUrlOptions Size(int width, int height) {
    ImageUrlOptions options;
    if (width) options.set_width(width);
    if (height) options.set_height(height);
    return options;
  }
};

// The scheme may be http, https or left out before "//". The sandbox.example.test host counts only
// when its path starts with /image/, and the production hosts ignore letter case while the
// sandboxDev ones do not.
TEST_F(ImageUrlUtilTest, RecognisedHosts) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://lh3.example.test/abc", true},
      {"http://LH5.Example.TEST/abc", true},
      {"//lh4.example.test/abc", true},
      {"https://127.0.0.1:4711/abc", true},
      {"https://lp2.example.test/abc", true},
      {"https://sandbox.example.test/image/abc", true},
      {"https://sandbox.example.test/abc", false},
      {"https://qa-imgdev.sandbox.test/a", true},
      {"https://QA-imgdev.sandbox.test/a", false},  // letter case matters
      {"https://imgdev-dev.corp.test/a", true},
      {"https://lh7.example.test/abc", false},
      {"https://lh3.example.test", false},           // no "/" after the host
      {"ftp://lh3.example.test/abc", false},
      {"https://user@lh3.example.test/abc", false},
      {"https://lh3.example.test:80/abc", false},
      {"https://lh3.example.test.evil.test/abc", false},
      {"x https://lh3.example.test/abc", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(isKastelUrl(url), expected) << url;
  // Empty patterns match no host at all, so a URL accepted a moment ago is now refused.
  SetKastelHostSettings({});
  EXPECT_FALSE(isKastelUrl("https://lh3.example.test/abc"));
}

TEST_F(ImageUrlUtilTest, BadHostPatternKeepsSettings) {
  // The bad pattern must throw before anything is replaced; the next check relies on the
  // production pattern installed by SetUp.
  EXPECT_THROW(SetKastelHostSettings({.production = "(unclosed"}), toolkit::ArgumentError);
  EXPECT_TRUE(isKastelUrl("https://lh3.example.test/abc"));
}

// Merging parses the URL's options, overlays the fields that are set and formats the result.
// Formatting has its own order, so "h5-s10" comes back as "s10-h5" even when nothing is merged.
// Letter case belongs to the option and not to its value: "W1-h1" merged with 448 by 250 gives
// "W448-h250". In the legacy form the options stand after four path segments, not counting a
// leading "image", and empty options still leave an empty segment there, hence "d//f.jpg".
TEST_F(ImageUrlUtilTest, Rewrites) {
  struct Case {
    std::string url;
    ImageUrlOptions options;
    std::string expected;
  };
  ImageUrlOptions empty;
  ImageUrlOptions crop = Size(0, 0);
  // Only the crop is set, so the URL's own width must survive the merge: "w1" becomes "w1-n".
  crop.set_center_crop(true);
  const std::vector<Case> cases = {
      // Content form.
      {"https://lh3.example.test/abc", Size(100, 0), "https://lh3.example.test/abc=w100"},
      {"https://lh3.example.test/abc=h5-s10", empty, "https://lh3.example.test/abc=s10-h5"},
      {"https://lh3.example.test/abc=s", Size(0, 0), "https://lh3.example.test/abc=s"},
      {"https://lh3.example.test/abc=S100", Size(100, 0), "https://lh3.example.test/abc=S100-w100"},
      {"https://lh3.example.test/abc=W1-h1", Size(448, 250), "https://lh3.example.test/abc=W448-h250"},
      {"https://lh3.example.test/abc=w1?x=1-2#f=3", Size(2, 0), "https://lh3.example.test/abc=w2?x=1-2#f=3"},
      {"https://lh3.example.test/p/abc=w1", crop, "https://lh3.example.test/p/abc=w1-n"},
      {"https://lh3.example.test/image/abc", Size(7, 0), "https://lh3.example.test/image/abc=w7"},
      // Legacy form.
      {"https://lh3.example.test/a/b/c/d/f.jpg", Size(100, 0), "https://lh3.example.test/a/b/c/d/w100/f.jpg"},
      {"https://lh3.example.test/a/b/c/d/s5/f.jpg", Size(100, 0),
       "https://lh3.example.test/a/b/c/d/s5-w100/f.jpg"},
      {"https://lh3.example.test/a/b/c/d/s5/", Size(1, 0), "https://lh3.example.test/a/b/c/d/s5-w1/"},
      {"https://lh3.example.test/a/b/c/d/", Size(1, 0), "https://lh3.example.test/a/b/c/d/w1/"},
      {"https://lh3.example.test/a/b/c/d", empty, "https://lh3.example.test/a/b/c/d/"},
      {"https://lh3.example.test/image/a/b/c/d/f.jpg?q=1#x", Size(3, 4),
       "https://lh3.example.test/image/a/b/c/d/w3-h4/f.jpg?q=1#x"},
      {"https://lh3.example.test/a/b/c/d/f.jpg", empty, "https://lh3.example.test/a/b/c/d//f.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(mergeImageUrlOptions(c.url, c.options), c.expected);
  }
  // A content URL whose merged options are empty loses "=".
  EXPECT_EQ(mergeImageUrlOptions("https://lh3.example.test/abc=", empty), "https://lh3.example.test/abc");
}

// Resizing rewrites every option of the URL; the view angles, floats that
// are not exact in binary, keep their text, and angles that overflow are
// written as words that the next resize reads again.
TEST_F(ImageUrlUtilTest, ResizeKeepsTheAngleTexts) {
  // The angles are listed in the order the formatter writes them, so the expected URLs can append
  // this string unchanged. The "-" in "ro-0.7" is a sign and not a separator.
  const std::string angles = "pi0.1-ya33.3-ro-0.7-fo1e-7";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://lh3.example.test/abc=w1-" + angles, "https://lh3.example.test/abc=w448-h250-" + angles},
      {"https://lh3.example.test/abc=" + angles, "https://lh3.example.test/abc=w448-h250-" + angles},
      {"https://lh3.example.test/a/b/c/d/Ya-12.25-pi45.7/f.jpg",
       "https://lh3.example.test/a/b/c/d/w448-h250-pi45.7-Ya-12.25/f.jpg"},
      {"https://lh3.example.test/abc=pi1e999-ro-1e999",
       "https://lh3.example.test/abc=w448-h250-piInfinity-ro-Infinity"},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    const std::string resized = mergeImageUrlOptions(url, Size(448, 250));
    EXPECT_EQ(resized, expected);
    // A second resize changes nothing further.
    EXPECT_EQ(mergeImageUrlOptions(resized, Size(448, 250)), expected);
  }
}

// A file name directly after the four legacy segments is not taken for options, so
// "/a/b/c/d/f.jpg" reads as an empty record, while "/a/b/c/d/w9/f.jpg" gives width 9.
TEST_F(ImageUrlUtilTest, ReadsOptions) {
  struct Case {
    std::string url;
    std::string fields;
  };
  const std::vector<Case> cases = {
      {"https://lh3.example.test/abc", ""},
      {"https://lh3.example.test/abc=w448-h250-n", "width: 448 height: 250 center_crop: true"},
      {"https://lh3.example.test/a/b/c/d/f.jpg", ""},
      {"https://lh3.example.test/a/b/c/d/w9/f.jpg", "width: 9"},
      {"https://lh3.example.test/a/b/c/d/w9/", "width: 9"},
      {"https://lh3.example.test/a/b/c/d//f.jpg", ""},  // the empty fifth segment is skipped
      {"https://lh3.example.test/image/a/b/c/d/h2/f.jpg", "height: 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(getImageUrlOptions(c.url).options.ShortDebugString(), c.fields);
  }
  auto parsed = getImageUrlOptions("https://lh3.example.test/abc=W448");
  // Index 1 is the flag of the width option, set by the upper-case "W"; the value is read the same
  // way for either case.
  EXPECT_TRUE(parsed.signatureFlags[1]);
  EXPECT_TRUE(parsed.hasWidth());
  EXPECT_FALSE(parsed.hasHeight());
}

// Three segments are too many for the content form and too few for the legacy one, and seven are
// too many for both. The other two URLs fail on an unknown host and an empty path.
TEST_F(ImageUrlUtilTest, Failures) {
  for (const std::string url : {"https://lh3.example.test/a/b/c", "https://other.test/abc=w1",
                                "https://lh3.example.test/", "https://lh3.example.test/1/2/3/4/5/6/7"}) {
    SCOPED_TRACE(url);
    // Pass 0 reads and pass 1 rewrites, so both entry points must refuse the URL with the same
    // message.
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
      try {
        if (rewrite) {
          mergeImageUrlOptions(url, Size(1, 1));
        } else {
          getImageUrlOptions(url);
        }
        ADD_FAILURE() << "accepted";
      } catch (const toolkit::FormatException& error) {
        EXPECT_EQ(error.message(), "The provided url is not a valid kastel url");
      }
    }
  }
  EXPECT_THROW(getImageUrlOptions("https://lh3.example.test/a b"), toolkit::FormatException);
  // Option errors pass through as they are: not format errors.
  EXPECT_THROW(getImageUrlOptions("https://lh3.example.test/abc=w1--h2"), InvalidOptionStringException);
  // 99999999999 parses as an integer but exceeds the int32 limit of 2147483647, so the range check
  // on the field raises the error, not the option parser.
  EXPECT_THROW(mergeImageUrlOptions("https://lh3.example.test/abc=w99999999999", Size(1, 1)),
               toolkit::ArgumentError);
}

TEST(ImageUrlHostSettings, TheSystemPropertiesGiveTheSetsWithTheStandInsProductionHostByDefault) {
  // Properties are shared by the whole process, so they are cleared first to make the defaults
  // visible.
  platform::properties::Reset();
  KastelHostSettings unset = KastelHostSettingsFromProperties();
  EXPECT_EQ(unset.production, kDefaultKastelProductionHosts);
  EXPECT_EQ(unset.productionWithImage, "");
  EXPECT_EQ(unset.lowPriority, "");
  EXPECT_EQ(unset.sandboxDev, "");
  EXPECT_EQ(unset.corpDev, "");
  // Each property gets a different value, so two sets read from swapped properties would fail the
  // checks below.
  platform::properties::Set(kKastelProductionHostsProperty, R"(img[0-9]\.example\.test)");
  platform::properties::Set(kKastelProductionWithImageHostsProperty, "a");
  platform::properties::Set(kKastelLowPriorityHostsProperty, "b");
  platform::properties::Set(kKastelSandboxDevHostsProperty, "c");
  platform::properties::Set(kKastelCorpDevHostsProperty, "d");
  KastelHostSettings set = KastelHostSettingsFromProperties();
  EXPECT_EQ(set.production, R"(img[0-9]\.example\.test)");
  EXPECT_EQ(set.productionWithImage, "a");
  EXPECT_EQ(set.lowPriority, "b");
  EXPECT_EQ(set.sandboxDev, "c");
  EXPECT_EQ(set.corpDev, "d");
  platform::properties::Reset();
}

TEST(ImageUrlHostSettings, TheFirstUseTakesThePropertiesAndLeavesOutASetThatDoesNotCompile) {
  // The threadsafe style runs the test binary again for the child. A plain fork would inherit host
  // settings already installed by earlier tests, and the first use would not be exercised.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing read yet
  // Assertion failures inside the child do not reach the parent, so the checks are folded into one
  // bool and reported through the exit code. The unclosed sandboxDev pattern must drop only its
  // own set: the default production host and the lowPriority host still have to match.
  EXPECT_EXIT(
      {
        platform::properties::Set(kKastelLowPriorityHostsProperty, R"(lp\.example\.test)");
        platform::properties::Set(kKastelSandboxDevHostsProperty, "(unclosed");
        const bool ok = isKastelUrl("https://img.example.test/abc") &&  // the default production host
                        isKastelUrl("//LP.example.test/abc") && !isKastelUrl("https://other.example.test/abc") &&
                        mergeImageUrlOptions("https://img.example.test/abc", [] {
                          // Size belongs to the fixture and this is a plain TEST, so the record is
                          // built in place.
                          ImageUrlOptions options;
                          options.set_width(100);
                          return options;
                        }()) == "https://img.example.test/abc=w100";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageUrlTypeText, Names) {
  EXPECT_EQ(ImageUrlTypeText(ImageUrlType::kLegacyUrl), "ImageUrlType.LEGACY_URL");
}

}  // namespace
}  // namespace dockui::images
