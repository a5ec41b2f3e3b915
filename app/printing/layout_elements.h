// Element tables of the printed documents: each layout lists its elements as rows (name, band,
// content, box in millimetres, font, alignment, mask) and builds its bands from them; its title
// and visibility rules are tables too, applied in order, a later step overriding an earlier one.
//
// Header texts (a field in any band but the detail) are labels filled from the header row at
// every preparation; detail fields print from the lines the report runs over.
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/platform/report/report_layout.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

// What an element row prints.
enum class TRowKind {
  kLabel,    // the fixed text `text`, its box following the text (titles replace it)
  kText,     // the fixed text `text` in its own box
  kRunTime,  // a text the preparation sets (`text`, when given, names which)
  kField,    // the field `text` (`mask` for a number): the lines', or the header's elsewhere
  kRectangle,
  kHorLine,
  kVertLine,
  kImage,          // the logo
  kDetailNo,       // the running line number
  kCount,          // lines printed so far, never reset
  kSum,            // sum of the field `text` over the lines printed so far, never reset
  kPrintDate,      // the date of printing
  kPrintDateTime,  // the date and time of printing
  kPageNumber,     // `text` and the page number
  kLineField,      // the field `text` (`mask` for a number) of the line printing, in any band
  kBarcode,        // a barcode, its code and symbology set by the preparation
};

// One element, its box in millimetres from its band's top left.  `font`: family, size in
// points, then "bold", "italic", "underlined"; a text kept to its box by rows adds "rows N"
// and "wrap S" (TReportElement::MaxRows and WrapSize: up to N rows of S points in the box).  Rows
// read best with `using enum TBandKind; using enum TRowKind; using enum TTextAlign;`.
struct TElementRow {
  const char* name;
  TBandKind band;
  TRowKind kind;
  const char* text;
  const char* mask;
  double left, top, width, height;
  const char* font;
  TTextAlign align;
  bool hidden = false;  // designed not to print
};

// The name of the layout's band of `kind` (each layout has one band of a kind).
const char* BandName(TBandKind kind);

// Adds the rows' elements to their bands (which must exist).
void AddElementRows(TReportLayout& layout, const std::vector<TElementRow>& rows);
// The row `name` of `rows` replaced (or appended) by `row`; `name` removed when `row` is null.
void PatchRow(std::vector<TElementRow>& rows, const std::string& name, const TElementRow* row);

// Fills the header texts (fields outside the detail band) from the header row's current values;
// an empty result leaves them empty.
void FillHeaderFields(TReportLayout& layout, const std::vector<TElementRow>& rows,
                      TSDBQuery& header);

// Where an element moves while texts of the layout need more rows than designed: its top, and
// its height and font size when not 0.
struct TMovedRow {
  const char* name;
  double top;
  double height = 0;
  double size = 0;
};
// Each element of `moved` where it says (`move`), or back where its row of `rows` has it.
void PlaceMovedRows(TReportLayout& layout, const std::vector<TElementRow>& rows,
                    const std::vector<TMovedRow>& moved, bool move);
// Whether element `name` does not print its text on one row at its own size (a text kept to
// its box by rows, TReportElement::MaxRows and WrapSize); false when there is no such element.
bool TextNeedsRows(const TReportLayout& layout, const std::string& name);

// Title and visibility tables.  A cell sets a column's text (null: unchanged) and its
// visibility; a column is one or more elements.
enum class TVis : char { kKeep, kShow, kHide };
struct TCell {
  const char* text = nullptr;
  TVis vis = TVis::kKeep;
};
struct TTitleRow {
  int kind;
  int print_kind;  // -1: any
  std::vector<TCell> cells;
};
using TTitleColumns = std::vector<std::vector<std::string>>;

// Applies the first row matching `kind` and `print_kind`; none: nothing changes.
void ApplyTitleRows(TReportLayout& layout, const TTitleColumns& columns,
                    const std::vector<TTitleRow>& rows, int kind, int print_kind);
// Shows or hides each named element that exists.
void ShowElements(TReportLayout& layout, const std::vector<std::string>& names, bool shown);
void SetText(TReportLayout& layout, const std::string& name, const QString& text);

// The names of several element groups as one list (a visibility step acting on them all).
std::vector<std::string> JoinNameLists(
    std::initializer_list<const std::vector<std::string>*> lists);

// An amount in satang as the document layouts print it ("##,###,##0.00").
QString MoneyText(int64_t satang);

}  // namespace sdb::app
