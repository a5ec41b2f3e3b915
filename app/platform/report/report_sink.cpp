/*
 * Takes a layout to its output: BuildPages makes a page model, which is then previewed, printed,
 * written as a PDF or, in the recording sink, kept in Runs. A run whose model has no pages ends
 * with kNotPrinted before any output or after-handler. AfterPrint follows only output that
 * succeeded, so a failed print or PDF leaves it uncalled.
 */
#include "app/platform/report/report_sink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/platform/message_box_service.h"
#include "app/platform/platform_messages.h"
#include "app/platform/report/report_engine.h"
#include "app/platform/report/report_painter.h"

namespace sdb::app {
namespace {

// Every copy is painted by the layer itself (Qt's own copy count would be honoured by some
// drivers and not by others), so the printer is always asked for one.
bool PaintOnPrinter(QPrinter& printer, const TReportPageModel& model) {
  printer.setCopyCount(1);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  PaintReportPages(painter, printer, model, model.Copies);
  return painter.end();
}

// Must run before a painter begins on the printer, since the first page takes its size then. Full
// page puts the origin at the paper's corner, from which the model's boxes are measured.
void PreparePrinter(QPrinter& printer, const TReportPageModel& model, const QString& title) {
  printer.setFullPage(true);
  SetDevicePage(printer, model);
  if (!title.isEmpty()) printer.setDocName(title);
}

}  // namespace

namespace {

// One character from U+0E01 to U+0E5B is enough; an empty text or "Report 12" gives false.
bool HasThai(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0E01 && c.unicode() <= 0x0E5B) return true;
  return false;
}

}  // namespace

// Title wins when it holds Thai, then the caption of TitleElement as it stands at the call;
// otherwise the name is empty. simplified() turns line breaks and runs of blanks into single
// blanks, so a caption of two lines gives a one-line name.
QString DocumentName(const TReportLayout& layout) {
  if (HasThai(layout.Title)) return layout.Title.simplified();
  const TReportElement* element = layout.Element(layout.TitleElement);
  if (element != nullptr && HasThai(element->Caption)) return element->Caption.simplified();
  return {};
}

QString PreviewTitle(const TReportLayout& layout) {
  const QString preview = QString::fromUtf8(kPreviewTitle);
  const QString name = DocumentName(layout);
  return name.isEmpty() ? preview : preview + QStringLiteral(" : ") + name;
}

QString NoPrinterMessage() { return QString::fromUtf8(kMsgNoPrinter); }

QString NoPrinterPdfQuestion() { return QString::fromUtf8(kMsgSavePdfInstead); }

// Throws instead of returning null, so callers can use the reference unchecked.
IReportSink& InstalledReportSink() {
  IReportSink* sink = AppServices().ReportSink;
  if (sink == nullptr) throw std::logic_error("no report output is installed");
  return *sink;
}

TReportResult TQtReportSink::Preview(TReportLayout& layout) {
  // The model must outlive the dialog, whose paint handler holds it by reference. paintRequested
  // can come several times, and each repaint reuses this model without running the layout again.
  const TReportPageModel model = BuildPages(layout);
  if (model.Pages.empty()) return TReportResult::kNotPrinted;
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer, model, layout.Title);
  QPrintPreviewDialog dialog(&printer, parent_);
  dialog.setWindowTitle(PreviewTitle(layout));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&model](QPrinter* target) { PaintOnPrinter(*target, model); });
  // The preview closes accepted only after its print command printed the pages.
  const bool printed = dialog.exec() == QDialog::Accepted;
  // AfterPrint comes before AfterPreview, and AfterPreview also runs when the preview was closed
  // without printing.
  if (printed && layout.AfterPrint) layout.AfterPrint(layout);
  if (layout.AfterPreview) layout.AfterPreview(layout);
  return TReportResult::kDone;
}

// Without a default printer the user may save a PDF instead; declining, or giving no path, returns
// kNoPrinter before any page is built.
TReportResult TQtReportSink::Print(TReportLayout& layout) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    const QString caption = QCoreApplication::applicationName();
    MessageBoxes().Show(TMsgKind::kWarning, caption, NoPrinterMessage(), TMsgButtons::kOk);
    if (MessageBoxes().Show(TMsgKind::kConfirmation, caption, NoPrinterPdfQuestion(),
                            TMsgButtons::kYesNo) != TMsgAnswer::kYes)
      return TReportResult::kNoPrinter;
    // A slash would be read as a folder in the suggested path: "Sales 1/2" becomes "Sales
    // 1-2.pdf".
    QString title = layout.Title.isEmpty() ? QStringLiteral("report") : layout.Title;
    title.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString suggested = QDir::home().filePath(title + QStringLiteral(".pdf"));
    // PdfPath, when set, takes the place of the file dialog.
    const QString path = PdfPath ? PdfPath(suggested)
                                 : QFileDialog::getSaveFileName(parent_, caption, suggested,
                                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return TReportResult::kNoPrinter;
    // SavePdf builds the pages and calls AfterPrint itself, so this branch must not go on to the
    // printing below.
    const TReportResult result = SavePdf(layout, path);
    if (result == TReportResult::kFailed)
      MessageBoxes().Show(TMsgKind::kError, caption,
                          QString::fromUtf8(kMsgCannotWritePdf).arg(path), TMsgButtons::kOk);
    return result;
  }
  const TReportPageModel model = BuildPages(layout);
  if (model.Pages.empty()) return TReportResult::kNotPrinted;
  QPrinter printer(info, QPrinter::HighResolution);
  PreparePrinter(printer, model, layout.Title);
  if (!PaintOnPrinter(printer, model)) return TReportResult::kFailed;
  if (layout.AfterPrint) layout.AfterPrint(layout);
  return TReportResult::kDone;
}

TReportResult TQtReportSink::SavePdf(TReportLayout& layout, const QString& path) {
  const TReportPageModel model = BuildPages(layout);
  if (model.Pages.empty()) return TReportResult::kNotPrinted;
  if (!WriteReportPdf(model, path, layout.Title)) return TReportResult::kFailed;
  if (layout.AfterPrint) layout.AfterPrint(layout);
  return TReportResult::kDone;
}

// The run is stored before the handler is called, so the handler already finds it in Runs.
// AfterPrint is not called, as nothing is printed from here.
TReportResult TRecordingReportSink::Preview(TReportLayout& layout) {
  TReportPageModel model = BuildPages(layout);
  if (model.Pages.empty()) return TReportResult::kNotPrinted;
  Runs.push_back({TReportOutput::kPreview, std::move(model), {}});
  if (layout.AfterPreview) layout.AfterPreview(layout);
  return TReportResult::kDone;
}

// With HasPrinter false only the warning is shown, with no offer of a PDF, and nothing is
// recorded.
TReportResult TRecordingReportSink::Print(TReportLayout& layout) {
  if (!HasPrinter) {
    MessageBoxes().Show(TMsgKind::kWarning, QCoreApplication::applicationName(), NoPrinterMessage(),
                        TMsgButtons::kOk);
    return TReportResult::kNoPrinter;
  }
  TReportPageModel model = BuildPages(layout);
  if (model.Pages.empty()) return TReportResult::kNotPrinted;
  Runs.push_back({TReportOutput::kPrint, std::move(model), {}});
  if (layout.AfterPrint) layout.AfterPrint(layout);
  return TReportResult::kDone;
}

TReportResult TRecordingReportSink::SavePdf(TReportLayout& layout, const QString& path) {
  TReportPageModel model = BuildPages(layout);
  if (model.Pages.empty()) return TReportResult::kNotPrinted;
  // The file is written before the model is moved into Runs; a failed write records nothing.
  if (!WriteReportPdf(model, path, layout.Title)) return TReportResult::kFailed;
  Runs.push_back({TReportOutput::kPdf, std::move(model), path});
  if (layout.AfterPrint) layout.AfterPrint(layout);
  return TReportResult::kDone;
}

// An index past the last run gives false and writes no file; the PDF gets no title.
bool TRecordingReportSink::WritePdf(size_t index, const QString& path) const {
  return index < Runs.size() && WriteReportPdf(Runs[index].Pages, path);
}

}  // namespace sdb::app
