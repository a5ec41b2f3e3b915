// Barcodes of the labels, cards and documents: EAN-13, Code 128 and Code 39 encoded by libzint
// and kept as vector shapes (bars and human-readable texts in zint's own units), which a painter
// scales into a box in millimetres the same way for the screen, a printer and a PDF.
//
// Encoding never throws: a code zint refuses gives a status other than kOk, zint's message and
// no shapes, and PaintBarcode then draws a visible mark in the box instead, a crossed frame
// with "รหัสนี้ทำบาร์โค้ดไม่ได้".  The same
// input always gives the same shapes.
#pragma once

#include <QRectF>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace sdb::app {

enum class TBarcodeSymbology { kEan13, kCode128, kCode39 };

enum class TBarcodeStatus {
  kOk,
  kEmpty,        // nothing to encode
  kInvalidData,  // a character the symbology cannot carry (a letter in an EAN, "!" in Code 39)
  kTooLong,      // more characters than the symbology takes
  kTooShort,     // an EAN-13 of fewer than twelve digits (zint would make another symbol)
  kFailed,       // any other refusal of zint
};

// What a barcode element asks for.
struct TBarcodeOptions {
  TBarcodeSymbology Symbology = TBarcodeSymbology::kEan13;
  // Code 39 only: append the modulo-43 check character.  (EAN-13 always carries its check
  // digit, Code 128 its symbol check.)
  bool CheckCharacter = false;
  // Digits (human-readable text) under the bars.
  bool ShowText = true;
};

// One bar or guard: a filled rectangle, in zint units from the top left of the symbol.
struct TBarcodeBar {
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TBarcodeBar&) const = default;
};

// One human-readable text: Y is its baseline, X its anchor (by HAlign: 0 centre, 1 left, 2
// right), FontSize the height zint gives it, all in zint units.
struct TBarcodeText {
  double X = 0, Y = 0, FontSize = 0, Width = 0;
  int HAlign = 0;
  QString Text;
  bool operator==(const TBarcodeText&) const = default;
};

// The encoded symbol, its quiet zones included in its width.
struct TBarcodeVector {
  TBarcodeStatus Status = TBarcodeStatus::kEmpty;
  QString Error;     // zint's message when refused
  QString Encoded;   // the data handed to zint after normalisation
  double Width = 0;  // of the whole symbol, in zint units
  double Height = 0;
  int Modules = 0;  // width in modules (for a box sized to the code)
  double UnitsPerModule = 0;
  std::vector<TBarcodeBar> Bars;
  std::vector<TBarcodeText> Texts;

  bool Ok() const { return Status == TBarcodeStatus::kOk; }
  bool operator==(const TBarcodeVector&) const = default;
};

// The EAN-13 form of a code: a code of exactly 12 characters gains a 13th, a code of 13 or more
// has its 13th replaced, by the EAN-13 check digit of the first twelve (weights 1 and 3
// alternating from the left; (10 - sum mod 10) mod 10).  Shorter codes, and codes whose first
// twelve characters are not all digits (no check digit can be computed for them), come back
// unchanged.
std::string Ean13Normalize(std::string_view code);

// The check digit of twelve digits.  REQUIRES: `twelve` holds twelve decimal digits.
char Ean13CheckDigit(std::string_view twelve);

// Encodes `code` (ASCII; other characters are refused).  EAN-13 codes are normalised first and
// zint is handed the first twelve digits, so a 13-digit code with a wrong last digit prints
// with the right one; a code longer than 13 is refused (kTooLong), and so is one of fewer than
// twelve characters (kTooShort: zint would pad it or make an EAN-8 of seven digits).
TBarcodeVector EncodeBarcode(const TBarcodeOptions& options, std::string_view code);

// Whether `symbology` carries `code` as it stands, every character as itself: EAN-13 digits
// only; Code 128 printable ASCII (blank to "~"); Code 39 "0"-"9", "A"-"Z", blank and "-.$/+%"
// (zint would upper-case a small letter: another code).  An empty code is carried by none.
// Lengths are the caller's matter.
bool BarcodeCarries(TBarcodeSymbology symbology, const QString& code);
// Empty when BarcodeCarries; else the message that says the code cannot be printed:
// "รหัส <code> พิมพ์เป็นบาร์โค๊ด EAN 13 ไม่ได้" (or "Code 128", "Code 39").
QString BarcodeCodeProblem(TBarcodeSymbology symbology, const QString& code);

// Width in millimetres of a box sized to the code, quiet zones included, at `module_mm` per
// module.
double BarcodeWidthMm(const TBarcodeVector& symbol, double module_mm);

// Draws `symbol` scaled into `box` (device units of `painter`) in black on white (the box is
// cleared first, so that its quiet zones are white); a refused symbol draws a crossed frame
// with "รหัสนี้ทำบาร์โค้ดไม่ได้" (kMsgBarcodeRefusedMark).  Never throws.
void PaintBarcode(QPainter& painter, const TBarcodeVector& symbol, const QRectF& box);

}  // namespace sdb::app
