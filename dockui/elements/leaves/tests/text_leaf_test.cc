// The text leaf: segments of style and command runs, attachments, alignment,
// line limits and spacing, and taps that resolve commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dockui/elements/commands/command_resolver.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "dockui/elements/leaves/tests/leaves_testing.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/text.h"
#include "vistreo/elements/element_commands.pb.h"
#include "vistreo/elements/image_type.pb.h"
#include "vistreo/elements/text_type.pb.h"
#include "testing/systest/child.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
using leaves::testing::Container;
using leaves::testing::LeafTest;
using leaves::testing::Row;
using leaves::testing::Sized;

// Checks how a text message becomes a laid-out paragraph. The helpers build the message:
// TextElement sets the content and passes the type to an edit callback, where runs are appended. A
// fixture test then shows the element in a Row, finds the one paragraph on screen and reads back
// its spans, layout options, child widths or line count. Describe flattens the spans into strings,
// so a table of cases can compare a whole text at once. The tests of limits also count captured
// log lines or run the text in a child process with a deadline.
ve::Element TextElement(const std::string& content, std::function<void(ve::TextType&)> edit = nullptr) {
  ve::Element element;
  auto* type = element.mutable_type()->MutableExtension(ve::textType);
  type->mutable_text()->set_content(content);
  if (edit) edit(*type);
  return element;
}

// Returns the new run, still owned by the message, so that the caller sets just the fields under
// test. Offsets count UTF-16 units: in "a", an emoji, "b", the emoji takes units 1 and 2, and "b"
// starts at 3. A length of 0 means up to the end of the text.
ve::StyleRun* AddStyle(ve::TextType& type, uint32_t start, uint32_t length) {
  ve::StyleRun* run = type.mutable_text()->add_styleruns();
  run->set_startindex(start);
  run->set_length(length);
  return run;
}

// A command whose effect a test can observe: once resolved, the host's data store holds "1" under
// the identifier.
ve::Command SetEntity(const std::string& identifier) {
  ve::SetEntityCommand set;
  set.set_identifier(identifier);
  set.set_entity("1");
  return testing::MakeCommand(kSetEntityCommandField, set);
}

// The identifier is the data store key that a tap on the run sets. As with styles, length 0
// reaches to the end.
void AddCommand(ve::TextType& type, uint32_t start, uint32_t length, const std::string& identifier) {
  ve::CommandRun* run = type.mutable_text()->add_commandruns();
  run->set_startindex(start);
  run->set_length(length);
  *run->mutable_ontap() = SetEntity(identifier);
}

// An attachment has a start but no length, as it sits at a point between characters. Tests tell
// attachments apart by their width, since the height and colour are the same for each.
void AddAttachment(ve::TextType& type, uint32_t start, float width,
                   ve::AttachmentRun::Alignment alignment = ve::AttachmentRun::ALIGNMENT_UNKNOWN) {
  ve::AttachmentRun* run = type.mutable_text()->add_attachmentruns();
  run->set_startindex(start);
  run->set_alignment(alignment);
  *run->mutable_element() = Container(width, 10, 0xFF1E88E5);
}

// One entry per span: the text and what its style sets, "<>" for a placeholder.
std::vector<std::string> Describe(const toolkit::InlineSpan& root) {
  // The root must be a text span, and only its direct children are described, so the spans are
  // expected as one flat list.
  std::vector<std::string> out;
  for (const toolkit::InlineSpanRef& child : root.asTextSpan()->children()) {
    if (child->asPlaceholder() != nullptr) {
      out.push_back("<>");
      continue;
    }
    const toolkit::TextSpan& span = *child->asTextSpan();
    const toolkit::TextStyle& style = span.style();
    std::string text = "\"" + span.text() + "\"";
    // Each suffix appears only when the style sets that field, and in a fixed order. A missing
    // suffix in an expected string therefore also checks that the field was left unset.
    if (style.fontWeight) text += " w" + std::to_string(*style.fontWeight);
    if (style.color) {
      // A space, '#', eight hex digits and the final zero take 11 of the 16 bytes.
      char color[16];
      std::snprintf(color, sizeof color, " #%08X", style.color->value);
      text += color;
    }
    // The cast drops fractions, so the cases use whole sizes and spacings.
    if (style.fontSize) text += " s" + std::to_string(int(*style.fontSize));
    if (style.fontFamily) text += " f" + *style.fontFamily;
    if (style.fontStyle == toolkit::FontStyle::kItalic) text += " i";
    if (style.letterSpacing) text += " l" + std::to_string(int(*style.letterSpacing));
    if (style.decoration) text += " d" + style.decoration->toString();
    // Shows that the span reacts to taps, not which command it carries.
    if (span.recognizer()) text += " tap";
    out.push_back(text);
  }
  return out;
}

class TextLeafTest : public LeafTest {
 protected:
  // Searches the current tree on each call, so the answer follows the latest showElement. The test
  // must have one RichText on screen; casting to a reference throws if the element found is not a
  // render object element.
  toolkit::RenderParagraph& paragraph() const {
    auto* render = dynamic_cast<const toolkit::RenderObjectElement&>(findOne(toolkit::testing::ByType<toolkit::RichText>()))
                       .renderObject();
    return *dynamic_cast<toolkit::RenderParagraph*>(render);
  }
  // Shows the element first, since the spans exist only once the leaf has been built.
  std::vector<std::string> spansOf(const ve::Element& element) {
    showElement(Row({element}));
    return Describe(*paragraph().span());
  }
};

// Each case gives the runs to add and the spans expected in text order. Each start or end of an
// applied run that lies inside the text begins a new segment, and stretches that no run covers
// stay as plain spans.
TEST_F(TextLeafTest, RunsSplitTheTextIntoSegments) {
  struct Case {
    const char* name;
    std::string content;
    std::function<void(ve::TextType&)> runs;
    std::vector<std::string> spans;
  } cases[] = {
      {"a bold run and a command run to the end", "Hello world",
       [](ve::TextType& t) {
         // The bold run covers units 0 to 4 and the command starts at 6, so the space at 5 becomes
         // a span of its own with neither.
         AddStyle(t, 0, 5)->set_weightlabel(ve::FONT_WEIGHT_BOLD);
         AddCommand(t, 6, 0, "tap");
       },
       {"\"Hello\" w700", "\" \"", "\"world\" tap"}},
      {"overlapping colour and size runs", "abcdefghijklmnopqrst",
       [](ve::TextType& t) {
         // The runs cover [0, 8) and [4, 12), which cuts the 20 letters at 4, 8 and 12. Only the
         // segment from 4 to 8 has both the colour and the size.
         AddStyle(t, 0, 8)->set_fontcolor(0xFFFF0000);
         AddStyle(t, 4, 8)->set_fontsize(20);
       },
       {"\"abcd\" #FFFF0000", "\"efgh\" #FFFF0000 s20", "\"ijkl\" s20", "\"mnopqrst\""}},
      {"a run after a surrogate pair styles only what follows it", "a\U0001F600b",
       [](ve::TextType& t) { AddStyle(t, 3, 2)->set_italic(true); },
       {"\"a\U0001F600\"", "\"b\" i"}},
      {"a start inside a pair moves to the end of the pair", "a\U0001F600b",
       [](ve::TextType& t) { AddStyle(t, 2, 2)->set_italic(true); },
       {"\"a\U0001F600\"", "\"b\" i"}},
      {"runs at or past the end are skipped", "abc",
       [](ve::TextType& t) {
         // A start of 3 is already the end of "abc". Length 0 does not rescue a start past the
         // end, and a skipped run adds neither a style nor an empty span.
         AddStyle(t, 3, 1)->set_italic(true);
         AddStyle(t, 7, 0)->set_italic(true);
         AddCommand(t, 3, 0, "tap");
       },
       {"\"abc\""}},
      {"a start plus a length past 32 bits does not wrap", "abcdef",
       [](ve::TextType& t) {
         // In 32 bits, 2 + 0xFFFFFFFF would wrap to 1, an end before the start; the run must reach
         // the end of the text instead. The second run would wrap to an end of 0x10, but its start
         // lies past the text, so it is skipped.
         AddStyle(t, 2, 0xFFFFFFFFu)->set_weightlabel(ve::FONT_WEIGHT_LIGHT);
         AddStyle(t, 0xFFFFFFF0u, 0x20)->set_italic(true);
       },
       {"\"ab\"", "\"cdef\" w300"}},
      {"later runs refine earlier ones; a later command replaces an earlier one", "abcdef",
       [](ve::TextType& t) {
         // The font name and the font family name both end up as the span's font family, so the
         // later run can replace the first one's.
         ve::StyleRun* first = AddStyle(t, 0, 6);
         first->set_fontname("DejaVu Serif");
         first->set_letterspacing(2);
         // Only the family changes for the first three letters; the letter spacing of 2 from the
         // first run stays. With the command runs the cuts fall at 2, 3 and 4, which gives "ab",
         // "c", "d" and "ef".
         AddStyle(t, 0, 3)->set_fontfamilyname("DejaVu Sans Mono");
         AddCommand(t, 0, 4, "first");
         AddCommand(t, 2, 0, "second");
       },
       {"\"ab\" fDejaVu Sans Mono l2 tap", "\"c\" fDejaVu Sans Mono l2 tap", "\"d\" fDejaVu Serif l2 tap",
        "\"ef\" fDejaVu Serif l2 tap"}},
      {"a numeric weight is not used", "abc", [](ve::TextType& t) { AddStyle(t, 0, 0)->set_weight(900); },
       {"\"abc\""}},
      {"a command run without a command is skipped", "abc",
       [](ve::TextType& t) { t.mutable_text()->add_commandruns()->set_startindex(0); },
       {"\"abc\""}},
      {"any line style underlines or strikes through", "abcdef",
       [](ve::TextType& t) {
         // Setting the field is what draws the line, whatever its value: even LINE_STYLE_NONE
         // underlines, and LINE_STYLE_UNKNOWN below strikes through.
         AddStyle(t, 0, 2)->set_underline(ve::LINE_STYLE_NONE);
         AddStyle(t, 2, 2)->set_strikethrough(ve::LINE_STYLE_DOT);
         ve::StyleRun* both = AddStyle(t, 4, 2);
         // Both lines on one run combine into a single decoration rather than one replacing the
         // other.
         both->set_underline(ve::LINE_STYLE_SINGLE);
         both->set_strikethrough(ve::LINE_STYLE_UNKNOWN);
       },
       {"\"ab\" dunderline", "\"cd\" dlineThrough",
        "\"ef\" dunderline+lineThrough"}},
      {"attachments at the start, inside, twice at one offset and at the end", "abcd",
       [](ve::TextType& t) {
         // The list is out of text order on purpose. Offset 4 equals the length of "abcd" and
         // still counts, as an attachment may follow the last letter; 5 does not.
         AddAttachment(t, 0, 10);
         AddAttachment(t, 4, 20);
         AddAttachment(t, 2, 30);
         AddAttachment(t, 2, 40);
         AddAttachment(t, 5, 50);  // past the end: skipped
       },
       {"<>", "\"ab\"", "<>", "<>", "\"cd\"", "<>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spansOf(TextElement(c.content, c.runs)), c.spans);
  }
}

// 3,000 runs from each character to the end, then a million over the whole
// text (8 MB of runs): applied one by one to every segment they cover they
// made three billion style changes (minutes). The runs change at most 65,536 segments in
// all; the text keeps every boundary, and the cut is logged once.
TEST_F(TextLeafTest, OverlappingRunsChangeABoundedNumberOfSegments) {
  // Run i covers the 3000 - i segments from i to the end. The first 21 runs make 62,790 changes
  // and the 22nd would pass 65,536, so the limit is reached long before the italic runs.
  constexpr int kLength = 3000;
  const ve::Element element = TextElement(std::string(kLength, 'a'), [](ve::TextType& t) {
    for (int i = 0; i < kLength; ++i) AddStyle(t, uint32_t(i), 0)->set_fontsize(float(10 + i % 7));
    for (int i = 0; i < 1000000; ++i) AddStyle(t, 0, 0)->set_italic(true);
  });
  toolkit::ScopedLogCapture capture;
  const std::vector<std::string> spans = spansOf(element);
  // Runs whose style is dropped still cut the text, so there is one span for each letter.
  EXPECT_EQ(spans.size(), size_t(kLength));
  // The first letter is covered by size run 0 and by each italic run. Size 10 without " i" shows
  // that the first run was applied and the italic ones were not.
  EXPECT_EQ(spans.front(), "\"a\" s10");
  int cuts = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("segments in all; the runs past that are not applied") != std::string::npos) ++cuts;
  }
  EXPECT_EQ(cuts, 1) << ::testing::PrintToString(capture.lines());
}

// A server text of 65,536 letters with a style run for each (a size, letter
// spacing and colour of its own) and line spacing is shown at once: the runs
// that cut it into its first 4,096 segments are applied, those after them
// (the command run too) are not, and the cut is logged once. A span laid out
// in its own style for every letter took the text library minutes. The
// child's deadline only catches a text that never ends in time.
TEST_F(TextLeafTest, ATextOfTensOfThousandsOfStyleRunsIsShownAtOnce) {
  constexpr int kLength = 65536;
  constexpr int kSegments = 4096;
  std::string content;
  // Each sixth character is a space, which gives the layout places to break lines.
  for (int i = 0; i < kLength; ++i) content += char(i % 6 == 5 ? ' ' : 'a' + i % 5);
  const ve::Element element = TextElement(content, [](ve::TextType& t) {
    t.mutable_text()->set_linespacing(4);
    for (int i = 0; i < kLength; ++i) {
      ve::StyleRun* run = AddStyle(t, uint32_t(i), 1);
      // Sizes go from 12 to 20 and spacings from 0 to 3. The colour product wraps in 32 bits, and
      // because the factor is odd its low 24 bits differ for each letter, so no two neighbours
      // share a style.
      run->set_fontsize(float(12 + i % 9));
      run->set_letterspacing(float(i % 4));
      run->set_fontcolor(0xFF000000u | (uint32_t(i) * 2654435761u & 0xFFFFFFu));
    }
    // Placed on the first letters, so that the first span would show " tap" if this run were
    // applied in spite of the cut.
    AddCommand(t, 0, 3, "tap");
  });
  // Each check returns its own number, so a failure tells which one it was: 3 for the span count,
  // 4 for the first span, 5 for the last, 6 for the log. The log is captured inside the child
  // because the text is built there.
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        toolkit::ScopedLogCapture capture;
        showElement(Row({element}));
        const std::vector<std::string> spans = Describe(*paragraph().span());
        // The 4,096 segments are 4,095 single letters and then one that takes everything from
        // offset 4,095 on.
        if (spans.size() != size_t(kSegments)) return 3;
        // Letter 0 has size 12 + 0 and spacing 0. A spacing of zero is still set, so it prints as
        // " l0".
        if (spans.front().find(" s12 l0") == std::string::npos || spans.front().find("tap") != std::string::npos) {
          return 4;
        }
        // The last segment holds the rest of the text, in no run's style.
        if (spans.back() != "\"" + content.substr(kSegments - 1) + "\"") return 5;
        int cuts = 0;
        for (const std::string& line : capture.lines()) {
          if (line.find("cut it into more than 4096 segments; the runs past that are not applied") !=
              std::string::npos) {
            ++cuts;
          }
        }
        return cuts == 1 ? 0 : 6;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

TEST_F(TextLeafTest, AttachmentsTakeTheirOwnWidthAndKeepTheirRunOrder) {
  // The runs are listed with starts 4, 2, 2, 0, so passing needs a sort by offset that keeps list
  // order for the two at 2.
  showElement(Row({TextElement("abcd", [](ve::TextType& t) {
    AddAttachment(t, 4, 20, ve::AttachmentRun::ALIGNMENT_BASELINE);
    AddAttachment(t, 2, 30, ve::AttachmentRun::ALIGNMENT_VERTICAL_CENTER);
    AddAttachment(t, 2, 40);
    AddAttachment(t, 0, 10);
  })}));
  std::vector<double> widths;
  paragraph().visitChildren(
      [&widths](toolkit::RenderObject& child) { widths.push_back(static_cast<toolkit::RenderBox&>(child).size().width); });
  // By offset: 10 at 0, then 30 before 40 at 2 as listed, then 20 at 4.
  EXPECT_EQ(widths, (std::vector<double>{10, 30, 40, 20}));
  std::vector<toolkit::PlaceholderAlignment> alignments;
  for (const auto& child : paragraph().span()->asTextSpan()->children()) {
    if (child->asPlaceholder() != nullptr) alignments.push_back(child->asPlaceholder()->alignment());
  }
  // Same order as the widths. The attachments of 10 and 40 set no alignment and fall back to the
  // bottom.
  EXPECT_EQ(alignments, (std::vector<toolkit::PlaceholderAlignment>{
                            toolkit::PlaceholderAlignment::kBottom, toolkit::PlaceholderAlignment::kMiddle,
                            toolkit::PlaceholderAlignment::kBottom, toolkit::PlaceholderAlignment::kBaseline}));
}

// A text shows its first 1,024 attachments in list order (the server sets
// no bound on them): those past that are not shown, and the cut is logged
// once, however many texts make it.
TEST_F(TextLeafTest, ATextShowsItsFirst1024AttachmentsAndLogsTheCutOnce) {
  constexpr int kShown = 1024;
  auto text = [](const std::string& content) {
    return TextElement(content, [](ve::TextType& t) {
      // The starts cycle through 0 to 4, so each offset of the four-letter text, its end included,
      // gets many attachments.
      for (int i = 0; i < kShown; ++i) AddAttachment(t, uint32_t(i % 5), float(1 + i % 3));
      // Past the cut: wider than any shown.
      for (int i = 0; i < 6; ++i) AddAttachment(t, uint32_t(i % 5), 50);
    });
  };
  toolkit::ScopedLogCapture capture;
  // Both texts pass the limit under a single capture, so a message logged for each text would be
  // counted twice.
  for (const char* content : {"abcd", "efgh"}) {
    showElement(Row({text(content)}));
    std::vector<double> widths;
    paragraph().visitChildren([&widths](toolkit::RenderObject& child) {
      widths.push_back(static_cast<toolkit::RenderBox&>(child).size().width);
    });
    EXPECT_EQ(widths.size(), size_t(kShown));
    // The extra attachments reuse offsets 0 to 4. If the limit were taken after sorting by offset,
    // the wide one at 0 would be among those shown; taken in list order, none is.
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 50.0), 0);
  }
  int cuts = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("a text holds more than 1024 attachments; those past that are not shown") != std::string::npos) {
      ++cuts;
    }
  }
  EXPECT_EQ(cuts, 1) << ::testing::PrintToString(capture.lines());
}

// A server text with 64,000 attachments between its words (2 MB of
// elements) is shown at once and in little memory: without a bound each
// became a view, and the text's layout, which grows faster than the number
// of its attachments, took minutes. The child's deadline only catches a
// build that never ends in time.
TEST_F(TextLeafTest, ATextWithTensOfThousandsOfAttachmentsIsShownAtOnce) {
  constexpr int kAttachments = 64000;
  std::string content;
  for (int i = 0; i < kAttachments; ++i) content += "ab ";
  const ve::Element element = TextElement(content, [](ve::TextType& t) {
    // Each word with its space takes three units, so 3 * i + 1 falls between the "a" and "b" of
    // word i: 1, 4, 7 and so on.
    for (int i = 0; i < kAttachments; ++i) AddAttachment(t, uint32_t(3 * i + 1), 6);
  });
  // The child also gives a memory figure for this text alone. The 400 MiB bound below lies well
  // above the 170 for parsing and well below the roughly 820 that a view for each attachment would
  // bring.
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        showElement(Row({element}));
        size_t placeholders = 0;
        paragraph().visitChildren([&placeholders](toolkit::RenderObject&) { ++placeholders; });
        return placeholders == 1024 ? 0 : 3;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(child.ok()) << child.Describe();
  // Parsing the 2 MB of elements takes up to 170 MiB; a view and its layout
  // for every attachment took 650 MiB more.
  EXPECT_LT(child.PeakMemoryGrowth(), uint64_t{400} << 20) << child.Describe();
}

TEST_F(TextLeafTest, LineLimitsAlignmentAndLineSpacing) {
  // Must wrap to more than two lines at the size set below, or the limit of two would cut nothing.
  const std::string longText = "one two three four five six seven eight nine ten eleven twelve";
  // The expected values are those of the layout options, not of the message: a maxLines of 0 in
  // the message is expected as no limit, and a missing strut means line heights come from the
  // fonts.
  struct Case {
    const char* name;
    std::function<void(ve::TextType&)> edit;
    std::optional<int> maxLines;
    toolkit::TextOverflow overflow;
    toolkit::TextAlign align;
    std::optional<toolkit::StrutStyle> strut;
  } cases[] = {
      {"defaults", [](ve::TextType&) {}, std::nullopt, toolkit::TextOverflow::kClip, toolkit::TextAlign::kStart,
       std::nullopt},
      {"maxLines 0 is unlimited and clipped", [](ve::TextType& t) { t.set_maxlines(0); }, std::nullopt,
       toolkit::TextOverflow::kClip, toolkit::TextAlign::kStart, std::nullopt},
      {"maxLines 2 ends in an ellipsis", [](ve::TextType& t) { t.set_maxlines(2); }, 2,
       toolkit::TextOverflow::kEllipsis, toolkit::TextAlign::kStart, std::nullopt},
      {"centred", [](ve::TextType& t) { t.mutable_text()->set_alignment(ve::TEXT_ALIGNMENT_CENTER); }, std::nullopt,
       toolkit::TextOverflow::kClip, toolkit::TextAlign::kCenter, std::nullopt},
      {"a strut of the largest size",
       [](ve::TextType& t) {
         // The strut takes the largest run size, 24 rather than 12, and states the spacing as a
         // share of it: 6 / 24 = 0.25.
         t.mutable_text()->set_linespacing(6);
         AddStyle(t, 0, 3)->set_fontsize(24);
         AddStyle(t, 4, 3)->set_fontsize(12);
       },
       std::nullopt, toolkit::TextOverflow::kClip, toolkit::TextAlign::kStart,
       toolkit::StrutStyle{.fontSize = 24, .leading = 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ve::Element element = TextElement(longText, c.edit);
    Sized(element, 120, 200);
    showElement(Row({element}));
    const toolkit::TextLayoutOptions& options = paragraph().options();
    EXPECT_EQ(options.maxLines, c.maxLines);
    EXPECT_EQ(options.overflow, c.overflow);
    EXPECT_EQ(options.align, c.align);
    EXPECT_EQ(options.strut, c.strut);
    // With a limit, the paragraph must stop at that line and report that text was left over.
    // Without one, more than two lines proves that the limit has something to cut.
    if (c.maxLines) {
      EXPECT_EQ(paragraph().lineCount(), *c.maxLines);
      EXPECT_TRUE(paragraph().didExceedMaxLines());
    } else {
      EXPECT_GT(paragraph().lineCount(), 2);
    }
  }
}

TEST_F(TextLeafTest, LineSpacingAddsThatManyPixelsBetweenLines) {
  // Builds and shows the text anew for each spacing and returns its laid-out height. With nullopt
  // the field stays unset, which gives the height to compare against.
  auto heightOf = [this](std::optional<float> spacing) {
    ve::Element element = TextElement("first\nsecond\nthird", [spacing](ve::TextType& t) {
      // One size over the whole text keeps the font the same in both measurements, so the spacing
      // is the only difference.
      AddStyle(t, 0, 0)->set_fontsize(16);
      if (spacing) t.mutable_text()->set_linespacing(*spacing);
    });
    showElement(Row({element}));
    return paragraph().textLayout().size().height;
  };
  const double plain = heightOf(std::nullopt);
  // The text has three lines and each of them grows by 10, so the height grows by 30, not by the
  // 20 of the two gaps. The tolerance allows for rounding in the layout.
  EXPECT_NEAR(heightOf(10) - plain, 3 * 10, 1.5);
}

TEST_F(TextLeafTest, ATapOnACommandRunResolvesItsCommand) {
  ve::Element element = TextElement("link and plain text", [](ve::TextType& t) { AddCommand(t, 0, 4, "tapped"); });
  showElement(Row({element}));
  const toolkit::Rect rect = globalRect(toolkit::testing::ByType<toolkit::RichText>());
  // The plain end of the text is tapped first. After a tap on the link the key would be set
  // already, and the check that plain text does nothing would prove nothing.
  binding_.tap(toolkit::Offset(rect.right - 4, rect.center().dy));
  // Runs the work the tap left pending, so the store is read only after a command would have taken
  // effect.
  isolate_.runUntilIdle();
  EXPECT_FALSE(host_.dataStore()->hasData("tapped"));
  // Four pixels in from the left edge lies on "link", the only part with a command.
  binding_.tap(toolkit::Offset(rect.left + 4, rect.center().dy));
  isolate_.runUntilIdle();
  EXPECT_EQ(host_.dataStore()->getData("tapped"), "1");
}

TEST_F(TextLeafTest, ATypeWithTextAndImageShowsTheText) {
  ve::Element element = TextElement("words");
  // Both extensions sit on the same type; the text must win, and no image view may be built beside
  // it.
  element.mutable_type()->MutableExtension(ve::imageType)->mutable_image()->add_sources()->set_url("//x/y.png");
  showElement(Row({element}));
  EXPECT_EQ(Describe(*paragraph().span()), (std::vector<std::string>{"\"words\""}));
  EXPECT_TRUE(find(toolkit::testing::ByType<toolkit::ImageView>()).empty());
}

TEST(TextConversions, WeightLabelsAndAlignments) {
  // An unknown label and a number without any label, such as 42, both give the normal weight of
  // 400.
  const std::pair<ve::FontWeight, int> weights[] = {
      {ve::FONT_WEIGHT_THIN, 100},     {ve::FONT_WEIGHT_EXTRA_LIGHT, 200}, {ve::FONT_WEIGHT_LIGHT, 300},
      {ve::FONT_WEIGHT_NORMAL, 400},   {ve::FONT_WEIGHT_MEDIUM, 500},      {ve::FONT_WEIGHT_SEMI_BOLD, 600},
      {ve::FONT_WEIGHT_BOLD, 700},     {ve::FONT_WEIGHT_EXTRA_BOLD, 800},  {ve::FONT_WEIGHT_BLACK, 900},
      {ve::FONT_WEIGHT_UNKNOWN, 400},  {ve::FontWeight(42), 400},
  };
  for (const auto& [label, weight] : weights) EXPECT_EQ(convertVSFontWeight(label), weight) << label;
  // Left and right stay absolute, while layout start and unknown both give kStart, which follows
  // the text direction.
  const std::pair<ve::TextAlignment, toolkit::TextAlign> alignments[] = {
      {ve::TEXT_ALIGNMENT_LEFT, toolkit::TextAlign::kLeft},
      {ve::TEXT_ALIGNMENT_RIGHT, toolkit::TextAlign::kRight},
      {ve::TEXT_ALIGNMENT_CENTER, toolkit::TextAlign::kCenter},
      {ve::TEXT_ALIGNMENT_JUSTIFIED, toolkit::TextAlign::kJustify},
      {ve::TEXT_ALIGNMENT_LAYOUT_START, toolkit::TextAlign::kStart},
      {ve::TEXT_ALIGNMENT_UNKNOWN, toolkit::TextAlign::kStart},
  };
  for (const auto& [alignment, align] : alignments) EXPECT_EQ(convertVSTextAlignment(alignment), align) << alignment;
}

}  // namespace
}  // namespace dockui::elements
