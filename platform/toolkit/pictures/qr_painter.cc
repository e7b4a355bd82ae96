/*
 * Turns text into a grid of QR modules with libqrencode and draws that grid on a canvas. The
 * painter encodes once, in its constructor, so painting only reads the stored grid and bad text
 * fails before anything is drawn. The component builds a painter from its arguments and turns an
 * encoding failure into a callback and an empty box of the same size.
 */
#include "platform/toolkit/pictures/qr_painter.h"

#include <qrencode.h>

#include <cerrno>
#include <string>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace toolkit {
namespace {

QRecLevel ToLevel(QrErrorCorrectLevel level) {
  switch (level) {
    case QrErrorCorrectLevel::kL: return QR_ECLEVEL_L;
    case QrErrorCorrectLevel::kM: return QR_ECLEVEL_M;
    case QrErrorCorrectLevel::kQ: return QR_ECLEVEL_Q;
    case QrErrorCorrectLevel::kH: return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_L;
}

// The top left modules of the three finder patterns (7 × 7 each).
bool InFinder(int x, int y, int width) {
  // The range is half-open: at width 21 the right-hand pattern covers x from 14 to 20.
  auto within = [](int v, int start) { return v >= start && v < start + 7; };
  return (within(x, 0) && within(y, 0)) || (within(x, width - 7) && within(y, 0)) ||
         (within(x, 0) && within(y, width - 7));
}

}  // namespace

QrCode EncodeQr(std::string_view text, QrErrorCorrectLevel level) {
  std::string data(text);
  // The encoder takes a NUL-terminated string, so text after an embedded NUL would be dropped
  // silently.
  if (data.find('\0') != std::string::npos) throw ArgumentError("QR data may not hold NUL", "data");
  // Cleared so that an ERANGE left by an earlier call is not taken for text that is too long.
  errno = 0;
  // Version 0: the smallest that holds the text; 8-bit mode, case sensitive.
  QRcode* code = QRcode_encodeString(data.c_str(), 0, ToLevel(level), QR_MODE_8, 1);
  if (!code) {
    if (errno == ERANGE) {
      throw ArgumentError("The data is too long for a QR code (" + std::to_string(data.size()) + " bytes)", "data");
    }
    throw ArgumentError("The data cannot be encoded as a QR code", "data");
  }
  QrCode out;
  out.version = code->version;
  out.width = code->width;
  out.modules.resize(size_t(code->width) * size_t(code->width));
  // Only the lowest bit of each byte holds the colour; the others describe the module's role.
  for (size_t i = 0; i < out.modules.size(); ++i) out.modules[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return out;
}

// code_ is built from data_ and level_, so it must stay declared after them.
QrPainter::QrPainter(std::string data, QrErrorCorrectLevel level, QrStyle style)
    : data_(std::move(data)), level_(level), style_(style), code_(EncodeQr(data_, level_)) {}

void QrPainter::paint(Canvas& canvas, Size size) const {
  canvas.drawRect(Rect::FromOffsetSize({}, size), Paint{style_.backgroundColor});
  double side = std::min(size.width, size.height) - 2 * style_.quietZone;
  if (side <= 0 || code_.width == 0) return;
  // A 260-pixel square with a quiet zone of 25 leaves 210, so a 21-module code gets 10 pixels a
  // module.
  double module = side / code_.width;
  Offset origin{style_.quietZone, style_.quietZone};
  auto at = [&](int x, int y) { return Offset{origin.dx + x * module, origin.dy + y * module}; };
  Paint dark{style_.color};
  // Finder patterns: a 7-module square ring around a 3-module square.
  for (auto [fx, fy] : {std::pair{0, 0}, std::pair{code_.width - 7, 0}, std::pair{0, code_.width - 7}}) {
    Offset corner = at(fx, fy);
    Paint ring{style_.color, PaintingStyle::kStroke, module};
    // A stroke straddles its rectangle's edge, hence the half-module inset: with 10-pixel modules,
    // a 60-pixel square inset by 5 inks exactly 70 by 70.
    canvas.drawRect(Rect::FromLTWH(corner.dx + module / 2, corner.dy + module / 2, 6 * module, 6 * module), ring);
    canvas.drawRect(Rect::FromLTWH(corner.dx + 2 * module, corner.dy + 2 * module, 3 * module, 3 * module), dark);
  }
  for (int y = 0; y < code_.width; ++y) {
    for (int x = 0; x < code_.width; ++x) {
      if (!code_.dark(x, y) || InFinder(x, y, code_.width)) continue;
      Offset corner = at(x, y);
      canvas.drawCircle({corner.dx + module / 2, corner.dy + module / 2}, module / 2, dark);
    }
  }
}

bool QrPainter::shouldRepaint(const CustomPainter& oldPainter) const {
  const auto& old = static_cast<const QrPainter&>(oldPainter);
  // code_ needs no comparison, as it follows from data_ and level_.
  return old.data_ != data_ || old.level_ != level_ || old.style_ != style_;
}

ComponentRef QrImage::build(BuildContext&) const {
  CustomPainterRef painter;
  try {
    painter = std::make_shared<const QrPainter>(
        args_.data, args_.errorCorrectionLevel,
        QrStyle{.color = args_.color, .backgroundColor = args_.backgroundColor, .quietZone = args_.quietZone});
  } catch (const ArgumentError&) {
    if (args_.onError) args_.onError(AsyncError::Current());
    return std::make_shared<const SizedBox>(args_.size, args_.size);
  }
  return CustomPaint::Make({.painter = painter, .size = {args_.size, args_.size}});
}

}  // namespace toolkit
