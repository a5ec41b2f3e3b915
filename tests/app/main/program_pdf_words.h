// What pdftotext reads of a printed PDF's words with their boxes: where each word lies on the
// page (points from the page's top left corner), to tell a cut, squeezed or misplaced text.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace sdb::app::testing {

// pdftotext's word boxes of every page of `pdf` (empty when it could not run).
inline QString BoxedText(const QString& pdf) {
  QProcess process;
  process.start("pdftotext", {"-bbox", pdf, "-"});
  if (!process.waitForFinished(60000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of `pdf` with their boxes (points from the page's top), as pdftotext gives them.
struct TWord {
  double left, top, right, bottom;
  QString text;
};
inline std::vector<TWord> Words(const QString& pdf) {
  const QString boxes = BoxedText(pdf);
  static const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<TWord> words;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble(), m.captured(5)});
  }
  return words;
}

// The words of `pdf` that reach the outer 5 mm of the page, where a printer may not print
// (the narrowest margin a layout keeps is 5.08 mm).
inline QStringList WordsInMargins(const QString& pdf) {
  const QString boxes = BoxedText(pdf);
  static const QRegularExpression page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
  const QRegularExpressionMatch size = page.match(boxes);
  if (!size.hasMatch()) return {"<no page>"};
  constexpr double kMargin = 5 * 72 / 25.4;
  const double width = size.captured(1).toDouble(), height = size.captured(2).toDouble();
  QStringList outside;
  for (const TWord& w : Words(pdf))
    if (w.left < kMargin || w.right > width - kMargin || w.top < kMargin ||
        w.bottom > height - kMargin)
      outside << w.text;
  return outside;
}

inline std::optional<TWord> FirstWord(const std::vector<TWord>& words, const QString& text) {
  for (const TWord& w : words)
    if (w.text == text) return w;
  return std::nullopt;
}

// The heights of the number words (amounts, dates, times) on the line of the first word
// `first_word` of `pdf`: one height is one type size.
inline std::vector<double> NumberHeightsOnLineOf(const QString& pdf, const QString& first_word) {
  static const QRegularExpression number(R"(^[\d,.:/-]+$)");
  const std::vector<TWord> words = Words(pdf);
  std::vector<double> heights;
  if (const std::optional<TWord> first = FirstWord(words, first_word)) {
    const double middle = (first->top + first->bottom) / 2;
    for (const TWord& other : words)
      if (other.top < middle && other.bottom > middle && number.match(other.text).hasMatch())
        heights.push_back(other.bottom - other.top);
  }
  return heights;
}

}  // namespace sdb::app::testing
