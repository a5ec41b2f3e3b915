// A workstation of the credit-note process tests: a process on the same data file that saves
// new credit notes, or VAT sale invoices, through the core.  Links the core and the engine only.
//
//   credit_note_test_child <file> <sleep scale> note|sale <count>
//     waits for a line, then saves `count` headers for member "M1" (a save the engine refused
//     is tried again); writes "N <number>" per header and "done".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/documents/core/credit_note.h"
#include "engine/platform/codepage.h"
#include "engine/platform/timing.h"
#include "tests/app/documents/core/child_database.h"

using namespace sdb;
using namespace sdb::app;

namespace {

constexpr int kTries = 1000;

template <typename Save>
std::string SaveHeader(const Save& save) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    TDocumentHeader header = NewCreditNoteHeader(attempt, "15/03/2569");
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    if (save(header)) return header.InvNo;
  }
  throw std::runtime_error("no header saved");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  platform::SetSleepScale(std::atof(argv[2]));
  const std::string kind = argv[3];
  const int count = std::atoi(argv[4]);
  try {
    test::TChildDatabase child("d_credit_child", argv[1]);
    TSDBDatabase& database = child.Database();
    TCreditNoteCore notes(database, ReadDocumentSettings(database));
    TDocumentCore sales(database, 2, ReadDocumentSettings(database));
    const TDocumentUi ui;  // the default first number, no messages
    std::string line;
    std::getline(std::cin, line);
    for (int i = 0; i < count; ++i) {
      const std::string number = SaveHeader([&](TDocumentHeader& header) {
        if (kind == "note") return notes.SaveHeader(header, {TEditState::kAdd, "10:00:00"}, ui).ok();
        return sales.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui).ok();
      });
      std::printf("N %s\n", number.c_str());
    }
    std::printf("done\n");
    std::fflush(stdout);
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
  return 0;
}
