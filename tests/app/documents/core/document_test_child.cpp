// A workstation of the document core's process tests: a process on the same data file that
// saves sales through the core, as the sales window does.  Links the core and the engine only.
//
//   document_test_child <file> <sleep scale> sell <count> <cust_no> <pro_no> <quantity>
//     waits for a line, then saves `count` sales of one line each (a save the engine refused is
//     tried again); writes "N <number>" per sale and "done <sales> <lines> <not enough>".
//   document_test_child <file> <sleep scale> last <cust_no> <pro_no> <quantity>
//     saves a sale's header, writes "ready", waits for a line, saves its line and writes
//     "saved" or "notenough".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "app/documents/core/document_core.h"
#include "engine/platform/codepage.h"
#include "engine/platform/timing.h"
#include "tests/app/documents/core/child_database.h"

using namespace sdb;
using namespace sdb::app;

namespace {

constexpr int kTries = 1000;

TDocumentHeader SaveHeader(TDocumentCore& core, const std::string& cust_no, const TDocumentUi& ui) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(attempt);
    header.CustNo = cust_no;
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    if (core.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui).ok())
      return header;
  }
  throw std::runtime_error("no header saved");
}

TSaveResult SaveLine(TDocumentCore& core, const TDocumentHeader& header, const std::string& pro_no,
                     int64_t quantity, const TDocumentUi& ui) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    TDocumentLine line;
    line.ProNo = pro_no;
    line.Quantity = quantity;
    line.UnitPrice = 10 * TCurrency::kTicksPerUnit;
    const TSaveResult result = core.SaveLine(line, TEditState::kAdd, header, "1", ui).Result;
    if (result != TSaveResult::kLocked) return result;
  }
  throw std::runtime_error("no line saved");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string file = argv[1];
  platform::SetSleepScale(std::atof(argv[2]));
  const std::string command = argv[3];
  try {
    test::TChildDatabase child("d_mobile_child", file);
    TSDBDatabase& database = child.Database();
    TDocumentCore core(database, 1, ReadDocumentSettings(database));
    TDocumentUi ui;  // the default first number, no messages
    std::string line;
    if (command == "sell" && argc == 8) {
      const int count = std::atoi(argv[4]);
      const int64_t quantity = std::atoll(argv[7]) * TCurrency::kTicksPerUnit;
      std::getline(std::cin, line);
      int lines = 0;
      int not_enough = 0;
      for (int i = 0; i < count; ++i) {
        const TDocumentHeader header = SaveHeader(core, argv[5], ui);
        std::printf("N %s\n", header.InvNo.c_str());
        const TSaveResult result = SaveLine(core, header, argv[6], quantity, ui);
        if (result == TSaveResult::kSaved) ++lines;
        if (result == TSaveResult::kNotEnough) ++not_enough;
      }
      std::printf("done %d %d %d\n", count, lines, not_enough);
    } else if (command == "last" && argc == 7) {
      const TDocumentHeader header = SaveHeader(core, argv[4], ui);
      std::printf("ready\n");
      std::fflush(stdout);
      std::getline(std::cin, line);
      const TSaveResult result =
          SaveLine(core, header, argv[5], std::atoll(argv[6]) * TCurrency::kTicksPerUnit, ui);
      std::printf(result == TSaveResult::kSaved ? "saved\n" : "notenough\n");
    } else {
      return 2;
    }
    std::fflush(stdout);
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
  return 0;
}
