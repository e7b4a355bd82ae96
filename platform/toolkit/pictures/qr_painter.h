// platform/toolkit/pictures/qr_painter.h
//
// QR codes:
// - EncodeQr(): the modules of the smallest QR version that holds a text
//   exactly (8-bit mode, case kept) at an error-correction level (L unless
//   given); a text too long for any version is an ArgumentError;
// - QrPainter: draws a code filling its size minus a quiet zone (pixels, on
//   each side) on a background colour: data modules as dots (circles), the
//   three finder patterns as squares;
// - QrImage: the component of a painter at a square size.
//
// Example:
//   toolkit::QrImage::Make({.data = "https://example.org", .size = 400, .quietZone = 25});
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/rendering/effect_boxes.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

enum class QrErrorCorrectLevel { kL, kM, kQ, kH };

struct QrCode {
  int version = 0;
  int width = 0;  // modules a side
  std::vector<bool> modules;  // row by row, true for dark
  bool dark(int x, int y) const { return modules[size_t(y) * size_t(width) + size_t(x)]; }
};

QrCode EncodeQr(std::string_view text, QrErrorCorrectLevel level = QrErrorCorrectLevel::kL);

struct QrStyle {
  Color color = Color(0xFF000000);
  Color backgroundColor = Color(0xFFFFFFFF);
  // Pixels left empty on each side.
  double quietZone = 0;
  bool operator==(const QrStyle&) const = default;
};

class QrPainter : public CustomPainter {
 public:
  // Encodes at once: an ArgumentError for a text no version holds.
  QrPainter(std::string data, QrErrorCorrectLevel level = QrErrorCorrectLevel::kL, QrStyle style = {});
  const QrCode& code() const { return code_; }
  void paint(Canvas& canvas, Size size) const override;
  bool shouldRepaint(const CustomPainter& oldPainter) const override;

 private:
  std::string data_;
  QrErrorCorrectLevel level_;
  QrStyle style_;
  QrCode code_;
};

class QrImage : public StatelessComponent {
 public:
  struct Args {
    std::string data;
    double size = 200;
    double quietZone = 0;
    Color color = Color(0xFF000000);
    Color backgroundColor = Color(0xFFFFFFFF);
    QrErrorCorrectLevel errorCorrectionLevel = QrErrorCorrectLevel::kL;
    // Told when the data does not fit a QR code (the component then paints nothing).
    std::function<void(const AsyncError&)> onError{};
    KeyRef key{};
  };
  explicit QrImage(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static std::shared_ptr<const QrImage> Make(Args args) { return std::make_shared<const QrImage>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace toolkit
