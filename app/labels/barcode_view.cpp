/*
 * Keeps a code and its encoded symbol in step: SetCode normalises and encodes once, and paintEvent
 * just draws the stored result, so a repaint never encodes again.
 */
#include "app/labels/barcode_view.h"

#include <QPainter>
#include <algorithm>

namespace sdb::app {
namespace {

bool Ascii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

BarcodeView::BarcodeView(TBarcodeSymbology symbology, const QString& code, QWidget* parent)
    : QWidget(parent), symbology_(symbology) {
  SetCode(code);
}

void BarcodeView::SetCode(const QString& code) {
  code_ = code;
  // An EAN-13 code shorter than twelve characters is not normalised and goes to the encoder as
  // given.
  if (symbology_ == TBarcodeSymbology::kEan13 && code.size() >= 12 && Ascii(code.left(12))) {
    // Only the first twelve decide the check digit; whatever follows the 13th stays as it is.
    const std::string digits = Ean13Normalize(code.left(13).toLatin1().toStdString());
    code_ =
        QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())) + code.mid(13);
  }
  TBarcodeOptions options;
  options.Symbology = symbology_;
  symbol_ =
      Ascii(code_) ? EncodeBarcode(options, code_.toLatin1().toStdString()) : TBarcodeVector{};
  // Latin-1 conversion could alter such text, so it is never encoded and the empty symbol is
  // marked invalid instead.
  if (!Ascii(code_)) symbol_.Status = TBarcodeStatus::kInvalidData;
  update();
}

void BarcodeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // Four pixels stay white on each side: a 200 by 100 widget draws into 192 by 92.
  PaintBarcode(painter, symbol_, QRectF(rect()).adjusted(4, 4, -4, -4));
}

}  // namespace sdb::app
