/*
 * Holds the one shared state object, made at the first AppState() call, and copies the settings
 * row into it field by field: the company texts alone, the whole start-up set, or just the slip
 * layouts.
 */
#include "app/shell/app_state.h"

namespace sdb::app {

TAppState& AppState() {
  static TAppState state;
  return state;
}

void TAppState::TakeCompany(const SettingsRow& row) {
  CompanyName = row.OF_NAME;
  CompanyTaxId = row.OF_TAXID;
  CompanyAdd1 = row.OF_ADD1;
  CompanyAdd2 = row.OF_ADD2;
  CompanyAdd4 = row.OF_ADD4;
  CompanyZip = row.OF_ZIP;
  CompanyTel = row.OF_TEL;
  CompanyFax = row.OF_FAX;
  CompanyEmail = row.OF_EMAIL;
}

void TAppState::TakeStartupSettings(const SettingsRow& row) {
  TakeCompany(row);
  HaveVat = row.HAVE_VAT;
  TypeVat = row.TYPE_VAT;
  ComPort = row.COM_PORT;
  PrintView = row.VIEW1;
  PrintLogo = row.LINE4;
  PrintTopOffset = row.PRN_TOP;
  PrintLeftOffset = row.PRN_LEFT;
  CopyCount = row.NO_COPY;
  OpenCashAuto = row.OPEN_CASH;
  CardType = row.CARD_TYPE;
}

// Without a row both layouts become "0" instead of keeping their earlier values.
void TAppState::TakeSlipLayouts(const std::optional<SettingsRow>& row) {
  DepositSlipLayout = row ? row->BILL_IN : QStringLiteral("0");
  WithdrawalSlipLayout = row ? row->BILL_OUT : QStringLiteral("0");
}

}  // namespace sdb::app
