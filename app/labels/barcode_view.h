// BarcodeView: a barcode on screen, drawn by the barcode layer (barcode.h) into the widget's
// box; a code the symbology cannot carry shows the layer's refused mark (a crossed frame with
// "รหัสนี้ทำบาร์โค้ดไม่ได้").  An EAN-13 view
// holds the code in its EAN-13 form (Ean13Normalize): Code() is what the label tool copies back
// when it corrects the 13th digit.
#pragma once

#include <QString>
#include <QWidget>

#include "app/platform/barcode/barcode.h"

namespace sdb::app {

class BarcodeView : public QWidget {
 public:
  BarcodeView(TBarcodeSymbology symbology, const QString& code, QWidget* parent = nullptr);

  // Takes `code` (normalised on an EAN-13 view) and repaints.
  void SetCode(const QString& code);
  const QString& Code() const { return code_; }
  // The symbol as drawn.
  const TBarcodeVector& Symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBarcodeSymbology symbology_;
  QString code_;
  TBarcodeVector symbol_;
};

}  // namespace sdb::app
