// What the label tests share: the PDF of a page model, the page rasterised once at 300 dpi,
// scanned whole and each label position on its own (zbarimg reads a row of equal symbols as
// one), texts compared as poppler gives them back.  A missing poppler or zbar tool fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <vector>

#include "app/platform/report/page_model.h"
#include "app/platform/report/report_painter.h"

namespace sdb::app::label_testing {

// Fails the test (not skips) when `tool` is not installed.
inline bool RequireTool(const QString& tool) {
  if (!QStandardPaths::findExecutable(tool).isEmpty()) return true;
  ADD_FAILURE() << tool.toStdString() << " is not installed";
  return false;
}

inline bool RequireScanTools() {
  bool all = true;
  for (const char* tool : {"pdftotext", "pdftoppm", "pdfinfo", "zbarimg"})
    all = RequireTool(tool) && all;
  return all;
}

struct TToolRun {
  int exit_code = -1;
  QString out;
};

inline TToolRun Run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// Page 1 of `pdf`, 300 dpi, grey (uncompressed: quicker to write and read than PNG).
inline QImage RenderPage(const QString& pdf, const QString& dir) {
  const QString prefix = QDir(dir).filePath("page");
  Run("pdftoppm", {"-r", "300", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
  return QImage(prefix + ".pgm");
}

// What zbarimg reads on the whole of page 1 of `pdf` at 300 dpi, without the symbology's name:
// a label keeps its quiet zones inside its box, so it scans among its neighbours, not only on
// a crop of its own.
inline QStringList ScanWholePage(const QString& pdf, const QString& dir) {
  const QString prefix = QDir(dir).filePath("whole");
  Run("pdftoppm", {"-r", "300", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
  QStringList codes;
  for (const QString& line :
       Run("zbarimg", {"--raw", "-q", "--nodbus", prefix + ".pgm"}).out.split('\n', Qt::SkipEmptyParts))
    codes << line;
  return codes;
}

// The crop of `box_mm` (with 3 mm around it for the quiet zones) from `page`, saved as `path`.
inline void SaveCrop(const QImage& page, const QRectF& box_mm, const QString& path) {
  const double px = 300 / 25.4;
  const QRectF grown = box_mm.adjusted(-3, -3, 3, 3);
  page.copy(
          QRectF(grown.x() * px, grown.y() * px, grown.width() * px, grown.height() * px).toRect())
      .save(path);
}

// What zbarimg reads, `symbology` only ("ean13", "code128", "code39"), in `box_mm` of `page`:
// the data, or exit 4 and nothing.
inline TToolRun ScanBox(const QImage& page, const QRectF& box_mm, const char* symbology,
                        const QString& dir) {
  const QString path = QDir(dir).filePath("crop.pgm");
  SaveCrop(page, box_mm, path);
  TToolRun run = Run("zbarimg", {"--raw", "-q", "--nodbus", "-Sdisable",
                                 QString("-S%1.enable").arg(symbology), path});
  run.out = run.out.trimmed();
  return run;
}

// The same for many boxes, each cropped on its own (zbarimg reads a row of equal symbols as
// one) and all read by one zbarimg run, which names each crop in its XML answer: what each box
// gave, several symbols joined by ";".
inline std::vector<QString> ScanBoxes(const QImage& page, const std::vector<QRectF>& boxes_mm,
                                      const char* symbology, const QString& dir) {
  QStringList args = {"--xml", "-q", "--nodbus", "-Sdisable",
                      QString("-S%1.enable").arg(symbology)};
  for (size_t i = 0; i < boxes_mm.size(); ++i) {
    const QString path = QDir(dir).filePath(QString("crop%1.pgm").arg(i));
    SaveCrop(page, boxes_mm[i], path);
    args << path;
  }
  const QString xml = Run("zbarimg", args).out;
  std::vector<QString> found(boxes_mm.size());
  static const QRegularExpression kSource(R"(<source href='[^']*crop(\d+)\.pgm'>(.*?)</source>)",
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression kData(R"(<data><!\[CDATA\[(.*?)\]\]></data>)",
                                        QRegularExpression::DotMatchesEverythingOption);
  for (auto it = kSource.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch source = it.next();
    const size_t index = source.captured(1).toUInt();
    if (index >= found.size()) continue;
    QStringList data;
    for (auto d = kData.globalMatch(source.captured(2)); d.hasNext();) data << d.next().captured(1);
    found[index] = data.join(';');
  }
  return found;
}

// Text as poppler gives Thai back: without the marks above (U+0E48-U+0E4D), their shifted
// forms and blanks; SARA AM counts as SARA AA.
inline QString Comparable(const QString& text) {
  QString out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x0E48 && u <= 0x0E4D) || (u >= 0xF700 && u <= 0xF71A) || c.isSpace()) continue;
    out += u == 0x0E33 ? QChar(0x0E32) : c;
  }
  return out;
}

inline int CountOf(const QString& haystack, const QString& needle) {
  return needle.isEmpty() ? 0 : static_cast<int>(haystack.count(needle));
}

// "Page size: 612 x 792 pts" as whole points.
inline QString PageSizePoints(const QString& pdf) {
  const QString info = Run("pdfinfo", {pdf}).out;
  for (const QString& line : info.split('\n')) {
    if (!line.startsWith("Page size:")) continue;
    const QStringList parts = line.mid(10).simplified().split(' ');
    if (parts.size() < 3) return {};
    return QString("%1 x %2").arg(qRound(parts[0].toDouble())).arg(qRound(parts[2].toDouble()));
  }
  return {};
}

}  // namespace sdb::app::label_testing
