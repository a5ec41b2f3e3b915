/*
 * Runs the member register window: it shows the current row of the member list, takes edits, finds
 * members, previews cards and envelopes, and can hand the picked member to another window. Input
 * widgets are kept in a map by column name, so values travel between screen and model as column
 * and text, with the type radio group as the one special case. ShowMember is the path from row to
 * screen and SaveClick the path back. The model holds the edit state; the buttons, the navigator
 * and the read-only fields are switched to match it. The pick mode is taken from the application
 * state when the window is built and is spent on closing or cancelling.
 */
#include "app/members/ref_cust_sql.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/members/member_cards.h"
#include "app/members/member_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/platform_messages.h"
#include "app/platform/search_panel.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/registers/register_messages.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// The kind decides the widget class the constructor builds: QLineEdit, a combo box without typing,
// a combo box with typing, or QPlainTextEdit. Later static casts rely on it, so changing the kind
// of a row means checking where its column is used.
enum class TKind { kLine, kList, kEditableList, kMemo };

// Where a field lies on the register page: the member's contact in the first column, the
// membership in the second (two columns leave the page short enough for a laptop's screen),
// or nowhere (carried through an edit, never shown).
enum class TPlace { kContact, kMembership, kHidden };

// One row describes one input widget. Column is its key in fields_, Name its object name, and a
// MaxLength of 0 sets no limit. The contact rows must stand before the remark, whose height is
// worked out from the contact rows already placed.
struct TFieldDef {
  const char* Column;
  const char* Name;
  const char* Caption;
  int MaxLength;
  TKind Kind;
  TPlace Place;
};

// Every field but the type radio group, in screen (and Tab) order.
const TFieldDef kFields[] = {
    {"CUST_NO", "Edit_CustNo", "รหัสสมาชิก", 13, TKind::kLine, TPlace::kContact},
    {"CUST_NAME", "Edit_CustName", "ชื่อสมาชิก", 80, TKind::kLine, TPlace::kContact},
    {"CUST_ADD1", "Edit_Add1", "ที่อยู่", 80, TKind::kLine, TPlace::kContact},
    {"CUST_ADD2", "Edit_Add2", "", 80, TKind::kLine, TPlace::kContact},
    {"CUST_ADD4", "Edit_Add4", "จังหวัด", 80, TKind::kLine, TPlace::kContact},
    {"CUST_ZIP", "Edit_Zip", "รหัสไปรษณีย์", 5, TKind::kLine, TPlace::kContact},
    {"CUST_TEL", "Edit_Tel", "โทรศัพท์", 25, TKind::kLine, TPlace::kContact},
    {"CUST_MOBILE", "Edit_Mobile", "มือถือ", 25, TKind::kLine, TPlace::kContact},
    {"CUST_FAX", "Edit_Fax", "Fax", 25, TKind::kLine, TPlace::kContact},
    {"CUST_EMAIL", "Edit_Email", "Email", 25, TKind::kLine, TPlace::kContact},
    {"CUST_BIRTH", "Edit_Birth", "วัน/เดือน/ปี เกิด", 10, TKind::kLine, TPlace::kMembership},
    {"CUST_CARD", "Edit_Card", "เลขบัตรประชาชน", 13, TKind::kLine, TPlace::kMembership},
    {"CUST_SEX", "ComboBox_Sex", "เพศ", 0, TKind::kList, TPlace::kMembership},
    {"CUST_STATUS", "ComboBox_Status", "สถานะ", 0, TKind::kList, TPlace::kMembership},
    {"CUST_TERM", "ComboBox_Term", "ระยะเวลาสมาชิก", 0, TKind::kEditableList, TPlace::kMembership},
    {"CUST_BEGIN", "Edit_Begin", "วันเริ่มต้น", 10, TKind::kLine, TPlace::kMembership},
    {"CUST_END", "Edit_End", "วันสิ้นสุด", 10, TKind::kLine, TPlace::kMembership},
    {"CUST_LIKE", "Edit_Like", "สิ่งที่ชอบ", 100, TKind::kLine, TPlace::kMembership},
    {"CUST_REM", "Memo_Rem", "หมายเหตุ", 0, TKind::kMemo, TPlace::kMembership},
    {"CUST_CRE", "ComboBox_Cre", "เครดิต", 0, TKind::kEditableList, TPlace::kHidden},
    {"CUST_DISC", "Edit_Disc", "ส่วนลดรวม %", 5, TKind::kLine, TPlace::kHidden},
};

// The fields read-only outside "add" and "edit".
const char* const kKeyFields[] = {"CUST_NO",  "CUST_NAME", "CUST_ADD1",   "CUST_ADD2", "CUST_ADD4",
                                  "CUST_ZIP", "CUST_TEL",  "CUST_MOBILE", "CUST_DISC"};

// Enter moves code -> name -> address 1 -> address 2 -> province -> postcode -> telephone,
// and from telephone, fax, birth date, begin date or likes to the mobile field.
const std::pair<const char*, const char*> kEnterMoves[] = {
    {"CUST_NO", "CUST_NAME"},      {"CUST_NAME", "CUST_ADD1"},  {"CUST_ADD1", "CUST_ADD2"},
    {"CUST_ADD2", "CUST_ADD4"},    {"CUST_ADD4", "CUST_ZIP"},   {"CUST_ZIP", "CUST_TEL"},
    {"CUST_TEL", "CUST_MOBILE"},   {"CUST_FAX", "CUST_MOBILE"}, {"CUST_BIRTH", "CUST_MOBILE"},
    {"CUST_BEGIN", "CUST_MOBILE"}, {"CUST_LIKE", "CUST_MOBILE"}};

}  // namespace

// Any pick mode other than "1" is taken as "0". The target is remembered now so that HandBack can
// check at closing time that it is still the installed one.
TRef_Cust_Sql::TRef_Cust_Sql(const TDatabaseSettings& settings, QWidget* parent)
    : TRegisterWindow(QStringLiteral("TRef_Cust_Sql"), "d_cust", settings,
                      {TRegisterTool::kAdd, TRegisterTool::kEdit, TRegisterTool::kDelete,
                       TRegisterTool::kRefresh, TRegisterTool::kCard, TRegisterTool::kCancel,
                       TRegisterTool::kClose, TRegisterTool::kEnvelope, TRegisterTool::kNavigator,
                       TRegisterTool::kSave},
                      parent),
      pick_mode_(AppState().MemberPickMode == QStringLiteral("1") ? QStringLiteral("1")
                                                                  : QStringLiteral("0")),
      pick_target_(MemberPickTarget()) {
  // Built before the widgets because the search panel below needs the model's data source.
  model_ = std::make_unique<TMemberRegisterModel>(*this, Alias());
  QVBoxLayout* layout = Layout();

  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(Pages);

  // The register page: the editor in two columns, the type below them, the photo and the
  // lamps beside.
  auto* page = new QWidget(Pages);
  page->setObjectName(QStringLiteral("TabSheet_Register"));
  auto* page_layout = new QHBoxLayout(page);
  auto* grid = new QGridLayout;
  page_layout->addLayout(grid, 1);
  // The two columns count separately, so a contact field and a membership field can share one grid
  // row.
  int rows[2] = {0, 0};  // the next row of each column
  for (const TFieldDef& def : kFields) {
    QWidget* widget = nullptr;
    if (def.Kind == TKind::kLine) {
      auto* edit = new QLineEdit(page);
      if (def.MaxLength > 0) edit->setMaxLength(def.MaxLength);
      widget = edit;
    } else if (def.Kind == TKind::kMemo) {
      widget = new QPlainTextEdit(page);
    } else {
      auto* box = new QComboBox(page);
      box->setEditable(def.Kind == TKind::kEditableList);
      widget = box;
    }
    widget->setObjectName(QString::fromLatin1(def.Name));
    fields_[def.Column] = widget;
    // A hidden field gets no caption and no grid cell, but it is already in fields_, so its value
    // can still be set and read by column, as AddClick does with the discount.
    if (def.Place == TPlace::kHidden) {
      widget->setVisible(false);
      continue;
    }
    const int column = def.Place == TPlace::kContact ? 0 : 1;
    int& row = rows[column];
    // The contact column takes grid columns 0 for captions and 1 for fields, the membership 2 and
    // 3. That is why the type box and the search panel span four columns.
    grid->addWidget(new QLabel(QString::fromUtf8(def.Caption), page), row, 2 * column);
    if (std::string(def.Column) == "CUST_NO") {
      // The code, its limit and the search button on one line.
      auto* code_line = new QHBoxLayout;
      code_line->addWidget(widget, 1);
      code_line->addWidget(new QLabel(QStringLiteral("( ไม่เกิน 13 หลัก )"), page));
      SearchButton = new QPushButton(QStringLiteral("ค้นหาสมาชิก"), page);
      SearchButton->setObjectName(QStringLiteral("SpeedButton_Search"));
      code_line->addWidget(SearchButton);
      grid->addLayout(code_line, row++, 1);
    } else if (def.Kind == TKind::kMemo) {
      // The remark down to the last row of the contact column.
      grid->addWidget(widget, row, 2 * column + 1, std::max(1, rows[0] - row), 1);
      // Ten contact fields fill rows 0 to 9 and eight membership fields rows 0 to 7, so the remark
      // starts at row 8, spans 10 - 8 = 2 rows and leaves the count at 10. The lower bound of 1
      // keeps the span valid if the membership column grows longer than the contact column.
      row = std::max(row + 1, rows[0]);
    } else {
      grid->addWidget(widget, row++, 2 * column + 1);
    }
  }
  // These two lists need no model and are filled once here; the names of sex and status come from
  // the model and wait for FirstActivation.
  static_cast<QComboBox*>(fields_.at("CUST_TERM"))->addItems(MemberTerms());
  static_cast<QComboBox*>(fields_.at("CUST_CRE"))->addItems(MemberCreditTerms());
  int row = std::max(rows[0], rows[1]);

  auto* type_box = new QGroupBox(QStringLiteral("ประเภทสมาชิก"), page);
  type_box->setObjectName(QStringLiteral("RadioGroup_Type"));
  auto* type_layout = new QHBoxLayout(type_box);
  TypeGroup = new QButtonGroup(this);
  // Button ids run from 0 to 4 for the types 1 to 5. Value, SetValue and the click handler all
  // convert by one, so the ids must stay consecutive from 0.
  for (int i = 0; i < 5; ++i) {
    auto* radio = new QRadioButton(QString::number(i + 1), type_box);
    TypeGroup->addButton(radio, i);
    type_layout->addWidget(radio);
  }
  TypeName = MakeLabel(page, "Label_TypeName");
  type_layout->addWidget(TypeName);
  grid->addWidget(type_box, row++, 0, 1, 4);
  grid->setRowStretch(row, 1);

  page_layout->addLayout(BuildPictureColumn(page));

  // The search panel, over the editor while it is open.
  SearchPanel = new TSearchPanel(
      {.ByCaption = QStringLiteral(" ค้นหาโดย "),
       .Kinds = {QStringLiteral("รหัส"), QStringLiteral("ชื่อ"), QStringLiteral("ประเภทสมาชิก"),
                 QStringLiteral("สิ่งที่ชอบ")},
       .PromptName = "",
       .Columns = {{"CUST_NO", QStringLiteral("รหัสลูกค้า")}, {"CUST_NAME", QStringLiteral("ชื่อลูกค้า")}},
       .Buttons = {{"Button_SearchBack", QStringLiteral("กลับ")}}},
      &model_->Source(), page);
  SearchBy = SearchPanel->KindButtons();
  SearchEntry = SearchPanel->Entry();
  SearchPrompt = SearchPanel->Prompt();
  // By now row is 11, ten field rows and the type box, so the panel covers rows 0 to 10 and leaves
  // out the stretch row.
  grid->addWidget(SearchPanel, 0, 0, row, 4);
  SearchPanel->setVisible(false);
  Pages->addWidget(page);

  // The zoom page.
  auto* zoom = new QWidget(Pages);
  zoom->setObjectName(QStringLiteral("TabSheet_Zoom"));
  auto* zoom_layout = new QVBoxLayout(zoom);
  // Slot 3 is the large picture of the zoom page; slots 0 to 2 were filled by BuildPictureColumn.
  // LoadPictures writes to every slot, so none may stay unset.
  picture_labels_[3] = new QLabel(zoom);
  picture_labels_[3]->setObjectName(QStringLiteral("Image_Zoom"));
  picture_labels_[3]->setScaledContents(true);
  zoom_layout->addWidget(picture_labels_[3]);
  auto* zoom_back = new QPushButton(QStringLiteral("กลับ"), zoom);
  zoom_back->setObjectName(QStringLiteral("Button_ZoomBack"));
  zoom_layout->addWidget(zoom_back);
  Pages->addWidget(zoom);

  // Comes after all the widgets are built, because it connects and filters the search controls,
  // the thumbnails and the type buttons through their pointers.
  ConnectHandlers(zoom_back);
  setWindowTitle(QStringLiteral(" ทะเบียนสมาชิก"));
}

// Builds the main picture, the two thumbnails that open the zoom page, and the two lamps. The
// returned layout has no parent yet; the caller must add it to the page's layout, which then owns
// it.
QVBoxLayout* TRef_Cust_Sql::BuildPictureColumn(QWidget* page) {
  auto* pictures = new QVBoxLayout;
  PictureName = MakeLabel(page, "Label_Picture");
  pictures->addWidget(PictureName);
  const char* picture_names[] = {"Image1", "Image_Thumb1", "Image_Thumb2"};
  for (int i = 0; i < 3; ++i) {
    picture_labels_[i] = new QLabel(page);
    picture_labels_[i]->setObjectName(QString::fromLatin1(picture_names[i]));
    // The loaded picture is stretched to the fixed size of its label, whatever its own
    // proportions.
    picture_labels_[i]->setScaledContents(true);
    picture_labels_[i]->setFixedSize(i == 0 ? QSize(120, 140) : QSize(40, 46));
    pictures->addWidget(picture_labels_[i]);
  }
  upper_lamp_ = MakeLabel(page, "Shape_Ended");
  lower_lamp_ = MakeLabel(page, "Shape_Valid");
  for (QLabel* lamp : {upper_lamp_, lower_lamp_}) {
    lamp->setFixedSize(18, 18);
    pictures->addWidget(lamp);
  }
  pictures->addStretch(1);
  return pictures;
}

void TRef_Cust_Sql::ConnectHandlers(QPushButton* zoom_back) {
  connect(SearchButton, &QPushButton::clicked, this, Guarded([this] { SearchClick(); }));
  connect(SearchPanel, &TSearchPanel::buttonClicked, this, Guarded([this] { SearchReturn(); }));
  connect(SearchPanel, &TSearchPanel::entered, this, Guarded([this] { SearchReturn(); }));
  connect(SearchPanel, &TSearchPanel::rowClicked, this, [this](int row) {
    RunHandler([this, row] {
      // The panel's grid has just two columns, code and name, and their numbers equal the search
      // kinds 0 and 1. The other two kinds have no column to copy from, so a click on a row does
      // nothing for them.
      const int by = SearchPanel->Kind();
      if (by == 0 || by == 1) SearchPanel->CopyCellToEntry(row, by);
    });
  });
  connect(SearchPanel, &TSearchPanel::kindChosen, this, [this](int id) {
    SearchPrompt->setText(id == 0 ? QStringLiteral("รหัสที่ต้องการค้นหา")
                                  : QStringLiteral("ชื่อที่ต้องการค้นหา"));
  });
  // The page is switched first, because EveryActivation returns at once unless the register page
  // is showing.
  connect(zoom_back, &QPushButton::clicked, this, [this] {
    Pages->setCurrentIndex(0);
    RunHandler([this] { EveryActivation(); });
  });
  auto* code = static_cast<QLineEdit*>(fields_.at("CUST_NO"));
  // This signal comes on Enter as well as on leaving the field, so CodeExit must cope with both.
  connect(code, &QLineEdit::editingFinished, this, Guarded([this] { CodeExit(); }));
  // idClicked comes from a click and not from setChecked, so code that selects a type has to set
  // the caption itself, as ShowMember and ClearEditor do.
  connect(TypeGroup, &QButtonGroup::idClicked, this, [this](int id) {
    RunHandler([this, id] { TypeName->setText(model_->MemberTypeName(id + 1)); });
  });
  // Each source column must be a plain line edit for the cast to hold. The target widget is the
  // context of the connection, so the connection ends with it.
  for (const auto& [from, to] : kEnterMoves) {
    QWidget* target = fields_.at(to);
    connect(static_cast<QLineEdit*>(fields_.at(from)), &QLineEdit::returnPressed, target,
            [target] { target->setFocus(); });
  }
  picture_labels_[1]->installEventFilter(this);
  picture_labels_[2]->installEventFilter(this);
  // Combo boxes and radio buttons have no read-only switch like that of a line edit; the filter
  // keeps the focus away from them instead while nothing is being edited.
  fields_.at("CUST_SEX")->installEventFilter(this);
  fields_.at("CUST_STATUS")->installEventFilter(this);
  for (QAbstractButton* radio : TypeGroup->buttons()) radio->installEventFilter(this);
}

// Does two jobs. A press on a thumbnail opens the zoom page and is swallowed. Focus reaching the
// sex, the status or a type button while the model is in its normal state is sent on to the card
// number field, and that event still goes to the base class. During an add or edit these controls
// keep the focus.
bool TRef_Cust_Sql::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == picture_labels_[1] || watched == picture_labels_[2])) {
    Pages->setCurrentIndex(1);
    return true;
  }
  if (event->type() == QEvent::FocusIn && model_ != nullptr &&
      model_->State() == TMemberRegisterModel::TEditState::kNormal &&
      (watched == fields_.at("CUST_SEX") || watched == fields_.at("CUST_STATUS") ||
       TypeGroup->buttons().contains(qobject_cast<QAbstractButton*>(watched)))) {
    QWidget* card = fields_.at("CUST_CARD");
    // The move is queued because the focus change that raised this event is still under way; it
    // takes place once control is back in the event loop.
    QMetaObject::invokeMethod(
        card, [card] { card->setFocus(); }, Qt::QueuedConnection);
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

TRef_Cust_Sql::~TRef_Cust_Sql() {
  // Puts the shared mode back, so that a register opened later does not start in pick mode because
  // of this one.
  AppState().MemberPickMode = QStringLiteral("0");
  StopFollowing();
  // The panel is a child widget and is deleted by the base class, after the model_ member is gone.
  // It has to let go of the model's data source before that.
  SearchPanel->SetDataSource(nullptr);
  FreeComponents();
}

// The type lives in the radio group and not in fields_. Button id 3 gives "4"; with no button
// checked the id is -1 and the result is "0".
QString TRef_Cust_Sql::Value(const std::string& column) const {
  if (column == "CUST_TYPE") return QString::number(TypeGroup->checkedId() + 1);
  return TRegisterWindow::Value(column);
}

// Text that is empty or not a number converts to 0, which gives index -1 and is raised to 0, so
// type 1 is selected; "9" gives 8, is lowered to 4 and selects type 5.
void TRef_Cust_Sql::SetValue(const std::string& column, const QString& text) {
  if (column == "CUST_TYPE") {
    // The group holds five buttons: a type outside 1-5 selects the nearest one.
    const int index = std::clamp(text.toInt() - 1, 0, 4);
    TypeGroup->button(index)->setChecked(true);
    return;
  }
  TRegisterWindow::SetValue(column, text);
}

void TRef_Cust_Sql::SetButtons(bool editing) { SetToolsEditing(editing); }

// Every column in kKeyFields is a plain line edit. A combo box or the remark added to that list
// would make this cast invalid.
void TRef_Cust_Sql::SetKeyFieldsReadOnly(bool read_only) {
  for (const char* column : kKeyFields)
    static_cast<QLineEdit*>(fields_.at(column))->setReadOnly(read_only);
}

// Lights exactly one lamp: the upper one red for an ended membership, the lower one lime for a
// current one, with the other white. The radius of 9 is half the 18 pixel size set in
// BuildPictureColumn, which makes the squares round.
void TRef_Cust_Sql::ShowLamp(bool ended) {
  lamp_ended_ = ended;
  const auto lamp = [](QLabel* label, const char* colour) {
    label->setStyleSheet(QStringLiteral("background:%1; border-radius:9px; border:1px solid gray;")
                             .arg(QLatin1String(colour)));
  };
  lamp(upper_lamp_, ended ? "red" : "white");
  lamp(lower_lamp_, ended ? "white" : "lime");
}

// Fills all the picture slots from one file, or all of them from temp.jpg when the name is refused
// or a load fails, so a member's photo is never mixed with the placeholder. An empty caption shows
// the file name instead; on failure the "no picture" text replaces either.
void TRef_Cust_Sql::LoadPictures(const QString& name, const QString& caption) {
  const TDataFolder& folder = AppServices().DataFolder;
  PictureName->setText(caption.isEmpty() ? name : caption);
  bool loaded = TMemberRegisterModel::PhotoNameSafe(name);
  // Stops at the first failed load. A refused name never enters the loop, so no path is built from
  // it.
  for (size_t i = 0; loaded && i < pictures_.size(); ++i) {
    pictures_[i] = AppServices().Images->Load(folder.Picture(name));
    loaded = !pictures_[i].isNull();
  }
  if (!loaded) {
    PictureName->setText(QString::fromUtf8(kMsgNoPicture));
    for (QImage& picture : pictures_)
      picture = AppServices().Images->Load(folder.Picture(QStringLiteral("temp.jpg")));
  }
  for (size_t i = 0; i < picture_labels_.size(); ++i)
    picture_labels_[i]->setPixmap(QPixmap::fromImage(pictures_[i]));
}

// Refreshes the whole editor from the model's current row after opening, saving, cancelling or a
// successful search. It overwrites whatever was typed, so SaveClick returns before reaching it
// while an edit is still open.
void TRef_Cust_Sql::ShowMember() {
  if (!model_->HasRow()) {  // the last member deleted: nothing to show, no date to report
    ClearEditor();
    return;
  }
  const TMemberRegisterModel::TValues values = model_->Read();
  for (const auto& [column, text] : values) SetValue(column, text);
  TypeName->setText(model_->MemberTypeName(values.at("CUST_TYPE").toInt()));
  // Whether the membership has ended is worked out from the end date and the clock's today each
  // time the row is shown.
  ShowLamp(
      TMemberRegisterModel::MembershipEnded(values.at("CUST_END"), AppServices().Clock->Today()));
  // The photo is found by the member code alone: code 1001 looks for 1001.jpg.
  LoadPictures(values.at("CUST_NO") + QStringLiteral(".jpg"));
}

// Serves both an empty register and the start of an add. The placeholder goes into every slot, so
// the previous member's photo cannot stay on the screen or reach a card.
void TRef_Cust_Sql::ClearEditor() {
  // The placeholder's file name means nothing to the clerk: a new member has no photo yet.
  LoadPictures(QStringLiteral("Temp.jpg"), QString::fromUtf8(kMsgNewMemberPhoto));
  ClearFields();
  // A new member starts as type 5, and the caption beside the types names it.
  TypeGroup->button(4)->setChecked(true);
  TypeName->setText(model_->MemberTypeName(5));
}

// Puts the window in its browsing state, fills the lists that depend on the model, then opens the
// list and shows its row. The caption of the close button tells the clerk whether closing will
// hand the member back.
void TRef_Cust_Sql::FirstActivation() {
  SetButtons(false);
  SetKeyFieldsReadOnly(true);
  Pages->setCurrentIndex(0);
  CloseButton->setText(pick_mode_ == QStringLiteral("1") ? QStringLiteral("กลับใช้ข้อมูลนี้")
                                                         : QStringLiteral("เ&ลิก"));
  static_cast<QComboBox*>(fields_.at("CUST_TERM"))->setCurrentIndex(0);
  // Both lists must be filled before ShowMember runs, since a combo box without typing can only
  // show a text it already contains.
  for (const auto& [column, names] : {std::pair{"CUST_SEX", model_->SexNames()},
                                      std::pair{"CUST_STATUS", model_->StatusNames()}}) {
    auto* box = static_cast<QComboBox*>(fields_.at(column));
    box->clear();
    box->addItems(names);
  }
  model_->Open();
  if (model_->HasRow()) ShowMember();
  FollowList();
  EnvelopeButton->setEnabled(true);
}

// Does nothing on the zoom page or before the first activation has finished. The buttons are set
// from the model's state and not simply reset, so an edit in progress survives a switch to another
// window and back; the envelope button stays off during it.
void TRef_Cust_Sql::EveryActivation() {
  if (Pages->currentIndex() != 0 || !FirstActivationDone()) return;
  model_->Open();
  Navigator->SetDataSource(&model_->Source());
  SetButtons(model_->State() != TMemberRegisterModel::TEditState::kNormal);
  EnvelopeButton->setEnabled(model_->State() == TMemberRegisterModel::TEditState::kNormal);
}

void TRef_Cust_Sql::AddClick() {
  Navigator->setEnabled(false);
  if (Pages->currentIndex() != 0) return;
  SetButtons(true);
  model_->BeginAdd();
  SetKeyFieldsReadOnly(false);
  ClearEditor();
  // The date is passed as a count of days from 30 December 1899, so 1 January 1900 would be 2.
  const QString today =
      DateToThaiText(static_cast<double>(QDate(1899, 12, 30).daysTo(AppServices().Clock->Today())));
  // The starting values are set after ClearEditor, which empties the fields. The discount field is
  // hidden, so the clerk neither sees nor enters this 0.
  SetValue("CUST_DISC", QStringLiteral("0"));
  for (const char* column : {"CUST_BIRTH", "CUST_BEGIN", "CUST_END"}) SetValue(column, today);
  fields_.at("CUST_NO")->setFocus();
}

// The values on screen stay as they are and become the start of the edit. The navigator is
// disabled so that it cannot move to another row meanwhile.
void TRef_Cust_Sql::EditClick() {
  Navigator->setEnabled(false);
  SetButtons(true);
  model_->BeginEdit();
  SetKeyFieldsReadOnly(false);
}

// Collects the screen values and lets the model decide. A refusal that leaves the model in an edit
// state keeps the typed text and puts the focus on the field to correct; otherwise the stored row
// is shown and the window returns to browsing.
void TRef_Cust_Sql::SaveClick() {
  TMemberRegisterModel::TValues values;
  // Goes through the overridden Value, so CUST_TYPE is read from the radio group along with the
  // ordinary fields.
  for (const std::string& column : MemberColumns()) values[column] = Value(column);
  bool saved = false;
  {
    TQuietDataSetScope quiet(&model_->List());
    saved = model_->Save(values);
  }
  // A save refused because another workstation changed the row leaves "edit": the stored row
  // is shown like a saved one.
  if (!saved && model_->State() != TRegisterModel::TEditState::kNormal) {
    // An empty code takes precedence over the column the model names. That column must be a key of
    // fields_, because at() throws for a missing one; the type is not in the map.
    if (Value("CUST_NO").isEmpty()) {
      fields_.at("CUST_NO")->setFocus();
    } else if (!model_->RefusedColumn().empty()) {
      QWidget* field = fields_.at(model_->RefusedColumn());
      field->setFocus();
      if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
    }
    return;
  }
  ShowMember();
  Navigator->setEnabled(true);
  SetKeyFieldsReadOnly(true);
  SetButtons(false);
}

void TRef_Cust_Sql::RefreshClick() {
  if (Pages->currentIndex() != 0) return;
  TRegisterWindow::RefreshClick();
}

// Tells the clerk, drops the edit in the model, and only then redraws, so that ShowMember reads
// the stored row. If the list is empty, the editor is cleared instead.
void TRef_Cust_Sql::CancelClick() {
  Navigator->setEnabled(true);
  if (Pages->currentIndex() != 0) return;
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgCancelled));
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->CancelEdit();
  }
  ShowMember();
  // A register opened to pick hands nothing back once an edit was cancelled.
  pick_mode_ = QStringLiteral("0");
  // Both copies are reset: the window's own decides what HandBack does, while the shared one is
  // read by the next register to be built.
  AppState().MemberPickMode = QStringLiteral("0");
  SetKeyFieldsReadOnly(true);
  SetButtons(false);
}

// The panel opens on the search by name with an empty entry, whichever kind was used last; the
// prompt is set here to match.
void TRef_Cust_Sql::SearchClick() {
  SearchBy->button(1)->setChecked(true);
  SearchPrompt->setText(QStringLiteral("ชื่อที่ต้องการค้นหา"));
  SearchEntry->clear();
  SearchPanel->ShowOnTop();
  SearchEntry->setFocus();
}

// Runs for the panel's button and for Enter in the entry alike. Only kinds 0 and 1 search; for the
// other two, or when nothing is found, the panel just closes and the editor keeps the values it
// had.
void TRef_Cust_Sql::SearchReturn() {
  const int by = SearchBy->checkedId();
  bool found = false;
  {
    TQuietDataSetScope quiet(&model_->List());
    if (by == 0) found = model_->FindCode(SearchEntry->text());
    if (by == 1) found = model_->FindNamePrefix(SearchEntry->text());
  }
  SearchPanel->setVisible(false);
  if (found) ShowMember();
  SetButtons(false);
}

void TRef_Cust_Sql::CardClick() {
  const int layout = MemberCardLayoutOf(AppState().CardType);
  // Layout 0 means that there is no card to print for the chosen card type.
  if (layout == 0) return;
  TMemberCardData data;
  // Code, name and type come from the list's current row, but the two dates below come from the
  // screen. With an empty list the first three stay empty and the preview still appears.
  if (model_->HasRow()) {
    data.CustNo = FromCp874(model_->List().FieldByName("CUST_NO").AsString());
    data.CustName = FromCp874(model_->List().FieldByName("CUST_NAME").AsString());
    data.TypeName = model_->MemberTypeName(model_->List().FieldByName("CUST_TYPE").AsInteger());
  }
  data.BeginDate = Value("CUST_BEGIN");
  data.EndDate = Value("CUST_END");
  data.OfName = model_->Setting("OF_NAME");
  data.OfAdd1 = model_->Setting("OF_ADD1");
  data.OfAdd2 = model_->Setting("OF_ADD2");
  data.OfAdd4 = model_->Setting("OF_ADD4");
  // Slots 4 and 5 have no label on the screen; layout 1 prints the first of them and any other
  // layout the second.
  data.Photo = pictures_[layout == 1 ? 4 : 5];
  const QString problem = CardBarcodeProblem(data.CustNo);
  // A code that cannot be printed as a barcode brings a warning only; the preview follows all the
  // same.
  if (!problem.isEmpty()) AppServices().Dialogs.Warning(problem);
  std::unique_ptr<TReportLayout> report = MakeMemberCard(layout, data);
  PreviewReport(*report);
}

// With no current row, an empty code is passed on and the preview is still shown.
void TRef_Cust_Sql::EnvelopeClick() {
  const QString code =
      model_->HasRow() ? FromCp874(model_->List().FieldByName("CUST_NO").AsString()) : QString();
  std::unique_ptr<TReportLayout> report = MakeMemberEnvelope(model_->EnvelopeFor(code));
  PreviewReport(*report);
}

// Gives the picked member to the waiting window at most once. The flag is set before the target is
// called, so a second close event, or one after a failed call, does not deliver again.
void TRef_Cust_Sql::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  // Only to the target installed when the register opened, and only while it still is: a sales
  // window closed meanwhile has removed itself.
  if (pick_mode_ == QStringLiteral("1") && pick_target_ != nullptr &&
      MemberPickTarget() == pick_target_ && model_->HasRow()) {
    // The remembered pointer is used only after it has been found equal to the installed target,
    // so it is never followed once its owner has removed itself.
    pick_target_->TakeParty(model_->PickedParty());
    pick_target_->UpdateDueDate();
  }
  pick_mode_ = QStringLiteral("0");
  AppState().MemberPickMode = QStringLiteral("0");
}

// The hand-back belongs to closing and needs no separate button. The event is accepted whether or
// not a member was handed over.
void TRef_Cust_Sql::closeEvent(QCloseEvent* event) {
  RunHandler([this] { HandBack(); });
  event->accept();
}

// Registers a factory under the class name. The database settings are fetched when a window is
// created, not at registration.
void RegisterMemberWindows() {
  RegisterWindowClass("TRef_Cust_Sql", [] { return new TRef_Cust_Sql(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
