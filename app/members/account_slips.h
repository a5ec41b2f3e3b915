// The deposit and withdrawal slips: TPrn_Bill55 (half letter, 8.5 x 5.5 inch), tPrn_Bill3
// (3-inch roll) and tPrn_Bill25 (2.5-inch roll), report layouts (app/platform/report) handed
// the account window that prints them.  Each prints one movement row: title, slip number,
// date and time, account, amount in figures and in Thai words, the balance at printing time
// (so a reprint shows today's balance) and the signature lines.
//
// The texts are filled before printing (the layout's BeforePrint): margins from the print
// offsets (top + bottom = 22 mm), copies from CopyCount, the kind texts from the window's kind.
// "logo.bmp" of the data folder is loaded only when it prints (PrintLogo not "0"); a logo that
// cannot be loaded then raises, and the slip is not produced.  User-interface thread only.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/money.h"
#include "app/platform/report/report_layout.h"

namespace sdb {
class TSDBDataSetBase;
}

namespace sdb::app {

// The business a slip names: the settings row's name, taxpayer number, address and contacts.
struct TSlipBusiness {
  QString Name, TaxId, Add1, Add2, Add4, Zip, Tel, Fax, Email;
};

// What a slip reads of the account window that prints it.
class IAccountSlipSource {
 public:
  virtual ~IAccountSlipSource() = default;
  // The business as the slip names it; by default the copies the program took at start-up.
  virtual TSlipBusiness SlipBusiness() const;
  // CUST_NO and CUST_NAME of the window's current account (code page 874).
  virtual std::string SlipAccountNo() const = 0;
  virtual std::string SlipAccountName() const = 0;
  // The open slip row query (one row of `bank`): the layout's dataset.
  virtual TSDBDataSetBase& SlipRow() = 0;
  // The balance of an account now.
  virtual TCurrency SlipAccountBalance(const std::string& cust_no) = 0;
  // The kind the window was opened with ("0" deposit, "1" withdrawal).
  virtual QString SlipKind() const = 0;
};

enum class TSlipLayout { kBill55, kBill3, kBill25 };

// The layout of a movement of `kind` by the settings' BILL_IN / BILL_OUT: "0" half letter; a
// deposit "1" or "2" the 2.5-inch roll; a withdrawal "1" the 3-inch roll, "2" the 2.5-inch one;
// anything else none.
std::optional<TSlipLayout> ChooseSlipLayout(const QString& kind, const QString& deposit_layout,
                                            const QString& withdrawal_layout);

class TPrn_Bill55 : public TReportLayout {
 public:
  explicit TPrn_Bill55(IAccountSlipSource& account);
};

class tPrn_Bill3 : public TReportLayout {
 public:
  explicit tPrn_Bill3(IAccountSlipSource& account);
};

class tPrn_Bill25 : public TReportLayout {
 public:
  explicit tPrn_Bill25(IAccountSlipSource& account);
};

std::unique_ptr<TReportLayout> MakeSlipLayout(TSlipLayout layout, IAccountSlipSource& account);

}  // namespace sdb::app
