// The sales window's document list, the lines it shows and the document search page.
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
// The document list and the header
// ---------------------------------------------------------------------------------------------

void Tmobile::OpenDocumentList() {
  // The scope object lives to the end of the method, so it covers both the opening and the move to
  // the last row.
  TQuietDataSetScope quiet(list_);
  // Table, number prefix and kinds come from the same ListedMode(); RadioGroup3Click opens the
  // search list with the same three, so both lists hold the same documents.
  OpenDocumentsOfHead(*list_, ListedMode().HeaderTable,
                      DocumentHead(ListedMode(), core_->Settings().Prefixes),
                      OwnedKinds(ListedMode()));
  list_->Last();
}

// Shows the document under the list's cursor; BuildScreen ties it to the list's moves. The header
// is read first, because the party, the term and the totals below are taken from header_.
void Tmobile::MasterDataChange() {
  // While a document is added or edited, header_ holds what the user has entered; reading the
  // listed row here would overwrite it.
  if (state_ == TEditState::kAdd || state_ == TEditState::kEdit) return;
  const bool row = list_->Active() && !list_->IsEmpty();
  // An empty number stands for "no document": ReadHeaderRow then gives a blank header and
  // PrintDocNo becomes empty.
  const std::string inv_no = row ? list_->FieldByName("INV_NO").AsString() : std::string();
  ReadHeaderRow(inv_no);
  OpenLines(inv_no);
  // Staff member and party of the document.
  const std::string cust_no = header_.CustNo;
  // With no document, a window without walk-in sales clears the party and one with them shows the
  // walk-in party. Code "0" means walk-in where the policy allows it; elsewhere it is looked up
  // like other codes.
  if (!row && !policy_.WalkIn) {
    *party_ = TParty{};  // no document: no party
  } else if (!row || (cust_no == "0" && policy_.WalkIn)) {
    SetWalkIn();
    if (row) ComboTerm->setEditText(kWalkInName);
  } else {
    // A party no longer in its table leaves the party shown empty.
    if (!ReadParty(cust_no, false)) *party_ = TParty{};
    // Term and discount come from the document, not from the party's row, so they replace what
    // ReadParty brought. A header discount of 500 (5.00) becomes 50000 ten-thousandths; PartyTaken
    // converts the other way.
    party_->Term = header_.CustCre;
    party_->Discount = header_.CustDisc * 100;  // satang to ten-thousandths
  }
  ShowHeader();
  ShowTotals(header_.Total, header_.Discount, header_.Tax, header_.SumTotal);
  AppState().PrintDocNo = FromCp874(inv_no);
  SpeedButton4->setEnabled(row && toolbar_state_ != 1);
}

// An empty number is not looked up. With no row found, header_ goes back to its defaults, so
// nothing of the document shown before stays behind.
void Tmobile::ReadHeaderRow(const std::string& inv_no) {
  std::optional<TDocumentHeader> header =
      inv_no.empty() ? std::nullopt : ReadDocumentHeader(inv_no);
  header_ = header ? std::move(*header) : TDocumentHeader{};
}

std::optional<TDocumentHeader> Tmobile::ReadDocumentHeader(const std::string& inv_no) {
  return core_->ReadHeader(inv_no);
}

// The mode whose tables the list, the lines and the search read. A window that lists orders works
// in its own mode but reads the one two higher: mode 3 lists the documents of mode 5, mode 4 those
// of mode 6.
const TDocumentMode& Tmobile::ListedMode() const {
  return policy_.ListsOrders ? DocumentMode(core_->Mode().Mode + 2) : core_->Mode();
}

void Tmobile::OpenLines(const std::string& inv_no) {
  TQuietDataSetScope quiet(lines_);
  OpenDocumentLines(*lines_, ListedMode().LineTable, inv_no);
  // Remembered so that ShownLines can read the same document again.
  lines_inv_no_ = inv_no;
}

// Reads the lines of the shown document afresh through scratch_, so the cursor of lines_, which
// feeds the grid, does not move. A document without lines gives an empty vector.
std::vector<TDocumentLine> Tmobile::ShownLines() {
  OpenDocumentLines(*scratch_, ListedMode().LineTable, lines_inv_no_);
  std::vector<TDocumentLine> lines;
  for (; !scratch_->Eof(); scratch_->Next()) lines.push_back(LineOf(*scratch_));
  scratch_->Close();
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Document search
// ---------------------------------------------------------------------------------------------

void Tmobile::SpeedButton5Click() {
  ShowPage(frame_, SearchPage);
  RadioGroup3Click();
}

void Tmobile::RadioGroup3Click() {
  static const char* const kOrders[3] = {"inv_no", "inv_date", "cust_name"};
  static const char* const kHeadings[3] = {"ค้นหาเลขใบสำคัญ", "ค้นหาวันที่ใบสำคัญ", "ค้นหาชื่อลูกค้า"};
  // A kind below zero counts as the first one, since it would otherwise index in front of the
  // tables. Kinds must stay within 0 to 2.
  const int kind = std::max(SearchPage->Kind(), 0);
  std::vector<const char*> order{kOrders[kind]};
  if (policy_.ListsOrders) order.insert(order.begin(), "inv_no");
  OpenDocumentsOfHead(*search_, ListedMode().HeaderTable,
                      DocumentHead(ListedMode(), core_->Settings().Prefixes),
                      OwnedKinds(ListedMode()), order);
  SearchHeading(SearchPage)->setText(QString::fromUtf8(kHeadings[kind]));
  // The text typed so far was meant for the column searched before, so a new kind starts with an
  // empty entry.
  SearchPage->ClearEntry();
}

// Finds the entry in the column of the chosen kind. The columns stand in the same order as kOrders
// in RadioGroup3Click, so both methods read a kind alike.
void Tmobile::SearchEnter() {
  static const char* const kColumns[3] = {"INV_NO", "INV_DATE", "CUST_NAME"};
  const int kind = std::max(SearchPage->Kind(), 0);
  QLineEdit* edit = SearchPage->Entry();
  if (search_->Active() &&
      search_->Locate(kColumns[kind], {TSDBValue(Cp(edit))}, TLocateOptions{false, true}))
    edit->setText(FromCp874(search_->FieldByName(kColumns[kind]).AsString()));
  // Focus moves on whether or not a row was found; without a match the entry keeps the typed text.
  SearchPage->Button(0)->setFocus();
}

void Tmobile::Button6Click() {
  if (search_->Active() && !search_->IsEmpty()) {
    const std::string inv_no = search_->FieldByName("INV_NO").AsString();
    // Moving the list's cursor is what brings the chosen document to the main page, through
    // MasterDataChange. The number was copied out first, as search_ is closed below.
    list_->Locate("INV_NO", {TSDBValue(inv_no)}, {});
  }
  search_->Close();
  ShowMainPage(frame_);
}

}  // namespace sdb::app
