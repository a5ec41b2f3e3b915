// Whether the numbers of a page model print whole inside their boxes, read back as a person
// reads the paper: each number element's items are written alone to a PDF through the report
// layer's own writer, the page rasterised by pdftoppm, and the ink in each item's rows must lie
// within the item's box across (a tenth of a millimetre of slack for antialiasing) and be there
// at all.  The text the PDF gives back is read separately (PdfWords) by the tests.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/platform/report/page_model.h"
#include "app/platform/report/report_painter.h"
#include "tests/app/platform/report/report_test_util.h"

namespace sdb::app::report_testing {

// One item's ink across, in millimetres; `inked` false when its rows hold no ink.
struct TNumberInk {
  std::string element;
  QString text;
  QRectF box;
  double left = 0, right = 0;
  bool inked = false;
  bool Inside(double slack = 0.1) const {
    return inked && left >= box.left() - slack && right <= box.right() + slack;
  }
};

// The ink of every number item (IsReportNumber) of `model`, page by page, one PDF per page and
// element (its items lie in different rows); rasterised at `dpi` in `work_dir`.
inline std::vector<TNumberInk> NumberInk(const TReportPageModel& model, const QString& work_dir,
                                         int dpi = 300) {
  std::vector<TNumberInk> found;
  int file = 0;
  for (size_t page = 0; page < model.Pages.size(); ++page) {
    std::map<std::string, std::vector<const TPageItem*>> by_element;
    for (const TPageItem& item : model.Pages[page])
      if (item.Kind == TItemKind::kText && !item.Text.trimmed().isEmpty() &&
          IsReportNumber(item.Text))
        by_element[item.Element].push_back(&item);
    for (const auto& [element, items] : by_element) {
      TReportPageModel alone;
      alone.Width = model.Width;
      alone.Height = model.Height;
      alone.Pages.emplace_back();
      for (const TPageItem* item : items) alone.Pages.back().push_back(*item);
      const QString pdf = QDir(work_dir).filePath(QString("number-%1.pdf").arg(++file));
      if (!WriteReportPdf(alone, pdf)) continue;
      const QImage picture = PdfPicture(pdf, work_dir, 1, dpi);
      const double dots = dpi / 25.4;
      for (const TPageItem* item : items) {
        TNumberInk ink{element, item->Text, item->Box};
        // The rows of the box, a little inside so that a neighbouring row's ink stays out.
        const int top = std::max(0, static_cast<int>((item->Box.top() + 0.3) * dots));
        const int bottom =
            std::min(picture.height() - 1, static_cast<int>((item->Box.bottom() - 0.3) * dots));
        int min_x = picture.width(), max_x = -1;
        for (int y = top; y <= bottom; ++y) {
          const uchar* line = picture.constScanLine(y);
          for (int x = 0; x < picture.width(); ++x) {
            if (line[x] >= 160) continue;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
          }
        }
        ink.inked = max_x >= 0;
        ink.left = min_x / dots;
        ink.right = (max_x + 1) / dots;
        found.push_back(ink);
      }
    }
  }
  return found;
}

}  // namespace sdb::app::report_testing
