#include "app/platform/report/report_painter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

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

}  // namespace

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
        painter.setFont(ReportQFont(item.Font));
        painter.setPen(item.Font.Color);
        int flags = static_cast<int>(AlignmentOf(item));
        if (item.WordWrap) flags |= Qt::TextWordWrap;
        painter.drawText(box, flags, item.Text);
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
