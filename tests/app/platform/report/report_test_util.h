// Helpers of the report and barcode tests: PDFs read back with poppler-utils (word boxes,
// fonts, page count, text), pages rasterised and barcodes
// scanned with zbarimg, pages compared with a reference picture.
#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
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

// `text` with each run of blanks and line ends made one blank, trimmed: a PDF's text keeps
// every character drawn, but pdftotext spaces words and lines its own way.
inline QString Spaced(const QString& text) { return text.simplified(); }

// Page `page` (1-based) of `pdf` as a grey picture at `dpi` (pdftoppm); null when it failed.
inline QImage PdfPicture(const QString& pdf, const QString& work_dir, int page = 1,
                         int dpi = 72) {
  const QString prefix = QDir(work_dir).filePath(QString("page%1").arg(page));
  RunTool("pdftoppm", {"-r", QString::number(dpi), "-gray", "-png", "-f", QString::number(page),
                       "-l", QString::number(page), "-singlefile", pdf, prefix});
  return QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// The share of pixels of `a` that differ from every pixel of `b` within one pixel around by
// more than `tolerance` grey levels; 1 when the sizes differ.
inline double PictureDifference(const QImage& a, const QImage& b, int tolerance = 48) {
  if (a.size() != b.size() || a.isNull()) return 1;
  const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
  long differing = 0;
  for (int y = 0; y < ga.height(); ++y) {
    for (int x = 0; x < ga.width(); ++x) {
      const int value = ga.constScanLine(y)[x];
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int yy = y + dy, xx = x + dx;
          if (yy < 0 || xx < 0 || yy >= gb.height() || xx >= gb.width()) continue;
          near = std::abs(gb.constScanLine(yy)[xx] - value) <= tolerance;
        }
      }
      if (!near) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(ga.width()) * ga.height());
}

}  // namespace sdb::app::report_testing
