/*
 * Supplies the supplier columns to the shared register window and adds a pick that can return the
 * current row to another window. The constructor copies the pick state, an edit cancel clears it,
 * and closing runs HandBack, which delivers at most once. The shared SupplierPickMode is reset
 * along each of these ways out, so the next register opened does not inherit an old pick.
 */
#include "app/masterdata/ref_supply_sql.h"

#include <QCloseEvent>

#include "app/registers/credit_terms.h"
#include "app/shell/app_state.h"

namespace sdb::app {

namespace {

std::vector<TPartyField> SupplierFields() {
  return {{"CUST_NO", "DBEdit_CustNo", "รหัสผู้ขาย", 5},
          {"CUST_NAME", "DBEdit_CustName", "ชื่อผู้ขาย", 80},
          {"CUST_ADD1", "DBEdit_Add1", "ที่อยู่", 80},
          {"CUST_ADD2", "DBEdit_Add2", "", 80},
          {"CUST_ADD4", "DBEdit_Add4", "จังหวัด", 80},
          {"CUST_ZIP", "DBEdit_Zip", "รหัสไปรษณีย์", 5},
          {"CUST_TEL", "DBEdit_Tel", "โทร.", 25},
          {"CUST_FAX", "DBEdit_Fax", "FAX", 25},
          {"CUST_CRE", "ComboBox_Cre", "เครดิต", 0, true, MemberCreditTerms()},
          {"CUST_GROUP", "DBEdit_Group", "เกรด ( 1 หลัก )", 1},
          {"CUST_DISC", "DBEdit_Disc", "ส่วนลดรวม %", 0, false}};
}

}  // namespace

// Anything but "1" in the shared state is stored as "0", so the later tests need to compare with
// "1" only.
TRef_Supply_Sql::TRef_Supply_Sql(const TDatabaseSettings& settings, QWidget* parent)
    : TPartyRegisterWindow(QStringLiteral("TRef_Supply_Sql"), QStringLiteral(" ทะเบียนผู้ขาย"),
                           "d_ref", SupplierRegisterKind(), SupplierFields(),
                           {QStringLiteral("รหัสผู้ขาย"), QStringLiteral("ชื่อผู้ขาย")}, settings, parent),
      pick_mode_(AppState().SupplierPickMode == QStringLiteral("1") ? QStringLiteral("1")
                                                                    : QStringLiteral("0")),
      pick_target_(SupplierPickTarget()) {}

// Covers a window destroyed without a close event, where HandBack never runs.
TRef_Supply_Sql::~TRef_Supply_Sql() { AppState().SupplierPickMode = QStringLiteral("0"); }

void TRef_Supply_Sql::SetNewRowDefaults() {
  SetValue("CUST_CRE", QStringLiteral("สด"));
  SetValue("CUST_DISC", QStringLiteral("0"));
}

void TRef_Supply_Sql::Cancelled() {
  // A register opened to pick hands nothing back once an edit was cancelled.
  pick_mode_ = QStringLiteral("0");
  AppState().SupplierPickMode = QStringLiteral("0");
}

// The caption is chosen after the base activation, from the mode copied at creation.
void TRef_Supply_Sql::FirstActivation() {
  TPartyRegisterWindow::FirstActivation();
  CloseButton->setText(pick_mode_ == QStringLiteral("1") ? QStringLiteral("กลับใช้ข้อมูลนี้")
                                                         : QStringLiteral("เลิก"));
}

void TRef_Supply_Sql::HandBack() {
  if (handed_back_) return;
  // Set before the target is called, so a second close event, even one arriving during the
  // hand-back, delivers nothing.
  handed_back_ = true;
  // Only to the target installed when the register opened, and only while it still is.
  if (pick_mode_ == QStringLiteral("1") && pick_target_ != nullptr &&
      SupplierPickTarget() == pick_target_ && Model().HasRow()) {
    // The party goes over first, so the due date is worked out with the new supplier in place.
    pick_target_->TakeParty(Model().PickedParty());
    pick_target_->UpdateDueDate();
  }
  pick_mode_ = QStringLiteral("0");
  AppState().SupplierPickMode = QStringLiteral("0");
}

void TRef_Supply_Sql::closeEvent(QCloseEvent* event) {
  RunHandler([this] { HandBack(); });
  event->accept();
}

}  // namespace sdb::app
