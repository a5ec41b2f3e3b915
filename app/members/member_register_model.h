// TMemberRegisterModel: the rules of the member register (TRef_Cust_Sql) without its widgets:
// the member list over `customer` ordered by code, the sex, status and type lookups, the
// duplicate test of a new code, the insert or update of the 22 columns the register owns, the
// delete, the search, the expiry of a membership and the member handed back in pick mode.
//
// A member's code is also the key of its prepaid account (`bank`), its bills and its sales
// documents, which are written under the code and never follow a change of it.  So a code
// change or a delete is refused, with the reason shown, while any of those rows carry the code:
// otherwise the balance would silently fall to zero or the money lose its owner.
//
// Every typed value reaches SQL as a parameter, converted to code page 874 first (a character
// outside it fails the save before anything is written).  The save is one statement without a
// transaction; a refusal of the database (a code inserted meanwhile at another workstation)
// shows "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ " and keeps the edit state.  Messages go through
// AppServices().Dialogs.  Components are made on the owner under the window's alias.
// User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/members/member_cards.h"
#include "app/printing/envelope.h"
#include "app/registers/credit_terms.h"
#include "app/registers/party_pick_target.h"
#include "app/registers/register_model.h"
#include "engine/access/component.h"

namespace sdb::app {

// The 22 columns the register reads and writes (upper case, as the table spells them).
// CUST_TYPE travels as its number's text ("1" to "5"), CUST_DISC as a number text.
const std::vector<std::string>& MemberColumns();
// The membership terms offered, "ตลอดชีพ" first (free text may be typed too).
const QStringList& MemberTerms();

class TMemberRegisterModel : public TRegisterModel {
 public:
  TMemberRegisterModel(TSDBComponentOwner& owner, const std::string& alias);

  // The current row's 22 columns as text; every one empty without a row.
  TValues Read() const;
  // The current row's party fields, as stored (code page 874).
  TPickedParty PickedParty() const;

  // SEX_NAME / STATUS_NAME in number order; empty (and the lookup's message shown) when the
  // table has no row.
  QStringList SexNames();
  QStringList StatusNames();
  // TYPE_NAME of member type `type`; empty when there is none.
  QString MemberTypeName(int type);
  // True (and "รหัสข้อมูลซ้ำ ..." shown) when a member has `code`.
  bool CodeExists(const QString& code) override;
  bool MemberNoExists(const QString& code) { return CodeExists(code); }
  // Why `code` may not be changed or deleted (its account movements or documents); empty when
  // nothing else carries it.
  QString CodeInUse(const QString& code) override;

  void BeginAdd() { state_ = TEditState::kAdd; }
  // Remembers the current code (the key of the update) and list position.
  void BeginEdit() { RememberForEdit(); }
  // Back to "normal": after "add" on the list's last row, after "edit" on the remembered one.
  void CancelEdit();
  // The save of the add or edit state.  False, with its message and nothing written, for an
  // empty code, a credit term not of the 16, a changed code still in use, or a database
  // refusal; true after the list was read again (on the new code after an insert, on the
  // remembered position after an update), state "normal".
  // A birth, begin or end date that is typed but names no day (31/02/2570, or not 10
  // characters) is refused the same way, with "ข้ อ ม ู ล วัน เดือน ปี ผิด ต้องตรวจสอบทันที" (or
  // "ข้อมูล วัน เดือน ปี  ไม่ครบ"), its column then RefusedColumn(); an empty date is no date
  // and is stored empty, as the register always did.
  bool Save(TValues values);
  // The date column the last Save refused; empty when none was.
  const std::string& RefusedColumn() const { return refused_column_; }
  // Deletes the member `code` (already confirmed) and puts the list on its last row; false,
  // with the reason shown, while the code is in use.
  bool Delete(const QString& code) override;

  // True when `today` is after the end date text (shown by ThaiTextToDate when it is not a
  // date, which counts as ended).  A membership ending today is valid.
  static bool MembershipEnded(const QString& end_text, const QDate& today);

  // A column of the settings row, read through "Select * from tovansys" (opened at the first
  // need and kept open); empty without a row.
  QString Setting(const char* column);
  // The envelope of member `code` (" Select * from Customer where Cust_No =:mCust_No ") with
  // the settings row's sender; the settings query is closed again afterwards.
  TEnvelopeData EnvelopeFor(const QString& code);

 private:
  QStringList Names(const char* sql, const QString& empty_message);

  TSDBQuery* settings_ = nullptr;
  std::string refused_column_;
};

}  // namespace sdb::app
