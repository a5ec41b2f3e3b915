// The sales window's line editor, the earlier prices and the supervisor panel.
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
// The line editor
// ---------------------------------------------------------------------------------------------

void Tmobile::LineButtonsEnabled(bool enabled) {
  // The policy outranks the caller: with LinesFixed set the three buttons stay off even when true
  // is passed.
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->setEnabled(enabled && !policy_.LinesFixed);
}

// Starts an empty line, but only in the add state, so the caller must set line_state_ first.
// OpenLine(2) follows it to fill the boxes.
void Tmobile::PrepareNewLine() {
  SetLamp(LineLamp, line_state_);
  if (line_state_ != TLineState::kAdd) return;
  // Stays off until CloseLineEditor, so no document command runs while a line is open.
  Toolbar->setEnabled(false);
  PlaceLineEditor();
  LineEditor->show();
  LineEditor->raise();
  // The empty product code left by this reset is what stops Button2Click from saving before a
  // product is picked.
  line_ = TDocumentLine{};
  line_.InvNo = header_.InvNo;
  // Quantities are in ticks of four decimals, so this is 1.
  line_.Quantity = 10000;
  // Zero means there is no saved row whose quantity could count towards the stock figure.
  line_auto_ = 0;
  line_saved_qty_ = 0;
  MaskEdit1->setFocus();
}

void Tmobile::OpenProductList() {
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (ProductKinds[i]->isChecked()) kind = i;
  // The button's position is cast straight to the key, so the order of ProductKinds must match
  // TProductKey: code, name, group. With none checked the search is by code.
  app::OpenProductList(*products_, static_cast<TProductKey>(kind));
}

void Tmobile::ProductSearchKindClick() {
  static const char* const kLabels[3] = {"รหัสสินค้า ", "ชื่อสินค้า ", "กลุ่ม "};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (ProductKinds[i]->isChecked()) kind = i;
  LabelProduct->setText(QString::fromUtf8(kLabels[kind]));
  // The code is remembered before the list is reopened, because reopening loses the current row;
  // the Locate below returns to the same product if the new list has it.
  const std::string current = products_->Active() && !products_->IsEmpty()
                                  ? products_->FieldByName("PRO_NO").AsString()
                                  : std::string();
  OpenProductList();
  if (!current.empty()) products_->Locate("PRO_NO", {TSDBValue(current)}, {});
}

// Leaves product_ open on the row found. PickProduct, OpenLine and SaveLine go on reading its
// columns, so another call in between changes what they see.
bool Tmobile::ReadProduct(TProductKey key, const std::string& value) {
  OpenProductRow(*product_, key, value);
  return !product_->IsEmpty();
}

void Tmobile::ShowPicture(const std::string& pro_no) {
  const QString code = FromCp874(pro_no);
  const TRecordPicture picture = PictureOf(code);
  if (picture.Found)
    PictureCaption->clear();
  else
    PictureCaption->setText(QStringLiteral("ไม่พบรูป ..."));
  ShowImage(ProductPicture, picture.Image);
}

void Tmobile::ShowStock(const std::string& pro_no) {
  // The saved quantity of the edited line counts for the line only when it keeps its product.
  const bool own = line_state_ == TLineState::kEdit && pro_no == line_pro_no_before_;
  // The figure is kept as well as shown: Button2Click tests the quantity against stock_figure_, so
  // the clerk sees the number that decides.
  stock_figure_ = core_->StockFigure(pro_no, own ? line_auto_ : 0);
  const QString text = TicksText(stock_figure_);
  EditStock->setText(text);
  LabelStock->setText(QStringLiteral("คงเหลือ : ") + text);
}

void Tmobile::ApplyLineCaptions() {
  LabelQty->setText(QString::fromUtf8(CaptionsOf(mode_).QtyLabel));
  LabelPrice->setText(QString::fromUtf8(CaptionsOf(mode_).PriceLabel));
}

// Kind 1 loads the current saved line for editing. Any other kind sets up a new line and goes on
// only in the add state. Nothing is written to the database here.
void Tmobile::OpenLine(int kind) {
  PlaceLineEditor();
  LineEditor->show();
  LineEditor->raise();
  // Moving to another document now would leave the open line under the wrong header.
  // CloseLineEditor turns the navigator on again.
  Navigator->setEnabled(false);
  for (QPushButton* b : {SpeedButton5, BitBtn1, BitBtn2, BitBtn3, SpeedButton2})
    b->setEnabled(false);
  Button12->setEnabled(true);
  EarlierPanel->hide();
  // A list already open is kept, along with the clerk's search and current row.
  if (!products_->Active()) OpenProductList();
  ApplyLineCaptions();
  const bool by_name = ProductKinds[1]->isChecked();
  if (kind == 1) {
    // The current saved line.
    auto text = [this](const char* column) { return lines_->FieldByName(column).AsString(); };
    // Turns a number column into ticks: 12.5 becomes 125000.
    auto ticks = [this](const char* column) {
      return RoundToScale(lines_->FieldByName(column).AsFloat(), 4);
    };
    line_ = TDocumentLine{};
    line_.Auto = lines_->FieldByName("AUTO").AsInteger();
    line_.InvNo = text("INV_NO");
    line_.CustNo = text("CUST_NO");
    line_.ProNo = text("PRO_NO");
    line_.ProName = text("PRO_NAME");
    line_.ProGroup = text("PRO_GROUP");
    line_.Attrib = text("ATTRIB");
    line_.Attrib2 = text("ATTRIB2");
    line_.Quantity = ticks("PRO_QTY");
    line_.ProUnit = text("PRO_UNIT");
    line_.UnitPrice = ticks("UNIT_PRICE");
    line_.Earn = ticks("EARN");
    line_.WarnDate = text("WARN_DATE");
    line_.Discount = ticks("DISCOUNT");
    line_.VStatus = text("V_STATUS");
    line_.SPrice = ticks("S_PRICE");
    line_.FgBill = static_cast<int32_t>(lines_->FieldByName("FG_BILL").AsInteger());
    line_.PBill = text("P_BILL");
    line_.TaxRate = ticks("TAX_RATE");
    line_.CutStock = text("CUT_STOCK");
    line_.StkPost = static_cast<int32_t>(lines_->FieldByName("STK_POST").AsInteger());
    line_auto_ = line_.Auto;
    // PickProduct puts this quantity back when the same product is picked again.
    line_saved_qty_ = line_.Quantity;
    // The limit on lowering a quantity starts from the saved one; a new pick during the edit moves
    // it.
    lowering_reference_ = line_.Quantity;
    line_pro_no_before_ = line_.ProNo;
    qty_before_pick_ = TicksText(line_.Quantity);
    // Needs line_auto_ and line_pro_no_before_ set above, as they decide whether the line's own
    // saved quantity counts.
    ShowStock(line_.ProNo);
    EditQty->setText(TicksText(line_.Quantity));
    EditUnit->setText(FromCp874(line_.ProUnit));
    EditPrice->setText(TicksText(line_.UnitPrice));
    EditDiscount->setText(TicksText(line_.Discount));
    EditAttrib->setText(FromCp874(line_.Attrib));
    EditAttrib2->setText(FromCp874(line_.Attrib2));
    // The box shows what the search works on: the name when searching by name, otherwise the code,
    // even in a group search.
    MaskEdit1->setText(FromCp874(by_name ? line_.ProName : line_.ProNo));
    // The product field holds the line being edited now: the last save's notice leaves it.
    notice_clears_product_ = false;
    if (ReadProduct(by_name ? TProductKey::kName : TProductKey::kCode,
                    by_name ? line_.ProName : line_.ProNo)) {
      EditWarn->setText(FromCp874(product_->FieldByName("WARN_TERM").AsString()));
    }
    ShowPicture(line_.ProNo);
    // Brings the product list to this line's product, because Button12Click takes the earlier
    // prices for the list's current row.
    products_->Locate("PRO_NO", {TSDBValue(line_.ProNo)}, {});
    return;
  }
  if (line_state_ != TLineState::kAdd) return;
  Button2->setEnabled(true);
  DBGrid3->setEnabled(true);
  line_pro_no_before_.clear();
  // The list's current product only fills in unit, warning term, stock and picture as a preview.
  // It is not yet the line's product; that takes a pick.
  const bool row = products_->Active() && !products_->IsEmpty();
  const std::string pro_no = row ? products_->FieldByName("PRO_NO").AsString() : std::string();
  const bool found = row && ReadProduct(TProductKey::kCode, pro_no);
  EditQty->setText(QStringLiteral("1"));
  EditUnit->setText(found ? FromCp874(product_->FieldByName("PRO_UNIT").AsString()) : QString());
  EditPrice->setText(QStringLiteral("0"));
  EditDiscount->setText(QStringLiteral("0"));
  MaskEdit1->clear();
  EditAttrib->clear();
  EditAttrib2->clear();
  EditWarn->setText(found ? FromCp874(product_->FieldByName("WARN_TERM").AsString()) : QString());
  if (found) {
    ShowStock(pro_no);
    ShowPicture(pro_no);
  }
  MaskEdit1->setReadOnly(false);
  MaskEdit1->setFocus();
}

void Tmobile::MaskEdit1Enter() {
  EditStock->show();
  EditWarn->show();
  LabelStock->show();
  // Sales and purchases adjust stock, purchase orders do not; quotations keep the flag as it
  // is, and an unset flag gives their lines the mode's own stock code.
  if (mode_ >= 1 && mode_ <= 4) {
    adjust_stock_ = "1";
    SetLamp(StockLamp, QStringLiteral("blue"));
    StockLamp->setText(QStringLiteral(" ปรับ Stock สินค้า"));
  } else if (mode_ == 5) {
    adjust_stock_ = "0";
    SetLamp(StockLamp, QStringLiteral("green"));
    StockLamp->setText(QStringLiteral(" ยังไม่ปรับ Stock สินค้า"));
  }
  DBGrid3->setEnabled(true);
}

void Tmobile::MaskEdit1KeyPress() {
  // Enter in an empty box must not pick whatever product the list happens to stand on.
  if (MaskEdit1->text().isEmpty() || line_state_ == TLineState::kNormal) return;
  PickProduct(TPick::kFieldEnter);
}

void Tmobile::DBGrid3CellClick() {
  if (line_state_ == TLineState::kNormal) return;
  PickProduct(TPick::kListClick);
}

void Tmobile::DBGrid3KeyPress() {
  if (line_state_ == TLineState::kNormal) return;
  // Differs from a click in two ways: where prices go by level it takes the plain sale price, and
  // it moves the focus on to the next field.
  PickProduct(TPick::kListEnter);
}

// Finds a product code from the box or the list, reads that product into line_ and refills the
// boxes. Everything stays in memory until Button2Click saves it. If no product is found, line_ and
// the figures shown stay as they were.
void Tmobile::PickProduct(TPick how) {
  // The box now belongs to this line, so the notice of the last save must not clear it when its
  // timer runs out.
  notice_clears_product_ = false;
  static const char* const kColumns[3] = {"PRO_NO", "PRO_NAME", "PRO_GROUP"};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (ProductKinds[i]->isChecked()) kind = i;
  if (!products_->Active()) OpenProductList();
  std::string pro_no;
  if (how == TPick::kFieldEnter) {
    const std::string typed = Cp(MaskEdit1);
    // A match completes the box with the row's own text and takes the code from that row, so a
    // name or group search also ends in one product code.
    if (products_->Locate(kColumns[kind], {TSDBValue(typed)}, TLocateOptions{false, true})) {
      MaskEdit1->setText(FromCp874(products_->FieldByName(kColumns[kind]).AsString()));
      pro_no = products_->FieldByName("PRO_NO").AsString();
    } else if (kind == 0) {
      // A typed code missing from the list is still tried against the product table. An unmatched
      // name or group leaves pro_no empty and the pick ends below.
      pro_no = typed;
    }
  } else {
    if (products_->IsEmpty()) return;
    pro_no = products_->FieldByName("PRO_NO").AsString();
  }
  // Read before the box is refilled. If a saved 5 was changed to 3 and a product is picked again,
  // 3 becomes the lowering reference.
  qty_before_pick_ = EditQty->text();
  // Picking again while editing: the limit starts from the quantity shown before the pick.
  if (line_state_ == TLineState::kEdit)
    lowering_reference_ = TicksOr(qty_before_pick_, lowering_reference_);
  // The product is read by its code: a name or group shared by two products picks the row shown.
  if (pro_no.empty() || !ReadProduct(TProductKey::kCode, pro_no)) return;
  ShowPicture(pro_no);
  auto text = [this](const char* column) { return product_->FieldByName(column).AsString(); };
  line_.ProNo = text("PRO_NO");
  line_.ProName = text("PRO_NAME");
  line_.CutStock = text("CUT_STOCK");
  line_.ProGroup = text("PRO_GROUP");
  // Only "0" marks a product whose stock is not adjusted; an empty flag counts as adjusted.
  const bool counted = line_.CutStock != "0";
  SetLamp(StockLamp, counted ? QStringLiteral("blue") : QStringLiteral("white"));
  StockLamp->setText(counted ? QStringLiteral("  ปรับ Stock สินค้า")
                             : QStringLiteral("  ไม่ปรับ Stock สินค้า"));
  if (kind == 2) LabelProduct->setText(QStringLiteral("กลุ่ม ") + FromCp874(line_.ProGroup));
  // A new line starts at 1. In an edit, a line saved with 5 of one product gets its 5 back when
  // that product is picked again, but 0 for another product, so the clerk has to enter the
  // quantity.
  int64_t quantity = 10000;
  if (line_state_ == TLineState::kEdit)
    quantity = line_.ProNo == line_pro_no_before_ ? line_saved_qty_ : 0;
  TCurrency price;
  // The document's mode decides the price: by the party's level, the sale price or the buying
  // price. A price typed before the pick is replaced.
  switch (core_->Mode().Price) {
    case TUnitPriceRule::kByLevel:
      // Enter in the product list takes the sale price whatever the level.
      price = how == TPick::kListEnter
                  ? TCurrency::FromDouble(product_->FieldByName("PRO_SPRICE").AsFloat())
                  : PriceForLevel(price_level_);
      break;
    case TUnitPriceRule::kSalePrice:
      price = TCurrency::FromDouble(product_->FieldByName("PRO_SPRICE").AsFloat());
      break;
    case TUnitPriceRule::kBuyPrice:
      price = TCurrency::FromDouble(product_->FieldByName("PRO_BPRICE").AsFloat());
      break;
  }
  // line_.ProNo must already be the new product, since the figure is compared with the product the
  // line had before.
  ShowStock(line_.ProNo);
  EditQty->setText(TicksText(quantity));
  EditUnit->setText(FromCp874(text("PRO_UNIT")));
  EditPrice->setText(TicksText(price.Ticks));
  EditDiscount->setText(QStringLiteral("0"));
  MaskEdit1->setText(FromCp874(kind == 0 ? line_.ProNo : line_.ProName));
  EditWarn->setText(FromCp874(text("WARN_TERM")));
  // After a code the product is settled and the focus moves on. A name or group may fit several
  // products, so the focus goes to the list to choose. A click leaves the focus alone.
  if (how == TPick::kFieldEnter)
    (kind == 0 ? static_cast<QWidget*>(EditAttrib) : DBGrid3)->setFocus();
  else if (how == TPick::kListEnter)
    EditAttrib->setFocus();
}

// Completes line_ from the boxes and lets the core save it. Button2Click has already checked that
// the boxes hold numbers. On refusal it returns false and last_line_result_ tells why.
bool Tmobile::SaveLine() {
  // An edited line takes the product's flag as it is on file now, not the one saved with the line.
  // Without a product row the line's own flag stays.
  line_.CutStock = product_->Active() && !product_->IsEmpty()
                       ? product_->FieldByName("CUT_STOCK").AsString()
                       : line_.CutStock;
  line_.Quantity = TicksOf(EditQty->text());
  line_.ProUnit = Cp(EditUnit);
  const QString today = DateToThaiText(ToDateTimeValue(AppServices().Clock->Now()));
  // The warning term counts from today by the clock, not from the document's date, so saving an
  // old line again moves its date.
  line_.WarnDate = ToCp874(TermEndDate(today, EditWarn->text()));
  line_.UnitPrice = TicksOf(EditPrice->text());
  line_.Discount = TicksOf(EditDiscount->text());
  if (product_->Active() && !product_->IsEmpty())
    line_.TaxRate = RoundToScale(product_->FieldByName("TAX_RATE").AsFloat(), 4);
  line_.Attrib = Cp(EditAttrib);
  line_.Attrib2 = Cp(EditAttrib2);
  line_.CustNo = party_->Code.empty() ? header_.CustNo : party_->Code;
  // Only an edit has an earlier quantity to compare with; an added line passes none.
  std::optional<int64_t> reference;
  if (line_state_ == TLineState::kEdit) reference = lowering_reference_;
  // Refused for the stock read inside the save, the editor shows that figure with the message.
  TDocumentUi ui = Ui();
  // The lambda takes its own copy of the original Show before the assignment replaces it; calling
  // ui.Show inside would call the lambda itself.
  ui.Show = [this, show = ui.Show](std::string_view message) {
    if (message == kMsgNotEnoughStock) ShowStock(line_.ProNo);
    show(message);
  };
  const TSaveOutcome outcome =
      core_->SaveLine(line_, line_state_, header_, adjust_stock_, ui, reference);
  last_line_result_ = outcome.Result;
  if (!outcome.ok()) return false;
  // The header is read back so that header_ holds what is on file after the save. If it cannot be
  // read, the old one stays.
  if (std::optional<TDocumentHeader> saved = core_->ReadHeader(header_.InvNo))
    header_ = std::move(*saved);
  ShowNotice();
  return true;
}

void Tmobile::ShowNotice() {
  // The panel lies over the page outside its layout: sized to show its message whole.
  NoticePanel->adjustSize();
  NoticePanel->show();
  NoticePanel->raise();
  notice_clears_product_ = true;
  // Starting a running timer begins its time again, so a second save soon after the first keeps
  // the notice up for the full time.
  NoticeTimer->start();
}

// Ends the notice. PickProduct, and opening a saved line, drop the flag beforehand, which is how a
// product entered in the meantime survives.
void Tmobile::NoticeTimerFired() {
  NoticePanel->hide();
  // A code typed or scanned after the line was saved belongs to the next line: kept.
  if (notice_clears_product_) MaskEdit1->clear();
  notice_clears_product_ = false;
  // Stopped by hand, so the timer fires once for each notice.
  NoticeTimer->stop();
}

// Saves the line in the editor: first the checks on the numbers, then the stock, then SaveLine.
// Each check that fails returns with the editor still open and the typed values kept.
void Tmobile::Button2Click() {
  if (line_state_ == TLineState::kNormal) return;
  SetLamp(LineLamp, line_state_ == TLineState::kAdd ? TEditState::kAdd : TEditState::kEdit);
  // The numbers first: the limit is compared on them.
  for (const QString& text :
       {EditQty->text(), EditStock->text(), EditDiscount->text(), EditPrice->text()})
    if (!IsValidNumber(text)) return;
  if (!LineFiguresAccepted(EditQty, LabelQty->text(), EditDiscount)) return;
  if (line_.ProNo.empty()) return;  // no product picked
  const int64_t quantity = TicksOf(EditQty->text());
  // Captures by reference, so the second call below tests the stock figure that ShowStock has just
  // renewed.
  const auto allowed = [&] {
    // The lowering test applies only to edited lines, and only in modes that have the limit. The
    // general quantity test must pass as well.
    const bool lowering_refused =
        core_->Mode().LoweringLimit && line_state_ == TLineState::kEdit &&
        !LoweringAllowed(line_.CutStock, quantity, lowering_reference_, stock_figure_);
    return !lowering_refused &&
           QuantityAllowed(core_->Mode(), line_.CutStock, quantity, stock_figure_);
  };
  // The figure shown was read when the product was picked, and another workstation may have
  // sold or received since: a refusal rests on the figure read again, which the editor shows.
  if (!allowed()) {
    ShowStock(line_.ProNo);
    if (!allowed()) {
      AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotEnoughStock));
      return;
    }
  }
  const bool saved = SaveLine();
  // Refused, the message shown: the editor keeps what was typed, for the clerk to save again.
  if (!saved && last_line_result_ == TSaveResult::kLocked) return;
  if (!saved && last_line_result_ == TSaveResult::kNotEnough) return;
  if (!saved && last_line_result_ == TSaveResult::kMissing) {
    // Another workstation deleted the document: the list shows what is on file now.
    OpenDocumentList();
    MasterDataChange();
    return;
  }
  RecalcTotals();
  OpenLines(header_.InvNo);
  // After an added line the editor goes straight to the next empty one, so lines can be entered in
  // a row until the clerk closes it. An edit ends with its one line.
  if (line_state_ == TLineState::kAdd) {
    PrepareNewLine();
    OpenLine(2);
    return;
  }
  CloseLineEditor();
}

// Saves nothing: what was typed is dropped. It undoes what PrepareNewLine, OpenLine and
// BitBtn3Click switched off, so each way out of the editor should pass through here.
void Tmobile::CloseLineEditor() {
  // With the state back to normal, the pick and save handlers return at once.
  line_state_ = TLineState::kNormal;
  SetLamp(LineLamp, TEditState::kNormal);
  LineEditor->hide();
  EarlierPanel->hide();
  Toolbar->setEnabled(true);
  Navigator->setEnabled(true);
  for (QPushButton* b :
       {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, PrintButtons[0]})
    b->setEnabled(true);
  // Goes through LineButtonsEnabled, so a policy of fixed lines still keeps these buttons off.
  LineButtonsEnabled(true);
}

void Tmobile::Button1Click() {
  CloseLineEditor();
  LineGrid->setFocus();
}

// Does not wait for the supervisor: it opens the panel and returns false, and the clerk presses
// the line button again once the right is given.
bool Tmobile::NeedRightOrPanel() {
  if (may_change_lines_) return true;
  OpenSupervisorPanel();
  return false;
}

void Tmobile::BitBtn1Click() {
  // Lines need a document already saved, so a header still being added or edited takes none.
  // Unlike editing and deleting, adding asks for no supervisor.
  if (state_ != TEditState::kNormal || header_.InvNo.empty()) return;
  line_state_ = TLineState::kAdd;
  PrepareNewLine();
  sum_before_line_ = header_.SumTotal;
  OpenLine(2);
}

void Tmobile::BitBtn3Click() {
  if (!NeedRightOrPanel()) return;
  sum_before_line_ = header_.SumTotal;
  // SumTotal is in satang and is shown in baht without trailing zeros: 12350 appears as 123.5.
  if (policy_.SumBeforeLineEdit)
    AppServices().Dialogs.Info(
        QString::number(static_cast<double>(sum_before_line_) / 100, 'g', 15));
  if (!HasLines()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoLineToEdit));
    return;
  }
  // Set before OpenLine, because ShowStock counts the line's saved quantity only in the edit
  // state.
  line_state_ = TLineState::kEdit;
  SetLamp(LineLamp, TEditState::kEdit);
  Toolbar->setEnabled(false);
  OpenLine(1);
}

void Tmobile::BitBtn2Click() {
  if (!NeedRightOrPanel()) return;
  if (!HasLines()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoLineToDelete));
    return;
  }
  // The row's number is taken before the question is asked, so the delete names that line and not
  // whichever is current later.
  const int64_t auto_no = lines_->FieldByName("AUTO").AsInteger();
  if (!DeleteAskedLine(*core_, header_, [&] { core_->DeleteLine(auto_no, header_, Ui()); })) return;
  OpenLines(header_.InvNo);
  RecalcTotals();
  // Copied first, since header_ may change while the list is reopened; the copy brings the list
  // back to the same document.
  const std::string inv_no = header_.InvNo;
  OpenDocumentList();
  list_->Locate("INV_NO", {TSDBValue(inv_no)}, {});
  MasterDataChange();
}

// ---------------------------------------------------------------------------------------------
// Earlier prices
// ---------------------------------------------------------------------------------------------

void Tmobile::Button12Click() {
  // The save and cancel buttons stay hidden while the earlier prices are open; Button13Click shows
  // them again.
  Button2->hide();
  Button1->hide();
  // The model lets go of its data before the query is opened anew and gets it back afterwards, so
  // the grid does not read it halfway.
  earlier_model_->SetDataSource(nullptr);
  const std::string pro_no = products_->Active() && !products_->IsEmpty()
                                 ? products_->FieldByName("PRO_NO").AsString()
                                 : line_.ProNo;
  // The prices are those of this product for the party shown, from the line table of the
  // document's own mode.
  OpenEarlierPrices(*earlier_, core_->Mode().LineTable, pro_no, party_->Code);
  earlier_model_->SetDataSource(earlier_source_);
  earlier_model_->SetHeader(0, QStringLiteral("ราคาเดิม"));
  Button14->setEnabled(!earlier_->IsEmpty());
  EarlierPanel->show();
  // The editor was placed for what it showed before: it grows to show the prices as well.
  PlaceLineEditor();
}

void Tmobile::Button14Click() {
  // The first column of the current row is the price: 12.5 becomes 125000 ticks and then text.
  // Only the box changes; the line still has to be saved.
  if (earlier_->Active() && !earlier_->IsEmpty())
    EditPrice->setText(TicksText(RoundToScale(earlier_->Fields(0).AsFloat(), 4)));
  Button13Click();
}

void Tmobile::Button13Click() {
  // Detached before the query closes, so the grid is not left reading a closed one.
  earlier_model_->SetDataSource(nullptr);
  earlier_->Close();
  EarlierPanel->hide();
  Button2->show();
  Button1->show();
}

// ---------------------------------------------------------------------------------------------
// Supervisor
// ---------------------------------------------------------------------------------------------

void Tmobile::OpenSupervisorPanel() {
  // Puts the panel back to asking, with empty boxes, whatever it showed the last time.
  SupervisorUser->clear();
  SupervisorPassword->clear();
  SupervisorUser->show();
  SupervisorPassword->show();
  Button16->show();
  RevokeButton->hide();
  // Sized after the fields are shown and hidden, so that it fits what is now visible.
  SupervisorPanel->adjustSize();
  SupervisorPanel->move(44, 134);
  SupervisorPanel->show();
  SupervisorPanel->raise();
  SupervisorUser->setFocus();
}

void Tmobile::Button16Click() {
  const QString user = SupervisorUser->text();
  const std::string typed = SupervisorPassword->text().toStdString();
  // Emptied as soon as it is read, so the password does not stay in the box whether the right is
  // given or not.
  SupervisorPassword->clear();
  bool granted = false;
  // A name that code page 874 cannot hold is not looked up, because its converted form would not
  // be the name typed.
  if (!FirstUnmappable(user)) {
    const std::optional<TUserRow> row = ReadUser(*Database(), ToCp874(user));
    // The order matters: the row is only read once it is known to exist, and the password is
    // checked last.
    granted = row && LevelUpTo(row->Level, 3) && VerifyPassword(row->PasswordHash, typed);
  }
  // An unknown user, too low a right and a wrong password give the same message, so the answer
  // does not tell which one it was.
  if (!granted) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoSupervisor));
    SupervisorUser->setFocus();
    return;
  }
  // The right is not tied to one line: it serves further edits and deletes until it is taken back.
  may_change_lines_ = true;
  SupervisorUser->hide();
  SupervisorPassword->hide();
  Button16->hide();
  RevokeButton->show();
}

// Closing the panel also takes the right back, so the panel stays open for as long as lines are to
// be changed.
void Tmobile::SupervisorQuitClick() { RevokeClick(); }

void Tmobile::RevokeClick() {
  may_change_lines_ = false;
  SupervisorPanel->hide();
}

}  // namespace sdb::app
