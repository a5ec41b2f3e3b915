// The pieces the sales and credit-note windows build and do alike: the party's code, name and
// address fields of the header, the document search page, the party search page and the way to
// them and back, a grid's columns, the lamp of an edit state, the staff box, the header a save
// writes and the handlers both name alike.  Each builder makes the widgets with the object names a
// window passes (the layouts and the registers know the fields by them), lays them out and wires
// what is the same in both windows; the window connects its own handlers.  User-interface thread
// only.
#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_window_reads.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/edit_state.h"
#include "app/platform/handler_guard.h"
#include "app/platform/search_panel.h"

namespace sdb {
class TSDBQuery;
class TSDBDataSource;
}  // namespace sdb

namespace sdb::app {

class TDataLinkSignals;
class TDbNavigator;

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

// What a header field or a grid column holds, which sets the room it is given: the widest value
// of the kind, whole, in the field's own font.
enum class THeld {
  kDocumentNumber,  // a prefix of four letters, the mode's digit and six digits ("BUYN3000001")
  kDate,            // dd/mm/yyyy
  kPartyCode,       // at most 13 characters
  kPartyName,       // a name of 40 Thai characters; also an address line
  kProvince,        // the province line (CUST_ADD4)
  kPostcode,        // five digits
  kPhone,           // a telephone or fax number
  kStaffName,       // a staff member's name
  kReference,       // a reference number or a short reason
  kTerm,            // a payment term ("120 ว.")
  kAmount,          // an amount up to tens of millions of baht, negative included
  kMemberType,  // "สมาชิกประเภท " and the type's name (at most 20 characters)
  kProductCode,   // a product code, at most 13 digits (an EAN-13 barcode)
  kProductName,   // a product name of 40 Thai characters
  kProductGroup,  // a product group's code, at most 5 characters
  kQuantity,      // a quantity up to hundreds of thousands, two decimals, negative included
  kUnit,          // a unit of 10 Thai characters
  kPercent,       // a discount of at most 100 %, two decimals
  kDetail,        // a line's detail or serial number, 20 characters
  kBillNumber,    // a bill group: "0", year, month, the mode's digit and a party code
  kFlag,          // a one-digit status
};
// The widest value of `held`.
QString WidestHeld(THeld held);
// The width `field` (a line edit, a list box, a date box or a label) needs to show the widest
// value of `held` whole, frame and margins included.
int WidthToHold(const QWidget* field, THeld held);
// Gives `field` at least that width.  The staff box and the member-type label get exactly
// that width, whatever they show: a member chosen, a longer name listed, changes nothing
// around them.
void HoldRoomFor(QWidget* field, THeld held);

// The room of a grid column that holds `held`: every document grid sizes its columns by this one
// rule, each for the widest value of its kind, and the column of a name (a product's or a
// party's) takes what the others leave of the grid's width.
TColumnRoom RoomToHold(THeld held);
// A grid column of `field` under `header` with the room to hold `held`.
TGridColumn HeldColumn(const char* field, const QString& header, THeld held,
                       TDatasetTableModel::TFormatter format = {});
// Gives the columns of a grid over another model the room to hold `held`, column by column.
void HoldGridColumns(QTableView* view, std::vector<THeld> held);

// The document header as every document window lays it out: the number, the date and the party
// in the first column, the staff, the reference and what the window adds in the second, the
// totals in the third, side by side, so that the header is as short as its longest column and
// the lines grid below gets the rest of the window.  The window opens as wide as the workspace
// (TMdiChildWindow::FillWorkspace); each column then takes room by its share, never less than
// its fields hold.
struct THeaderColumns {
  QHBoxLayout* Row;
  QGridLayout* Party;   // caption, field, caption, field: the number and the date, the party
  QGridLayout* Side;    // caption, field
  QGridLayout* Totals;  // caption, amount, unit
};
// The three columns, added to the window's main page layout `main`.
THeaderColumns AddHeaderColumns(QVBoxLayout* main);
// "ใบสำคัญเลขที่" and the number, then "วันที่" and the date, at `row` of the party column
// (then the next row).
void AddNumberAndDate(QWidget* page, QGridLayout* party, int& row, QLineEdit* number,
                      QLineEdit* date);
// `field` under `caption` (a text, or a label the window keeps) at `row` of the side column,
// then the next row; room for what the field holds.
void AddSideField(QGridLayout* side, int& row, QLabel* caption, QWidget* field, THeld held);
void AddSideField(QWidget* page, QGridLayout* side, int& row, const QString& caption,
                  QWidget* field, THeld held);

// Makes the party's eight fields in the header grid (code, name, address 1, 2, 4, zip, telephone,
// fax; in this order, which is their Tab order) at `row` of `grid`, each under its caption, into
// the window's members `fields`, and the captions of the code and the name, which change with the
// mode, into `captions`; `names` are the ten object names in the same order.  Enter moves from the
// name down to the fax; the code holds at most 13 characters.  The name and the address lines
// span the grid's columns 1 to 3, each field with room for what it holds.  Gives the grid row of
// the code (column 2 is free for a button).
int AddPartyFields(QWidget* page, QGridLayout* grid, int& row,
                   const std::array<const char*, 10>& names,
                   const std::array<QLineEdit**, 8>& fields,
                   const std::array<QLabel**, 2>& captions);

// Shows the party's code, name and address in the eight fields (in AddPartyFields' order).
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

// The two windows these pieces serve, for what differs between their toolbars.
enum class TDocumentWindow { kSales, kCreditNote };

// The toolbar both document windows show above their pages: "เพิ่ม", (the credit note's
// carry-over,) "แก้ไข", "ลบ", "บันทึก", "ไม่บันทึก", the search, three print buttons, "เลิก", the
// navigator and the header's lamp, in this order, each named as the window names it.
struct TDocumentToolbar {
  QWidget* Bar;
  QPushButton *Add, *CarryOver, *Edit, *Delete, *Save, *Cancel, *Search;
  std::array<QPushButton*, 3> Print;
  QPushButton* Close;
  TDbNavigator* Navigator;
  QLabel* Lamp;
};
TDocumentToolbar MakeDocumentToolbar(QWidget* window, QVBoxLayout* layout, TDocumentWindow which);
// MakeDocumentToolbar, with the buttons both windows name alike put into the window's members.
template <class TWindow>
TDocumentToolbar AddDocumentToolbar(TWindow* w, QVBoxLayout* layout, TDocumentWindow which) {
  const TDocumentToolbar bar = MakeDocumentToolbar(w, layout, which);
  std::tie(w->SpeedButton1, w->SpeedButton4, w->SpeedButton3, w->SpeedButton6, w->SpeedButton5,
           w->SpeedButton2) =
      std::tie(bar.Add, bar.Edit, bar.Delete, bar.Cancel, bar.Search, bar.Close);
  return bar;
}

// A panel named `name` that lies over `page` (its background filled), laid out in a grid.
QGridLayout* AddOverlayPanel(QWidget* page, const char* name, QWidget*& panel);

// The page that searches the documents listed by number, date or name: a search panel whose
// one button is "กลับรายการหลัก", the kind by number checked.
struct TDocumentSearchLook {
  const char* PageName;
  const char* HeadingName;  // nullptr: no heading
  const char* EditName;
  const char* GridName;
  const char* NameHeader;  // the heading of the name column
};
// The grid shows `rows`.
TSearchPanel* AddDocumentSearchPage(QStackedWidget* pages, const TDocumentSearchLook& look,
                                    TSDBDataSource* rows);
// The heading above the document search page's kinds; nullptr when the page has none.
QLabel* SearchHeading(TSearchPanel* page);

// True when `text` is a whole Thai date (a half-typed one is none).
bool IsWholeThaiDate(const QString& text);

// The typed quantity and discount of a line editor, both already numbers (IsValidNumber): a
// quantity of zero or less, or a discount below 0 or above 100 %, is refused with its message
// naming the field by its caption (`quantity_caption`, as the editor labels it), and that
// field takes the focus with its text selected; the editor keeps every text as typed.  True
// when both may be saved.
bool LineFiguresAccepted(QLineEdit* quantity, const QString& quantity_caption, QLineEdit* discount);

// The page that searches the parties by code (kind 0) or name (kind 1): a search panel whose
// buttons are "ใช้ข้อมูลนี้" and "ยกเลิก".
struct TPartySearchLook {
  const char* PageName;
  const char* EditName;
  const char* GridName;
  bool Captions;       // the "ค้นหาโดย" caption and the columns' headings
  bool ButtonsInRow;   // the two buttons side by side (else under the grid, one below the other)
  bool ByNameChecked;  // the kind checked when the page is built
};
// Choosing a kind empties the search text and puts the focus there.
TSearchPanel* AddPartySearchPage(QStackedWidget* pages, const TPartySearchLook& look,
                                 TSDBDataSource* rows);

// Enter in a party search text: the list `parties` goes to the first party whose code is the
// text (any case) or whose name starts with it, and the text becomes what was found.
void LocateTypedParty(TSDBQuery& parties, QLineEdit* edit, bool by_code);

// What a document window shows its pages in: the toolbar above the page stack and the main page
// on it.  The search pages are shown in place of the main page with the toolbar hidden.
struct TPageFrame {
  QWidget* Toolbar;
  QStackedWidget* Pages;
  QWidget* MainPage;
  QVBoxLayout* Main;  // the main page's layout, which the header, totals and lines go into
};
// The page stack under `toolbar` in the window's `layout`, and the main page first on it; the
// stack and the main page also into the window's `pages` and `main_page`.
TPageFrame AddPageFrame(QWidget* window, QVBoxLayout* layout, QWidget* toolbar,
                        const char* main_page_name, QStackedWidget*& pages, QWidget*& main_page);
// `page` shown, the toolbar hidden.
void ShowPage(const TPageFrame& frame, QWidget* page);
// The main page shown again with the toolbar.
void ShowMainPage(const TPageFrame& frame);
// The party search shown with the parties read again (a party saved in its register while the
// window stayed open is listed too), its text emptied and focused.
void OpenPartySearch(const TPageFrame& frame, TSearchPanel* page, TSDBQuery& parties,
                     TPartyTable table);
// Enter in the party search text: the list goes to the party typed (LocateTypedParty) and the
// focus to "ใช้ข้อมูลนี้".
void PartySearchEntered(TSearchPanel* page, TSDBQuery& parties);
// "ใช้ข้อมูลนี้": the main page again and the party of the search text read by `read` (by name:
// LIKE the text).  A party not found is told and the code field emptied for another; true when
// read.
bool TakeSearchedParty(const TPageFrame& frame, TSearchPanel* page, QLineEdit* code,
                       const std::function<bool(const std::string&, bool by_name)>& read);

// "ยกเลิก" on the party search: the main page again, the focus in the party code.
void LeavePartySearch(const TPageFrame& frame, QLineEdit* code);

// Asks before a saved line is deleted; `remove` deletes it (a refusal shows the lock message and
// the line and the totals stay) and the header is read again from `document`.  False when the
// user declined.
bool DeleteAskedLine(TDocumentCore& document, TDocumentHeader& header,
                     const std::function<void()>& remove);
// Enter in a lines grid walks its first six columns, from the sixth back to the first, passing
// over the column `hidden` (-1: none).
void WalkFirstColumns(QTableView* grid, int hidden);
// The list's moves followed by `follow`, through Guarded, while `window` lives.
TDataLinkSignals* FollowListMoves(QObject* window, TSDBDataSource* list,
                                  const std::function<void()>& follow);

// Fills the staff box from `staff` opened on the staff list in `order`, the first chosen.
void FillStaffBox(TSDBQuery& staff, TStaffOrder order, QComboBox* box);

// What the header fields hold at a save.
struct THeaderTyped {
  std::string SaleNo;
  const QComboBox* Staff;
  const QLineEdit* Ref;
  QString Term;
  int64_t BillDiscount;  // satang
  const QLineEdit* Date;
};
// The header a save writes: `header` with the party's columns, what the fields hold and the due
// date of the date and the term.
TDocumentHeader HeaderToSave(TDocumentHeader header, const TPartyRow& party,
                             const THeaderTyped& typed);
// The toolbar state after a header save: a refused save wrote nothing and leaves save or cancel
// to do again (1); a written one, 5.
inline int ToolbarStateAfterSave(const TSaveOutcome& outcome) { return outcome.ok() ? 5 : 1; }

// Connects what the two document windows name alike to their handlers, through Guarded: the
// toolbar's add, edit, delete, cancel, search and close, the line buttons, the line editor's OK
// and cancel, Enter in the party code, the document search's kinds and its button, the party
// search's two buttons.
template <class TWindow>
void ConnectDocumentHandlers(TWindow* w, TSearchPanel* documents, TSearchPanel* parties) {
  using W = TWindow;
  ConnectClicks<W>(w, {{w->SpeedButton1, &W::SpeedButton1Click},
                       {w->SpeedButton4, &W::SpeedButton4Click},
                       {w->SpeedButton3, &W::SpeedButton3Click},
                       {w->SpeedButton6, &W::SpeedButton6Click},
                       {w->SpeedButton5, &W::SpeedButton5Click},
                       {w->SpeedButton2, &W::SpeedButton2Click},
                       {w->BitBtn1, &W::BitBtn1Click},
                       {w->BitBtn2, &W::BitBtn2Click},
                       {w->BitBtn3, &W::BitBtn3Click},
                       {w->Button2, &W::Button2Click},
                       {w->Button1, &W::Button1Click},
                       {documents->Button(0), &W::Button6Click},
                       {parties->Button(0), &W::Button7Click},
                       {parties->Button(1), &W::Button3Click}});
  QObject::connect(w->Edit2, &QLineEdit::returnPressed, w, Guarded([w] { w->Edit2KeyPress(); }));
  QObject::connect(documents, &TSearchPanel::kindChosen, w,
                   Guarded([w] { w->RadioGroup3Click(); }));
}

}  // namespace sdb::app
