// Where a layout's pages go: a modal preview (from which the user may print), the default
// printer, or a PDF file.  The windows reach printing only through this interface (held in the
// program's services), so a test installs TRecordingReportSink and reads the pages instead.
//
// Each call builds the layout's pages (BuildPages), so its before-print handlers run; after a
// preview closes the layout's AfterPreview runs, after printing or writing its AfterPrint.
// Errors of the dataset or of the handlers propagate to the caller.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/platform/report/page_model.h"
#include "app/platform/report/report_layout.h"

class QWidget;

namespace sdb::app {

enum class TReportOutput { kPreview, kPrint, kPdf };

// The title of `layout`'s preview window, in Thai, naming the document: "ตัวอย่างก่อนพิมพ์ : "
// and its Title, or (a Title with no Thai letter, such as a class name) the text of its
// TitleElement as the pages were built; "ตัวอย่างก่อนพิมพ์" alone when neither names it.
QString PreviewTitle(const TReportLayout& layout);
// The document's name in Thai as PreviewTitle takes it; empty when the layout has none.
QString DocumentName(const TReportLayout& layout);

enum class TReportResult {
  kDone,
  kNotPrinted,  // the layout's BeforePrint said not to
  kNoPrinter,   // no default printer (a message said so)
  kFailed,      // the file or the printer could not be written
};

class IReportSink {
 public:
  virtual ~IReportSink() = default;
  // The modal preview; returns when it closes.  Printed from the preview, AfterPrint runs
  // before AfterPreview.
  virtual TReportResult Preview(TReportLayout& layout) = 0;
  // Straight to the default printer, every copy.
  virtual TReportResult Print(TReportLayout& layout) = 0;
  // Every copy into the PDF file `path`.
  virtual TReportResult SavePdf(TReportLayout& layout, const QString& path) = 0;
};

// The program's sink: QPrintPreviewDialog, QPrinter on the default printer, QPdfWriter.  With
// no default printer, Print says so and offers to keep the pages as a PDF file instead: on Yes
// it asks for the file (PdfPath) and writes it.
class TQtReportSink : public IReportSink {
 public:
  explicit TQtReportSink(QWidget* parent = nullptr) : parent_(parent) {}
  TReportResult Preview(TReportLayout& layout) override;
  TReportResult Print(TReportLayout& layout) override;
  TReportResult SavePdf(TReportLayout& layout, const QString& path) override;

  // The file a PDF goes to when there is no printer, from `suggested`; empty when the user
  // cancelled.  A save-file dialog unless replaced.
  std::function<QString(const QString& suggested)> PdfPath;

 private:
  QWidget* parent_;
};

// The test double: builds and keeps the pages of every call, runs the layout's after-events as
// the real one does, writes PDFs as the real one does.
class TRecordingReportSink : public IReportSink {
 public:
  struct Run {
    TReportOutput Output;
    TReportPageModel Pages;
    QString Path;  // kPdf
  };
  TReportResult Preview(TReportLayout& layout) override;
  TReportResult Print(TReportLayout& layout) override;
  TReportResult SavePdf(TReportLayout& layout, const QString& path) override;

  // Writes the pages of run `index`, copies repeated, to `path`.
  bool WritePdf(size_t index, const QString& path) const;

  std::vector<Run> Runs;
  // Print answers kNoPrinter (and records nothing) while this is false.
  bool HasPrinter = true;
};

// The text of the message shown when there is no default printer.
QString NoPrinterMessage();
// The question that follows it in the program's sink: keep the pages as a PDF file instead?
QString NoPrinterPdfQuestion();

// The report output the program installed at its start (AppServices().ReportSink).  Every
// window prints through it; there is no fallback of a window's own.  Throws std::logic_error
// when none is installed (a start-up or a test that forgot it).
IReportSink& InstalledReportSink();

}  // namespace sdb::app
