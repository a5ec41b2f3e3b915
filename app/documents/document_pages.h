// The pieces the sales and credit-note windows build alike: the party's code, name and address
// fields of the header, the document search page, the party search page, a grid's columns and
// the lamp of an edit state.  Each builder makes the widgets with the object names a window
// passes (the layouts and the registers know the fields by them), lays them out and wires what
// is the same in both windows; the window connects its own handlers.  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <initializer_list>
#include <utility>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_window_reads.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/edit_state.h"
#include "app/platform/handler_guard.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

// The document core's questions and notices through the message boxes of AppServices().
TDocumentUi DialogsUi();

// Connects each button's click to its handler on `window`, through the one door for handler
// errors (Guarded).
template <class TWindow>
void ConnectClicks(TWindow* window,
                   std::initializer_list<std::pair<QPushButton*, void (TWindow::*)()>> clicks) {
  for (const auto& [button, handler] : clicks)
    QObject::connect(button, &QPushButton::clicked, window,
                     Guarded([window, handler] { (window->*handler)(); }));
}

// Shows `colour` on a lamp (its "lamp" property says which, for the tests).
void SetLamp(QLabel* lamp, const QString& colour);
// Shows `state` on a lamp: yellow browsing, blue adding, green editing.
void SetLamp(QLabel* lamp, TEditState state);

// An amount column's text ("###,###,##0.00" of the stored baht).
QString AmountText(const TSDBField& field);
// A grid model over no dataset yet, with the columns described, shown in `view`.
TDatasetTableModel* ShowColumns(QTableView* view, const TGridColumns& columns, QObject* owner);

// The party's code, name and address in the header grid.
struct TPartyFields {
  QLineEdit *Code, *Name, *Add1, *Add2, *Add4, *Zip, *Tel, *Fax;
  QLabel *CodeLabel, *NameLabel;
  int CodeRow;  // the grid row of the code (column 2 is free for a button)
};
// The object names of the eight fields (code, name, address 1, 2, 4, zip, telephone, fax) and of
// the two captions that change with the mode.
struct TPartyFieldNames {
  std::array<const char*, 8> Fields;
  const char* CodeLabel;
  const char* NameLabel;
};
// Makes the fields (in this order, which is their Tab order) at `row` of `grid`, each under its
// caption, and moves Enter from the name down to the fax.  The code holds at most 13 characters.
TPartyFields AddPartyFields(QWidget* page, QGridLayout* grid, int& row,
                            const TPartyFieldNames& names);

// Shows the party's code, name and address in the eight fields (in TPartyFields' order).
void ShowPartyFields(const std::array<QLineEdit*, 8>& fields, const TPartyRow& party);
// Shows a header's staff name (code page 874) in the staff box: its entry when the box lists it,
// else as text; an empty name leaves the box as it is.
void ShowStaffName(QComboBox* box, const std::string& sale_name);
// The bill discount a header shows: the saved one while browsing, the party's while editing.
QString BillDiscountText(const TDocumentHeader& header, TEditState state);

// A header save's context as both windows start it: the edit state and the time of `now`
// ("hh:mm:ss", as the headers store it).
THeaderSaveContext SaveContextAt(TEditState state, const QDateTime& now);
// The time of `now` as the headers store it.
std::string StoredTime(const QDateTime& now);

// The window's page stack under its toolbar and the first page on it, whose layout the header,
// totals and lines go into.
struct TPageStack {
  QStackedWidget* Pages;
  QWidget* MainPage;
  QVBoxLayout* Main;
};
TPageStack AddPageStack(QWidget* window, QVBoxLayout* layout, const char* main_page_name);

// The page that searches the documents listed by number, date or name.
struct TDocumentSearchPage {
  QWidget* Page;
  QLabel* Heading;  // nullptr when the page has none
  std::array<QRadioButton*, 3> Kinds;
  QLineEdit* Edit;
  QTableView* Grid;
  QPushButton* Back;  // "กลับรายการหลัก"
  TDatasetTableModel* Model;
};
struct TDocumentSearchLook {
  const char* PageName;
  const char* HeadingName;  // nullptr: no heading
  const char* EditName;
  const char* GridName;
  const char* NameHeader;  // the heading of the name column
};
TDocumentSearchPage AddDocumentSearchPage(QStackedWidget* pages, const TDocumentSearchLook& look);

// True when `text` is a whole Thai date (a half-typed one is none).
bool IsWholeThaiDate(const QString& text);

// The page that searches the parties by code or name.
struct TPartySearchPage {
  QWidget* Page;
  QRadioButton *ByCode, *ByName;
  QLineEdit* Edit;
  QTableView* Grid;
  QPushButton *Use, *Cancel;  // "ใช้ข้อมูลนี้", "ยกเลิก"
  TDatasetTableModel* Model;
};
struct TPartySearchLook {
  const char* PageName;
  const char* EditName;
  const char* GridName;
  bool Captions;       // the "ค้นหาโดย" caption and the columns' headings
  bool ButtonsInRow;   // the two buttons side by side (else under the grid, one below the other)
  bool ByNameChecked;  // the kind checked when the page is built
};
// Choosing a kind empties the search text and puts the focus there.
TPartySearchPage AddPartySearchPage(QStackedWidget* pages, const TPartySearchLook& look);
// Enter in a party search text: the list `parties` goes to the first party whose code is the
// text (any case) or whose name starts with it, and the text becomes what was found.
void LocateTypedParty(TSDBQuery& parties, QLineEdit* edit, bool by_code);

}  // namespace sdb::app
