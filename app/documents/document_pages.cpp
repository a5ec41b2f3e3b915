/*
 * Builds the screen parts that the sales and credit-note windows have in common and moves values
 * between their fields and the document header. A window first makes its toolbar and page frame,
 * then adds header columns and search pages; the frame it gets back is what later switches pages
 * and hides or shows the toolbar. The room for a field or grid column comes from one table of
 * sample texts, so a kind of value is measured alike in forms and grids. Stored text is CP874 and
 * is converted where it enters or leaves a widget. Apart from constant tables nothing is kept
 * here: callers pass in widgets, queries and row counters.
 */
#include "app/documents/document_pages.h"

#include <QAbstractSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/documents/core/document_numbering.h"
#include "app/documents/document_window_messages.h"
#include "app/members/account_ledger.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// Each callback holds its own copy of the text converter, so the returned set stays usable after
// this function ends. Messages arrive as UTF-8 views and become a QString before the dialog opens.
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
    // A cancelled dialog gives no value, which the caller can tell from an empty answer that was
    // confirmed.
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  ui.Confirm = [text](std::string_view question) {
    return AppServices().Dialogs.Confirm(text(question));
  };
  return ui;
}

// The colour is also kept as a property, so it can be read back without taking the style sheet
// apart.
void SetLamp(QLabel* lamp, const QString& colour) {
  lamp->setProperty("lamp", colour);
  lamp->setStyleSheet(QStringLiteral("background-color: %1").arg(colour));
}

// Yellow stands for the normal state and blue for adding; whatever else the state may be gives
// green.
void SetLamp(QLabel* lamp, TEditState state) {
  static const char* const kColours[3] = {"yellow", "blue", "green"};
  SetLamp(lamp, QString::fromLatin1(kColours[state == TEditState::kNormal ? 0
                                             : state == TEditState::kAdd  ? 1
                                                                          : 2]));
}

// The value is turned into whole satang before it is formatted: 1234.5 becomes 123450 and shows as
// 1,234.50.
QString AmountText(const TSDBField& field) {
  return QString::fromStdString(FormatSatang("###,###,##0.00", SatangFromDouble(field.AsFloat())));
}

// The model starts without a data source; the caller sets one on the returned pointer when the
// rows are to appear. A Qt view does not own its model, which is why the owner is passed
// separately.
TDatasetTableModel* ShowColumns(QTableView* view, const TGridColumns& columns, QObject* owner) {
  auto* model = new TDatasetTableModel(nullptr, {}, owner);
  model->SetColumns(columns);
  ShowGrid(*view, *model);
  return model;
}

// The widest value of each kind, as THeld lists them.
QString WidestHeld(THeld held) {
  // Names have no widest value, so a row of one ordinary Thai letter stands in for them.
  const auto thai = [](int count) { return QString(count, QChar(0x0E01)); };  // ก
  switch (held) {
    case THeld::kDocumentNumber:
      // W is among the widest letters, so the sample has room for four wide letters and seven
      // digits.
      return QStringLiteral("WWWW0000000");
    case THeld::kDate:
      return QStringLiteral("00/00/0000");
    case THeld::kPartyCode:
      // Thirteen digits, the same length that AddPartyFields allows in the code field.
      return QString(13, QLatin1Char('0'));
    case THeld::kPartyName:
      return thai(40);
    case THeld::kProvince:
      return thai(20);
    case THeld::kPostcode:
      return QStringLiteral("00000");
    case THeld::kPhone:
      return QStringLiteral("000-000-0000");
    case THeld::kStaffName:
      return thai(20);
    case THeld::kReference:
      return thai(20);
    case THeld::kTerm:
      return QStringLiteral("120 ว.");
    case THeld::kAmount:
      return QStringLiteral("-00,000,000.00");
    case THeld::kMemberType:
      return QStringLiteral("สมาชิกประเภท ") + thai(20);
    case THeld::kProductCode:
      return QString(13, QLatin1Char('0'));
    case THeld::kProductName:
      return thai(40);
    case THeld::kProductGroup:
      return QStringLiteral("WWWWW");
    case THeld::kQuantity:
      return QStringLiteral("-000,000.00");
    case THeld::kUnit:
      return thai(10);
    case THeld::kPercent:
      return QStringLiteral("100.00");
    case THeld::kDetail:
      return thai(20);
    case THeld::kBillNumber:
      return QString(19, QLatin1Char('0'));
    case THeld::kFlag:
      return QStringLiteral("0");
  }
  // Reached only by a value that no case names; the empty text then asks for no width. As there is
  // no default case, a compiler can warn when a new kind lacks its sample.
  return {};
}

// Only product and party names are marked to take the rest; other kinds ask just for the room of
// their sample.
TColumnRoom RoomToHold(THeld held) {
  return {.Widest = WidestHeld(held),
          .Rest = held == THeld::kProductName || held == THeld::kPartyName};
}

TGridColumn HeldColumn(const char* field, const QString& header, THeld held,
                       TDatasetTableModel::TFormatter format) {
  return {QString::fromLatin1(field), header, std::move(format), RoomToHold(held)};
}

// The list is moved into the callback, so it lives as long as the callback does. A column past its
// end gets an empty TColumnRoom: with four kinds given, column 4 does, instead of reading outside
// the list.
void HoldGridColumns(QTableView* view, std::vector<THeld> held) {
  HoldColumns(*view, [held = std::move(held)](int column) {
    return column < static_cast<int>(held.size()) ? RoomToHold(held[column]) : TColumnRoom{};
  });
}

// Measures the sample text in the field's own font, then adds what this type of widget draws
// around it. Font, frame and margins must therefore be set before the call, as a later change is
// not measured again. A widget of none of the types below gets the bare text width.
int WidthToHold(const QWidget* field, THeld held) {
  const QString text = WidestHeld(held);
  const QFontMetrics metrics = field->fontMetrics();
  const int advance = metrics.horizontalAdvance(text);
  QStyle* style = field->style();
  if (const auto* edit = qobject_cast<const QLineEdit*>(field)) {
    // As QLineEdit asks its style for its size: the text, Qt's 2 px either side, the text
    // margins, then the frame the style draws.
    QStyleOptionFrame option;
    option.initFrom(edit);
    // A field without a frame passes a width of 0, so no room is asked for a border that is not
    // drawn.
    option.lineWidth =
        edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit->textMargins();
    const QSize text_size(advance + 2 * 2 + margins.left() + margins.right(), metrics.height());
    return style->sizeFromContents(QStyle::CT_LineEdit, &option, text_size, edit).width();
  }
  if (const auto* box = qobject_cast<const QComboBox*>(field)) {
    // As QComboBox asks its style for its size: the text with a little room either side, then
    // the frame and the arrow.
    QStyleOptionComboBox option;
    option.initFrom(box);
    // A style may size an editable box differently from a plain one, so setEditable has to come
    // before the measuring.
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    return style
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(advance + 2 * 2, metrics.height()),
                           box)
        .width();
  }
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field)) {
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.frame = spin->hasFrame();
    option.buttonSymbols = spin->buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    // The up and down buttons are named only when the box shows them; otherwise the style could
    // count room for arrows that are absent.
    if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons)
      option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    return style
        ->sizeFromContents(QStyle::CT_SpinBox, &option,
                           QSize(advance + 2 * 2 + 4, metrics.height()), spin)
        .width();
  }
  // A label needs no help from the style: with a text of 80, a margin of 3 and a frame of 1 the
  // width is 80 + 6 + 2 = 88.
  if (const auto* label = qobject_cast<const QLabel*>(field))
    return advance + 2 * label->margin() + 2 * label->frameWidth();
  return advance;
}

// Staff names and member types get a fixed width, so a long entry cannot widen the column. Other
// fields get a minimum and may still grow with the layout. That minimum is never lowered: if 90 is
// needed and 120 is already set, 120 stays.
void HoldRoomFor(QWidget* field, THeld held) {
  const int width = WidthToHold(field, held);
  if (held == THeld::kStaffName || held == THeld::kMemberType) {
    field->setFixedWidth(width);
    return;
  }
  field->setMinimumWidth(std::max(width, field->minimumWidth()));
}

// The layouts are made without a parent and pass to their owner through addLayout. The shares are
// 4, 3 and 2, so of 900 pixels the columns get about 400, 300 and 200, as long as their minimum
// widths allow it.
THeaderColumns AddHeaderColumns(QVBoxLayout* main) {
  THeaderColumns columns{new QHBoxLayout, new QGridLayout, new QGridLayout, new QGridLayout};
  // The party's column takes the larger share of what the workspace gives beyond the fields'
  // room: its name and address are the longest texts.
  columns.Row->addLayout(columns.Party, 4);
  columns.Row->addLayout(columns.Side, 3);
  columns.Row->addLayout(columns.Totals, 2);
  main->addLayout(columns.Row);
  return columns;
}

// Fills columns 0 to 3 of one row, and only the last call moves the row on. AddPartyFields spans
// its long fields over columns 1 to 3 to line up with this row.
void AddNumberAndDate(QWidget* page, QGridLayout* party, int& row, QLineEdit* number,
                      QLineEdit* date) {
  HoldRoomFor(number, THeld::kDocumentNumber);
  HoldRoomFor(date, THeld::kDate);
  party->addWidget(new QLabel(QStringLiteral("ใบสำคัญเลขที่"), page), row, 0);
  party->addWidget(number, row, 1);
  party->addWidget(new QLabel(QStringLiteral("วันที่"), page), row, 2);
  party->addWidget(date, row++, 3);
}

void AddSideField(QGridLayout* side, int& row, QLabel* caption, QWidget* field, THeld held) {
  HoldRoomFor(field, held);
  side->addWidget(caption, row, 0);
  side->addWidget(field, row++, 1);
}

// For captions that the window need not keep: makes the label and hands over to the overload
// above.
void AddSideField(QWidget* page, QGridLayout* side, int& row, const QString& caption,
                  QWidget* field, THeld held) {
  AddSideField(side, row, new QLabel(caption, page), field, held);
}

// The first eight names go with the fields, in the order code, name, two address lines, province,
// postcode, telephone and fax; the last two name the caption labels. ShowPartyFields relies on the
// same field order. On return row is the first free row, and the result is the row of the code,
// whose columns 2 and 3 stay empty for the caller's use.
int AddPartyFields(QWidget* page, QGridLayout* grid, int& row,
                   const std::array<const char*, 10>& names,
                   const std::array<QLineEdit**, 8>& fields,
                   const std::array<QLabel**, 2>& captions) {
  for (size_t i = 0; i < 8; ++i) *fields[i] = MakeEdit(page, names[i]);
  (*fields[0])->setMaxLength(13);
  // Kept in the order of the fields; both address lines get the room of a name.
  const THeld held[8] = {THeld::kPartyCode, THeld::kPartyName, THeld::kPartyName, THeld::kPartyName,
                         THeld::kProvince,  THeld::kPostcode,  THeld::kPhone,     THeld::kPhone};
  for (size_t i = 0; i < 8; ++i) HoldRoomFor(*fields[i], held[i]);
  const int code_row = row;
  for (size_t i = 0; i < 2; ++i) {
    *captions[i] = MakeLabel(page, names[8 + i]);
    grid->addWidget(*captions[i], row, 0);
    // The name across the columns of the number's and the date's fields.
    grid->addWidget(*fields[i], row++, 1, 1, i == 1 ? 3 : 1);
  }
  const char* const address_captions[6] = {"ที่อยู่", "", "จังหวัด", "รหัสไปรษณีย์", "โทร.", "FAX"};
  // The postcode beside the province and the fax beside the telephone: the header stays short
  // enough to leave the lines grid its room on a laptop's screen.  The two address lines are
  // as wide as the name.
  for (size_t i = 0; i < 6; ++i) {
    // The postcode and the fax step back to the row that the field before them has just left, and
    // use columns 2 and 3. With the code in row 1, the address takes rows 3 and 4, province and
    // postcode row 5, telephone and fax row 6, and row ends at 7.
    const bool beside = i == 3 || i == 5;
    const bool line = i < 2;
    if (beside) --row;
    grid->addWidget(new QLabel(QString::fromUtf8(address_captions[i]), page), row, beside ? 2 : 0);
    grid->addWidget(*fields[i + 2], row++, beside ? 3 : 1, 1, line ? 3 : 1);
  }
  // Enter moves from the name down the address to the fax.
  for (size_t i = 1; i + 1 < 8; ++i) {
    // The chain starts at the name, so Enter in the code field is left to the window. It ends at
    // the fax, which has no field after it.
    QLineEdit* next = *fields[i + 1];
    QObject::connect(*fields[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
  }
  return code_row;
}

// The fields must come in AddPartyFields' order. The province field shows Add4, not a third
// address line.
void ShowPartyFields(const std::array<QLineEdit*, 8>& fields, const TPartyRow& party) {
  const std::string* texts[8] = {&party.Code, &party.Name, &party.Add1, &party.Add2,
                                 &party.Add4, &party.Zip,  &party.Tel,  &party.Fax};
  for (size_t i = 0; i < 8; ++i) fields[i]->setText(FromCp874(*texts[i]));
}

// An empty name leaves the box as it was. A name missing from the list is shown as typed text
// without being added, which works only in an editable box.
void ShowStaffName(QComboBox* box, const std::string& sale_name) {
  const QString name = FromCp874(sale_name);
  if (name.isEmpty()) return;
  const int index = box->findText(name);
  if (index >= 0)
    box->setCurrentIndex(index);
  else
    box->setEditText(name);
}

// While viewing, the discount comes from Discount; while adding or editing it comes from CustDisc,
// the member that HeaderToSave writes. The pattern has no thousands separator, so the field holds
// a plain number to edit: 150000 satang gives 1500.00.
QString BillDiscountText(const TDocumentHeader& header, TEditState state) {
  return QString::fromStdString(
      FormatSatang("0.00", state == TEditState::kNormal ? header.Discount : header.CustDisc));
}

std::string StoredTime(const QDateTime& now) {
  return PadTime8(QString::fromStdString(TimeToStr(ToDateTimeValue(now)))).toStdString();
}

// The moment is passed in, so the caller decides which clock reading the document gets.
THeaderSaveContext SaveContextAt(TEditState state, const QDateTime& now) {
  THeaderSaveContext context;
  context.State = state;
  context.InvTime = StoredTime(now);
  return context;
}

namespace {

// Holds only what differs between the toolbars. The buttons they share and the order of them all
// are set in MakeDocumentToolbar.
struct TDocumentToolbarLook {
  const char* BarName;
  const char* CarryOverName;  // nullptr: none; else "ฝาก&ต่อ" after "เ&พิ่ม"
  const char* SaveName;
  bool SearchAsTip;  // "ค้นหา" is the search button's tip, not its caption
  std::array<const char*, 3> PrintNames;
  std::array<const char*, 3> PrintCaptions;  // the sales window's follow its mode
  const char* LampName;
};

// clang-format off
constexpr TDocumentToolbarLook kToolbars[] = {
    {"Panel_Toolbar", nullptr, "Button88", true, {"PrintButton1", "PrintButton2", "PrintButton3"}, {"", "", ""}, "Shape_Header"},
    {"Panel2", "SpeedButton11", "SpeedButton8", false, {"SpeedButton9", "SpeedButton10", "SpeedButton7"}, {"ใบลดหนี้/ใบกำกับ", "------", "------"}, "Shape2"},
};
// clang-format on

}  // namespace

// The buttons stand from left to right in the order they are made here, so moving a line moves its
// button. Any window other than the sales window gets the second row of the table.
TDocumentToolbar MakeDocumentToolbar(QWidget* window, QVBoxLayout* layout, TDocumentWindow which) {
  const TDocumentToolbarLook& look = kToolbars[which == TDocumentWindow::kSales ? 0 : 1];
  // The braces set the pointers to null. CarryOver stays null where the table names no such
  // button, so callers must check it before use.
  TDocumentToolbar t{};
  t.Bar = new QWidget(window);
  t.Bar->setObjectName(QString::fromLatin1(look.BarName));
  auto* bar = new QHBoxLayout(t.Bar);
  const auto button = [&t, bar](const char* name, const QString& caption) {
    return MakeButton(t.Bar, bar, name, caption);
  };
  t.Add = button("SpeedButton1", QStringLiteral("เ&พิ่ม"));
  if (look.CarryOverName != nullptr)
    t.CarryOver = button(look.CarryOverName, QStringLiteral("ฝาก&ต่อ"));
  t.Edit = button("SpeedButton4", QStringLiteral("แ&ก้ไข"));
  t.Delete = button("SpeedButton3", QStringLiteral("&ลบ"));
  t.Save = button(look.SaveName, QStringLiteral("บัน&ทึก"));
  t.Cancel = button("SpeedButton6", QStringLiteral("ไ&ม่บันทึก"));
  t.Search = button("SpeedButton5", look.SearchAsTip ? QString() : QStringLiteral("ค้นหา"));
  if (look.SearchAsTip) t.Search->setToolTip(QStringLiteral("ค้นหา"));
  for (size_t i = 0; i < 3; ++i)
    t.Print[i] = button(look.PrintNames[i], QString::fromUtf8(look.PrintCaptions[i]));
  t.Close = button("SpeedButton2", QStringLiteral("เ&ลิก"));
  t.Navigator = new TDbNavigator(nullptr, t.Bar);
  t.Navigator->setObjectName(QStringLiteral("DBNavigator1"));
  bar->addWidget(t.Navigator);
  t.Lamp = MakeLabel(t.Bar, look.LampName);
  bar->addWidget(t.Lamp);
  layout->addWidget(t.Bar);
  return t;
}

// Gives the pages and the main page both in the frame and through the reference parameters, so
// that the window's own members point at the same widgets. The main page is added first, and a
// QStackedWidget shows its first page until told otherwise.
TPageFrame AddPageFrame(QWidget* window, QVBoxLayout* layout, QWidget* toolbar,
                        const char* main_page_name, QStackedWidget*& pages, QWidget*& main_page) {
  TPageFrame frame{};
  frame.Toolbar = toolbar;
  frame.Pages = new QStackedWidget(window);
  frame.Pages->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(frame.Pages);
  frame.MainPage = new QWidget(frame.Pages);
  frame.MainPage->setObjectName(QString::fromLatin1(main_page_name));
  frame.Main = new QVBoxLayout(frame.MainPage);
  frame.Pages->addWidget(frame.MainPage);
  pages = frame.Pages;
  main_page = frame.MainPage;
  return frame;
}

QGridLayout* AddOverlayPanel(QWidget* page, const char* name, QWidget*& panel) {
  panel = new QWidget(page);
  panel->setObjectName(QString::fromLatin1(name));
  // A plain child widget is transparent by default; without the fill, the grid below would show
  // through.
  panel->setAutoFillBackground(true);
  return new QGridLayout(panel);
}

// The search kinds are numbered by their place in the list: 0 for the document number, 1 for the
// date, 2 for the name. Searching starts with the number.
TSearchPanel* AddDocumentSearchPage(QStackedWidget* pages, const TDocumentSearchLook& look,
                                    TSDBDataSource* rows) {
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
      rows, pages);
  page->SetKind(0);
  // The heading goes in at position 0, where SearchHeading looks for it. The cast relies on the
  // panel's outer layout being a QBoxLayout.
  if (look.HeadingName != nullptr)
    static_cast<QBoxLayout*>(page->layout())->insertWidget(0, MakeLabel(page, look.HeadingName));
  pages->addWidget(page);
  return page;
}

// Gives null unless the first item of the page is a label with an object name. The name tells a
// heading added above from an unnamed label of the panel itself.
QLabel* SearchHeading(TSearchPanel* page) {
  QLayoutItem* first = page->layout()->itemAt(0);
  auto* heading = first != nullptr ? qobject_cast<QLabel*>(first->widget()) : nullptr;
  return heading != nullptr && !heading->objectName().isEmpty() ? heading : nullptr;
}

// Kind 0 searches by code and kind 1 by name. Button 0 takes the party and button 1 cancels;
// PartySearchEntered counts on that order.
TSearchPanel* AddPartySearchPage(QStackedWidget* pages, const TPartySearchLook& look,
                                 TSDBDataSource* rows) {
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
      rows, pages);
  if (look.ByNameChecked) page->SetKind(1);
  // Text typed as a code is of no use as a name, so changing the kind empties the entry.
  QObject::connect(page, &TSearchPanel::kindChosen, page, [page] { page->ClearEntry(); });
  pages->addWidget(page);
  return page;
}

// With the toolbar hidden, its buttons cannot act on the document while a search page is open.
// Every way back has to go through ShowMainPage, or the toolbar stays hidden.
void ShowPage(const TPageFrame& frame, QWidget* page) {
  frame.Toolbar->hide();
  frame.Pages->setCurrentWidget(page);
}

void ShowMainPage(const TPageFrame& frame) {
  frame.Pages->setCurrentWidget(frame.MainPage);
  frame.Toolbar->show();
}

// The list is opened before the page appears, because PartySearchEntered does nothing while the
// query is closed.
void OpenPartySearch(const TPageFrame& frame, TSearchPanel* page, TSDBQuery& parties,
                     TPartyTable table) {
  OpenPartyList(parties, table);
  ShowPage(frame, page);
  page->ClearEntry();
}

// Enter moves the list to the typed party, then puts the focus on the button that uses it, so the
// choice can be confirmed from the keyboard. The focus moves even when nothing matched.
void PartySearchEntered(TSearchPanel* page, TSDBQuery& parties) {
  if (!parties.Active()) return;
  LocateTypedParty(parties, page->Entry(), page->Kind() == 0);
  page->Button(0)->setFocus();
}

// The main page comes back first, so that the message and the focus land on a page the user can
// see. The read callback gets the text in CP874 and returns whether it found a party; if not, the
// code field is emptied for a new try and the result is false.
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

// Unlike a failed search, cancelling keeps the text in the code field.
void LeavePartySearch(const TPageFrame& frame, QLineEdit* code) {
  ShowMainPage(frame);
  code->setFocus();
}

// False means only that the user declined, in which case nothing has changed.
bool DeleteAskedLine(TDocumentCore& document, TDocumentHeader& header,
                     const std::function<void()>& remove) {
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteLine))) return false;
  remove();
  // Removing a line may change the stored header, so the caller's copy is read again by its
  // number. If no header comes back, the old copy stays.
  if (std::optional<TDocumentHeader> saved = document.ReadHeader(header.InvNo))
    header = std::move(*saved);
  return true;
}

// Steps through columns 0 to 5 of the same row and wraps round: from 5 it goes to 0, and with
// column 3 hidden it goes from 2 straight to 4. Without a current cell it starts at row 0, column
// 0.
void WalkFirstColumns(QTableView* grid, int hidden) {
  const QModelIndex current = grid->currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  const int column = current.isValid() ? (current.column() + 1) % 6 : 0;
  grid->setCurrentIndex(grid->model()->index(row, column == hidden ? column + 1 : column));
}

// The window is also the context of the connection, so follow is not called once the window has
// been destroyed.
TDataLinkSignals* FollowListMoves(QObject* window, TSDBDataSource* list,
                                  const std::function<void()>& follow) {
  auto* moves = new TDataLinkSignals(list, window);
  QObject::connect(moves, &TDataLinkSignals::currentRowChanged, window, Guarded(follow));
  return moves;
}

// Refilling discards the name shown and selects the first one in the given order, so a document's
// own staff name has to be set afterwards. An empty list leaves nothing selected.
void FillStaffBox(TSDBQuery& staff, TStaffOrder order, QComboBox* box) {
  OpenStaffList(staff, order);
  box->clear();
  for (staff.First(); !staff.Eof(); staff.Next())
    box->addItem(FromCp874(staff.FieldByName("SALE_NAME").AsString()));
  if (box->count() > 0) box->setCurrentIndex(0);
}

// Works on its own copy of the header: members not set here, such as the document number, pass
// through unchanged, and the caller's header stays as it was until it takes the result.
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
  // The due date is worked out from the date and the term; text in the due date field is not read
  // here.
  header.DueDate = ToCp874(DueDateFromTerm(typed.Date->text(), typed.Term));
  return header;
}

// Checks the quantity first and stops at the first field refused, leaving its text selected for
// retyping. Both texts must already be valid numbers, as they go to StrToFloat unchecked.
bool LineFiguresAccepted(QLineEdit* quantity, const QString& quantity_caption,
                         QLineEdit* discount) {
  const auto refuse = [](QLineEdit* field, const QString& message) {
    AppServices().Dialogs.Info(message);
    field->setFocus();
    field->selectAll();
    return false;
  };
  // Compared exactly, in ten-thousandths as the line stores them.
  const auto ticks = [](const QLineEdit* field) {
    return RoundToScale(StrToFloat(field->text().trimmed().toStdString()), 4);
  };
  // Rounding comes before the test, so 0.00001 counts as 0 and is refused, while 0.0001 is one
  // ten-thousandth and passes.
  if (ticks(quantity) <= 0)
    return refuse(quantity,
                  QString::fromUtf8(kMsgLineQuantityNotPositive).arg(quantity_caption.trimmed()));
  const int64_t percent = ticks(discount);
  // Both ends are allowed: 100 per cent is 1000000 ten-thousandths and passes, 100.0001 is 1000001
  // and is refused.
  if (percent < 0 || percent > 100 * 10000)
    return refuse(discount, QString::fromUtf8(kMsgLineDiscountOutOfRange));
  return true;
}

bool IsWholeThaiDate(const QString& text) {
  // A day of 00 passes the shared check but names no day: never stored on a document.
  double value = 0;
  try {
    // The shared check runs first, so ReadThaiDate sees only text that has passed it. An exception
    // from either counts as not being a date.
    return IsValidThaiDate(text) && ReadThaiDate(text.toStdString(), value) == TThaiDateRead::kRead;
  } catch (const std::exception&) {
    return false;
  }
}

// On a match the typed text is replaced by the value stored in the row found, so part of what was
// typed may change. Without a match, or with the list closed, the text is left alone.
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
