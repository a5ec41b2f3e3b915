// The credit-note window's lines: the line panel, the pick list and the line's save.
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "app/documents/core/document_window_reads.h"
#include "app/documents/creditnote1.h"
#include "app/documents/creditnote1_parts.h"
#include "app/documents/document_pages.h"
#include "app/documents/document_print.h"
#include "app/members/account_ledger.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/handler_guard.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/data_source.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::OpenPanel() {
  // While the panel is open the shown note must not change, because the accept saves against
  // header_. The toolbar and navigator therefore stay off until ClosePanel.
  Panel2->setEnabled(false);
  Panel8->move(181, 35);
  Panel8->adjustSize();
  Panel8->show();
  Panel8->raise();
  DBNavigator1->setEnabled(false);
  // In Qt a child disabled by its own call stays disabled when its parent is enabled again, so
  // ClosePanel has to re-enable these buttons one by one as well as Panel2.
  for (QPushButton* b : {SpeedButton5, SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2})
    b->setEnabled(false);
  Label14->setEnabled(true);
  MaskEdit1->setEnabled(true);
  DBGrid3->show();
  RadioGroup1[0]->setChecked(true);
  // MaskEdit2 and the pick list are left as they were, so several lines can be added from one
  // document without loading it again.
  MaskEdit1->clear();
  // Undoes the read-only state an earlier edit left. BitBtn3Click sets it again, and must do so
  // after OpenPanel.
  MaskEdit1->setReadOnly(false);
}

// Shared end of accept and cancel. It writes nothing and leaves line_, picks_ and pick_row_ as
// they are; the next add or edit sets line_ anew.
void Tcreditnote1::ClosePanel() {
  line_state_ = TEditState::kNormal;
  SetLamp(Shape3, TEditState::kNormal);
  Panel8->hide();
  Panel2->setEnabled(true);
  DBNavigator1->setEnabled(true);
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
    b->setEnabled(true);
}

void Tcreditnote1::LoadPickList(const std::string& inv_no, bool all) {
  // An empty number is how ReadPickList is asked for every document, so a blank inv_no without
  // `all` must give an empty list here instead of reaching it.
  picks_ = all || !inv_no.empty() ? core_->ReadPickList(all ? std::string_view() : inv_no)
                                  : std::vector<TPickLine>{};
  // The first row counts as picked without a click, so an accept straight after loading credits
  // that row; -1 means nothing is picked.
  pick_row_ = picks_.empty() ? -1 : 0;
  ShowPicks();
}

void Tcreditnote1::ShowPicks() {
  // Grid rows are built in the order of picks_, because DBGrid3CellClick uses the row number as an
  // index into picks_. Setting the row count to 0 drops the old items but keeps the column
  // headings.
  picks_model_->setRowCount(0);
  for (const TPickLine& p : picks_) {
    QList<QStandardItem*> row = {
        new QStandardItem(FromCp874(p.InvNo)), new QStandardItem(FromCp874(p.ProNo)),
        new QStandardItem(FromCp874(p.ProName)), new QStandardItem(TicksText(p.Quantity))};
    picks_model_->appendRow(row);
  }
}

void Tcreditnote1::ShowPicture(const std::string& pro_no) {
  const QString code = FromCp874(pro_no);
  const TRecordPicture picture = PictureOf(code);
  if (picture.Found)
    Label13->setText(code);
  else
    Label13->setText(QStringLiteral("ไม่พบรูป ..."));
  ShowImage(Image2, picture.Image);
}

void Tcreditnote1::ShowPanelTexts(const std::array<QString, 6>& texts) {
  // The order is old value, quantity sold, credited quantity, unit, unit price, discount. It does
  // not follow the field numbers, so callers must pass their texts in this order.
  const std::array<QLineEdit*, 6> edits = {Edit5, Edit8, Edit15, Edit7, Edit10, Edit6};
  for (size_t i = 0; i < 6; ++i) edits[i]->setText(texts[i]);
  Edit5->setFocus();
}

void Tcreditnote1::BitBtn1Click() {
  if (state_ != TEditState::kNormal || line_state_ != TEditState::kNormal) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotSave));
    return;
  }
  line_state_ = TEditState::kAdd;
  SetLamp(Shape3, TEditState::kAdd);
  // A fresh line drops the AUTO number and figures of a line edited before, which would otherwise
  // go along into the save.
  line_ = TCreditLine{};
  line_.Line.InvNo = header_.InvNo;
  OpenPanel();
  Button2->setEnabled(true);
  // A row still picked from an earlier load fills in price, unit, unit price and discount. With no
  // pick these stay blank, and both quantities start at 0 either way.
  const bool pick = pick_row_ >= 0 && pick_row_ < static_cast<int>(picks_.size());
  const TPickLine p = pick ? picks_[static_cast<size_t>(pick_row_)] : TPickLine{};
  ShowPanelTexts({pick ? SatangText(p.Price) : QString(), QStringLiteral("0"), QStringLiteral("0"),
                  FromCp874(p.ProUnit), pick ? TicksText(p.UnitPrice) : QString(),
                  pick ? TicksText(p.Discount) : QString()});
}

void Tcreditnote1::BitBtn3Click() {
  const bool listed =
      line_state_ == TEditState::kNormal && table4_->Active() && !table4_->IsEmpty();
  if (!ShownNoteChangeable(listed, kMsgCannotSave)) return;
  const int64_t auto_no = table4_->FieldByName("AUTO").AsLargeInt();
  // The line is read again from the database by its AUTO number, so editing starts from the stored
  // figures; if it has been deleted meanwhile, the clerk is told and the panel stays closed.
  const std::vector<TCreditLine> lines = core_->ReadLines(header_.InvNo);
  const auto stored = std::find_if(lines.begin(), lines.end(), [auto_no](const TCreditLine& l) {
    return l.Line.Auto == auto_no;
  });
  if (stored == lines.end()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
    return;
  }
  line_state_ = TEditState::kEdit;
  SetLamp(Shape3, TEditState::kEdit);
  line_ = *stored;
  line_.Line.InvNo = header_.InvNo;
  OpenPanel();
  MaskEdit2->setText(FromCp874(line_.InvRef));
  LoadPickList(line_.InvRef, false);
  MaskEdit1->setText(FromCp874(line_.Line.ProNo));
  // The credited line of that document; none when it is gone (the accept then refuses).
  pick_row_ = -1;
  // LoadPickList has just picked row 0, hence the reset and this search by product code. Without
  // them, editing the line of the third product would be saved against the first. If a product
  // occurs twice in the document, the first row wins.
  for (size_t i = 0; i < picks_.size(); ++i)
    if (Folded(picks_[i].ProNo) == Folded(line_.Line.ProNo)) {
      pick_row_ = static_cast<int>(i);
      break;
    }
  if (pick_row_ >= 0) DBGrid3->selectRow(pick_row_);
  if (ProductExists(*Database(), line_.Line.ProNo)) ShowPicture(line_.Line.ProNo);
  MaskEdit1->setReadOnly(true);
  // The stored quantity is negated for display: -30000, at four decimals, shows as a credited 3.
  ShowPanelTexts({SatangText(line_.OldTotal), TicksText(line_.ProSale),
                  TicksText(-line_.Line.Quantity), FromCp874(line_.Line.ProUnit),
                  TicksText(line_.Line.UnitPrice), TicksText(line_.Line.Discount)});
}

void Tcreditnote1::BitBtn2Click() {
  const bool listed =
      line_state_ == TEditState::kNormal && table4_->Active() && !table4_->IsEmpty();
  if (!ShownNoteChangeable(listed, kMsgCannotSave)) return;
  // Taken before the question is asked, so the line deleted is the one that was current at the
  // click.
  const int64_t auto_no = table4_->FieldByName("AUTO").AsLargeInt();
  const auto remove = [&] { core_->DeleteLine(auto_no, header_, Ui()); };
  // False leaves the screen as it is; lines and totals are read again only after a true answer.
  if (!DeleteAskedLine(core_->Document(), header_, remove)) return;
  OpenLines(header_.InvNo);
  RecalcTotals();
}

void Tcreditnote1::Button10Click() { LoadPickList(Cp(MaskEdit2), false); }

void Tcreditnote1::Button11Click() { LoadPickList(std::string(), true); }

void Tcreditnote1::RadioGroup1Click() {
  // Changes only the caption and the focus; the pick list is not filtered here.
  Label14->setText(RadioGroup1[0]->isChecked() ? QStringLiteral("รหัสสินค้า ")
                                               : QStringLiteral("ชื่อสินค้า "));
  MaskEdit1->setFocus();
}

void Tcreditnote1::DBGrid3CellClick() {
  const QModelIndex index = DBGrid3->currentIndex();
  if (!index.isValid()) return;
  TakePick(index.row());
}

void Tcreditnote1::TakePick(int row) {
  if (row < 0 || row >= static_cast<int>(picks_.size())) return;
  pick_row_ = row;
  const TPickLine& p = picks_[static_cast<size_t>(row)];
  MaskEdit2->setText(FromCp874(p.InvNo));
  MaskEdit1->setText(FromCp874(p.ProNo));
  Edit5->setText(SatangText(p.Price));
  // When editing, picking a row brings back the line's own figures as read, overwriting anything
  // typed since; only the old value in Edit5 comes from the picked row. When adding, the row
  // supplies the prices and the quantities return to 0.
  if (line_state_ == TEditState::kEdit) {
    Edit8->setText(TicksText(line_.ProSale));
    Edit15->setText(TicksText(-line_.Line.Quantity));
    Edit7->setText(FromCp874(line_.Line.ProUnit));
    Edit10->setText(TicksText(line_.Line.UnitPrice));
    Edit6->setText(TicksText(line_.Line.Discount));
  } else {
    Edit8->setText(QStringLiteral("0"));
    Edit15->setText(QStringLiteral("0"));
    Edit7->setText(FromCp874(p.ProUnit));
    Edit10->setText(TicksText(p.UnitPrice));
    Edit6->setText(TicksText(p.Discount));
  }
  ShowPicture(p.ProNo);
  Edit8->setFocus();
}

void Tcreditnote1::Button2Click() {
  if (line_state_ == TEditState::kNormal) return;
  SetLamp(Shape3, line_state_);
  // Every number first: a text that is no number is told and the panel stays with its texts.
  for (const QLineEdit* edit : {Edit5, Edit8, Edit15, Edit6, Edit10})
    if (!IsValidNumber(edit->text())) return;
  if (!LineFiguresAccepted(Edit15, QStringLiteral("จำนวนลดหนี้"), Edit6)) return;
  // The credited line as stored now: never saved against a line that is gone.
  std::optional<TPickLine> pick;
  if (pick_row_ >= 0 && pick_row_ < static_cast<int>(picks_.size())) {
    const TPickLine& p = picks_[static_cast<size_t>(pick_row_)];
    // Looked up by document and product, not taken from picks_, which may be out of date by now.
    pick = core_->FindPickLine(p.InvNo, p.ProNo);
  }
  if (!pick) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
    return;
  }
  // Works on a copy, so a refused save leaves line_ unchanged for the next try. Product, unit and
  // tax rate come from the row just read, not from the texts in MaskEdit1 or Edit7.
  TCreditLine line = line_;
  line.InvRef = pick->InvNo;
  line.Line.ProNo = pick->ProNo;
  line.Line.ProName = pick->ProName;
  line.Line.ProUnit = pick->ProUnit;
  line.Line.TaxRate = pick->TaxRate;
  line.Line.CutStock = pick->CutStock;
  line.Line.PBill = pick->InvDate;
  // Money is held at two decimals, quantities and unit price at four: 125.50 becomes 12550 satang,
  // and a quantity of 3 becomes 30000.
  line.OldTotal = Scaled(Edit5, 2);
  line.ProSale = Scaled(Edit8, 4);
  // The credited quantity is passed as typed, without the minus sign of the stored one;
  // Line.Quantity keeps its earlier value here.
  line.Credited = Scaled(Edit15, 4);
  line.Line.UnitPrice = Scaled(Edit10, 4);
  line.Line.Discount = Scaled(Edit6, 4);
  // Refused (another workstation in the way of every try, or the engine; or more credited than
  // the invoice has left): the panel keeps what was typed, for the clerk to save again or to
  // correct.
  const TSaveResult result = core_->SaveLine(line, line_state_, header_, Ui()).Result;
  if (result == TSaveResult::kLocked || result == TSaveResult::kNotEnough) return;
  // The header is read again so that header_ matches what is stored after the save; if it can't be
  // read, the old one is kept.
  if (std::optional<TDocumentHeader> saved = core_->Document().ReadHeader(header_.InvNo))
    header_ = std::move(*saved);
  OpenLines(header_.InvNo);
  RecalcTotals();
  ClosePanel();
}

void Tcreditnote1::Button1Click() {
  // Drops the typed texts without asking; nothing has been written before the accept.
  ClosePanel();
  DBGrid2->setFocus();
}

}  // namespace sdb::app
