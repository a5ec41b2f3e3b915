// Tmobile: the sales window.  Sales (by sales note, mode 1, or tax invoice, mode 2) and
// quotations (modes 7 and 8) are browsed, added, edited, their lines entered one by one and
// printed.  The rules of numbering, totals, stock and the saves live in the document core
// (app/documents/core): this window shows them, runs its handlers through them and keeps their
// operation names (NextDocumentNo, RecalcTotals, StockOnHand, SaveLine, ...) as thin members.
//
// Creation copies DocKind and TransKind (the menu command set them); the first activation reads
// the settings row and forms the mode (DocKind + 1 when HAVE_VAT is "1") and writes it back
// into DocKind (a kind the window does not run opens it for sales).  At most one instance:
// SaleWindowOpen is true from the first activation until the window closes.
//
// Saved lines are changed or deleted by users of level 1 to 3, or after a supervisor (a user
// whose AC1 is 1 to 3) logs in on the window's panel: the typed password is checked against
// the stored hash (password_hash.h), never put into a statement, a log or a message.  A
// refused header save leaves the header in its state with the toolbar as for editing, so the
// user can try again.  A product picture is loaded only for a code that names no other folder.
//
// Keys: Enter walks the fields and clicks the focused button; Insert opens the line editor for a
// new line and Escape ends it (as "จบ/ยกเลิก").  "เพิ่ม" always starts a new document: with the
// line editor open it ends the editor first; while a header is being added or edited it says so.
//
// The window is the member register's pick target while it lives (IPartyPickTarget).
// Everything outside the database goes through AppServices(): message boxes, the clock, the
// random numbers of the temporary document number, the pictures and the serial port of the
// cash drawer; printed layouts through document_print.h.  Handlers run through RunHandler.
// User-interface thread only.
//
// The code lies by role: mobile.cpp (creation, activation, captions, toolbar, numbering, print,
// closing), mobile_screen.cpp (the screen, page by page), mobile_header.cpp, mobile_list.cpp
// (the list and the document search), mobile_party.cpp and mobile_lines.cpp (the line editor,
// earlier prices, supervisor).  The pieces it shares with the credit-note window are
// document_pages.h; what it reads to show, core/document_window_reads.h.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_window_reads.h"
#include "app/documents/document_pages.h"
#include "app/platform/mdi_child_window.h"
#include "app/platform/money.h"
#include "app/registers/party_pick_target.h"

class QCloseEvent;
class QHBoxLayout;
class QVBoxLayout;

namespace sdb::app {

class TDataLinkSignals;
class TDatasetTableModel;
class TDbNavigator;

class Tmobile : public TMdiChildWindow, public IPartyPickTarget {
  Q_OBJECT

 public:
  using TEditState = app::TEditState;

  explicit Tmobile(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tmobile() override;

  // What a window built on this one (the purchase and receive windows) does differently, as data.
  struct TWindowPolicy {
    const char* ClassName = "Tmobile";
    bool WalkIn = true;               // party "0" is the walk-in customer, never looked up
    bool Balance = true;              // the member's balance and type are shown
    bool PartyDiscountInVat = false;  // a picked party's CUST_DISC is kept in the VAT modes too
    bool TypedBillDiscount = false;   // the bill discount is typed in the flat-rate modes
    bool SumBeforeLineEdit = false;   // a line edit first shows the document's SUM_TOTAL
    bool MemberTarget = true;         // the window is the member register's pick target
    // The payment term and the due date are shown and the due date follows the date and the
    // term at once; Enter walks the header date, term, due date, staff, reference, bill
    // discount, save; the fields carry the purchase form's names.
    bool PurchaseHeader = false;
    // The save collects four checks (term empty, term not one of the 16, no party, date) and
    // shows every failed one before it stops; the term's first check is on the text as typed.
    bool CollectedChecks = false;
    bool LinesFixed = false;  // the line buttons are never enabled
    // The window browses the purchase orders of its purchase mode (mode + 2: `Tmpord`, heads
    // "TORD5"/"TORD6") and saves what it shows as a purchase; the search orders by number and
    // then by the kind chosen.
    bool ListsOrders = false;
  };

  // --- The document model ----------------------------------------------------------------------
  int Mode() const { return mode_; }
  bool VatMode() const { return mode_ % 2 == 0; }
  bool SaleMode() const { return mode_ == 1 || mode_ == 2; }
  // The head of the mode's numbers (prefix + mode digit, "TQUO7", ...).
  std::string Head() const;
  // The next document number of the mode, asking for a first number when the sequence is empty
  // or its head changed; empty when no valid number can be formed (its messages shown).
  std::string NextDocumentNo();
  // Recomputes and shows the totals of the open document from its saved lines; for a member,
  // the balance again and the notice when it is below 0.
  void RecalcTotals();
  // The lines shown in the lines grid, as stored.
  std::vector<TDocumentLine> ShownLines();
  // Purchases less sales of a stock-counted product (0 for one that is not counted).
  int64_t StockOnHand(const std::string& pro_no);
  // The stock figure last shown in the line editor, ten-thousandths.
  int64_t StockFigure() const { return stock_figure_; }

  // --- The window (header, toolbar, list) ------------------------------------------------------
  void UpdateDueDate() override;
  // Leaving "วันที่" in add or edit: the date typed goes into the header, the due date follows.
  void InvDateLeft();
  void TakeParty(const TPickedParty& party) override;
  void ShowHeader();
  void OpenDocumentList();
  void LockHeaderEdits();
  void UnlockHeaderEdits();
  void SetEditMode(TEditState state);
  TEditState EditState() const { return state_; }
  QString SaleNoOfName(const QString& name);
  void EnableToolbar();
  void SetToolbarState(int state);
  int ToolbarState() const { return toolbar_state_; }
  void DeleteDocument();
  // The term box: Enter or a choice (the staff of the staff box becomes the header's, the due
  // date follows; the focus goes to the due date in every state).
  void TermEnter();

  // --- What only sales do
  // --------------------------------------------------------------------------
  TCurrency AccountBalance(const std::string& cust_no);
  QString MemberTypeName(int level);
  // The price of the product record at `level` (1 PRO_SPRICE, 2 to 5 PRO_SP2 to PRO_SP5); 0
  // for another level.
  TCurrency PriceForLevel(int level);
  int PriceLevel() const { return price_level_; }

  // --- The line editor --------------------------------------------------------------------------
  using TLineState = app::TEditState;
  TLineState LineState() const { return line_state_; }
  bool MayChangeSavedLines() const { return may_change_lines_; }
  void PrepareNewLine();
  void OpenLine(int kind);
  // True when the line was saved.
  bool SaveLine();

  // --- Handlers ---------------------------------------------------------------------------------
  void SpeedButton1Click();                   // add document
  void SpeedButton4Click();                   // edit document
  void SpeedButton3Click();                   // delete document
  void Button88Click();                       // save header
  void SpeedButton6Click();                   // cancel
  void SpeedButton5Click();                   // search
  void SpeedButton2Click();                   // close
  void Edit2KeyPress();                       // Enter in the party code
  virtual void Button10Click();               // party register
  void Button7Click();                        // party search: use this
  void Button3Click();                        // party search: cancel
  void PartySearchEnter();                    // Enter in the party search field
  void RadioGroup3Click();                    // document search kind
  void SearchEnter();                         // Enter in the document search field
  void Button6Click();                        // back from the document search
  void Button18Click();                       // cash drawer
  virtual void PrintButtonClick(int button);  // 1 to 3
  void BitBtn1Click();                        // add line
  void PlaceLineEditor();                     // the line editor's place and size over the header
  void BitBtn2Click();                        // delete line
  void BitBtn3Click();                        // edit line
  void MaskEdit1Enter();                      // entering the product field
  void MaskEdit1KeyPress();                   // Enter in the product field
  void DBGrid3CellClick();                    // a click in the product list
  void DBGrid3KeyPress();                     // Enter in the product list
  void ProductSearchKindClick();
  void Button2Click();         // OK on the line editor
  void Button1Click();         // end the line editor
  void Button12Click();        // earlier prices
  void Button14Click();        // use the earlier price
  void Button13Click();        // close the earlier prices
  void Button16Click();        // supervisor log in
  void SupervisorQuitClick();  // "เลิก"
  void RevokeClick();          // the revoke button
  void NoticeTimerFired();

  // --- Read access for the layouts and tests ----------------------------------------------------
  TSDBQuery& DocumentList() const { return *list_; }
  TSDBQuery& Lines() const { return *lines_; }
  TSDBQuery& Products() const { return *products_; }
  TSDBQuery& EarlierPrices() const { return *earlier_; }
  const TDocumentHeader& Header() const { return header_; }
  const TDocumentLine& LineRecord() const { return line_; }
  TDocumentCore& Core() const { return *core_; }

  // --- Widgets (objectNames as the screen names them) -------------------------------------------
  QWidget* Toolbar;
  QPushButton *SpeedButton1, *SpeedButton4, *SpeedButton3, *Button88, *SpeedButton6, *SpeedButton5,
      *SpeedButton2;
  QPushButton* PrintButtons[3];
  TDbNavigator* Navigator;
  QStackedWidget* Pages;
  QWidget* MainPage;
  // the document search (its grid, kinds, entry and "กลับรายการหลัก") and the party search (by
  // code or name, "ใช้ข้อมูลนี้" and "ยกเลิก")
  TSearchPanel *SearchPage, *PartyPage;
  QLabel* HeaderLamp;
  QLineEdit *EditInvNo, *EditInvDate, *Edit2, *EditCustName, *EditAdd1, *EditAdd2, *EditAdd4,
      *EditZip, *EditTel, *EditFax, *EditRef, *EditDueDate, *EditBillDiscount;
  QLabel *LabelCustNo, *LabelCustName, *LabelRef, *LabelBillDiscount;
  QComboBox* ComboSale;
  QComboBox* ComboTerm;
  QLabel *LabelTerm, *LabelDueDate;  // "การชำระเงิน", "วันครบชำระ"
  QLabel* LabelBalance;
  QLabel* LabelMemberType;
  QPushButton* Button10;
  QPushButton* Button18;
  QLabel* HeaderPicture;
  QLabel *LabelTotal, *LabelDiscount, *LabelTax, *LabelSumTotal, *CaptionDiscount, *CaptionTax;
  QTableView* LineGrid;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
  // line editor
  QWidget* LineEditor;
  QLabel* LineLamp;
  QLabel* LabelProduct;
  QLineEdit* MaskEdit1;
  QRadioButton* ProductKinds[3];
  QTableView* DBGrid3;
  QLabel *LabelQty, *LabelPrice, *LabelAttrib, *LabelAttrib2;
  QLineEdit *EditQty, *EditUnit, *EditPrice, *EditDiscount, *EditAttrib, *EditAttrib2, *EditWarn,
      *EditStock;
  QLabel* LabelStock;
  QLabel* StockLamp;
  QLabel* ProductPicture;
  QLabel* PictureCaption;
  QPushButton *Button2, *Button1, *ButtonRefresh, *Button12;
  QWidget* EarlierPanel;
  QTableView* EarlierGrid;
  QPushButton *Button14, *Button13;
  // supervisor panel
  QWidget* SupervisorPanel;
  QLineEdit *SupervisorUser, *SupervisorPassword;
  QPushButton *Button16, *SupervisorQuit, *RevokeButton;
  // saved notice
  QWidget* NoticePanel;
  QTimer* NoticeTimer;

 protected:
  Tmobile(const TDatabaseSettings& settings, TWindowPolicy policy, QWidget* parent);
  void FirstActivation() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The window's keys: Insert adds a line, Escape ends the line editor, and the accelerator of
  // "เพิ่ม" starts a new document even while the line editor holds the toolbar.
  void keyPressEvent(QKeyEvent* event) override;

  // --- What a derived window changes
  // -------------------------------------------------------------- Whether the window runs `mode`;
  // a kind it does not run opens it in DefaultKind().
  virtual bool RunsMode(int mode) const { return mode == 1 || mode == 2 || mode == 7 || mode == 8; }
  virtual int DefaultKind() const { return 1; }
  // The window's at-most-one flag of AppState.
  virtual void SetWindowOpen(bool open);
  virtual void ApplyCaptions();
  // The end of the first activation (the toolbar's buttons by user level).
  virtual void AfterFirstActivation();
  // The line editor's captions, each time it opens.
  virtual void ApplyLineCaptions();
  // The party a pick hands over, as the window keeps it (discount in ten-thousandths).
  void TakePartyFields(const TPickedParty& party, int64_t discount);
  const TWindowPolicy& Policy() const { return policy_; }
  TEditState HeaderState() const { return state_; }
  TDocumentHeader& HeaderRecord() { return header_; }
  TSDBQuery& PartyRow() const { return *party_row_; }
  // The mode whose documents the list, the search and the lines grid show.
  const TDocumentMode& ListedMode() const;
  // The header of the listed document `inv_no`; nullopt when there is none.
  virtual std::optional<TDocumentHeader> ReadDocumentHeader(const std::string& inv_no);
  // What a derived window adds to a header save's context.
  virtual void CompleteSaveContext(THeaderSaveContext& context) { (void)context; }
  // After a header save committed `number`: the list shows it.
  virtual void ShowSavedDocument(const std::string& number);
  void MasterDataChange();
  void LineButtonsEnabled(bool enabled);
  // PrintDocNo := the number of the document shown, in the normal state (the print buttons).
  void HandOverShownDocument();
  // Opens the register window `class_name` in this window's workspace (alone when there is none).
  void OpenRegister(const char* class_name);

 private:
  struct TParty;
  // The screen, page by page and panel by panel (mobile_screen.cpp).
  void BuildScreen();
  void BuildHeaderFields();
  void BuildTotals();
  void BuildLineGrid();
  void BuildLineEditor();
  void BuildSupervisorPanel();
  void ConnectHandlers();
  void ConnectEnterMoves();
  void ReadSettings();
  // The header picture: "business.jpg" of the data folder, read at the first activation.
  void ShowBusinessPicture();
  void ReadHeaderRow(const std::string& inv_no);
  void OpenLines(const std::string& inv_no);
  void ShowTotals(int64_t total, int64_t discount, int64_t tax, int64_t sum_total);
  void ShowBalance();
  void SetWalkIn();
  // The party of the code (like: the first whose name is LIKE the text); false when none.
  bool ReadParty(const std::string& code_or_name, bool like);
  // The party list of the search page, by name, as stored now.
  void OpenPartyList();
  // Where the party of PartyTaken came from: its code typed, or the search page.
  enum class TPartyFrom { kCode, kSearchPage };
  // The party read is the document's: its term, discount, due date and reference.
  void PartyTaken(TPartyFrom from);
  void ShowPicture(const std::string& pro_no);
  bool ReadProduct(TProductKey key, const std::string& value);
  void ShowStock(const std::string& pro_no);
  void OpenProductList();
  void CloseLineEditor();
  void OpenSupervisorPanel();
  bool NeedRightOrPanel();
  void ShowNotice();
  TDocumentUi Ui();
  enum class TPick { kFieldEnter, kListClick, kListEnter };
  void PickProduct(TPick how);
  void SetUpPurchaseHeader();
  bool HeaderKey(QObject* watched, QEvent* event);
  bool HasLines() const;
  std::string Cp(const QLineEdit* edit) const;

  TWindowPolicy policy_;
  std::unique_ptr<TDocumentCore> core_;
  std::string lines_inv_no_;  // the document whose lines the grid shows
  TDocumentHeader header_;
  TDocumentLine line_;
  std::unique_ptr<TParty> party_;

  int mode_ = 1;
  QString trans_kind_;
  QString type_vat_, line5_, view1_;
  int com_port_ = -1;
  QString com_port_text_;
  TEditState state_ = TEditState::kNormal;
  int toolbar_state_ = 0;
  int price_level_ = 5;
  TLineState line_state_ = TLineState::kNormal;
  bool may_change_lines_ = false;
  TSaveResult last_line_result_ = TSaveResult::kSaved;
  std::string adjust_stock_;
  int64_t stock_figure_ = 0;
  QString qty_before_pick_;
  std::string line_pro_no_before_;
  int64_t line_saved_qty_ = 0;
  int64_t lowering_reference_ = 0;  // the edited line's quantity the lowering limit starts from
  int64_t line_auto_ = 0;           // the saved line being edited
  int64_t sum_before_line_ = 0;
  bool left_ = false;
  // The saved notice's timer still clears the product field: nothing was typed or picked there
  // since the line was saved.
  bool notice_clears_product_ = false;

  TSDBQuery* settings_ = nullptr;
  TSDBQuery* list_ = nullptr;
  TSDBDataSource* list_source_ = nullptr;
  TSDBQuery* lines_ = nullptr;
  TSDBDataSource* lines_source_ = nullptr;
  TSDBQuery* staff_ = nullptr;
  TSDBQuery* parties_ = nullptr;
  TSDBDataSource* parties_source_ = nullptr;
  TSDBQuery* party_row_ = nullptr;
  TSDBQuery* products_ = nullptr;
  TSDBDataSource* products_source_ = nullptr;
  TSDBQuery* product_ = nullptr;
  TSDBQuery* search_ = nullptr;
  TSDBDataSource* search_source_ = nullptr;
  TSDBQuery* earlier_ = nullptr;
  TSDBDataSource* earlier_source_ = nullptr;
  TSDBQuery* scratch_ = nullptr;
  TDataLinkSignals* list_moves_ = nullptr;
  TDatasetTableModel *list_model_ = nullptr, *lines_model_ = nullptr, *products_model_ = nullptr,
                     *earlier_model_ = nullptr;
  TPageFrame frame_{};
  THeaderColumns header_columns_{};  // the header's columns and the totals, side by side
  IPartyPickTarget* previous_target_ = nullptr;
};

// Registers "Tmobile" for the main menu.
void RegisterDocumentWindows();

}  // namespace sdb::app
