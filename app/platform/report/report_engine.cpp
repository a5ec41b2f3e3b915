#include "app/platform/report/report_engine.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "app/platform/app_services.h"
#include "app/platform/clock.h"
#include "app/platform/report/report_fonts.h"
#include "app/platform/thai_date.h"
#include "engine/access/dataset_base.h"
#include "engine/access/field.h"
#include "engine/platform/codepage.h"

namespace sdb::app {
namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kFixedScale = 10000.0;  // sums are held in ten-thousandths

QString FromCp874(const std::string& text) {
  const std::u16string wide = platform::Cp874ToUtf16(text);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

bool IsNumeric(TFieldType type) {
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

bool IsDateTime(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

// A date mask as the layouts write it ("dd/mm/yyyy", "hh:nn"): "m" is the month except right
// after an hour, "n" the minutes; texts in quotes are kept.  Turned into Qt's format.
QString QtDateFormat(const std::string& mask) {
  QString format;
  char last = 0;  // the last date or time letter seen
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '"' || c == '\'') {
      const size_t end = mask.find(c, i + 1);
      const std::string literal = mask.substr(i + 1, end == std::string::npos ? end : end - i - 1);
      format += u'\'' + QString::fromStdString(literal) + u'\'';
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == 'm') {
      format += last == 'h' ? u'm' : u'M';
    } else if (lower == 'n') {
      format += u'm';
    } else if (lower == 'd' || lower == 'y' || lower == 'h' || lower == 's') {
      format += QChar(lower);
    } else {
      format += QChar(static_cast<unsigned char>(c));
    }
    if (lower == 'h' || lower == 'd' || lower == 'y' || lower == 's' || lower == 'n') last = lower;
  }
  return format;
}

// Days since 30/12/1899, the fraction the time of day, as the engine holds them.
QDateTime FromEngineDateTime(double days) {
  static const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0));
  return kEpoch.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// Running sum (ten-thousandths) and count of one aggregate element.
struct Accumulator {
  int64_t sum = 0;
  int64_t count = 0;
};

class Paginator {
 public:
  explicit Paginator(TReportLayout& layout) : layout_(layout), dataset_(layout.DataSet) {}

  TReportPageModel Run() {
    bool print = true;
    if (layout_.BeforePrint) layout_.BeforePrint(layout_, print);
    const TReportPage& page = layout_.Page;
    model_.Width = page.SheetWidth();
    model_.Height = page.SheetHeight();
    model_.Copies = layout_.EffectiveCopies();
    if (!print) return std::move(model_);
    // The program's clock: the print time is the time every other date of the program reads.
    printed_ = layout_.Clock ? layout_.Clock() : AppServices().Clock->Now();
    left_ = page.Value(TPageValue::kLeftMargin);
    top_ = page.Value(TPageValue::kTopMargin);
    // A bottom margin below 0 would put the foot below the sheet.
    bottom_ = model_.Height - std::max(0.0, page.Value(TPageValue::kBottomMargin));
    CollectBands();

    NewPage();
    if (dataset_ != nullptr) {
      if (!dataset_->Active()) dataset_->Open();  // a closed dataset is opened, as a report does
      bool first = true;
      for (dataset_->First(); !dataset_->Eof(); dataset_->Next()) {
        BreakGroups(first);
        first = false;
        PrintDetail();
      }
      if (!first) CloseGroups(0);
      dataset_->First();
    } else {
      PrintDetail();
    }
    if (summary_ != nullptr) PrintBand(*summary_, false);
    if (layout_.LastPageFooter) PrintPageFooter();
    return std::move(model_);
  }

 private:
  struct Group {
    std::string field;
    TReportBand* header = nullptr;
    TReportBand* footer = nullptr;
    QString value;
  };

  void CollectBands() {
    for (auto& owned : layout_.Bands()) {
      TReportBand* band = owned.get();
      auto first_of = [&](TReportBand*& slot) {
        if (slot == nullptr) slot = band;
      };
      switch (band->Kind) {
        case TBandKind::kPageHeader:
          first_of(page_header_);
          break;
        case TBandKind::kTitle:
          first_of(title_);
          break;
        case TBandKind::kColumnHeader:
          first_of(column_header_);
          break;
        case TBandKind::kDetail:
          first_of(detail_);
          break;
        case TBandKind::kSummary:
          first_of(summary_);
          break;
        case TBandKind::kPageFooter:
          first_of(page_footer_);
          break;
        case TBandKind::kGroupHeader:
        case TBandKind::kGroupFooter: {
          if (dataset_ == nullptr) break;  // without rows there are no groups
          Group* group = nullptr;
          for (Group& g : groups_)
            if (g.field == band->GroupField) group = &g;
          if (group == nullptr) {
            groups_.push_back({band->GroupField, nullptr, nullptr, {}});
            group = &groups_.back();
          }
          (band->Kind == TBandKind::kGroupHeader ? group->header : group->footer) = band;
          break;
        }
      }
    }
  }

  // The lowest point a body band may reach on this page: above the page footer.
  double Limit() const {
    double limit = bottom_;
    if (page_footer_ != nullptr && page_footer_->Enabled) limit -= page_footer_->Height;
    return limit;
  }

  void NewPage() {
    if (page_ != nullptr) PrintPageFooter();
    model_.Pages.emplace_back();
    page_ = &model_.Pages.back();
    ++page_no_;
    y_ = top_;
    body_on_page_ = false;
    if (page_header_ != nullptr && (page_no_ > 1 || layout_.FirstPageHeader))
      PrintBand(*page_header_, true);
    if (page_no_ == 1 && title_ != nullptr) PrintBand(*title_, true);
    if (column_header_ != nullptr) PrintBand(*column_header_, true);
  }

  void PrintPageFooter() {
    if (page_footer_ == nullptr || !page_footer_->Enabled) return;
    TReportBand& band = *page_footer_;
    bool print = true;
    if (band.BeforePrint) band.BeforePrint(band, print);
    if (!print || !band.Enabled) return;
    Emit(band, bottom_ - band.Height);
  }

  // Prints `band` at the current position; a body band that does not fit moves to a new page
  // (unless nothing of the body is on this page yet: then it prints here, cut at the foot).
  // `heading`: a band of the page's head, which never breaks.
  bool PrintBand(TReportBand& band, bool heading) {
    if (!band.Enabled) return Skip(band);
    bool print = true;
    if (band.BeforePrint) band.BeforePrint(band, print);
    if (!print || !band.Enabled) return Skip(band);
    if (!heading && body_on_page_ && y_ + band.Height > Limit() + 1e-9) NewPage();
    Emit(band, y_);
    y_ += band.Height;
    if (!heading) body_on_page_ = true;
    return true;
  }

  // A band left out still ends what its sums cover: a group's sum never runs into the next.
  bool Skip(const TReportBand& band) {
    for (size_t i = 0; i < band.Elements.size(); ++i)
      if (band.Elements[i].Kind == TElementKind::kAggregate && band.Elements[i].ResetAfterPrint)
        sums_[{&band, i}] = {};
    return false;
  }

  QString GroupValue(const Group& group) const {
    const TSDBField* field = dataset_->FindField(group.field);
    return field != nullptr ? FromCp874(field->AsString()) : QString();
  }

  void BreakGroups(bool first) {
    size_t changed = groups_.size();
    for (size_t i = 0; i < groups_.size(); ++i) {
      if (first || GroupValue(groups_[i]) != groups_[i].value) {
        changed = i;
        break;
      }
    }
    if (changed == groups_.size()) return;
    if (!first) {
      // The footers print with their group's last row current, as their handlers expect.
      dataset_->Prior();
      CloseGroups(changed);
      dataset_->Next();
    }
    for (size_t i = changed; i < groups_.size(); ++i) {
      groups_[i].value = GroupValue(groups_[i]);
      if (groups_[i].header != nullptr) PrintBand(*groups_[i].header, false);
    }
  }

  // Footers of the groups from the innermost out to `outer`.
  void CloseGroups(size_t outer) {
    for (size_t i = groups_.size(); i-- > outer;)
      if (groups_[i].footer != nullptr) PrintBand(*groups_[i].footer, false);
  }

  void PrintDetail() {
    if (detail_ == nullptr || !detail_->Enabled) return;
    bool print = true;
    if (detail_->BeforePrint) detail_->BeforePrint(*detail_, print);
    if (!print || !detail_->Enabled) return;
    // A line that moves to the next page counts there, not in the footer of the page it left.
    if (body_on_page_ && y_ + detail_->Height > Limit() + 1e-9) NewPage();
    ++detail_no_;
    Accumulate();
    Emit(*detail_, y_);
    y_ += detail_->Height;
    body_on_page_ = true;
  }

  void Accumulate() {
    for (auto& owned : layout_.Bands()) {
      const TReportBand& band = *owned;
      for (size_t i = 0; i < band.Elements.size(); ++i) {
        const TReportElement& element = band.Elements[i];
        if (element.Kind != TElementKind::kAggregate) continue;
        Accumulator& acc = sums_[{&band, i}];
        ++acc.count;
        if (element.Aggregate == TAggregate::kSum && dataset_ != nullptr) {
          if (const TSDBField* field = dataset_->FindField(element.DataField)) {
            // A value beyond what ten-thousandths in 64 bits hold (or not a number) adds
            // nothing rather than an undefined conversion.
            const double scaled = std::nearbyint(field->AsFloat() * kFixedScale);
            if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e18)
              acc.sum += static_cast<int64_t>(scaled);
          }
        }
      }
    }
  }

  QString FieldText(const TReportElement& element) const {
    if (dataset_ == nullptr || !dataset_->Active()) return {};
    const TSDBField* field = dataset_->FindField(element.DataField);
    if (field == nullptr || field->IsNull()) return {};
    if (!element.Mask.empty() && IsNumeric(field->DataType()))
      return FormatReportFloat(element.Mask, field->AsFloat());
    if (!element.Mask.empty() && IsDateTime(field->DataType()))
      return FromEngineDateTime(field->AsDateTime()).toString(QtDateFormat(element.Mask));
    return FromCp874(field->AsString());
  }

  // `format` with its four-digit year written as the Buddhist-era year of the print time, as
  // every date the users read.
  QString BuddhistEra(QString format) const {
    const QString year = QStringLiteral("'%1'").arg(printed_.date().year() + kBuddhistEraOffset);
    return format.replace(QStringLiteral("yyyy"), year);
  }

  QString SysText(const TReportElement& element) const {
    QString value;
    switch (element.Sys) {
      case TSysData::kDetailNo:
        value = QString::number(detail_no_);
        break;
      case TSysData::kPageNumber:
        value = QString::number(page_no_);
        break;
      case TSysData::kDate:
        value = printed_.toString(BuddhistEra(layout_.DateFormat));
        break;
      case TSysData::kTime:
        value = printed_.toString(layout_.TimeFormat);
        break;
      case TSysData::kDateTime:
        value = printed_.toString(BuddhistEra(layout_.DateFormat) + u' ' + layout_.TimeFormat);
        break;
    }
    return element.Caption + value;
  }

  QString AggregateText(const TReportBand& band, size_t index) {
    const TReportElement& element = band.Elements[index];
    Accumulator& acc = sums_[{&band, index}];
    const double value = element.Aggregate == TAggregate::kCount
                             ? static_cast<double>(acc.count)
                             : static_cast<double>(acc.sum) / kFixedScale;
    if (element.ResetAfterPrint) acc = {};
    return FormatReportFloat(element.Mask, value);
  }

  void Emit(TReportBand& band, double band_top) {
    const double right = model_.Width - layout_.Page.Value(TPageValue::kRightMargin);
    if (band.White) {
      TPageItem ground;
      ground.Kind = TItemKind::kBandGround;
      ground.Element = band.Name;
      ground.Band = band.Kind;
      ground.Box = QRectF(left_, band_top, std::max(0.0, right - left_), band.Height);
      ground.White = true;
      page_->push_back(std::move(ground));
    }
    for (size_t i = 0; i < band.Elements.size(); ++i) {
      const TReportElement& element = band.Elements[i];
      if (!element.Enabled) {
        // A sum that is not shown still starts again where it would have printed.
        if (element.Kind == TElementKind::kAggregate && element.ResetAfterPrint)
          sums_[{&band, i}] = {};
        continue;
      }
      TPageItem item;
      item.Element = element.Name;
      item.Band = band.Kind;
      item.Box =
          QRectF(left_ + element.Left, band_top + element.Top, element.Width, element.Height);
      item.White = !element.Transparent;
      item.Font = element.Font;
      item.Alignment = element.Alignment;
      item.WordWrap = element.WordWrap;
      switch (element.Kind) {
        case TElementKind::kLabel:
          item.Text = element.Caption;
          break;
        case TElementKind::kDBText:
          item.Text = FieldText(element);
          break;
        case TElementKind::kAggregate:
          item.Text = AggregateText(band, i);
          break;
        case TElementKind::kSysData:
          item.Text = SysText(element);
          break;
        case TElementKind::kShape:
          item.Kind =
              element.Shape == TShapeKind::kRectangle ? TItemKind::kRectangle : TItemKind::kLine;
          item.Vertical = element.Shape == TShapeKind::kVertLine;
          item.PenWidth = element.PenWidth;
          item.Dotted = element.Dotted;
          item.PenColor = element.PenColor;
          break;
        case TElementKind::kImage:
          item.Kind = TItemKind::kPicture;
          item.Picture = element.Picture;
          break;
        case TElementKind::kBarcode: {
          item.Kind = TItemKind::kBarcode;
          QString code = element.Code;
          if (code.isEmpty() && !element.DataField.empty()) code = FieldText(element);
          auto symbol = std::make_shared<TBarcodeVector>();
          const bool ascii =
              std::all_of(code.begin(), code.end(), [](QChar c) { return c.unicode() < 0x80; });
          if (ascii) {
            const QByteArray bytes = code.toLatin1();
            *symbol = EncodeBarcode(element.Barcode, bytes.toStdString());
          } else {
            // A Thai or other non-ASCII character is in none of the codes.
            symbol->Status = TBarcodeStatus::kInvalidData;
            symbol->Error = QStringLiteral("character outside ASCII");
          }
          if (element.BarcodeFitCode) {
            const double width = BarcodeWidthMm(*symbol, element.ModuleMm);
            if (width > 0) item.Box.setWidth(width);
          }
          item.Barcode = std::move(symbol);
          break;
        }
      }
      if (item.Kind == TItemKind::kText && (element.MaxRows > 1 || element.WrapSize > 0)) {
        const TTextRows rows = ReportTextRows(item.Text, element);
        item.Font.Size = rows.Size;
        if (rows.Wrapped()) {
          item.Rows = rows.Rows;
          item.RowPitch = rows.Pitch;
        }
      }
      if (item.Kind == TItemKind::kText && element.AutoSize) {
        const double width = TextWidthMm(item.Text, element.Font);
        const QRectF box = item.Box;
        if (element.Alignment == TTextAlign::kRight)
          item.Box.setLeft(box.right() - width);
        else if (element.Alignment == TTextAlign::kCenter)
          item.Box = QRectF(box.center().x() - width / 2, box.top(), width, box.height());
        else
          item.Box.setWidth(width);
      }
      page_->push_back(std::move(item));
    }
  }

  TReportLayout& layout_;
  TSDBDataSetBase* dataset_;
  TReportPageModel model_;
  std::vector<TPageItem>* page_ = nullptr;
  TReportBand* page_header_ = nullptr;
  TReportBand* title_ = nullptr;
  TReportBand* column_header_ = nullptr;
  TReportBand* detail_ = nullptr;
  TReportBand* summary_ = nullptr;
  TReportBand* page_footer_ = nullptr;
  std::vector<Group> groups_;
  std::map<std::pair<const TReportBand*, size_t>, Accumulator> sums_;
  QDateTime printed_;
  double left_ = 0, top_ = 0, bottom_ = 0;
  double y_ = 0;  // top of the next band
  bool body_on_page_ = false;
  int page_no_ = 0;
  int64_t detail_no_ = 0;
};

}  // namespace

TReportPageModel BuildPages(TReportLayout& layout) { return Paginator(layout).Run(); }

double TextWidthMm(const QString& text, const TReportFont& font) {
  // Measured on a large pixel size so that no rounding to whole pixels enters.
  constexpr int kMeasureSize = 1000;
  QFont measure = ReportQFont(font);
  const double points = measure.pointSizeF();
  measure.setPixelSize(kMeasureSize);
  const QFontMetricsF metrics(measure);
  return metrics.horizontalAdvance(text) * points / kMeasureSize * kMmPerPoint;
}

TTextRows ReportTextRows(const QString& text, const TReportElement& element) {
  TTextRows rows;
  rows.Size = element.Font.Size;
  const int max_rows = std::max(1, element.MaxRows);
  rows.Pitch = element.Height / max_rows;
  rows.Rows = QStringList{text};
  const bool wraps = element.MaxRows > 1 || element.WrapSize > 0;
  if (text.isEmpty() || TextWidthMm(text, element.Font) <= element.Width) return rows;
  if (!wraps) {
    rows.Whole = false;
    return rows;
  }
  TReportFont font = element.Font;
  if (element.WrapSize > 0) font.Size = element.WrapSize;
  rows.Size = font.Size;
  rows.Reduced = true;
  if (max_rows == 1) {
    rows.Whole = TextWidthMm(text, font) <= element.Width;
    return rows;
  }

  // Broken as the painter's text layout breaks (word boundaries by the Unicode line-breaking
  // rules, Thai by libthai's dictionary; a word wider than the row between grapheme clusters),
  // on a large pixel size.  A row is filled to 98 per cent of the box: the painter measures on
  // its own device and must find each row inside the box, not cut it.
  constexpr int kMeasureSize = 1000;
  QFont measure = ReportQFont(font);
  const double points = measure.pointSizeF();
  measure.setPixelSize(kMeasureSize);
  const double pixels_per_mm = kMeasureSize / (points * kMmPerPoint);
  QTextLayout layout(text, measure);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<int> starts;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(element.Width * 0.98 * pixels_per_mm);
    starts.push_back(line.textStart());
  }
  layout.endLayout();
  rows.Whole = starts.size() <= static_cast<size_t>(max_rows);
  if (!rows.Whole) starts.resize(static_cast<size_t>(max_rows));
  rows.Rows.clear();
  for (size_t i = 0; i < starts.size(); ++i) {
    const int end = i + 1 < starts.size() ? starts[i + 1] : static_cast<int>(text.size());
    QString row = text.mid(starts[i], end - starts[i]);
    while (!row.isEmpty() && row.back().isSpace()) row.chop(1);
    rows.Rows.push_back(row);
  }
  return rows;
}

}  // namespace sdb::app
