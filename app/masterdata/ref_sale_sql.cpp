/*
 * Turns the shared party-register window into the employee register: a table of columns, edit
 * names and Thai captions goes to the base constructor with the two list headings. Beyond that
 * data, it adds the save button's caption and the starting values of a new row.
 */
#include "app/masterdata/ref_sale_sql.h"

namespace sdb::app {

namespace {

std::vector<TPartyField> EmployeeFields() {
  return {{"SALE_NO", "DBEdit_SaleNo", "รหัสพนักงาน", 5},
          {"SALE_NAME", "DBEdit_SaleName", "ชื่อพนักงาน", 80},
          {"SALE_ADD1", "DBEdit_Add1", "ที่อยู่", 80},
          {"SALE_ADD2", "DBEdit_Add2", "", 80},
          {"SALE_ADD4", "DBEdit_Add4", "จังหวัด", 80},
          {"SALE_ZIP", "DBEdit_Zip", "รหัสไปรษณีย์", 5},
          {"SALE_TEL", "DBEdit_Tel", "โทร.", 25},
          {"SALARY", "DBEdit_Salary", "เงินเดือน", 15},
          {"SALE_COM", "DBEdit_Com", "อัตราคอมมิสชั่น %", 5}};
}

}  // namespace

TRef_Sale_Sql::TRef_Sale_Sql(const TDatabaseSettings& settings, QWidget* parent)
    : TPartyRegisterWindow(QStringLiteral("TRef_Sale_Sql"), QStringLiteral(" ทะเบียนพนักงาน"),
                           "d_ref", EmployeeRegisterKind(), EmployeeFields(),
                           {QStringLiteral("รหัสพนักงาน"), QStringLiteral("ชื่อพนักงาน")}, settings,
                           parent) {
  SaveButton->setText(QStringLiteral("บันทึก"));
}

// Both figures start as the text "0", so a new employee is not left with salary and commission
// blank.
void TRef_Sale_Sql::SetNewRowDefaults() {
  SetValue("SALARY", QStringLiteral("0"));
  SetValue("SALE_COM", QStringLiteral("0"));
}

}  // namespace sdb::app
