// The two billing windows over their models (app/documents/core/billing_model.h):
//   TR_Bill   the bill groups that suppliers present, by due month and purchase kind, with their
//             documents and the payment status set over a group at once; report TrPbill1;
//   TP_Bill2  the sales documents due in a date range, of one kind and one status, the bill of
//             the chosen document with its status; bill TprnBill1, receipt TReceipt, report
//             TrBillRE (its menu item stays hidden).
// Each window has its own connection and hands its rows and totals to the printed forms as an
// IBillingRowSource.  The cash and cheque fields of the status panel are shown but connected to
// nothing: they stay empty and take no input.
//
// Handlers run through RunHandler (an engine error is the default error box).  User-interface
// thread only.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>
#include <vector>

#include "app/documents/core/billing_model.h"
#include "app/platform/mdi_child_window.h"
#include "app/printing/billing_rows.h"

namespace sdb::app {

class TDatasetTableModel;
class TDataLinkSignals;

// The status panel both windows show: the status choice, "แก้ไข", "บันทึก", "ยกเลิก" and the six
// payment fields (M_PRICE, C_PRICE, BANK, BRANCH, CHE_NO, C_DATE) that take no input; Enter
// moves from one field to the next, and from the last to `after_last`.
class TBillStatusPanel : public QGroupBox {
  Q_OBJECT

 public:
  TBillStatusPanel(const QString& title, const QString& status_title, QWidget* parent);
  void SetAfterLast(QWidget* widget) { after_last_ = widget; }
  // The chosen status (-1: none).
  int Status() const { return StatusGroup->checkedId(); }
  void SetStatus(int status);
  void SetStatusEnabled(bool enabled);

  QGroupBox* StatusBox;
  QButtonGroup* StatusGroup;
  QPushButton* EditButton;    // "แก้ไข"
  QPushButton* SaveButton;    // "บันทึก"
  QPushButton* CancelButton;  // "ยกเลิก"
  std::vector<QLineEdit*> PaymentFields;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* after_last_ = nullptr;
};

// What both billing windows share: the kind choice, the status panel with its edit / save /
// cancel over the model's current documents, and closing the model and the connection with the
// window.
class TBillWindow : public TMdiChildWindow, public IBillingRowSource {
  Q_OBJECT

 public:
  void EditClick();
  void SaveClick();
  virtual void CancelClick() = 0;

  QButtonGroup* KindGroup;  // "ใบส่งของ", "ใบกำกับภาษี"
  TBillStatusPanel* StatusPanel;

 protected:
  // Opens as wide and as tall as the workspace: its grids and bills take the room.
  TBillWindow(const QString& object_name, QWidget* parent) : TMdiChildWindow(object_name, parent) {
    FillWorkspace();
  }
  // REQUIRES: before the first handler runs; `model` outlives the window's use of it.
  void SetStatusModel(TBillStatusModel* model) { status_model_ = model; }
  QString KindCaption() const;
  // The panel's edit, save and cancel buttons to their handlers.
  void ConnectStatusPanel();
  // A status edit ends: save and cancel off, edit on; `lock_status` locks the status choice too.
  void EndStatusEdit(bool lock_status);
  void closeEvent(QCloseEvent* event) override;

  bool run_ = false;
  bool editing_ = false;
  bool running_ = false;

 private:
  TBillStatusModel* status_model_ = nullptr;
};

class TR_Bill : public TBillWindow {
  Q_OBJECT

 public:
  explicit TR_Bill(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TR_Bill() override;

  TSupplierBillModel& Model() { return *model_; }
  bool HasRun() const { return run_; }

  void BitBtn1Click();  // "ประมวลผล"
  void BitBtn2Click();  // "รายงานรับวางบิล / จ่ายเงิน"
  // The kind, the month or the year changed: the caption, and a run once the window has run.
  void ChoiceChanged();
  void CancelClick() override;  // the status choice stays open

  TBillingPrintRows BillingPrintRows() const override;

  QComboBox* ComboBox1;  // month "01" to "12"
  QComboBox* ComboBox2;  // year: 2539 to 2555, typed years taken
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;  // "เลิก"
  QTableView* DBGrid1;   // the groups
  QTableView* DBGrid2;   // the documents
  QLabel* TotalLabel;

 private:
  void RunGroups(bool from_choice);
  void UpdateEditButton();

  std::unique_ptr<TSupplierBillModel> model_;
  TDatasetTableModel* groups_grid_ = nullptr;
  TDatasetTableModel* documents_grid_ = nullptr;
  TDataLinkSignals* group_signals_ = nullptr;
  TDataLinkSignals* document_signals_ = nullptr;
};

class TP_Bill2 : public TBillWindow {
  Q_OBJECT

 public:
  explicit TP_Bill2(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TP_Bill2() override;

  TCustomerBillModel& Model() { return *model_; }

  void BitBtn1Click();  // "ประมวลผล"
  // The kind or the status filter changed: a run once the window was activated.
  void ChoiceChanged();
  // The from-date's calendar closed or double-clicked: the to-date to its month's last day.
  void Picker1CloseUp();
  void BillClick();             // "ใบวางบิล"
  void ReceiptClick();          // "ใบเสร็จ"
  void ReportClick();           // "รายงาน"
  void CancelClick() override;  // the status choice locked again

  TBillingPrintRows BillingPrintRows() const override;

  QButtonGroup* FilterGroup;  // " กรองข้อมูลเฉพาะที่ ": none chosen at start
  QDateEdit* DateTimePicker1;  // "ครบชำระวันที่"
  QDateEdit* DateTimePicker2;  // "ถึงวันที่"
  QPushButton* BitBtn1;
  QPushButton* BillButton;
  QPushButton* ReceiptButton;
  QPushButton* ReportButton;
  QPushButton* CloseButton;
  QTableView* DBGrid1;  // the list
  QTableView* DBGrid2;  // the bill
  QLabel* ListTotalLabel;
  QLabel* BillTotalLabel;

 protected:
  void FirstActivation() override;

 private:
  void RunList(bool from_choice);
  void ShowBill();
  void UpdateButtons();

  std::unique_ptr<TCustomerBillModel> model_;
  TDatasetTableModel* list_grid_ = nullptr;
  TDatasetTableModel* bill_grid_ = nullptr;
  TDataLinkSignals* list_signals_ = nullptr;
  TDataLinkSignals* bill_signals_ = nullptr;
};

// Registers TR_Bill and TP_Bill2 for the main menu.
void RegisterBillingWindows();

}  // namespace sdb::app
