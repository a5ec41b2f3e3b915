#include "app/platform/report/report_painter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/platform/report/report_fonts.h"

namespace sdb::app {
namespace {

constexpr double kMmPerInch = 25.4;

Qt::Alignment AlignmentOf(const TPageItem& item) {
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (item.Alignment == TTextAlign::kCenter) horizontal = Qt::AlignHCenter;
  if (item.Alignment == TTextAlign::kRight) horizontal = Qt::AlignRight;
  return horizontal | Qt::AlignTop;
}

QPen PenOf(const TPageItem& item, double dots_per_mm) {
  QPen pen(item.PenColor);
  pen.setWidthF(std::max(item.PenWidth * dots_per_mm, 1.0));
  pen.setStyle(item.Dotted ? Qt::DotLine : Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// The font of the first of `runs` that has `ch`, else the first run's.
QRawFont RawFontFor(const QList<QGlyphRun>& runs, QChar ch) {
  for (const QGlyphRun& run : runs)
    if (run.rawFont().supportsCharacter(ch)) return run.rawFont();
  return runs.first().rawFont();
}

// Lays the characters of `text` unseen on the baseline from `start`, each as the glyph the
// font's character map gives it, so that a PDF gives back exactly these characters.
void DrawTextLayer(QPainter& painter, const QList<QGlyphRun>& runs, const QString& text,
                   QPointF start) {
  int from = 0;
  while (from < text.size()) {
    const QRawFont font = RawFontFor(runs, text.at(from));
    int to = from + 1;
    while (to < text.size() && RawFontFor(runs, text.at(to)) == font) ++to;
    const QList<quint32> glyphs = font.glyphIndexesForString(text.mid(from, to - from));
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    for (const QPointF& advance : advances) {
      positions.append(start);
      start.rx() += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, 0), run);
    from = to;
  }
}

// Draws `text` in `box`, top-aligned, in two layers: the outlines of the shaped glyphs, and
// unseen under them the text itself.  The shaper draws Thai marks with glyphs of their own
// (shifted tone marks, a consonant without its descender) and splits SARA AM into NIKHAHIT and
// SARA AA; a PDF maps glyphs back to characters through the font's character map only, so drawn
// as text those would be lost or changed in the PDF's text.  The layer keeps it exact.
// A text keeps to its box: a wrapping text breaks at the box's width (inside a word when one
// word is wider) and its lines below the box's foot are left out (the first line always
// prints); a one-line text wider than its box is cut after the last whole character that fits,
// so that neither the page nor the PDF's text holds a part of it beyond the box.  A number is
// never cut nor broken, since a part of it is another number: it prints on one line, and one
// wider than its box less a blank is drawn narrower, its glyphs squeezed across to that width,
// the blank on the side away from its alignment.
void DrawReportText(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color,
                    Qt::Alignment alignment, bool word_wrap, QString text) {
  QPaintDevice* device = painter.device();
  const bool number = IsReportNumber(text);
  if (number) word_wrap = false;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const qreal leading = QFontMetricsF(font, device).leading();
  QTextLayout layout(text, font, device);
  QTextOption option;
  option.setWrapMode(word_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  if (!word_wrap) option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  auto lay_out = [&] {
    qreal height = -leading;
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(word_wrap ? std::max<qreal>(0, box.width()) : 0x01000000);
      height = std::ceil(height + leading);
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    layout.endLayout();
  };
  lay_out();
  // Some slack (a tenth of a millimetre and half a per cent): a box made to measure for its
  // text, on another resolution, is not cut.
  const qreal width = box.width() * 1.005 + device->logicalDpiX() / kMmPerInch * 0.1;
  for (bool cut = !word_wrap && !number; cut;) {
    // Cut a line wider than the box at the last character boundary inside it.
    cut = false;
    for (int i = 0; i < layout.lineCount() && !cut; ++i) {
      const QTextLine line = layout.lineAt(i);
      if (line.naturalTextWidth() <= width) continue;
      int end = line.textStart() + line.textLength();
      if (end > line.textStart() && text.at(end - 1) == QChar::LineSeparator) --end;
      int at = line.textStart();
      for (int next = layout.nextCursorPosition(at);
           next > at && next <= end && line.cursorToX(next) <= width;
           next = layout.nextCursorPosition(next))
        at = next;
      if (at == end) continue;
      text.remove(at, end - at);
      layout.setText(text);
      lay_out();
      cut = true;
    }
  }

  painter.save();
  // A number wider than its box less a blank is squeezed across to that width, kept on the
  // side its alignment names: it never runs into the figure of the column beside it.
  const qreal blank =
      std::min(QFontMetricsF(font, device).horizontalAdvance(QLatin1Char(' ')), box.width() * 0.15);
  if (number && layout.lineCount() > 0 &&
      layout.lineAt(0).naturalTextWidth() > box.width() - blank && box.width() > 0) {
    const qreal squeeze = (box.width() - blank) / layout.lineAt(0).naturalTextWidth();
    qreal left = box.x();
    if (alignment & Qt::AlignRight) left += blank;
    if (alignment & Qt::AlignHCenter) left += blank / 2;
    painter.translate(left, 0);
    painter.scale(squeeze, 1);
    painter.translate(-box.x(), 0);
    alignment = Qt::AlignLeft | Qt::AlignTop;
  }
  QPainterPath outlines;
  painter.setPen(QColor(0, 0, 0, 0));
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    if (i > 0 && line.y() + line.height() > box.height() + 0.5) break;
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.isEmpty()) continue;
    const qreal advance = line.naturalTextWidth();
    qreal shift = 0;
    if (alignment & Qt::AlignRight) shift = box.width() - advance;
    if (alignment & Qt::AlignHCenter) shift = (box.width() - advance) / 2;
    const QPointF origin(box.x() + shift, box.y());
    for (const QGlyphRun& run : runs) {
      const QRawFont raw = run.rawFont();
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (qsizetype g = 0; g < glyphs.size(); ++g)
        outlines.addPath(raw.pathForGlyph(glyphs[g]).translated(origin + positions[g]));
    }
    const QPointF baseline = origin + QPointF(line.x(), line.y() + line.ascent());
    if (font.underline()) {
      const QRawFont raw = runs.first().rawFont();
      outlines.addRect(QRectF(baseline.x(), baseline.y() + raw.underlinePosition(), advance,
                              raw.lineThickness()));
    }
    QString characters = text.mid(line.textStart(), line.textLength());
    if (characters.endsWith(QChar::LineSeparator)) characters.chop(1);
    DrawTextLayer(painter, runs, characters, baseline);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(outlines);
  painter.restore();
}

}  // namespace

bool IsReportNumber(const QString& text) {
  bool digit = false;
  for (QChar c : text) {
    if (c.isDigit()) {
      digit = true;
      continue;
    }
    if (!QStringLiteral(" ,.-+()%").contains(c)) return false;
  }
  return digit;
}

void PaintReportPage(QPainter& painter, const TReportPageModel& model, size_t page,
                     double dots_per_mm) {
  if (page >= model.Pages.size()) return;
  const double k = dots_per_mm;
  auto device = [k](const QRectF& mm) {
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
  };
  painter.save();
  for (const TPageItem& item : model.Pages[page]) {
    const QRectF box = device(item.Box);
    if (item.White && item.Kind != TItemKind::kRectangle) painter.fillRect(box, Qt::white);
    switch (item.Kind) {
      case TItemKind::kBandGround:
        break;
      case TItemKind::kText: {
        if (item.Rows.isEmpty()) {
          DrawReportText(painter, box, ReportQFont(item.Font), item.Font.Color, AlignmentOf(item),
                         item.WordWrap, item.Text);
          break;
        }
        // Each row of a text broken by its element's rows on its own line of the box.
        const double pitch = item.RowPitch * k;
        for (qsizetype row = 0; row < item.Rows.size(); ++row) {
          const QRectF line(box.x(), box.y() + pitch * static_cast<double>(row), box.width(),
                            pitch);
          DrawReportText(painter, line, ReportQFont(item.Font), item.Font.Color, AlignmentOf(item),
                         false, item.Rows[row]);
        }
        break;
      }
      case TItemKind::kRectangle:
        painter.setPen(PenOf(item, k));
        painter.setBrush(item.White ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
        painter.drawRect(box);
        break;
      case TItemKind::kLine:
        painter.setPen(PenOf(item, k));
        if (item.Vertical)
          painter.drawLine(QPointF(box.center().x(), box.top()),
                           QPointF(box.center().x(), box.bottom()));
        else
          painter.drawLine(QPointF(box.left(), box.center().y()),
                           QPointF(box.right(), box.center().y()));
        break;
      case TItemKind::kPicture:
        if (!item.Picture.isNull()) painter.drawImage(box, item.Picture);
        break;
      case TItemKind::kBarcode:
        if (item.Barcode) PaintBarcode(painter, *item.Barcode, box);
        break;
    }
  }
  painter.restore();
}

void PaintReportPages(QPainter& painter, QPagedPaintDevice& device, const TReportPageModel& model,
                      int copies) {
  const double dots_per_mm = device.logicalDpiX() / kMmPerInch;
  bool first = true;
  for (int copy = 0; copy < std::max(1, copies); ++copy) {
    for (size_t page = 0; page < model.Pages.size(); ++page) {
      if (!first) device.newPage();
      first = false;
      PaintReportPage(painter, model, page, dots_per_mm);
    }
  }
}

void SetDevicePage(QPagedPaintDevice& device, const TReportPageModel& model) {
  const double w = model.Width, h = model.Height;
  const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  device.setPageLayout(QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool WriteReportPdf(const TReportPageModel& model, const QString& path, const QString& title) {
  QPdfWriter writer(path);
  writer.setResolution(1200);
  writer.setCreator(QStringLiteral("Club"));
  if (!title.isEmpty()) writer.setTitle(title);
  SetDevicePage(writer, model);
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  PaintReportPages(painter, writer, model, model.Copies);
  return painter.end();
}

}  // namespace sdb::app
