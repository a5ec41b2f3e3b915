// What the product window tests share: a ready data folder with fake services (the clock on
// 15/01/2567), products and document lines written through the test's own connection.
#pragma once

#include <QImage>
#include <string>

#include "app/platform/service_doubles.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {

class TProductFolderTest : public TWindowFolderTest {
 protected:
  TProductFolderTest() { fakes_.Clock.Time = QDateTime(QDate(2024, 1, 15), QTime(10, 30)); }

  QString ProductPicture(const QString& name) const {
    return fakes_.Services.DataFolder.Product(name);
  }
  static QImage Filled(Qt::GlobalColor colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  // A product with the carried-forward quantity `total` ("" for none) and reorder point.
  void AddProduct(const std::string& code, const std::string& name, const std::string& total = "",
                  const std::string& rorder = "0", const std::string& group = "1") {
    file_.Exec(
        "insert into product (pro_no, pro_name, pro_group, pro_rorder, tax_rate, "
        "cut_stock, pro_bprice, pro_sprice) values (:p1, :p2, :p3, " +
            rorder + ", 7, '1', 5, 10)",
        {code, name, group});
    if (!total.empty())
      file_.Exec("update product set pro_total = " + total + " where pro_no = :p1", {code});
  }
  // A document line of `table` for `code` with quantity `qty` and stock code `stk_post`.
  void AddLine(const std::string& table, const std::string& code, double qty, int stk_post) {
    file_.Exec("insert into " + table + " (inv_no, pro_no, pro_qty, stk_post) values ('D1', :p1, " +
                   std::to_string(qty) + ", " + std::to_string(stk_post) + ")",
               {code});
  }
};

}  // namespace sdb::app::testing
