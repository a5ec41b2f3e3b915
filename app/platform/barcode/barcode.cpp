/*
 * Turns a code into scalable shapes with zint and paints them with QPainter. EncodeBarcode
 * normalises and checks the text, lets zint encode it, then copies the rectangles and strings into
 * a TBarcodeVector, so nothing of zint's outlives the call. BarcodeWidthMm and PaintBarcode work
 * from that value and look at its status, so a refused code can be passed to them as it is.
 * BarcodeCarries and BarcodeCodeProblem are a separate test by character, which EncodeBarcode does
 * not call.
 */
#include "app/platform/barcode/barcode.h"

#include <zint.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <memory>

#include "app/platform/platform_messages.h"

namespace sdb::app {
namespace {

// True for empty text, so callers check the length as well.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lets unique_ptr free the symbol, with the vector shapes zint hangs on it, on every return path
// of EncodeBarcode.
struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

TBarcodeStatus StatusOf(int error) {
  switch (error) {
    case ZINT_ERROR_TOO_LONG:
      return TBarcodeStatus::kTooLong;
    case ZINT_ERROR_INVALID_DATA:
      return TBarcodeStatus::kInvalidData;
    default:
      return TBarcodeStatus::kFailed;
  }
}

// The human-readable digits are drawn in one fixed Latin family, so that the same symbol
// looks the same everywhere; the Thai fonts of the layouts play no part here.
QFont DigitFont(double pixel_size) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  // Rounds to the nearest pixel and stays at 1 or more, because Qt rejects a pixel size of zero:
  // 7.6 gives 8, 0.3 gives 1.
  font.setPixelSize(std::max(1, static_cast<int>(pixel_size + 0.5)));
  return font;
}

}  // namespace

char Ean13CheckDigit(std::string_view twelve) {
  int sum = 0;
  // For 590123412345 the even indexes add up to 17 and the odd ones to 22, so the sum is 17 + 3 *
  // 22 = 83 and the check digit is 7. The outer modulo turns 10 into 0 when the sum is a multiple
  // of ten.
  for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Ean13Normalize(std::string_view code) {
  std::string result(code);
  if (code.size() < 12 || !AllDigits(code.substr(0, 12))) return result;
  // In a code longer than 13 only the character at index 12 changes, so EncodeBarcode still sees
  // the full length and can refuse it.
  const char check = Ean13CheckDigit(code.substr(0, 12));
  if (result.size() == 12)
    result.push_back(check);
  else
    result[12] = check;
  return result;
}

TBarcodeVector EncodeBarcode(const TBarcodeOptions& options, std::string_view code) {
  TBarcodeVector out;
  if (code.empty()) {
    // Status keeps its default, kEmpty.
    out.Error = QStringLiteral("no data");
    return out;
  }
  std::string data(code);
  int symbology = BARCODE_CODE128;
  if (options.Symbology == TBarcodeSymbology::kEan13) {
    symbology = BARCODE_EANX;
    // zint refuses a 13th digit that is not the check digit; hand it twelve and let it add
    // the right one.
    data = Ean13Normalize(code);
    if (data.size() > 13) {
      // The symbol holds thirteen digits: printing part of a longer code would print another.
      out.Encoded = QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size()));
      out.Status = TBarcodeStatus::kTooLong;
      out.Error = QStringLiteral("more than 13 characters for EAN-13");
      return out;
    }
    if (data.size() < 12) {
      out.Encoded = QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size()));
      out.Status = TBarcodeStatus::kTooShort;
      out.Error = QStringLiteral("fewer than 12 characters for EAN-13");
      return out;
    }
    // 5901234123450 was normalised to end in 7 and now goes to zint as 590123412345. Thirteen
    // characters that are not all digits stay whole, for zint to judge.
    if (data.size() == 13 && AllDigits(data)) data.resize(12);
  } else if (options.Symbology == TBarcodeSymbology::kCode39) {
    symbology = BARCODE_CODE39;
  }
  // Set before the character check, so that a refused result also shows what was tried.
  out.Encoded = QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size()));
  for (unsigned char c : data) {
    if (c >= 0x80 || c < 0x20) {
      out.Status = TBarcodeStatus::kInvalidData;
      out.Error = QStringLiteral("character outside ASCII");
      return out;
    }
  }

  std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
  if (!symbol) {
    out.Status = TBarcodeStatus::kFailed;
    out.Error = QStringLiteral("out of memory");
    return out;
  }
  symbol->symbology = symbology;
  symbol->show_hrt = options.ShowText ? 1 : 0;
  symbol->input_mode = DATA_MODE;
  // PaintBarcode stretches the height to its box, so this value governs proportions, such as bars
  // against text, and not the printed size.
  symbol->height = 50.0f;
  // The symbol carries the quiet zones its symbology needs (Code 39 and Code 128 ten modules
  // each side, EAN-13 eleven before and seven after), so that the box it is scaled into keeps
  // them: bars filling the box left too little white beside a card's or a label's border to
  // scan.
  symbol->output_options |= BARCODE_QUIET_ZONES;
  // zint reads option_2 differently from one symbology to another, so it is set for Code 39 alone.
  if (options.Symbology == TBarcodeSymbology::kCode39 && options.CheckCharacter)
    symbol->option_2 = 1;
  const int error =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
  // Codes below ZINT_ERROR are warnings: the symbol was still made and is kept.
  if (error >= ZINT_ERROR) {
    out.Status = StatusOf(error);
    out.Error = QString::fromUtf8(symbol->errtxt);
    return out;
  }
  const int vector_error = ZBarcode_Buffer_Vector(symbol.get(), 0);
  if (vector_error >= ZINT_ERROR || symbol->vector == nullptr) {
    out.Status = TBarcodeStatus::kFailed;
    out.Error = QString::fromUtf8(symbol->errtxt);
    return out;
  }
  // These lists belong to the symbol and go when it is freed, hence the copies below.
  const zint_vector& vector = *symbol->vector;
  out.Width = vector.width;
  out.Height = vector.height;
  out.Modules = symbol->width;
  for (const zint_vector_rect* r = vector.rectangles; r != nullptr; r = r->next)
    out.Bars.push_back({r->x, r->y, r->width, r->height});
  for (const zint_vector_string* s = vector.strings; s != nullptr; s = s->next) {
    out.Texts.push_back({s->x, s->y, s->fsize, s->width, s->halign,
                         QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length)});
  }
  // Every symbol here begins and ends with a bar, so the bars span exactly its modules.
  double first = 0, last = 0;
  for (size_t i = 0; i < out.Bars.size(); ++i) {
    const TBarcodeBar& bar = out.Bars[i];
    if (i == 0 || bar.X < first) first = bar.X;
    if (i == 0 || bar.X + bar.Width > last) last = bar.X + bar.Width;
  }
  // Modules leaves out the quiet zones while Width includes them, so the scale is measured from
  // the bars: 95 modules spanning 190 units give 2 units each.
  if (out.Modules > 0 && last > first) out.UnitsPerModule = (last - first) / out.Modules;
  out.Status = TBarcodeStatus::kOk;
  return out;
}

bool BarcodeCarries(TBarcodeSymbology symbology, const QString& code) {
  // all_of answers true for an empty range, so the empty code is ruled out first.
  if (code.isEmpty()) return false;
  static const QString kCode39Extra = QStringLiteral(" -.$/+%");
  return std::all_of(code.begin(), code.end(), [symbology](QChar ch) {
    // Compared by range because QChar::isDigit would also accept Thai digits.
    const char16_t u = ch.unicode();
    const bool digit = u >= '0' && u <= '9';
    switch (symbology) {
      case TBarcodeSymbology::kEan13:
        return digit;
      case TBarcodeSymbology::kCode128:
        return u >= 0x20 && u <= 0x7E;
      case TBarcodeSymbology::kCode39:
        return digit || (u >= 'A' && u <= 'Z') || kCode39Extra.contains(ch);
    }
    return false;
  });
}

QString BarcodeCodeProblem(TBarcodeSymbology symbology, const QString& code) {
  if (BarcodeCarries(symbology, code)) return {};
  const char* name = symbology == TBarcodeSymbology::kEan13     ? "EAN 13"
                     : symbology == TBarcodeSymbology::kCode128 ? "Code 128"
                                                                : "Code 39";
  // Both arguments are filled in one pass, so a "%2" inside the code itself is left as typed.
  return QString::fromUtf8(kMsgBarcodeCannot).arg(code, QLatin1String(name));
}

double BarcodeWidthMm(const TBarcodeVector& symbol, double module_mm) {
  if (!symbol.Ok() || symbol.UnitsPerModule <= 0) return 0;
  // A Width of 226 units at 2 units per module is 113 modules; at 0.33 mm each that makes 37.29
  // mm.
  return symbol.Width / symbol.UnitsPerModule * module_mm;
}

void PaintBarcode(QPainter& painter, const TBarcodeVector& symbol, const QRectF& box) {
  if (box.width() <= 0 || box.height() <= 0) return;
  painter.save();
  if (!symbol.Ok() || symbol.Width <= 0 || symbol.Height <= 0) {
    QPen pen(Qt::red);
    pen.setWidthF(std::max(1.0, std::min(box.width(), box.height()) / 40));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    // The mark in the clerk's language, made smaller until it fits the box's width.
    const QString mark = QString::fromUtf8(kMsgBarcodeRefusedMark);
    QFont font = DigitFont(std::max(1.0, box.height() / 4));
    // Measured on the painter's own device, whose resolution affects the metrics. A mark 300 wide
    // at pixel size 20 in a box 200 wide shrinks to 20 * 200 * 0.9 / 300 = 12.
    const double wide = QFontMetricsF(font, painter.device()).horizontalAdvance(mark);
    if (wide > box.width() * 0.9)
      font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * box.width() * 0.9 / wide)));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, mark);
    painter.restore();
    return;
  }
  // The two axes scale independently, so the bars fill the box whatever its shape.
  const double sx = box.width() / symbol.Width;
  const double sy = box.height() / symbol.Height;
  // The quiet zones are white whatever lies under the box.
  painter.fillRect(box, Qt::white);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (const TBarcodeBar& bar : symbol.Bars)
    painter.drawRect(
        QRectF(box.left() + bar.X * sx, box.top() + bar.Y * sy, bar.Width * sx, bar.Height * sy));
  painter.setPen(Qt::black);
  // Glyphs are not stretched like the bars; the smaller scale keeps the digits from outgrowing the
  // tighter direction.
  const double text_scale = std::min(sx, sy);
  for (const TBarcodeText& text : symbol.Texts) {
    QFont font = DigitFont(text.FontSize * text_scale);
    painter.setFont(font);
    const double x = box.left() + text.X * sx;
    const double baseline = box.top() + text.Y * sy;
    // Taken from the font just set, not from zint's own Width, since zint did not measure this
    // font. With x at 100 and an advance of 40, the text starts at 80 when centred, 100 when
    // left-aligned and 60 when right-aligned.
    const double advance = painter.fontMetrics().horizontalAdvance(text.Text);
    double left = x - advance / 2;
    if (text.HAlign == 1) left = x;
    if (text.HAlign == 2) left = x - advance;
    painter.drawText(QPointF(left, baseline), text.Text);
  }
  painter.restore();
}

}  // namespace sdb::app
