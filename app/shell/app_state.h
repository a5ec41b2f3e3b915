// The state the windows share through the process instead of through calls: start-up copies of
// the settings row, the logged-in user, the modes a menu command hands to the window it opens,
// the print hand-over to the printed layouts and the label sheets.
//
// One instance, AppState(), lives from program start to end; it is read and written on the
// user-interface thread only.  Texts are UTF-16 (converted from the stored code page 874 when
// copied from the settings row).  Some values are known to the printed layouts under other
// names; those names are references to the same members (`NoCopy` is `CopyCount`).
//
// Hand-over values are for the moment of hand-over only: a window copies what it needs when it
// is created, since another window may change them while it is open.
#pragma once

#include <QString>
#include <array>
#include <optional>

#include "app/shell/settings_row.h"

namespace sdb::app {

// The values, with their values at program start.
struct TAppStateValues {
  // Data folder and database ------------------------------------------------------------------
  QString AppDataPath;       // content of app_path.txt, with its trailing separator
  QString DatabaseFilePath;  // AppDataPath + "data.sdb"
  int DbMaxConnections = 0;  // 5 once started
  bool DbMultiUser = false;  // true once started

  // Start-up copies of the settings row (texts as stored, untrimmed) ---------------------------
  QString CompanyName, CompanyTaxId;
  QString CompanyAdd1, CompanyAdd2, CompanyAdd4, CompanyZip;
  QString CompanyTel, CompanyFax, CompanyEmail;
  QString HaveVat, TypeVat;
  QString ComPort;
  QString PrintView;           // VIEW1
  QString PrintLogo;           // LINE4
  double PrintTopOffset = 0;   // PRN_TOP, millimetres (the prepaid account's slips)
  double PrintLeftOffset = 0;  // PRN_LEFT, millimetres
  int CopyCount = 0;           // NO_COPY (0 stays 0)
  QString OpenCashAuto;        // OPEN_CASH
  QString CardType;            // CARD_TYPE
  // BILL_IN and BILL_OUT, read again before every slip ("0" when there is no settings row).
  QString DepositSlipLayout, WithdrawalSlipLayout;

  // The logged-in user ------------------------------------------------------------------------
  int UserLevel = 0;  // 0 none, 1 to 5
  QString EmployeeNo;
  QString UserName;  // the logged-in user's login name, as stored

  // Modes handed to the window a menu command opens -------------------------------------------
  // 1 sale, 3 purchase or receive from order, 5 purchase order, 7 quotation, 0 credit note.
  int DocKind = 0;
  QString TransKind;                                // "0" deposit, "1" withdrawal, "2" sale
  QString MemberPickMode;                           // "1" while the member register picks, else "0"
  QString SupplierPickMode;                         // the same for the supplier register
  QString LineReportKind;                           // "0" purchase lines, "1" sale lines
  QString SaleTimeReportKind, SaleStaffReportKind;  // always "1"

  // Open document windows (guards of the main menu) -------------------------------------------
  bool SaleWindowOpen = false;
  bool PurchaseWindowOpen = false;
  bool ReceiveWindowOpen = false;
  bool CreditNoteWindowOpen = false;

  // Print hand-over ---------------------------------------------------------------------------
  QString PrintDocNo;
  int PrintDocKind = 0;
  int PrintKind = 0;
  QString CreditPrintDocNo;
  int CreditPrintDocKind = 0;
  int CreditPrintKind = 0;

  // The server product report's connection: nothing assigns them, they stay empty ---------------
  QString ServerUserName, ServerPassword, ServerHost, ServerPortText;

  // Label sheet hand-over ---------------------------------------------------------------------
  QString LabelCode;
  QString LabelName;
  std::array<bool, 30> LabelPositions{};  // position n (1 to 30) at [n - 1]
  int LabelDottedLines = 0;               // 0 none, 1 dotted lines
  int LabelShowName = 0;                  // 0 name boxes not printed, 1 printed
  int LabelNameAlignment = 0;             // 0 left, 1 centre, 2 right
  // Top and left margin of the 160 x 220 mm sheets, millimetres, as the label tool last set
  // them.  Kept apart from PrnTop / PrnLeft so that a label print leaves the slips' margins.
  double LabelTop = 0;
  double LabelLeft = 0;
};

class TAppState : public TAppStateValues {
 public:
  TAppState() = default;
  TAppState(const TAppState&) = delete;
  TAppState& operator=(const TAppState&) = delete;

  // Every value back to its value at program start.
  void Reset() { static_cast<TAppStateValues&>(*this) = TAppStateValues(); }

  // The start-up copies from the first settings row (nothing when there is none): texts as
  // stored, PRN_TOP and PRN_LEFT as offsets, NO_COPY as the copy count.
  void TakeStartupSettings(const SettingsRow& row);
  // The business's name, tax number, address and contacts from the settings row as it is now
  // (the business-data window's save): what the next slip and card print.
  void TakeCompany(const SettingsRow& row);
  // The slip layouts from the settings row as it is now ("0" and "0" without a row).
  void TakeSlipLayouts(const std::optional<SettingsRow>& row);

  // Label position n, 1 to 30.
  bool& LabelPosition(int n) { return LabelPositions.at(static_cast<size_t>(n - 1)); }

  // The names the printed layouts and the label tool use for the same values.
  int& NoCopy = CopyCount;
  double& PrnTop = PrintTopOffset;
  double& PrnLeft = PrintLeftOffset;
  bool& CreditNoteOpen = CreditNoteWindowOpen;
  QString& TimeReportKind = SaleTimeReportKind;
  QString& NameReportKind = SaleStaffReportKind;
};

// The one instance of the process.
TAppState& AppState();

// A user level within 1 to `highest`: 0 (nobody logged in) and levels outside 1 to 5 never are.
// Every right "for levels 1 to N" is decided here.
inline bool LevelUpTo(int level, int highest) {
  return level >= 1 && level <= 5 && level <= highest;
}
// The logged-in user's level within 1 to `highest`.
inline bool UserLevelUpTo(int highest) { return LevelUpTo(AppState().UserLevel, highest); }

// AppState() reset when made and again when gone (tests).
class TScopedAppStateReset {
 public:
  TScopedAppStateReset() { AppState().Reset(); }
  ~TScopedAppStateReset() { AppState().Reset(); }
  TScopedAppStateReset(const TScopedAppStateReset&) = delete;
  TScopedAppStateReset& operator=(const TScopedAppStateReset&) = delete;
};

}  // namespace sdb::app
