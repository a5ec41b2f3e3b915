// Draws a page model: one routine for the preview, a printer and a PDF, so that all three give
// the same pages.  Coordinates are millimetres turned into device units of the painter's device
// (no painter scaling, so fonts keep their point sizes at the device's resolution).
#pragma once

#include <QString>

#include "app/platform/report/page_model.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace sdb::app {

// Whether `text` prints as a number: digits with only blanks, group and decimal separators,
// signs, brackets and "%" beside them ("1,234,567.89", "-12.00", "(5)", "7 %").  A number is
// never cut to its box: one wider than its box is drawn narrower (PaintReportPage).
bool IsReportNumber(const QString& text);

// Draws page `page` of `model`; `dots_per_mm` is the device's resolution.
void PaintReportPage(QPainter& painter, const TReportPageModel& model, size_t page,
                     double dots_per_mm);

// Draws every page `copies` times (each copy the pages in order) on a started painter of
// `device`, starting a new page between pages.  The device's page size must already be the
// model's.
void PaintReportPages(QPainter& painter, QPagedPaintDevice& device, const TReportPageModel& model,
                      int copies);

// Sets the device's page to the model's sheet (margins 0).
void SetDevicePage(QPagedPaintDevice& device, const TReportPageModel& model);

// Writes the model, its copies repeated, to the PDF file `path`; false when the file cannot be
// written.
bool WriteReportPdf(const TReportPageModel& model, const QString& path, const QString& title = {});

}  // namespace sdb::app
