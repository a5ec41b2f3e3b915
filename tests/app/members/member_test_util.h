// What the member register tests share: a ready data folder, fake services with the data
// folder set, and a connection of the test's own to write members and read the file.
#pragma once

#include <QDate>
#include <QImage>
#include <string>

#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {

class TMemberFolderTest : public TWindowFolderTest {
 protected:
  TMemberFolderTest() {
    fakes_.Clock.Time = QDateTime(QDate(2024, 1, 15), QTime(10, 30));  // 15/01/2567
  }

  QString Picture(const QString& name) const { return fakes_.Services.DataFolder.Picture(name); }
  static QImage Filled(Qt::GlobalColor colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  // A member written by another connection; the end date "" leaves it empty.
  void AddMember(const std::string& code, const std::string& name,
                 const std::string& end = "31/12/2570", const std::string& type = "2") {
    file_.Exec(
        "insert into customer (cust_no, cust_name, cust_end, cust_type, cust_cre, "
        "cust_disc) values (:p1, :p2, :p3, " +
            type + ", :p4, 0)",
        {code, name, end, "สด"});
  }
};

}  // namespace sdb::app::testing
