/*
 * Copies one database row into a plain struct, matching columns by name rather than by position.
 * Text columns are driven by kTextColumns, which pairs each name with a pointer to its member, so
 * a single loop converts them all; the three numeric columns are read one by one after it. A new
 * text column therefore needs both a member in SettingsRow and an entry in the table, or the
 * member stays empty.
 */
#include "app/shell/settings_row.h"

#include <utility>

#include "engine/access/dataset_base.h"
#include "engine/access/field.h"
#include "engine/platform/codepage.h"

namespace sdb::app {

namespace {

using TextColumn = std::pair<const char*, QString SettingsRow::*>;

// Every text column with its member.
constexpr TextColumn kTextColumns[] = {
    {"OF_NAME", &SettingsRow::OF_NAME},
    {"OF_ADD1", &SettingsRow::OF_ADD1},
    {"OF_ADD2", &SettingsRow::OF_ADD2},
    {"OF_ADD3", &SettingsRow::OF_ADD3},
    {"OF_ADD4", &SettingsRow::OF_ADD4},
    {"OF_ZIP", &SettingsRow::OF_ZIP},
    {"OF_ADD5", &SettingsRow::OF_ADD5},
    {"OF_TAXID", &SettingsRow::OF_TAXID},
    {"OF_TEL", &SettingsRow::OF_TEL},
    {"OF_FAX", &SettingsRow::OF_FAX},
    {"OF_EMAIL", &SettingsRow::OF_EMAIL},
    {"OF_PHEAD", &SettingsRow::OF_PHEAD},
    {"OF_STATE", &SettingsRow::OF_STATE},
    {"PREFIX1", &SettingsRow::PREFIX1},
    {"PREFIX2", &SettingsRow::PREFIX2},
    {"PREFIX3", &SettingsRow::PREFIX3},
    {"PREFIX4", &SettingsRow::PREFIX4},
    {"PREFIX5", &SettingsRow::PREFIX5},
    {"PREFIX6", &SettingsRow::PREFIX6},
    {"PREFIX7", &SettingsRow::PREFIX7},
    {"PREFIX8", &SettingsRow::PREFIX8},
    {"PREFIX9", &SettingsRow::PREFIX9},
    {"LINE1", &SettingsRow::LINE1},
    {"LINE2", &SettingsRow::LINE2},
    {"LINE3", &SettingsRow::LINE3},
    {"LINE4", &SettingsRow::LINE4},
    {"LINE5", &SettingsRow::LINE5},
    {"VIEW1", &SettingsRow::VIEW1},
    {"VIEW2", &SettingsRow::VIEW2},
    {"VIEW3", &SettingsRow::VIEW3},
    {"VIEW4", &SettingsRow::VIEW4},
    {"HEAD1", &SettingsRow::HEAD1},
    {"HEAD2", &SettingsRow::HEAD2},
    {"HEAD3", &SettingsRow::HEAD3},
    {"HEAD4", &SettingsRow::HEAD4},
    {"FOOT1", &SettingsRow::FOOT1},
    {"FOOT2", &SettingsRow::FOOT2},
    {"FOOT3", &SettingsRow::FOOT3},
    {"FOOT4", &SettingsRow::FOOT4},
    {"PRN_PREVIEW", &SettingsRow::PRN_PREVIEW},
    {"PRN_LOGO", &SettingsRow::PRN_LOGO},
    {"COM_PORT", &SettingsRow::COM_PORT},
    {"SKIN_BUSINESS", &SettingsRow::SKIN_BUSINESS},
    {"SKIN_SERVICE", &SettingsRow::SKIN_SERVICE},
    {"SKIN_RENT", &SettingsRow::SKIN_RENT},
    {"TYPE_VAT", &SettingsRow::TYPE_VAT},
    {"OF_NO", &SettingsRow::OF_NO},
    {"APP_PATH", &SettingsRow::APP_PATH},
    {"PACK", &SettingsRow::PACK},
    {"POS_CHK_STK", &SettingsRow::POS_CHK_STK},
    {"POS_PRINT", &SettingsRow::POS_PRINT},
    {"LINE6", &SettingsRow::LINE6},
    {"HAVE_VAT", &SettingsRow::HAVE_VAT},
    {"HIDE_DATE", &SettingsRow::HIDE_DATE},
    {"PREFIX0", &SettingsRow::PREFIX0},
    {"BILL_IN", &SettingsRow::BILL_IN},
    {"BILL_OUT", &SettingsRow::BILL_OUT},
    {"OPEN_CASH", &SettingsRow::OPEN_CASH},
    {"CARD_TYPE", &SettingsRow::CARD_TYPE},
};

}  // namespace

std::optional<SettingsRow> ReadSettingsRow(TSDBDataSetBase& dataset) {
  // Moves the caller's dataset and does not restore its position, so a caller that is walking
  // through the rows loses its place.
  dataset.First();
  // Being at the end straight after First means that there are no rows. The caller gets nullopt,
  // which differs from a row whose columns are all empty.
  if (dataset.Eof()) return std::nullopt;
  // Starts with empty texts and zero numbers; these defaults are what remains for a column the
  // dataset does not have.
  SettingsRow row;
  // The member pointer picks the field of row to fill: the entry "OF_ZIP" writes row.OF_ZIP. A
  // wrong pairing in the table would compile and silently put a text into another member.
  for (const auto& [name, member] : kTextColumns)
    if (const TSDBField* field = dataset.FindField(name))
      row.*member = QString::fromStdU16String(platform::Cp874ToUtf16(field->AsString()));
  // These members are not QStrings, so they cannot stand in kTextColumns and need their own typed
  // reads.
  if (const TSDBField* field = dataset.FindField("PRN_TOP")) row.PRN_TOP = field->AsFloat();
  if (const TSDBField* field = dataset.FindField("PRN_LEFT")) row.PRN_LEFT = field->AsFloat();
  if (const TSDBField* field = dataset.FindField("NO_COPY")) row.NO_COPY = field->AsInteger();
  return row;
}

}  // namespace sdb::app
