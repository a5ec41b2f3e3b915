// TPartyRegisterModel: the rules shared by the supplier register (table `supply`) and the
// employee register (table `sale`), without their widgets: the list ordered by code, the
// duplicate test of a new code, the insert or update of the columns the register owns, the
// delete, the search, the envelope's data and the party handed back by the supplier picker.
// A TPartyRegisterKind says what differs between the two.
//
// A code is copied into the documents and user accounts that name the party, which never follow
// a change of it.  So an edit that changes the code is refused, with the reason shown, while
// such a row still carries the old code (a supplier on purchases or purchase orders; an employee
// on any document or as a user's `PER_NO`).  A delete is allowed: the documents keep their own
// copies of the name.
//
// Every typed value reaches SQL as a parameter, converted to code page 874 first (a character
// outside it fails the save before anything is written).  The save is one statement without a
// transaction; a refusal of the database (a code taken meanwhile, or a duplicate key on an edit)
// or a number field that is not a number shows "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ " and keeps the
// edit state.  Messages go through AppServices().Dialogs.  Components are made on the owner
// under the window's alias.  User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/report/report_layout.h"
#include "app/printing/envelope.h"
#include "app/registers/party_pick_target.h"
#include "app/registers/register_model.h"
#include "engine/access/component.h"

namespace sdb::app {

struct TPartyRegisterKind {
  std::string Table;       // as the statements name it
  std::string CodeColumn;  // upper case
  std::string NameColumn;
  std::vector<std::string> Columns;        // the columns written, upper case, in screen order
  std::vector<std::string> NumberColumns;  // of Columns: written as floating point
  std::vector<std::string> ListLines, InsertLines, UpdateLines;
  std::string DeleteSql;             // the code as :p<code column>
  std::string DuplicateSql;          // the code as :m_cust_no
  std::string EnvelopeSql;           // the code as :mCust_No
  std::vector<TCodeHolder> Holders;  // each taking the code as :pcode
  bool CheckCreditTerm = false;      // CUST_CRE must be one of the 16 terms
  // The envelope's address columns: line 1, line 2, province, postal code.
  std::string Add1, Add2, Add4, Zip;
};

const TPartyRegisterKind& SupplierRegisterKind();
const TPartyRegisterKind& EmployeeRegisterKind();

// The sender line of a supplier's or employee's envelope: OF_ADD1 when it is not blank, then
// OF_ADD2, OF_ADD4 and OF_ZIP each after one blank when not blank, all untrimmed (so a blank
// OF_ADD1 leaves a leading blank).
QString PartySenderAddress(const TEnvelopeData& data);
// The envelope (the member envelope's layout) with that sender line.
std::unique_ptr<TReportLayout> MakePartyEnvelope(const TEnvelopeData& data);

class TPartyRegisterModel : public TRegisterModel {
 public:
  TPartyRegisterModel(const TPartyRegisterKind& kind, TSDBComponentOwner& owner,
                      const std::string& alias);

  const TPartyRegisterKind& Kind() const { return kind_; }
  // The current row's columns as text (numbers in their shortest form); empty without a row.
  TValues Read() const;
  // The current row's party fields, as stored (supplier list only).
  TPickedParty PickedParty() const;

  // True (and "รหัสข้อมูลซ้ำ ..." shown) when a row has `code`.
  bool CodeExists(const QString& code) override;
  // Why `code` may not be changed; empty when nothing else carries it.
  QString CodeInUse(const QString& code) override;

  void BeginAdd() { state_ = TEditState::kAdd; }
  // Remembers the current code (the key of the update) and list position.
  void BeginEdit() { RememberForEdit(); }
  // Back to "normal" on the list's last row.
  void CancelEdit();
  // The save of the add or edit state.  False, with its message and nothing written, for an
  // empty code, a credit term not of the 16 (suppliers), a changed code still in use, a number
  // field that is not a number or a database refusal; true after the list was read again (on
  // the saved code, ignoring case), state "normal".
  bool Save(TValues values);
  // Deletes the row of `code` (already confirmed) and puts the list on its last row; always true.
  bool Delete(const QString& code) override;

  // The envelope of `code` (the kind's envelope statement) addressed to `addressee`, with the
  // settings row's sender read now.
  TEnvelopeData EnvelopeFor(const QString& code, const QString& addressee);

 private:
  const TPartyRegisterKind& kind_;
  TSDBQuery* settings_ = nullptr;
};

}  // namespace sdb::app
