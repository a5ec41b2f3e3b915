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
#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/platform/codepage.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"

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
    TSDBDataAccess access;
    InstallSQLEngine();
    TSDBComponentOwner owner;
    TSDBDatabase& database = owner.Create<TSDBDatabase>();
    database.BeginLoading();
    database.SetDatabaseName("d_credit_child");
    database.SetDatabaseFileName(argv[1]);
    database.EndLoading();
    database.MultiUser = true;
    database.Open();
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
    owner.FreeComponents();
    ReleaseSQLEngine();
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
  return 0;
}
