// Labels: docmodel multiuser
// Workstations as real processes saving sales through the document core on one data file: every
// sale gets its own number, the numbers run on without a gap, and two workstations cannot both
// sell the last units.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/documents/core/document_core.h"
#include "tests/app/documents/core/document_test_util.h"
#include "tests/app/platform/child_workstation.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

// The core's child program as a second workstation.
class Workstation : public testing::TChildWorkstation {
 public:
  explicit Workstation(std::vector<std::string> args)
      : TChildWorkstation(SDB_DOCUMENT_TEST_CHILD, std::move(args)) {}
};

class DocumentProcessTest : public TDocumentCoreTest {
 protected:
  std::unique_ptr<Workstation> Start(std::vector<std::string> args) {
    args.insert(args.begin(), {file_.Path(), "0.01"});
    return std::make_unique<Workstation>(std::move(args));
  }
};

TEST_F(DocumentProcessTest, FourProcessesSellHundredWithConsecutiveNumbers) {
  AddMember("M1");
  AddProduct("P1", "1", 1000);
  database_.Close();  // the children have the file to themselves
  std::vector<std::unique_ptr<Workstation>> stations;
  for (int i = 0; i < 4; ++i) stations.push_back(Start({"sell", "25", "M1", "P1", "1"}));
  for (auto& station : stations) station->Send("go");
  std::vector<std::string> numbers;
  for (auto& station : stations) {
    for (std::string line = station->ReadLine(); !line.empty(); line = station->ReadLine()) {
      if (line.rfind("N ", 0) == 0)
        numbers.push_back(line.substr(2));
      else
        EXPECT_EQ(line, "done 25 25 0");
    }
  }
  stations.clear();
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    const std::string running = std::to_string(i + 1);
    EXPECT_EQ(numbers[static_cast<size_t>(i)],
              "SALN1" + std::string(6 - running.size(), '0') + running);
  }
  database_.Open();
  EXPECT_EQ(Text("select que_inv_n from que"), "SALN1000100");
  EXPECT_EQ(Count("invoice"), 100);
  EXPECT_EQ(Count("invoice1"), 100);
  EXPECT_EQ(Count("bank"), 100);
  EXPECT_EQ(Satang("select sum(amount) from bank"), 100000);
  TDocumentCore core(database_, 1, ReadDocumentSettings(database_));
  EXPECT_EQ(core.StockFigure("P1"), 900 * TCurrency::kTicksPerUnit);
  EXPECT_EQ(core.AccountBalance("M1").ToSatang(), -100000);
}

TEST_F(DocumentProcessTest, TwoProcessesSellingTheLastThreeUnits) {
  AddMember("M1");
  AddProduct("P3", "1", 3);
  database_.Close();
  auto first = Start({"last", "M1", "P3", "3"});
  auto second = Start({"last", "M1", "P3", "3"});
  ASSERT_EQ(first->ReadLine(), "ready");
  ASSERT_EQ(second->ReadLine(), "ready");
  first->Send("go");
  second->Send("go");
  std::multiset<std::string> results = {first->ReadLine(), second->ReadLine()};
  EXPECT_EQ(results, (std::multiset<std::string>{"notenough", "saved"}));
  first.reset();
  second.reset();
  database_.Open();
  EXPECT_EQ(Count("invoice1"), 1);
  TDocumentCore core(database_, 1, ReadDocumentSettings(database_));
  EXPECT_EQ(core.StockFigure("P3"), 0);
}

}  // namespace
}  // namespace sdb::app
