// A band report: a layout is data (page, bands, named elements, all in millimetres) plus
// handlers (before-print of the report and of each band, after-preview, after-print).
//
// `BuildPages` (report_engine.h) runs a layout over its dataset, or without one (the detail band
// once), into a page model (page_model.h) that tests read and one painter draws for the preview,
// a printer and a PDF.  A window builds a layout, sets its run-time values (captions, heights,
// bands on or off, page values) and hands it to an `IReportSink` (report_sink.h).
//
// Element texts are QString (UTF-16); texts read from the dataset are code page 874 and are
// converted on the way in.  Not thread-safe; used on the user-interface thread.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/barcode/barcode.h"

namespace sdb {
class TSDBDataSetBase;
}

namespace sdb::app {

enum class TReportUnits { kMillimetres, kInches };

// The page values by index, as the layouts set them.
enum class TPageValue : int {
  kBottomMargin = 0,
  kLength = 1,
  kTopMargin = 2,
  kWidth = 3,
  kLeftMargin = 4,
  kRightMargin = 5,
  kColumnSpace = 6,
};

// Paper, orientation and margins.  Width and length are those of the paper upright; a
// landscape page turns it.
struct TReportPage {
  TReportPage();
  // "Letter" (215.9 x 279.4), "A4" (210 x 297), "HalfLetter" (215.9 x 139.7, the half sheet
  // as it is fed); an unknown name leaves the size as it is and answers false.
  bool SetPaper(std::string_view name);
  void SetSizeMm(double width, double length);
  // Value by index (0 bottom margin, 1 length, 2 top margin, 3 width, 4 left margin, 5 right
  // margin, 6 column space), in `Units` or in the units given.  Indexes outside 0-6 are
  // ignored / 0.
  void SetValue(int index, double value) { SetValue(index, value, Units); }
  void SetValue(int index, double value, TReportUnits units);
  double Value(int index) const { return Value(index, TReportUnits::kMillimetres); }
  double Value(int index, TReportUnits units) const;
  double Value(TPageValue v) const { return Value(static_cast<int>(v)); }
  void SetValue(TPageValue v, double mm) {
    SetValue(static_cast<int>(v), mm, TReportUnits::kMillimetres);
  }

  // The sheet as printed, orientation applied.
  double SheetWidth() const;
  double SheetHeight() const;

  bool Landscape = false;
  TReportUnits Units = TReportUnits::kMillimetres;  // of SetValue by index without units
  std::array<double, 7> Values{};                   // millimetres; see TPageValue
};

enum class TBandKind {
  kPageHeader,
  kTitle,
  kColumnHeader,
  kDetail,
  kGroupHeader,
  kGroupFooter,
  kSummary,
  kPageFooter,
};

enum class TElementKind {
  kLabel,      // Caption
  kDBText,     // DataField, formatted by Mask when numeric
  kAggregate,  // sum or count of DataField over the group or the report
  kSysData,    // detail number, page number, date, time of printing
  kShape,      // rectangle, horizontal or vertical line
  kImage,      // a picture stretched into the box
  kBarcode,    // Code, or DataField when Code is empty
};

enum class TAggregate { kSum, kCount };
enum class TSysData { kDetailNo, kPageNumber, kDate, kTime, kDateTime };
enum class TShapeKind { kRectangle, kHorLine, kVertLine };
enum class TTextAlign { kLeft, kCenter, kRight };

struct TReportFont {
  QString Family = QStringLiteral("CordiaUPC");  // as the layout names it; see report_fonts.h
  double Size = 14;                              // points, as named
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  QColor Color = Qt::black;
  bool operator==(const TReportFont&) const = default;
};

// One named element of a band.  The box is in millimetres from the band's top and the page's
// left margin.
struct TReportElement {
  std::string Name;
  TElementKind Kind = TElementKind::kLabel;
  double Left = 0, Top = 0, Width = 0, Height = 0;
  bool Enabled = true;

  QString Caption;        // label text; with kSysData, a text printed before the value
  std::string DataField;  // kDBText, kAggregate (empty with kCount: the rows), kBarcode
  std::string Mask;       // numeric and date fields only; texts print as stored
  TAggregate Aggregate = TAggregate::kSum;
  bool ResetAfterPrint = true;  // kAggregate: start again after it printed
  TSysData Sys = TSysData::kPageNumber;

  TShapeKind Shape = TShapeKind::kRectangle;
  double PenWidth = 0.26;  // millimetres
  bool Dotted = false;
  QColor PenColor = Qt::black;

  QImage Picture;  // kImage: stretched into the box

  TBarcodeOptions Barcode;      // kBarcode
  QString Code;                 // kBarcode: fixed code (else DataField)
  bool BarcodeFitCode = false;  // box width taken from the code at ModuleMm per module
  double ModuleMm = 0.33;

  TReportFont Font;
  TTextAlign Alignment = TTextAlign::kLeft;
  bool AutoSize = false;  // box width follows the text (left edge kept for left alignment,
                          // right edge for right, the centre for centred)
  bool WordWrap = false;
  bool Transparent = true;  // clear ground; false: white ground under the element
  // A text kept to its box by rows: one that fits the box's width at its font prints on one
  // row as it is; a wider one prints at `WrapSize` points (0: its own size), broken between
  // words (Thai by its dictionary) or else between whole characters, never between a letter and
  // its marks, onto at most `MaxRows` rows, each Height / MaxRows below the one before.  What
  // the last row cannot hold is cut at the box's edge.  MaxRows 1 with a WrapSize: a text too
  // wide at its size prints one row at the smaller size.  Unused (one row, cut) while MaxRows
  // is 1 and WrapSize 0.
  int MaxRows = 1;
  double WrapSize = 0;
};

// Where an element stands: left, top, width and height in millimetres.
struct TElementPlace {
  double Left, Top, Width, Height;
};

// An element of `kind` at `place`.
TReportElement PlacedElement(std::string name, TElementKind kind, TElementPlace place);
// A label of `text` at `place` in `family` at `points`: a width of 0 sizes the box to the text,
// a height of 0 gives one line (6.3 mm).
TReportElement PlacedText(std::string name, const QString& text, TElementPlace place, double points,
                          bool bold, bool centred, const QString& family);

struct TReportBand;
class TReportLayout;

// Before a band prints: the handler may change the band (height, enabled, elements) and may
// set `print` false to leave it out this time.
using TBandBeforePrint = std::function<void(TReportBand& band, bool& print)>;

struct TReportBand {
  std::string Name;
  TBandKind Kind = TBandKind::kDetail;
  double Height = 10;  // millimetres
  bool Enabled = true;
  // Group header and footer: the field whose value changes start a new group.  A header that
  // is not enabled (suppressed) still breaks the group; its footer prints after each group.
  std::string GroupField;
  bool White = false;                    // white ground under the band
  std::vector<TReportElement> Elements;  // drawn in this order
  TBandBeforePrint BeforePrint;

  // References and pointers to elements hold until the next Add to the same band.
  TReportElement& Add(TReportElement element);
  TReportElement* Find(std::string_view name);
};

// A clock for the print date and time; the layouts take the current time.
using TReportClock = std::function<QDateTime()>;

class TReportLayout {
 public:
  TReportLayout() = default;
  TReportLayout(const TReportLayout&) = delete;
  TReportLayout& operator=(const TReportLayout&) = delete;
  virtual ~TReportLayout() = default;

  TReportBand& AddBand(TBandKind kind, double height, std::string name = {});
  TReportBand* Band(std::string_view name);
  // The element `name` of any band (null when none).
  TReportElement* Element(std::string_view name);
  const TReportElement* Element(std::string_view name) const;
  std::vector<std::unique_ptr<TReportBand>>& Bands() { return bands_; }
  const std::vector<std::unique_ptr<TReportBand>>& Bands() const { return bands_; }

  // Copies: below 1 means one.
  int EffectiveCopies() const { return Copies < 1 ? 1 : Copies; }

  TReportPage Page;
  int Copies = 1;
  bool FirstPageHeader = true;
  bool LastPageFooter = true;
  // Borrowed; null: no dataset, the detail band prints once.
  TSDBDataSetBase* DataSet = nullptr;
  QString Title;  // the document's name in a print queue and in its preview's title
  // The element whose text, as the before-print left it, names the document where Title does
  // not (a document whose printed title changes with its kind).
  std::string TitleElement = "Title";

  // Before the pages are built; `print` false builds none.
  std::function<void(TReportLayout&, bool& print)> BeforePrint;
  // After the preview closed, after the pages went to a printer or file.
  std::function<void(TReportLayout&)> AfterPreview;
  std::function<void(TReportLayout&)> AfterPrint;
  TReportClock Clock;
  QString DateFormat = QStringLiteral("dd/MM/yyyy");
  QString TimeFormat = QStringLiteral("HH:mm:ss");

 private:
  std::vector<std::unique_ptr<TReportBand>> bands_;
};

// A number by a display mask ("##,###,##0.00"), as every window writes it (FormatFloat); an
// empty mask gives the shortest general form.
QString FormatReportFloat(const std::string& mask, double value);

}  // namespace sdb::app
