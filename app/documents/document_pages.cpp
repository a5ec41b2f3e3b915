#include "app/documents/document_pages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/documents/core/document_numbering.h"
#include "app/documents/document_window_messages.h"
#include "app/members/account_ledger.h"
#include "app/platform/app_services.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

TDocumentUi DialogsUi() {
  auto text = [](std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<int>(t.size()));
  };
  TDocumentUi ui;
  ui.Show = [text](std::string_view message) { AppServices().Dialogs.Info(text(message)); };
  ui.Notice = ui.Show;
  ui.AskFirstNumber = []() -> std::optional<std::string> {
    const std::optional<QString> answer = AppServices().Dialogs.InputQuery(
        QString::fromUtf8(kFirstNumberTitle), QString::fromUtf8(kFirstNumberPrompt),
        QString::fromUtf8(kFirstNumberDefault));
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  ui.Confirm = [text](std::string_view question) {
    return AppServices().Dialogs.Confirm(text(question));
  };
  return ui;
}

void SetLamp(QLabel* lamp, const QString& colour) {
  lamp->setProperty("lamp", colour);
  lamp->setStyleSheet(QStringLiteral("background-color: %1").arg(colour));
}

void SetLamp(QLabel* lamp, TEditState state) {
  static const char* const kColours[3] = {"yellow", "blue", "green"};
  SetLamp(lamp, QString::fromLatin1(kColours[state == TEditState::kNormal ? 0
                                             : state == TEditState::kAdd  ? 1
                                                                          : 2]));
}

QString AmountText(const TSDBField& field) {
  return QString::fromStdString(FormatSatang("###,###,##0.00", SatangFromDouble(field.AsFloat())));
}

TDatasetTableModel* ShowColumns(QTableView* view, const TGridColumns& columns, QObject* owner) {
  auto* model = new TDatasetTableModel(nullptr, {}, owner);
  model->SetColumns(columns);
  ShowGrid(*view, *model);
  return model;
}

TPartyFields AddPartyFields(QWidget* page, QGridLayout* grid, int& row,
                            const TPartyFieldNames& names) {
  TPartyFields f{};
  QLineEdit** fields[8] = {&f.Code, &f.Name, &f.Add1, &f.Add2, &f.Add4, &f.Zip, &f.Tel, &f.Fax};
  for (size_t i = 0; i < 8; ++i) *fields[i] = MakeEdit(page, names.Fields[i]);
  f.Code->setMaxLength(13);
  f.CodeLabel = MakeLabel(page, names.CodeLabel);
  f.NameLabel = MakeLabel(page, names.NameLabel);
  grid->addWidget(f.CodeLabel, row, 0);
  f.CodeRow = row;
  grid->addWidget(f.Code, row++, 1);
  grid->addWidget(f.NameLabel, row, 0);
  grid->addWidget(f.Name, row++, 1);
  const char* const captions[6] = {"ที่อยู่", "", "จังหวัด", "รหัสไปรษณีย์", "โทร.", "FAX"};
  for (size_t i = 0; i < 6; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), page), row, 0);
    grid->addWidget(*fields[i + 2], row++, 1);
  }
  // Enter moves from the name down the address to the fax.
  for (size_t i = 1; i + 1 < 8; ++i) {
    QLineEdit* next = *fields[i + 1];
    QObject::connect(*fields[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
  }
  return f;
}

void ShowPartyFields(const std::array<QLineEdit*, 8>& fields, const TPartyRow& party) {
  const std::string* texts[8] = {&party.Code, &party.Name, &party.Add1, &party.Add2,
                                 &party.Add4, &party.Zip,  &party.Tel,  &party.Fax};
  for (size_t i = 0; i < 8; ++i) fields[i]->setText(FromCp874(*texts[i]));
}

void ShowStaffName(QComboBox* box, const std::string& sale_name) {
  const QString name = FromCp874(sale_name);
  if (name.isEmpty()) return;
  const int index = box->findText(name);
  if (index >= 0)
    box->setCurrentIndex(index);
  else
    box->setEditText(name);
}

QString BillDiscountText(const TDocumentHeader& header, TEditState state) {
  return QString::fromStdString(
      FormatSatang("0.00", state == TEditState::kNormal ? header.Discount : header.CustDisc));
}

std::string StoredTime(const QDateTime& now) {
  return PadTime8(QString::fromStdString(TimeToStr(ToDateTimeValue(now)))).toStdString();
}

THeaderSaveContext SaveContextAt(TEditState state, const QDateTime& now) {
  THeaderSaveContext context;
  context.State = state;
  context.InvTime = StoredTime(now);
  return context;
}

TPageStack AddPageStack(QWidget* window, QVBoxLayout* layout, const char* main_page_name) {
  TPageStack stack{};
  stack.Pages = new QStackedWidget(window);
  stack.Pages->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(stack.Pages);
  stack.MainPage = new QWidget(stack.Pages);
  stack.MainPage->setObjectName(QString::fromLatin1(main_page_name));
  stack.Main = new QVBoxLayout(stack.MainPage);
  return stack;
}

TSearchPanel* AddDocumentSearchPage(QStackedWidget* pages, const TDocumentSearchLook& look) {
  auto* page = new TSearchPanel(
      {.Name = look.PageName,
       .ByCaption = QStringLiteral("  ค้นหาโดย  "),
       .Kinds = {QStringLiteral("เลขใบสำคัญ"), QStringLiteral("วันที่"), QStringLiteral("ชื่อ")},
       .Shape = TSearchKindsShape::kRadioColumn,
       .EntryName = look.EditName,
       .GridName = look.GridName,
       .Columns = {{"INV_NO", QStringLiteral("เลขใบสำคัญ")},
                   {"INV_DATE", QStringLiteral("วันที่")},
                   {"CUST_NAME", QString::fromUtf8(look.NameHeader)}},
       .Buttons = {{"Button6", QStringLiteral("กลับรายการหลัก")}}},
      nullptr, pages);
  page->SetKind(0);
  if (look.HeadingName != nullptr)
    static_cast<QBoxLayout*>(page->layout())->insertWidget(0, MakeLabel(page, look.HeadingName));
  pages->addWidget(page);
  return page;
}

QLabel* SearchHeading(TSearchPanel* page) {
  QLayoutItem* first = page->layout()->itemAt(0);
  auto* heading = first != nullptr ? qobject_cast<QLabel*>(first->widget()) : nullptr;
  return heading != nullptr && !heading->objectName().isEmpty() ? heading : nullptr;
}

TSearchPanel* AddPartySearchPage(QStackedWidget* pages, const TPartySearchLook& look) {
  const auto caption = [&look](const char* text) {
    return look.Captions ? QString::fromUtf8(text) : QString();
  };
  auto* page = new TSearchPanel(
      {.Name = look.PageName,
       .ByCaption = caption("ค้นหาโดย"),
       .Kinds = {QStringLiteral("รหัส"), QStringLiteral("ชื่อ")},
       .Shape = TSearchKindsShape::kRadioColumn,
       .EntryName = look.EditName,
       .GridName = look.GridName,
       .Columns = {{"CUST_NO", caption("รหัส")}, {"CUST_NAME", caption("ชื่อ")}},
       .Buttons = {{"Button7", QStringLiteral("ใช้ข้อมูลนี้")}, {"Button3", QStringLiteral("ยกเลิก")}},
       .ButtonsStacked = !look.ButtonsInRow},
      nullptr, pages);
  if (look.ByNameChecked) page->SetKind(1);
  QObject::connect(page, &TSearchPanel::kindChosen, page, [page] { page->ClearEntry(); });
  pages->addWidget(page);
  return page;
}

void ShowPage(const TPageFrame& frame, QWidget* page) {
  frame.Toolbar->hide();
  frame.Pages->setCurrentWidget(page);
}

void ShowMainPage(const TPageFrame& frame) {
  frame.Pages->setCurrentWidget(frame.MainPage);
  frame.Toolbar->show();
}

void OpenPartySearch(const TPageFrame& frame, TSearchPanel* page, TSDBQuery& parties,
                     TPartyTable table) {
  OpenPartyList(parties, table);
  ShowPage(frame, page);
  page->ClearEntry();
}

void PartySearchEntered(TSearchPanel* page, TSDBQuery& parties) {
  if (!parties.Active()) return;
  LocateTypedParty(parties, page->Entry(), page->Kind() == 0);
  page->Button(0)->setFocus();
}

bool TakeSearchedParty(const TPageFrame& frame, TSearchPanel* page, QLineEdit* code,
                       const std::function<bool(const std::string&, bool by_name)>& read) {
  ShowMainPage(frame);
  // By name the text goes to LIKE as typed, as a parameter.
  if (read(ToCp874(page->Entry()->text()), page->Kind() != 0)) return true;
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgPartyNotFound));
  code->clear();
  code->setFocus();
  return false;
}

void FillStaffBox(TSDBQuery& staff, const char* sql, QComboBox* box) {
  staff.Close();
  staff.SetSQL(sql);
  staff.Open();
  box->clear();
  for (staff.First(); !staff.Eof(); staff.Next())
    box->addItem(FromCp874(staff.FieldByName("SALE_NAME").AsString()));
  if (box->count() > 0) box->setCurrentIndex(0);
}

TDocumentHeader HeaderToSave(TDocumentHeader header, const TPartyRow& party,
                             const THeaderTyped& typed) {
  header.CustNo = party.Code;
  header.CustName = party.Name;
  header.CustCard = party.Card;
  header.CustBirth = party.Birth;
  header.SaleNo = typed.SaleNo;
  header.SaleName = ToCp874(typed.Staff->currentText());
  header.RefOrder = ToCp874(typed.Ref->text());
  header.CustCre = ToCp874(typed.Term);
  header.CustDisc = typed.BillDiscount;
  header.InvDate = ToCp874(typed.Date->text());
  header.DueDate = ToCp874(DueDateFromTerm(typed.Date->text(), typed.Term));
  return header;
}

bool IsWholeThaiDate(const QString& text) {
  try {
    return IsValidThaiDate(text);
  } catch (const std::exception&) {
    return false;
  }
}

void LocateTypedParty(TSDBQuery& parties, QLineEdit* edit, bool by_code) {
  if (!parties.Active()) return;
  const std::string text = ToCp874(edit->text());
  const bool found =
      by_code ? parties.Locate("CUST_NO", {TSDBValue(text)}, TLocateOptions{true, false})
              : parties.Locate("CUST_NAME", {TSDBValue(text)}, TLocateOptions{false, true});
  if (found)
    edit->setText(FromCp874(parties.FieldByName(by_code ? "CUST_NO" : "CUST_NAME").AsString()));
}

}  // namespace sdb::app
