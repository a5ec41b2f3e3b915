// Tcreditnote1: the credit-note window.  Credit notes (type "0", numbered in the VAT-sale
// sequence) are listed beside the VAT sale invoices they credit, shown, searched, added, edited,
// deleted when empty, carried over to a new note and printed.  The rules (numbering, the credit
// line, the five totals, every save in one transaction, sale invoices never changed) live in
// TCreditNoteCore (app/documents/core/credit_note.h); this window shows them and forwards its
// handlers to it.
//
// The menu command sets DocKind to 0 and opens the window at most once: CreditNoteOpen is true
// from the first activation until the window closes.  Header edit and delete, line edit and
// delete and the carry-over need a user of level 1 to 3; a sale invoice shown in the list is
// refused by every changing button before anything is asked.  A number field that is not a
// number shows "ตัวเลข...ไม่ถูกต้อง " and writes nothing, the line panel staying open with its
// texts.  A refused header save leaves the toolbar in state 1 (save or cancel).
//
// Everything outside the database goes through AppServices() (message boxes, clock, random
// numbers); the print button hands the note over in AppState (CreditPrintDocNo,
// CreditPrintDocKind, CreditPrintKind) and asks for the layout "TPrnNOTE8_1_1" through
// document_print.h.  Handlers run through Guarded/RunHandler.  User-interface thread only.
//
// The screen is built in creditnote1_screen.cpp from the pieces it shares with the sales window
// (document_pages.h), the lines are handled in creditnote1_lines.cpp, and what it reads to show
// comes from core/document_window_reads.h.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_window_reads.h"
#include "app/documents/document_pages.h"
#include "app/platform/mdi_child_window.h"

class QCloseEvent;
class QVBoxLayout;
class QStandardItemModel;

namespace sdb::app {

class TDataLinkSignals;
class TDatasetTableModel;
class TDbNavigator;

class Tcreditnote1 : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit Tcreditnote1(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tcreditnote1() override;

  // --- The model ---------------------------------------------------------------------------------
  int Mode() const { return mode_; }
  TCreditNoteCore& Core() const { return *core_; }
  const TDocumentHeader& Header() const { return header_; }
  TEditState HeaderState() const { return state_; }
  TEditState LineState() const { return line_state_; }
  int ToolbarState() const { return toolbar_state_; }
  // True for users of level 1 to 3: header edit and delete, line edit and delete, carry-over.
  bool MayChange() const { return may_change_; }
  // The totals shown (of the shown note's saved lines).
  const TCreditNoteTotals& Totals() const { return totals_; }
  const std::vector<TPickLine>& PickList() const { return picks_; }
  TSDBQuery& DocumentList() const { return *q_master_; }
  TSDBQuery& Lines() const { return *table4_; }
  QAbstractItemModel* LineModel() const;

  void OpenDocumentList();
  void ShowHeader();
  void RecalcTotals();
  void UpdateDueDate();
  void EnableToolbar();
  void SetToolbarState(int state);

  // --- Handlers ----------------------------------------------------------------------------------
  void SpeedButton1Click();   // add
  void SpeedButton4Click();   // edit
  void SpeedButton6Click();   // cancel
  void SpeedButton8Click();   // save
  void SpeedButton3Click();   // delete
  void SpeedButton5Click();   // search
  void SpeedButton9Click();   // print
  void SpeedButton11Click();  // carry-over
  void SpeedButton2Click();   // close
  void Edit2KeyPress();       // Enter in the member code
  void MemberSearchEnter();   // Enter in the member search text
  void Button7Click();        // member search: use this
  void Button3Click();        // member search: cancel
  void ComboBox1Click();      // term or employee chosen
  void DBEdit1Exit();         // leaving the date
  void RadioGroup3Click();    // document search kind
  void Edit19KeyPress();      // Enter in the document search text
  void DBGrid4CellClick();    // a click in the document search grid
  void Button6Click();        // back from the document search
  void BitBtn1Click();        // add line
  void BitBtn3Click();        // edit line
  void BitBtn2Click();        // delete line
  void Button10Click();       // pick list of MaskEdit2's document
  void Button11Click();       // pick list of every document
  void RadioGroup1Click();    // product search kind
  void DBGrid3CellClick();    // a pick-list line taken
  void Button2Click();        // accept the line
  void Button1Click();        // cancel the line

  // --- Widgets (objectNames as the screen names them)
  // ---------------------------------------------
  QWidget* Panel2;  // the toolbar
  QPushButton *SpeedButton1, *SpeedButton11, *SpeedButton4, *SpeedButton3, *SpeedButton8,
      *SpeedButton6, *SpeedButton5, *SpeedButton9, *SpeedButton10, *SpeedButton7, *SpeedButton2;
  TDbNavigator* DBNavigator1;
  QLabel *Shape1, *Shape2, *Shape3;
  QStackedWidget* PageControl1;
  QWidget* TabSheet1;
  // the document search (DBGrid4, RadioGroup3, Edit19, Button6) and the member search (by code or
  // name, Button7 "ใช้ข้อมูลนี้", Button3 "ยกเลิก")
  TSearchPanel *Inv_Seek, *fine_cust_mobile;
  // header
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit9, *Edit11, *Edit12, *Edit13, *Edit14;
  QLineEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit6;
  QComboBox *ComboBox1, *ComboBox3;
  QLabel *Label17, *Label2, *Label6, *Label8, *LabelBillDiscount, *Image1;
  // totals: old value, corrected value, credit, VAT, net
  QLabel *EditOldValue, *EditCorrected, *EditCredit, *EditVat, *EditNet;
  // lines
  QTableView* DBGrid2;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
  QWidget* Panel8;
  QLineEdit *MaskEdit2, *MaskEdit1;
  QPushButton *Button10, *Button11;
  QRadioButton* RadioGroup1[2];
  QLabel *Label14, *Label13, *Image2;
  QTableView* DBGrid3;
  QLineEdit *Edit5, *Edit8, *Edit15, *Edit7, *Edit10, *Edit6;
  QPushButton *Button1, *Button2;

 protected:
  void FirstActivation() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The member as read, with the discount the window keeps.
  struct TMember : TPartyRow {
    int64_t Discount = 0;  // satang
  };
  // The screen, page by page and panel by panel (creditnote1_screen.cpp).
  void BuildScreen();
  void BuildHeaderFields();
  void BuildTotals();
  void BuildLineGrid();
  void BuildLinePanel();
  void ConnectHandlers();
  void ReadSettings();
  // The member list of the search page, by name, as stored now.
  void OpenMemberList();
  void MasterDataChange();
  void OpenLines(const std::string& inv_no);
  // The member of `cust_no` (by_name: the first whose name is LIKE the text); false when none.
  bool ReadMember(const std::string& cust_no, bool by_name = false);
  void MemberTaken();
  void LockHeader(bool locked);
  void SetHeaderMode(TEditState state);
  void ShowTotals();
  void LineButtonsShown(bool shown);
  void OpenPanel();
  void ClosePanel();
  void LoadPickList(const std::string& inv_no, bool all);
  void ShowPicks();
  void TakePick(int row);
  void ShowPicture(const std::string& pro_no);
  bool ShownIsCreditNote();
  // A changing button on the shown note: false, silently, for a user who may not change, while a
  // header is added or edited or with nothing `listed`; a sale invoice shown is refused with
  // `refusal` told.
  bool ShownNoteChangeable(bool listed, const char* refusal);
  // The line panel's old value, quantity sold, credited quantity, unit, unit price and discount
  // shown, the focus on the first.
  void ShowPanelTexts(const std::array<QString, 6>& texts);
  bool LocateNumber(const std::string& inv_no);
  int SearchKind() const;
  TDocumentUi Ui();
  std::string Cp(const QLineEdit* edit) const;

  std::unique_ptr<TCreditNoteCore> core_;
  TDocumentHeader header_;
  TMember member_;
  bool member_held_ = false;  // a member from a lookup of this add or edit (edit: the note's)
  TCreditNoteTotals totals_;
  std::vector<TPickLine> picks_;
  int pick_row_ = -1;
  TCreditLine line_;  // the working line
  int mode_ = 0;
  QString view1_;
  TEditState state_ = TEditState::kNormal;
  TEditState line_state_ = TEditState::kNormal;
  int toolbar_state_ = 0;
  bool may_change_ = false;
  bool left_ = false;
  bool listing_ = false;  // the document list is being reopened

  TSDBQuery* query3_ = nullptr;
  TSDBQuery* q_master_ = nullptr;
  TSDBDataSource* master_source_ = nullptr;
  TSDBQuery* table4_ = nullptr;
  TSDBDataSource* lines_source_ = nullptr;
  TSDBQuery* list_cust_ = nullptr;
  TSDBDataSource* cust_source_ = nullptr;
  TSDBQuery* tb_cust_ = nullptr;
  TSDBQuery* list_sale_ = nullptr;
  TSDBQuery* tb_part_ = nullptr;
  TDataLinkSignals* master_moves_ = nullptr;
  TDatasetTableModel* lines_model_ = nullptr;
  TPageFrame frame_{};
  THeaderColumns header_columns_{};  // the header's columns and the totals, side by side
  QStandardItemModel* picks_model_ = nullptr;
};

// Registers "Tcreditnote1" for the main menu.
void RegisterCreditNoteWindows();

}  // namespace sdb::app
