// The product register's two label pages: 30 labels of the product it shows, each with the
// barcode, the name and the price "ราคา  " + the price as "###,###,##0.00".  Tpbarcode13 prints
// EAN-13 with its digits; Tpbarcode128 prints Code 39 with its check character and no digits,
// the code as text at the bottom left and the price at the bottom right.  Letter, 10 mm
// margins, dotted lines always, one page.
//
// Element names: "QRLabel1" the heading; "QrEan<n>" the barcodes; on Tpbarcode13 "QRLabel2"-
// "QRLabel31" the prices and "QRLabel32"-"QRLabel61" the names; on Tpbarcode128 "QRLabel2"-
// "QRLabel31" the code texts, "QRLabel32"-"QRLabel61" the prices, "QRLabel62"-"QRLabel91" the
// names; "Line1"-"Line11" the dotted lines.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "app/masterdata/product_label_source.h"
#include "app/platform/report/report_layout.h"

namespace sdb::app {

// What a page prints, read once from the register.
struct TProductLabelValues {
  QString Code;
  QString Name;
  int64_t PriceSatang = 0;
};

// "ราคา  " + the price by "###,###,##0.00", exactly from the satang.
QString ProductLabelPrice(int64_t satang);

// The page of `kind` (13: Tpbarcode13, else Tpbarcode128) for `values`.
std::unique_ptr<TReportLayout> MakeProductLabels(int kind, const TProductLabelValues& values);

// The register's print: reads the source once; refuses, with a message through MessageBoxes()
// and no page, a Tpbarcode13 code that is not 13 characters ("รหัส 13 หลัก ( EAN13 ) เท่านั้น"),
// a code the page's symbology cannot carry (BarcodeCodeProblem) and a price that is no number
// ("ตัวเลข...ไม่ถูกต้อง "); else previews the page through AppServices().ReportSink.  True when
// a page was previewed.
bool PrintProductLabels(int kind, IProductLabelSource& source);

}  // namespace sdb::app
