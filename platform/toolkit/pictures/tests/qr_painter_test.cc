/*
 * Checks the QR encoder and its widget from the outside: each test shows a code in a test window,
 * then reads single pixels or writes the frame to a PNG that zbarimg decodes. EncodeQr is called
 * directly for the version and module grid, and qrencode gives a second opinion on the smallest
 * version. The tools exchange data with the tests through files in the fixture's temporary folder,
 * so both commands have to be installed.
 */
#include "platform/toolkit/pictures/qr_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "testing/systest/tool.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/images/testing/test_files.h"

namespace toolkit {
namespace {

using testing::RunCommand;

// The standard output of a command.
std::string Output(const std::string& command) { return systest::RunShell(command).out; }

// The version qrencode picks at level L in 8-bit mode: its module count read
// back from an ASCII rendering without margin.
int QrencodeVersion(const std::string& text, const systest::TempDir& folder) {
  // The text goes through a file so that the shell never interprets its quotes, ampersands or
  // non-ASCII bytes.
  std::string input = folder.file("input.txt");
  FILE* f = fopen(input.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  std::string ascii = Output("qrencode -l L -8 -m 0 -t ASCII -r " + input);
  size_t line = ascii.find('\n');
  // Without a line of output there is no width to read; -1 matches no real version, so the
  // caller's comparison fails.
  if (line == std::string::npos) return -1;
  int width = int(line) / 2;  // two characters a module
  // A version v code is 17 + 4v modules wide: a line of 42 characters is 21 modules, version 1.
  return (width - 17) / 4;
}

class QrPainterTest : public testing::WidgetTest {
 protected:
  // The window is as large as the codes shown, so image pixels and widget coordinates coincide.
  void SetUp() override { setWindow({400, 400}); }
  systest::TempDir folder_{"toolkit-pictures"};
};

TEST_F(QrPainterTest, CodesDecodeBackExactlyAndUseTheSmallestVersion) {
  std::string longUrl = "https://www.example.org/search?q=";
  while (longUrl.size() < 300) longUrl += "abcdefghij";
  // The loop overshoots: 33 characters plus 27 tens is 303, cut here to 300.
  longUrl.resize(300);
  const std::string texts[] = {
      "Hello",
      "https://example.org/a?b=c&d=e#f",
      "Grüße aus Köln — ½ € ✓",
      "MiXeD CaSe 123",
      longUrl,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    show(QrImage::Make({.data = text, .size = 400, .quietZone = 25}));
    std::string png = folder_.file("qr.png");
    binding_.renderImage().writePng(png);
    EXPECT_EQ(Output("zbarimg --quiet --raw -Sbinary " + png), text);
    QrCode code = EncodeQr(text);
    EXPECT_EQ(code.version, QrencodeVersion(text, folder_));
    EXPECT_EQ(code.width, 17 + 4 * code.version);
  }
  show(QrImage::Make({.data = "https://example.org", .size = 400, .quietZone = 25}));
  EXPECT_TRUE(testing::MatchesGolden(binding_.renderImage(), "qr_example", 0));
}

TEST_F(QrPainterTest, DrawsTheQuietZoneOnTheBackgroundAndFindersAsSquares) {
  show(QrImage::Make({.data = "Hello", .size = 400, .quietZone = 25, .color = Color(0xFF1A73E8),
                      .backgroundColor = Color(0xFFFFFF00)}));
  Image shown = binding_.renderImage();
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(shown.pixel(i, 200), Color(0xFFFFFF00));
    EXPECT_EQ(shown.pixel(399 - i, 200), Color(0xFFFFFF00));
  }
  // Version 1: 21 modules of 350 / 21 pixels. The finder's corner module is
  // filled to its corner (a square), a data dot leaves its corner empty.
  double module = 350.0 / 21;
  EXPECT_EQ(shown.pixel(26, 26), Color(0xFF1A73E8));
  // A finder is 7 modules wide, so its centre lies 3.5 modules in: 25 + 58.3, pixel 83.
  EXPECT_EQ(shown.pixel(int(25 + 3.5 * module), int(25 + 3.5 * module)), Color(0xFF1A73E8));  // finder centre
  QrCode code = EncodeQr("Hello");
  // From module 9 on, both ways, a version 1 code has only data: finders, timing and format
  // modules all lie outside. Module 9 starts at pixel 175, so its centre is read at 183 and its
  // corner at 176.
  for (int y = 9; y < 21; ++y) {
    for (int x = 9; x < 21; ++x) {
      if (!code.dark(x, y)) continue;
      EXPECT_EQ(shown.pixel(int(25 + (x + 0.5) * module), int(25 + (y + 0.5) * module)), Color(0xFF1A73E8));
      EXPECT_NE(shown.pixel(int(25 + x * module + 1), int(25 + y * module + 1)), Color(0xFF1A73E8));
    }
  }
}

TEST_F(QrPainterTest, TheErrorCorrectionLevelIsSettable) {
  std::string text = "https://example.org/level";
  // Level H spends more of the code on correction, so the same text needs a larger version.
  EXPECT_LT(EncodeQr(text, QrErrorCorrectLevel::kL).version, EncodeQr(text, QrErrorCorrectLevel::kH).version);
  show(QrImage::Make({.data = text, .size = 400, .quietZone = 25, .errorCorrectionLevel = QrErrorCorrectLevel::kH}));
  std::string png = folder_.file("qr.png");
  binding_.renderImage().writePng(png);
  EXPECT_EQ(Output("zbarimg --quiet --raw -Sbinary " + png), text);
}

TEST_F(QrPainterTest, TextTooLongForAnyVersionIsAnArgumentErrorAndPaintsNothing) {
  std::string tooLong(2954, 'x');  // version 40-L holds 2953 bytes
  EXPECT_THROW(EncodeQr(tooLong), ArgumentError);
  EXPECT_EQ(EncodeQr(std::string(2953, 'x')).version, 40);
  std::optional<AsyncError> seen;
  show(QrImage::Make({.data = tooLong, .size = 400, .onError = [&](const AsyncError& e) { seen = e; }}));
  // The error has to arrive during show, as no frame is pumped in between.
  ASSERT_TRUE(seen);
  EXPECT_NE(ErrorAs<ArgumentError>(seen->error), nullptr);
  EXPECT_EQ(binding_.renderImage().pixel(200, 200), Color::Transparent());
}

}  // namespace
}  // namespace toolkit
