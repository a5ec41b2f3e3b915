// The sales window's party: the code typed, the party search page and the member register.
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/documents/core/account_balance.h"
#include "app/documents/core/document_mode.h"
#include "app/documents/core/document_numbering.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "app/documents/core/document_window_reads.h"
#include "app/documents/document_print.h"
#include "app/documents/instock.h"
#include "app/documents/mobile.h"
#include "app/documents/mobile_parts.h"
#include "app/documents/move_order.h"
#include "app/members/account_ledger.h"
#include "app/members/cash_drawer.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/printing/sale_print.h"
#include "app/shell/app_state.h"
#include "app/shell/password_hash.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/data_source.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// ---------------------------------------------------------------------------------------------
// The party
// ---------------------------------------------------------------------------------------------

void Tmobile::PartyTaken(TPartyFrom from) {
  // The document keeps its own copy of term and discount, so it can later be shown with the terms
  // it was made with.
  header_.CustCre = party_->Term;
  // Ten-thousandths to the header's hundredths, rounded: 50000 becomes 500. MasterDataChange
  // multiplies by 100 to get back.
  header_.CustDisc = DivRound(party_->Discount, 100);
  ComboTerm->setEditText(FromCp874(party_->Term));
  // Comes after the term is in the header and the box, because the due date follows the term.
  UpdateDueDate();
  // A code typed while a document is edited brings its stored reference back; a new document,
  // or a party chosen on the search page, starts without one.
  if (from == TPartyFrom::kCode && state_ == TEditState::kEdit)
    header_.RefOrder = header_.RefBill;
  else if (from == TPartyFrom::kSearchPage || state_ == TEditState::kAdd)
    header_.RefOrder.clear();
  // Shown last, so that the reference set or cleared above appears as well.
  ShowHeader();
}

// The app:: prefix is needed: inside the class the bare name finds this method, which takes no
// arguments.
void Tmobile::OpenPartyList() { app::OpenPartyList(*parties_, core_->Mode().Party); }

// Acts on the code typed: empty opens the party search, "+" does nothing, "0" is the walk-in
// customer where the policy has one, and other texts are read as a party code.
void Tmobile::Edit2KeyPress() {
  // Outside adding and editing the header belongs to the listed document and must not change.
  if (state_ == TEditState::kNormal) return;
  const QString code = Edit2->text();
  if (code.isEmpty()) {
    PartyPage->SetKind(1);
    OpenPartySearch(frame_, PartyPage, *parties_, core_->Mode().Party);
    return;
  }
  if (code == QLatin1String("+")) return;
  if (code == QLatin1String("0") && policy_.WalkIn) {
    SetWalkIn();
    // The walk-in case fills the header itself instead of calling PartyTaken. The code "0" is what
    // MasterDataChange later recognises; card and birth date are cleared so that nothing of a
    // party chosen before remains.
    header_.CustNo = "0";
    header_.CustName = party_->Name;
    header_.CustCard.clear();
    header_.CustBirth.clear();
    header_.CustCre = party_->Term;
    header_.CustDisc = 0;
    ComboSale->setFocus();
    ComboTerm->setEditText(kWalkInName);
    UpdateDueDate();
    ShowHeader();
    return;
  }
  // The false asks for the code itself rather than a like match. When it is not found the field is
  // emptied and keeps the focus, and PartyTaken is not reached.
  if (!ReadParty(ToCp874(code), false)) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgPartyNotFound));
    Edit2->clear();
    Edit2->setFocus();
    return;
  }
  ComboSale->setFocus();
  PartyTaken(TPartyFrom::kCode);
}

void Tmobile::PartySearchEnter() { PartySearchEntered(PartyPage, *parties_); }

void Tmobile::Button7Click() {
  // Lets the shared search page read the party through this window's own ReadParty, so the result
  // lands in party_, where PartyTaken looks for it.
  const auto read = [this](const std::string& text, bool like) { return ReadParty(text, like); };
  if (!TakeSearchedParty(frame_, PartyPage, Edit2, read)) return;
  PartyTaken(TPartyFrom::kSearchPage);
  ComboSale->setFocus();
  if (state_ == TEditState::kEdit) UpdateDueDate();
}

void Tmobile::Button3Click() { LeavePartySearch(frame_, Edit2); }

void Tmobile::Button10Click() {
  ComboSale->setFocus();
  // Pick mode and target are set before the register is opened, so they are in place from the
  // moment its window exists.
  AppState().MemberPickMode = QStringLiteral("1");
  SetMemberPickTarget(this);
  OpenRegister("TRef_Cust_Sql");
}

// Opens a window by its registered class name. An unknown name, or a factory that returns null,
// leaves things as they are.
void Tmobile::OpenRegister(const char* class_name) {
  const TWindowFactory factory = FindWindowClass(class_name);
  if (!factory) return;
  TMdiChildWindow* window = factory();
  if (window == nullptr) return;
  if (SubWindow() != nullptr && SubWindow()->mdiArea() != nullptr) {
    window->ShowIn(*SubWindow()->mdiArea());
  } else {
    // Outside an MDI area no pointer to the window is kept here, so it has to delete itself when
    // closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
  }
}

}  // namespace sdb::app
