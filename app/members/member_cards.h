// The member card (three layouts, chosen by the setting CARD_TYPE), as a report layout of one
// detail band printed once from the values handed in.  The envelope every register prints is in
// app/printing/envelope.h.
//
// Every card is A4 portrait, margins 10 mm, with two outlined 79.9 x 50.0 mm panels side by
// side; element boxes are millimetres from the band's top-left corner.  The member code prints
// as Code 39 with its modulo-43 check character and no text under the bars.  A code Code 39
// cannot carry prints no barcode: CardBarcodeProblem says why, and the caller shows it.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "app/platform/report/report_layout.h"

namespace sdb::app {

// What a card prints.
struct TMemberCardData {
  QString CustNo, CustName;
  QString TypeName;            // of the member's CUST_TYPE; empty without a cust_type row
  QString BeginDate, EndDate;  // as the register's fields show them
  QString OfName, OfAdd1, OfAdd2, OfAdd4;  // the settings row
  QImage Photo;                            // layouts 1 and 3
};

// The layout (1 to 3) of a CARD_TYPE "0" to "2"; 0 (no card) for any other value.
int MemberCardLayoutOf(const QString& card_type);

// The barcode settings of every card: Code 39, check character, no text.
TBarcodeOptions MemberCardBarcode();
// Empty when `code` prints as the card's barcode, every character as itself; else the message to
// show (BarcodeCodeProblem: "รหัส <code> พิมพ์เป็นบาร์โค๊ด Code 39 ไม่ได้").
QString CardBarcodeProblem(const QString& code);

// Card layout `layout` (1 to 3) for `data`; its barcodes are left out when the code cannot be
// encoded.  REQUIRES: 1 <= layout <= 3.
std::unique_ptr<TReportLayout> MakeMemberCard(int layout, const TMemberCardData& data);

}  // namespace sdb::app
