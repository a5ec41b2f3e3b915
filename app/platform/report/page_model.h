// The pages a layout gives: every printed thing as an item with its box in millimetres from the
// sheet's top left corner.  Built by BuildPages (report_engine.h), drawn by PaintReportPage
// (report_painter.h); tests read it directly.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/barcode/barcode.h"
#include "app/platform/report/report_layout.h"

namespace sdb::app {

enum class TItemKind { kBandGround, kText, kRectangle, kLine, kPicture, kBarcode };

struct TPageItem {
  TItemKind Kind = TItemKind::kText;
  std::string Element;  // the element's name (the band's for a band ground)
  TBandKind Band = TBandKind::kDetail;
  QRectF Box;        // millimetres; a line runs along the box's middle
  QString Text;      // kText
  TReportFont Font;  // kText: as the layout names it
  TTextAlign Alignment = TTextAlign::kLeft;
  bool WordWrap = false;
  // A text broken by its element's rows (MaxRows, WrapSize): the rows in order, each RowPitch
  // millimetres below the one before, in Font (the size they print at); Text stays the whole.
  QStringList Rows;
  double RowPitch = 0;
  bool White = false;   // white ground under the item
  double PenWidth = 0;  // kRectangle, kLine: millimetres
  bool Dotted = false;
  QColor PenColor = Qt::black;
  bool Vertical = false;                          // kLine
  QImage Picture;                                 // kPicture
  std::shared_ptr<const TBarcodeVector> Barcode;  // kBarcode
};

struct TReportPageModel {
  double Width = 0;  // sheet, millimetres
  double Height = 0;
  int Copies = 1;  // each copy repeats every page, in order
  std::vector<std::vector<TPageItem>> Pages;

  // The items of page `page` (0-based) from element `name`, in drawing order.
  std::vector<const TPageItem*> Items(size_t page, const std::string& name) const;
  // The texts of those items.
  std::vector<QString> Texts(size_t page, const std::string& name) const;
  // Every text of element `name` over all pages, in order.
  std::vector<QString> AllTexts(const std::string& name) const;
};

}  // namespace sdb::app
