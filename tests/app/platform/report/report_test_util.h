// Helpers of the report and barcode tests: PDFs read back with poppler-utils (word boxes,
// fonts, page count, text), pages rasterised and barcodes scanned with zbarimg.
#pragma once

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace sdb::app::report_testing {

// The standard output of `program` with `args` (empty when it could not run).
inline QString RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// A word of `pdftotext -bbox`, its box in millimetres from the page's top left.
struct PdfWord {
  int page = 0;  // 0-based
  QString text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

inline std::vector<PdfWord> PdfWords(const QString& pdf) {
  constexpr double kMmPerPoint = 25.4 / 72;
  const QString html = RunTool("pdftotext", {"-bbox", pdf, "-"});
  std::vector<PdfWord> words;
  int page = -1;
  static const QRegularExpression kToken(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = kToken.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(0).startsWith("<page")) {
      ++page;
      continue;
    }
    words.push_back({page, m.captured(5), m.captured(1).toDouble() * kMmPerPoint,
                     m.captured(2).toDouble() * kMmPerPoint, m.captured(3).toDouble() * kMmPerPoint,
                     m.captured(4).toDouble() * kMmPerPoint});
  }
  return words;
}

inline int PdfPageCount(const QString& pdf) {
  static const QRegularExpression kPages(R"(Pages:\s+(\d+))");
  const QRegularExpressionMatch m = kPages.match(RunTool("pdfinfo", {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The plain text of page `page` (1-based) of `pdf`.
inline QString PdfText(const QString& pdf, int page = 1) {
  return RunTool("pdftotext",
                 {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// The barcodes zbarimg reads on page 1 of `pdf` rendered at 300 dpi ("EAN-13:..." lines).
inline QStringList ScanBarcodes(const QString& pdf, const QString& work_dir) {
  const QString prefix = QDir(work_dir).filePath("scan");
  RunTool("pdftoppm", {"-r", "300", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
  const QString out = RunTool("zbarimg", {"-q", prefix + ".png"});
  return out.split('\n', Qt::SkipEmptyParts);
}

}  // namespace sdb::app::report_testing
