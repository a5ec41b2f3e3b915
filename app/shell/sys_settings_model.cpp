/*
 * Describes the window's controls as a list of data and carries the settings row between its
 * columns and the values those controls show. Read and Save both walk that one list, so a column's
 * conversion on the way out mirrors the one on the way in. Open has to come first: it fetches the
 * row key the update's where clause needs and the prefixes a later Save compares against.
 * BeginEdit must precede Save for the update to be written. Save checks everything first, then
 * writes, reads the row back and asks for the end of the program.
 */
#include "app/shell/sys_settings_model.h"

#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/shell/shell_messages.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"

namespace sdb::app {

namespace {

// The order matters: Open stores the old prefixes in this order and Save compares them by the same
// index.
const char* const kPrefixColumns[] = {"PREFIX1", "PREFIX2", "PREFIX3", "PREFIX4"};

// Items stays empty, and that alone makes IsText() true for the control.
TSysSettingControl TextField(const char* column, const char* name, const QString& caption) {
  TSysSettingControl control;
  control.Column = column;
  control.Name = name;
  control.Caption = caption;
  return control;
}

// A print offset in millimetres, 0 to `maximum` (the range its caption names).
TSysSettingControl OffsetField(const char* column, const char* name, const QString& caption,
                               double maximum) {
  // Still a text field by IsText(), so its value travels in Texts; IsNumber adds the number and
  // range checks of Save.
  TSysSettingControl control = TextField(column, name, caption);
  control.IsNumber = true;
  control.Maximum = maximum;
  return control;
}

// An item's place in `items` is what the row stores, so reordering items or inserting one before
// the end changes the meaning of rows already saved.
TSysSettingControl Choice(const char* column, const char* name, const QString& caption,
                          QStringList items) {
  TSysSettingControl control;
  control.Column = column;
  control.Name = name;
  control.Caption = caption;
  control.Items = std::move(items);
  return control;
}

// Each column listed here needs a matching ":p..." parameter in Save's update statement, since
// Save sets a parameter for each control.
std::vector<TSysSettingControl> MakeControls() {
  std::vector<TSysSettingControl> c;
  c.push_back(TextField("PREFIX1", "Edit_Prefix1", QStringLiteral("ขายโดยใบส่งของ")));
  c.push_back(TextField("PREFIX2", "Edit_Prefix2", QStringLiteral("ขายโดยใบกำกับภาษี")));
  c.push_back(TextField("PREFIX3", "Edit_Prefix3", QStringLiteral("ซื้อโดยใบส่งของ")));
  c.push_back(TextField("PREFIX4", "Edit_Prefix4", QStringLiteral("ซื้อโดยใบกำกับภาษี")));
  c.push_back(
      OffsetField("PRN_TOP", "Edit_PrnTop", QStringLiteral("ตั้งระยะพิมพ์กั้นบน  ( 0.00-50.00 )"), 50));
  c.push_back(
      OffsetField("PRN_LEFT", "Edit_PrnLeft", QStringLiteral("ตั้งระยะพิมพ์กั้นซ้าย ( 0.00-30.00 )"), 30));
  c.push_back(
      Choice("LINE5", "RadioGroup_Line5", QStringLiteral(" รูปแบบใบสำคัญจำหน่าย "),
             {QStringLiteral("1  กระดาษยาว 8.5 * 11 นิ้ว"),
              QStringLiteral("2  กระดาษสั้น 8.5 * 5.5 นิ้ว"), QStringLiteral("3  กระดาษSlip 3 นิ้ว"),
              QStringLiteral("4  กระดาษSlip 2.5 นิ้ว"), QStringLiteral("5  ลูกค้าสั่งทำพิเศษ")}));
  // "Not connected" takes position 0, so the stored number equals the port number: position 3 is
  // COM3.
  QStringList ports = {QStringLiteral("ไม่ต่อ")};
  for (int n = 1; n <= 8; ++n) ports << QStringLiteral("COM%1").arg(n);
  c.push_back(Choice("COM_PORT", "RadioGroup_ComPort", QStringLiteral("  ลิ้นชักเก็บเงิน ต่อที่ COM PORT "),
                     ports));
  c.push_back(Choice("LINE1", "RadioGroup_Line1", QStringLiteral("  การพิมพ์ ใบสำคัญจำหน่าย   "),
                     {QStringLiteral("ฟอร์ม"), QStringLiteral("กระดาษเปล่า")}));
  c.push_back(
      Choice("VIEW1", "RadioGroup_View1", QStringLiteral(" ใบสำคัญ "),
             {QStringLiteral("ดูก่อนพิมพ์"), QStringLiteral("พิมพ์เลย"), QStringLiteral("ไม่ใช้")}));
  c.push_back(Choice("LINE4", "RadioGroup_Line4", QStringLiteral("  โลโก้  "),
                     {QStringLiteral("ไม่มีโลโก้"), QStringLiteral("มีโลโก้")}));
  c.push_back(Choice("TYPE_VAT", "RadioGroup_TypeVat", QStringLiteral("  รูปแบบภาษี  "),
                     {QStringLiteral("ไม่รวม (EXT VAT)"), QStringLiteral("รวมแล้ว (INC VAT)")}));
  c.push_back(Choice("HAVE_VAT", "RadioGroup_HaveVat", QStringLiteral("  ระบบภาษี    "),
                     {QStringLiteral("เหมาจ่าย"), QStringLiteral("มูลค่าเพิ่ม")}));
  c.push_back(
      Choice("BILL_IN", "RadioGroup_BillIn", QStringLiteral(" รูปแบบใบสำคัญฝาก"),
             {QStringLiteral("1  กระดาษสั้น 8.5 * 5.5 นิ้ว"), QStringLiteral("2  กระดาษSlip 3.5 นิ้ว"),
              QStringLiteral("3  กระดาษSlip 2.5 นิ้ว"), QStringLiteral("4  ลูกค้าสั่งทำพิเศษ")}));
  c.push_back(
      Choice("BILL_OUT", "RadioGroup_BillOut", QStringLiteral(" รูปแบบใบสำคัญถอน "),
             {QStringLiteral("1  กระดาษสั้น 8.5 * 5.5 นิ้ว"), QStringLiteral("2  กระดาษSlip 3 นิ้ว"),
              QStringLiteral("3  กระดาษSlip 2.5 นิ้ว"), QStringLiteral("4  ลูกค้าสั่งทำพิเศษ")}));
  TSysSettingControl copies =
      Choice("NO_COPY", "RadioGroup_NoCopy", QStringLiteral("  จำนวน  COPY  ที่พิมพ์  "),
             {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  // The stored value is the number of copies itself: the first item, "1", is position 0 and is
  // stored as 1; "3" is position 2 and is stored as 3.
  copies.StoredOffset = 1;
  c.push_back(copies);
  c.push_back(Choice("OPEN_CASH", "RadioGroup_OpenCash", QStringLiteral("  เปิดลิ้นชักอัตโนมัติ หรือไม่  "),
                     {QStringLiteral("ไม่เปิด"), QStringLiteral("เปิด")}));
  c.push_back(
      Choice("CARD_TYPE", "RadioGroup_CardType", QStringLiteral("  รูปแบบบัตร    "),
             {QStringLiteral("แบบที่ 1"), QStringLiteral("แบบที่ 2"), QStringLiteral("แบบที่ 3")}));
  QStringList counter;
  // A single arg call fills both "%1" marks. Numbering starts at 1 but positions at 0, so the item
  // labelled 4 is stored as 3.
  for (int n = 1; n <= 9; ++n) counter << QStringLiteral("%1  รูปแบบหน้าร้าน %1").arg(n);
  TSysSettingControl pos = Choice("LINE6", "RadioGroup_Line6",
                                  QStringLiteral(" รูปแบบใบสำคัญ ระบบหน้าร้าน (POS)   "), counter);
  // A disabled control is still read and written like the others, so its column keeps taking part
  // in the update.
  pos.Enabled = false;
  c.push_back(pos);
  // These stay in the list although not visible, because the update statement names their columns
  // and its parameters are filled from this list.
  const std::pair<const char*, QStringList> hidden[] = {
      {"POS_CHK_STK", {QStringLiteral("ไม่นับ"), QStringLiteral("ตรวจนับ")}},
      {"POS_PRINT",
       {QStringLiteral("ใบส่งของ"), QStringLiteral("ใบเสร็จ"), QStringLiteral("เอกสารชุด")}},
      {"HIDE_DATE", {QStringLiteral("ไม่แสดง"), QStringLiteral("แสดง")}}};
  for (const auto& [column, items] : hidden) {
    TSysSettingControl control = Choice(column, "", QString::fromLatin1(column), items);
    control.Name = std::string("RadioGroup_") + column;
    control.Visible = false;
    control.Enabled = false;
    c.push_back(control);
  }
  return c;
}

// Gives the parameter name used in the update text: "PREFIX1" becomes "pprefix1", "NO_COPY"
// becomes "pno_copy". Only the letters A to Z change; digits and underscores pass through.
std::string ParamName(const std::string& column) {
  std::string name = "p";
  for (char ch : column) name += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return name;
}

}  // namespace

const std::vector<TSysSettingControl>& SysSettingControls() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<TSysSettingControl> controls = MakeControls();
  return controls;
}

TSysSettingsModel::TSysSettingsModel(TSDBComponentOwner& owner, const std::string& alias) {
  table_ = &owner.Create<TSDBTable>();
  table_->SetName("Table1");
  table_->SetDatabaseName(alias);
  table_->SetTableName("tovansys");
  // The table only reads; changes to the row go through update_, which Save runs in a transaction.
  table_->SetReadOnly(true);
  update_ = &owner.Create<TSDBQuery>();
  update_->SetDatabaseName(alias);
  key_ = &owner.Create<TSDBQuery>();
  key_->SetDatabaseName(alias);
}

void TSysSettingsModel::Open() {
  table_->Open();
  key_->SetSQL(" select of_no, of_name , of_add1 from tovansys ");
  key_->Open();
  // With no row the key is empty, and the prefixes below become empty strings too, so prefixes_
  // still holds one entry per prefix column.
  of_no_ = key_->IsEmpty() ? std::string() : key_->Fields(0).AsString();
  key_->Close();
  table_->First();
  // Cleared first, so opening again replaces the remembered prefixes instead of adding to them.
  prefixes_.clear();
  for (const char* column : kPrefixColumns)
    prefixes_.push_back(table_->IsEmpty() ? std::string() : table_->FieldByName(column).AsString());
}

void TSysSettingsModel::Refresh() {
  table_->Refresh();
  // Read and Save take their fields from the current record, so the table is put back on the first
  // one.
  table_->First();
}

TSysSettingValues TSysSettingsModel::Read() const {
  TSysSettingValues values;
  for (const TSysSettingControl& control : SysSettingControls()) {
    const std::string stored = table_->FieldByName(control.Column).AsString();
    // Text is converted from code page 874. A choice becomes its stored number less the offset:
    // NO_COPY "3" gives position 2, COM_PORT "3" gives position 3.
    if (control.IsText())
      values.Texts[control.Column] = FromCp874(stored);
    else
      values.Positions[control.Column] = StrToInt(stored) - control.StoredOffset;
  }
  return values;
}

bool TSysSettingsModel::Save(const TSysSettingValues& values) {
  TAppServices& services = AppServices();
  for (const char* column : kPrefixColumns) {
    const auto found = values.Texts.find(column);
    // A prefix missing from the values is refused like one of the wrong length. The size counts
    // UTF-16 units, so a Thai vowel or tone mark above a letter counts as one of the four.
    if (found == values.Texts.end() || found->second.size() != 4) {
      services.Dialogs.Info(QString::fromUtf8(kMsgPrefixDigits));
      return false;
    }
  }
  // A number field holding no number is named to the user, in Thai, before anything is written.
  for (const TSysSettingControl& control : SysSettingControls()) {
    if (!control.IsNumber) continue;
    const QString text = values.Texts.at(control.Column);
    // A failed conversion leaves value at 0, which would pass the range check below, so the
    // failure is kept in its own flag.
    bool number = true;
    double value = 0;
    try {
      value = StrToFloat(text.toStdString());
    } catch (const std::exception&) {
      number = false;
    }
    if (!number) {
      // Both texts go in through one arg call, so a "%2" typed by the user is shown as typed and
      // not taken for a placeholder.
      services.Dialogs.Warning(
          QString::fromUtf8(kMsgSettingNotNumber).arg(control.Caption.trimmed(), text));
      return false;
    }
    // The offset moves every printed page (the top and left margins of each layout): below 0
    // the first lines or the left column fall off the paper's edge, past the range the caption
    // names the last ones off the page's end.
    if (value < 0 || value > control.Maximum) {
      // Cuts the caption before its bracketed range, since the message states the limit itself, as
      // "50.00" or "30.00".
      const QString name = control.Caption.section(QLatin1Char('('), 0, 0).trimmed();
      services.Dialogs.Warning(QString::fromUtf8(kMsgOffsetOffPage)
                                   .arg(name, QString::number(control.Maximum, 'f', 2), text));
      return false;
    }
  }
  // Outside editing only the update is skipped; the checks above and the steps below still run.
  if (mode_ == TEditState::kEdit) {
    // The same query object serves each save, so the lines of an earlier one must go before these
    // are added.
    update_->SQL().Clear();
    for (
        const char* line :
        {" update tovansys ", " set ", " prefix1=:pprefix1, prefix2=:pprefix2, prefix3=:pprefix3, ",
         " prefix4=:pprefix4, line1=:pline1, ",
         " line4=:pline4,line5=:pline5,line6=:pline6,view1=:pview1, ",
         " prn_top=:pprn_top,prn_left=:pprn_left, ",
         " com_port=:pcom_port,type_vat=:ptype_vat,pos_chk_stk=:ppos_chk_stk,pos_print=:ppos_print,"
         "have_vat=:phave_vat,hide_date=:phide_date, ",
         " bill_in=:pbill_in,bill_out=:pbill_out,no_copy=:pno_copy,open_cash=:popen_cash,"
         "card_type=:pcard_type ",
         " where of_no =:pof_no "})
      update_->SQL().Add(line);
    // Every value is converted before the statement runs: a refused one writes nothing.
    update_->ParamByName("pof_no").SetAsString(of_no_);
    for (const TSysSettingControl& control : SysSettingControls()) {
      TSDBQueryParam& param = update_->ParamByName(ParamName(control.Column));
      // Tested before IsText(), because a number field has no items and would otherwise be stored
      // as text.
      if (control.IsNumber) {
        param.SetAsFloat(StrToFloat(values.Texts.at(control.Column).toStdString()));
      } else if (control.IsText()) {
        param.SetAsString(ToCp874(values.Texts.at(control.Column)));
      } else {
        const int position = values.Positions.at(control.Column);
        // Position 2 goes out as the integer 3 for the copies choice, and as the text "2" for a
        // choice without an offset.
        if (control.StoredOffset != 0)
          param.SetAsInteger(position + control.StoredOffset);
        else
          param.SetAsString(std::to_string(position));
      }
    }
    // An exception leaving this call skips everything below: mode_ stays kEdit and the program is
    // not ended.
    SaveInTransaction(table_->Database(), [this] { update_->ExecSQL(); });
  }
  // Must come before the prefix comparison, which reads the stored row and not what was typed.
  Refresh();
  mode_ = TEditState::kNormal;

  bool prefix_changed = false;
  // Both sides are code page 874 bytes as read from the table, so no conversion is needed. The old
  // values are those from Open.
  for (size_t i = 0; i < prefixes_.size(); ++i)
    if (table_->FieldByName(kPrefixColumns[i]).AsString() != prefixes_[i]) prefix_changed = true;
  if (prefix_changed) services.Dialogs.Info(QString::fromUtf8(kMsgRenumberAfterPrefix));
  services.Dialogs.Info(QString::fromUtf8(kMsgRestartToApply));
  services.Lifecycle->Terminate();
  return true;
}

}  // namespace sdb::app
