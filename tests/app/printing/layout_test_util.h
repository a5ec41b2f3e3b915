// A fixture of the document-layout tests: a creator-made data folder whose rows the test inserts
// by SQL, the shared state pointing at it, fake services (a recording report sink, scripted
// message boxes, a logo in the fake image loader), and readers of the built pages.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/core/document_totals.h"
#include "app/platform/report/report_engine.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/printing/layout_registry.h"
#include "app/shell/app_state.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {

// The document layout of class `name`, found as the print commands find it.
inline std::unique_ptr<TDocumentLayout> LayoutNamed(const std::string& name) {
  std::unique_ptr<TDocumentLayout> layout = MakeDocumentLayout(name);
  if (layout == nullptr) throw std::invalid_argument("no layout named " + name);
  return layout;
}

// One document line.
struct TLine {
  double qty = 1, price = 0, discount = 0, rate = 0;
  QString name = "item", attrib = {}, attrib2 = {}, pro_no = "P1";
};

class TLayoutTest : public TDataFolderTest {
 protected:
  void SetUp() override {
    TAppState& s = AppState();
    s.AppDataPath = QString::fromStdString(data_.AppDataPath());
    s.DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    s.DbMaxConnections = 16;
    s.DbMultiUser = true;
    s.NoCopy = 1;
    fakes_.Services.ReportSink = &sink_;
    QImage logo(16, 16, QImage::Format_RGB32);
    logo.fill(Qt::darkGray);
    fakes_.Images.Images.insert(s.AppDataPath + "logo.bmp", logo);
  }

  // Runs `sql` on a connection of its own (Thai converted to code page 874).
  void Sql(const QString& sql) {
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "maker", {data_.DatabaseFile(), 16, true});
    TSDBQuery& q = owner.Create<TSDBQuery>();
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQL(ToCp874(sql));
    q.ExecSQL();
  }
  void Settings(const QString& assignments) { Sql("update tovansys set " + assignments); }

  // A header `no` of member `cust_no` with `more` header columns ("COL = 'x', ...": names and
  // values) and its lines.
  void Document(const QString& no, const QString& cust_no, const std::vector<TLine>& lines,
                const QString& more_columns = {}, const QString& more_values = {}) {
    QString cust = cust_no;
    cust.replace("'", "''");
    Sql(QString("insert into invoice (INV_NO, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, TAX_RATE%1)"
                " values ('%2', '05/03/2567', '05/04/2567', '%3', 'ลูกค้า', 7%4)")
            .arg(more_columns.isEmpty() ? "" : ", " + more_columns, no, cust,
                 more_values.isEmpty() ? "" : ", " + more_values));
    for (const TLine& l : lines) {
      Sql(QString("insert into invoice1 (INV_NO, PRO_NO, PRO_NAME, ATTRIB, ATTRIB2, PRO_QTY, "
                  "PRO_UNIT, UNIT_PRICE, DISCOUNT, TAX_RATE, PRICE) values ('%1', '%2', '%3', %4, "
                  "%5, %6, 'ชิ้น', %7, %8, %9, %10)")
              .arg(no, l.pro_no, l.name, Literal(l.attrib), Literal(l.attrib2))
              .arg(l.qty, 0, 'f', 4)
              .arg(l.price, 0, 'f', 4)
              .arg(l.discount, 0, 'f', 4)
              .arg(l.rate, 0, 'f', 4)
              .arg(l.qty * l.price * (100 - std::max(0.0, l.discount)) / 100, 0, 'f', 4));
    }
  }

  // Document `no` as the document window saves it: the header's TOTAL, DISCOUNT, TAX and
  // SUM_TOTAL are the totals of its lines by the document core's routine, for `kind` (1 to 4)
  // under `type_vat`, with the bill discount `discount` asked for.
  void SavedDocument(const QString& no, const QString& cust_no, const std::vector<TLine>& lines,
                     int kind, const char* type_vat, double discount = 0,
                     const QString& more_columns = {}, const QString& more_values = {}) {
    std::vector<TTotalsLine> totals_lines;
    for (const TLine& l : lines) totals_lines.push_back({l.price, l.qty, l.discount, l.rate});
    const TDocumentTotals t = RecalcTotals(kind, type_vat, discount, totals_lines);
    const auto baht = [](int64_t satang) { return QString::number(satang / 100.0, 'f', 2); };
    QString columns = "TOTAL, DISCOUNT, TAX, SUM_TOTAL";
    QString values = QString("%1, %2, %3, %4")
                         .arg(baht(t.Total), baht(t.BillDiscount), baht(t.Tax), baht(t.GrandTotal));
    if (!more_columns.isEmpty()) {
      columns += ", " + more_columns;
      values += ", " + more_values;
    }
    Document(no, cust_no, lines, columns, values);
  }

  static QString Literal(const QString& text) {
    return text.isEmpty() ? QString("NULL") : "'" + text + "'";
  }

  void HandOver(const QString& no, int kind, int print_kind) {
    AppState().PrintDocNo = no;
    AppState().PrintDocKind = kind;
    AppState().PrintKind = print_kind;
  }

  // The pages of a new `Layout` for document `no`.
  template <class Layout>
  TReportPageModel Pages(const QString& no, int kind, int print_kind) {
    HandOver(no, kind, print_kind);
    Layout layout;
    return BuildPages(layout);
  }

  // The first text of element `name` over the pages; "<none>" when it did not print.
  static QString One(const TReportPageModel& pages, const std::string& name) {
    const std::vector<QString> texts = pages.AllTexts(name);
    return texts.empty() ? QString("<none>") : texts.front();
  }
  // Whether element `name` printed anything (a shape or a picture too) on any page.
  static bool Printed(const TReportPageModel& pages, const std::string& name) {
    for (size_t p = 0; p < pages.Pages.size(); ++p) {
      if (!pages.Items(p, name).empty()) return true;
    }
    return false;
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

}  // namespace sdb::app::testing
