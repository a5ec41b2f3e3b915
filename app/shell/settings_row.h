// The settings row: the one row of table `tovansys`, read from an open dataset by column name.
//
// Texts are converted from the stored code page 874 and kept as stored (not trimmed; an empty
// or null column reads ""); a column the dataset lacks reads as empty or 0.  The two picture
// columns (OF_MENU, OF_LOGO) are not interpreted anywhere and are not read.  The windows that
// change the row write it through their own statements; this is a copy for reading.
#pragma once

#include <QString>
#include <optional>

namespace sdb {
class TSDBDataSetBase;
}

namespace sdb::app {

// The columns in the table's order.
struct SettingsRow {
  QString OF_NAME, OF_ADD1, OF_ADD2, OF_ADD3, OF_ADD4;  // business name and address
  QString OF_ZIP, OF_ADD5, OF_TAXID, OF_TEL, OF_FAX, OF_EMAIL;
  QString OF_PHEAD, OF_STATE;
  QString PREFIX1, PREFIX2, PREFIX3, PREFIX4;  // document number prefixes of modes 1 to 4
  QString PREFIX5, PREFIX6, PREFIX7, PREFIX8, PREFIX9;
  QString LINE1;  // "0" preprinted form, "1" blank paper
  QString LINE2, LINE3;
  QString LINE4;  // logo: "0" no, "1" yes
  QString LINE5;  // sales layout "0" to "4"
  QString VIEW1;  // "0" preview, "1" print at once, "2" no document
  QString VIEW2, VIEW3, VIEW4;
  QString HEAD1, HEAD2, HEAD3, HEAD4, FOOT1, FOOT2, FOOT3, FOOT4;
  double PRN_TOP = 0;   // millimetres
  double PRN_LEFT = 0;  // millimetres
  QString PRN_PREVIEW, PRN_LOGO;
  QString COM_PORT;  // "0" none, "1" to "8" COM1 to COM8
  QString SKIN_BUSINESS, SKIN_SERVICE, SKIN_RENT;
  QString TYPE_VAT;  // "0" prices exclude the tax, "1" include it
  QString OF_NO;     // key (branch code)
  QString APP_PATH;
  QString PACK;
  QString POS_CHK_STK, POS_PRINT, LINE6;
  QString HAVE_VAT;   // "0" flat-rate, "1" value-added tax
  QString HIDE_DATE;  // "0" hides document dates
  QString PREFIX0;
  QString BILL_IN, BILL_OUT;  // slip layouts
  int NO_COPY = 0;            // copies printed
  QString OPEN_CASH, CARD_TYPE;
};

// The first row of the open `dataset` (it is moved to its first row); nothing when the dataset
// has no row.  Raises what the dataset raises (ESDBException) when it is not open.
std::optional<SettingsRow> ReadSettingsRow(TSDBDataSetBase& dataset);

}  // namespace sdb::app
