/*
 * Turns tables of element rows into the elements of a report layout, then changes those elements
 * by name. AddElementRows comes first, once the bands exist; PatchRow edits a table, so it has
 * effect only on rows not yet added. The other functions set captions, places and visibility on
 * the finished elements and pass over names the layout does not have, so a misspelt name gives no
 * error. FillHeaderFields and PlaceMovedRows read the row table again, so a layout that uses them
 * must keep it.
 */
#include "app/printing/layout_elements.h"

#include <QStringList>
#include <algorithm>
#include <string_view>

#include "app/platform/money.h"
#include "app/platform/report/report_engine.h"
#include "app/platform/text_bridge.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// Splits the text at blanks, takes the words before the first number as the family, that number as
// the size and the words after it as styles. "MS Sans Serif 14 bold italic" stops at word 3:
// family "MS Sans Serif", size 14, bold and italic. An empty text, as shapes and images have,
// gives the default font.
TReportFont ParseFont(const char* text) {
  TReportFont font;
  const QStringList parts = QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return font;
  // The family may have blanks of its own ("MS Sans Serif 12"): it runs up to the size.
  qsizetype size_at = 1;
  // The search starts at the second word, so the first one belongs to the family even if it is a
  // number. Without a number it runs to the end: the whole text is the family and the size keeps
  // its default.
  while (size_at < parts.size()) {
    bool number = false;
    parts[size_at].toDouble(&number);
    if (number) break;
    ++size_at;
  }
  font.Family = parts.mid(0, size_at).join(' ');
  if (size_at < parts.size()) font.Size = parts[size_at].toDouble();
  // Words that are no style are ignored, which lets the same text carry "rows N" and "wrap S" for
  // ParseRows.
  for (const QString& style : parts.mid(size_at + 1)) {
    if (style == "bold") font.Bold = true;
    if (style == "italic") font.Italic = true;
    if (style == "underlined") font.Underline = true;
  }
  return font;
}

// The rows of a text kept to its box ("rows 2 wrap 12" after the font: TReportElement::MaxRows
// and WrapSize).
void ParseRows(const char* text, TReportElement& e) {
  const QStringList parts = QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
  // The bound leaves room for the value after the keyword, so a keyword standing last is ignored.
  // A row count that is no number reads as 0 and is raised to 1.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "rows") e.MaxRows = std::max(1, parts[i + 1].toInt());
    if (parts[i] == "wrap") e.WrapSize = parts[i + 1].toDouble();
  }
}

// Decides which header values are formatted with the row's mask; the remaining types are printed
// as text.
bool IsNumber(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The name is the key that ties rows to bands: a layout must create its band under this name, or
// AddElementRows cannot find it. Kinds not listed share the name "Band".
const char* BandName(TBandKind kind) {
  switch (kind) {
    case TBandKind::kPageHeader:
      return "PageHeader";
    case TBandKind::kTitle:
      return "Title";
    case TBandKind::kColumnHeader:
      return "ColumnHeader";
    case TBandKind::kDetail:
      return "Detail";
    case TBandKind::kGroupHeader:
      return "GroupHeader";
    case TBandKind::kGroupFooter:
      return "GroupFooter";
    case TBandKind::kSummary:
      return "Summary";
    case TBandKind::kPageFooter:
      return "PageFooter";
    default:
      return "Band";
  }
}

void AddElementRows(TReportLayout& layout, const std::vector<TElementRow>& rows) {
  for (const TElementRow& row : rows) {
    TReportElement e;
    e.Name = row.name;
    e.Left = row.left;
    e.Top = row.top;
    e.Width = row.width;
    e.Height = row.height;
    e.Enabled = !row.hidden;
    e.Font = ParseFont(row.font);
    ParseRows(row.font, e);
    e.Alignment = row.align;
    e.Mask = row.mask;
    switch (row.kind) {
      case TRowKind::kLabel:
        // A caption the titles replace keeps its alignment edge and grows with its text.
        e.Caption = QString::fromUtf8(row.text);
        e.AutoSize = true;
        break;
      case TRowKind::kText:
        e.Caption = QString::fromUtf8(row.text);
        break;
      case TRowKind::kRunTime:
        break;
      // Outside the detail band the element keeps its default kind and no caption until
      // FillHeaderFields runs.
      case TRowKind::kField:
        // Header texts are labels the preparation fills; only the lines print as fields.
        if (row.band == TBandKind::kDetail) {
          e.Kind = TElementKind::kDBText;
          e.DataField = row.text;
        }
        break;
      case TRowKind::kLineField:
        e.Kind = TElementKind::kDBText;
        e.DataField = row.text;
        break;
      case TRowKind::kRectangle:
      case TRowKind::kHorLine:
      case TRowKind::kVertLine:
        e.Kind = TElementKind::kShape;
        e.Shape = row.kind == TRowKind::kRectangle ? TShapeKind::kRectangle
                  : row.kind == TRowKind::kHorLine ? TShapeKind::kHorLine
                                                   : TShapeKind::kVertLine;
        break;
      case TRowKind::kImage:
        e.Kind = TElementKind::kImage;
        break;
      case TRowKind::kDetailNo:
        e.Kind = TElementKind::kSysData;
        e.Sys = TSysData::kDetailNo;
        break;
      case TRowKind::kPrintDate:
      case TRowKind::kPrintDateTime:
        e.Kind = TElementKind::kSysData;
        e.Sys = row.kind == TRowKind::kPrintDate ? TSysData::kDate : TSysData::kDateTime;
        break;
      case TRowKind::kPageNumber:
        e.Kind = TElementKind::kSysData;
        e.Sys = TSysData::kPageNumber;
        e.Caption = QString::fromUtf8(row.text);
        break;
      case TRowKind::kBarcode:
        e.Kind = TElementKind::kBarcode;
        break;
      case TRowKind::kCount:
      case TRowKind::kSum:
        e.Kind = TElementKind::kAggregate;
        e.Aggregate = row.kind == TRowKind::kCount ? TAggregate::kCount : TAggregate::kSum;
        e.DataField = row.text;
        e.ResetAfterPrint = false;
        break;
    }
    TReportBand* band = layout.Band(BandName(row.band));
    // The element is moved into the band, so `e` must not be used after this. Without such a band
    // the row is skipped.
    if (band != nullptr) band->Add(std::move(e));
  }
}

// Looks for the first row of that name. The new row is copied whole with its own name, so `name`
// says which row to replace, not what the result is called. Removing a name that is not there
// changes nothing.
void PatchRow(std::vector<TElementRow>& rows, const std::string& name, const TElementRow* row) {
  auto it =
      std::find_if(rows.begin(), rows.end(), [&](const TElementRow& r) { return name == r.name; });
  if (row == nullptr) {
    if (it != rows.end()) rows.erase(it);
  } else if (it != rows.end()) {
    *it = *row;
  } else {
    rows.push_back(*row);
  }
}

void FillHeaderFields(TReportLayout& layout, const std::vector<TElementRow>& rows,
                      TSDBQuery& header) {
  // Bof and Eof together mean an open query without rows.
  const bool empty = !header.Active() || (header.Bof() && header.Eof());
  for (const TElementRow& row : rows) {
    if (row.kind != TRowKind::kField || row.band == TBandKind::kDetail) continue;
    TReportElement* e = layout.Element(row.name);
    if (e == nullptr) continue;
    const TSDBField* f = empty ? nullptr : header.FindField(row.text);
    if (f == nullptr || f->IsNull()) {
      // Clearing matters when a layout is prepared again: otherwise the text of the previous
      // document would stay. A field the query does not have is treated like a null one.
      e->Caption.clear();
    } else if (IsNumber(f->DataType())) {
      e->Caption = FormatReportFloat(row.mask, f->AsFloat());
    } else {
      e->Caption = FromCp874(f->AsString());
    }
  }
}

// Places are set from the tables and not from the element's current state, so repeated calls do
// not add up and `move` false restores the design. With a height of 0 and a size of 8, a moved
// element gets the new top and size 8 but keeps the height of its row.
void PlaceMovedRows(TReportLayout& layout, const std::vector<TElementRow>& rows,
                    const std::vector<TMovedRow>& moved, bool move) {
  for (const TMovedRow& place : moved) {
    TReportElement* e = layout.Element(place.name);
    const auto row = std::find_if(rows.begin(), rows.end(), [&place](const TElementRow& r) {
      // The string_view makes this compare the characters; two plain char pointers would compare
      // addresses.
      return std::string_view(r.name) == place.name;
    });
    if (e == nullptr || row == rows.end()) continue;
    e->Top = move ? place.top : row->top;
    e->Height = move && place.height > 0 ? place.height : row->height;
    e->Font.Size = move && place.size > 0 ? place.size : ParseFont(row->font).Size;
  }
}

// Measures the caption the element has now, so call it after the texts are filled and before
// deciding on PlaceMovedRows.
bool TextNeedsRows(const TReportLayout& layout, const std::string& name) {
  const TReportElement* e = layout.Element(name);
  return e != nullptr && ReportTextRows(e->Caption, *e).Reduced;
}

void ApplyTitleRows(TReportLayout& layout, const TTitleColumns& columns,
                    const std::vector<TTitleRow>& rows, int kind, int print_kind) {
  for (const TTitleRow& row : rows) {
    // The first match ends the search, so a row for one print_kind must stand before the row with
    // -1 of the same kind, or it is not reached.
    if (row.kind != kind || (row.print_kind != -1 && row.print_kind != print_kind)) continue;
    for (size_t c = 0; c < row.cells.size() && c < columns.size(); ++c) {
      for (const std::string& name : columns[c]) {
        TReportElement* e = layout.Element(name);
        if (e == nullptr) continue;
        // An empty text differs from null here: it clears the caption. Columns beyond the row's
        // cells stay as they are.
        if (row.cells[c].text != nullptr) e->Caption = QString::fromUtf8(row.cells[c].text);
        if (row.cells[c].vis != TVis::kKeep) e->Enabled = row.cells[c].vis == TVis::kShow;
      }
    }
    return;
  }
}

void ShowElements(TReportLayout& layout, const std::vector<std::string>& names, bool shown) {
  for (const std::string& name : names) {
    if (TReportElement* e = layout.Element(name)) e->Enabled = shown;
  }
}

void SetText(TReportLayout& layout, const std::string& name, const QString& text) {
  if (TReportElement* e = layout.Element(name)) e->Caption = text;
}

// Keeps the order of the lists and any duplicates. The pointers are followed without a test, so
// none may be null.
std::vector<std::string> JoinNameLists(
    std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> all;
  for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

QString MoneyText(int64_t satang) {
  return QString::fromStdString(FormatSatang("##,###,##0.00", satang));
}

}  // namespace sdb::app
