// A workstation of the document core's process tests: a process on the same data file that
// saves sales through the core, as the sales window does.  Links the core and the engine only.
//
//   document_test_child <file> <sleep scale> sell <count> <cust_no> <pro_no> <quantity>
//     waits for a line, then saves `count` sales of one line each (a save the engine refused is
//     tried again); writes "N <number>" per sale and "done <sales> <lines> <not enough>".
//   document_test_child <file> <sleep scale> last <cust_no> <pro_no> <quantity>
//     saves a sale's header, writes "ready", waits for a line, saves its line and writes
//     "saved" or "notenough".
//   document_test_child <file> <sleep scale> headers <mode> <count>
//     waits for a line, then saves `count` headers of `mode` for member "M1", each once (no
//     new try): writes "N <number>" per header saved, "refused <result> <error>" per refusal.
//   document_test_child <file> <sleep scale> commands <mode>
//     a workstation of `mode` told what to do, one command a line, one answer line each:
//       show <inv_no>        reads the header as the window shows it: "ok" / "none"
//       disc <satang>        saves the shown header with that bill discount (an edit)
//       line <pro_no> <qty>  saves a new line of qty x 100.00 on the shown header
//       delete <inv_no>      deletes the document (a credit note in mode 0)
//       hold <text>          from now on, a save's statement containing `text` first writes
//                            "held" and waits for a line before it runs (once)
//     a save answers its result: saved, invalid, notenough, locked, haslines, declined, failed,
//     missing.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <string>

#include "app/documents/core/credit_note.h"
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

const char* ResultName(TSaveResult result) {
  switch (result) {
    case TSaveResult::kSaved: return "saved";
    case TSaveResult::kInvalid: return "invalid";
    case TSaveResult::kNotEnough: return "notenough";
    case TSaveResult::kLocked: return "locked";
    case TSaveResult::kHasLines: return "haslines";
    case TSaveResult::kDeclined: return "declined";
    case TSaveResult::kFailed: return "failed";
    case TSaveResult::kMissing: return "missing";
  }
  return "?";
}

// The commands form (see the top).
void RunCommands(TSDBDatabase& database, int mode) {
  TDocumentCore core(database, mode == 0 ? 2 : mode, ReadDocumentSettings(database));
  TCreditNoteCore notes(database, ReadDocumentSettings(database));
  TDocumentUi ui;
  TDocumentHeader shown;
  std::string held;
  auto hook = [&held](std::string_view sql) {
    if (held.empty() || sql.find(held) == std::string_view::npos) return;
    held.clear();
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  };
  core.SetStatementHook(hook);
  notes.SetStatementHook(hook);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string answer;
    if (command == "show") {
      std::string inv_no;
      in >> inv_no;
      const std::optional<TDocumentHeader> header = core.ReadHeader(inv_no);
      if (header) shown = *header;
      answer = header ? "ok" : "none";
    } else if (command == "disc") {
      int64_t satang = 0;
      in >> satang;
      shown.CustDisc = satang;
      THeaderSaveContext context;
      context.State = TEditState::kEdit;
      answer = ResultName(core.SaveHeader(shown, context, ui).Result);
    } else if (command == "line") {
      std::string pro_no;
      int64_t quantity = 0;
      in >> pro_no >> quantity;
      TDocumentLine record;
      record.ProNo = pro_no;
      record.Quantity = quantity * TCurrency::kTicksPerUnit;
      record.UnitPrice = 100 * TCurrency::kTicksPerUnit;
      record.TaxRate = 7 * TCurrency::kTicksPerUnit;
      answer = ResultName(core.SaveLine(record, TEditState::kAdd, shown, "1", ui).Result);
    } else if (command == "delete") {
      std::string inv_no;
      in >> inv_no;
      answer = ResultName(mode == 0 ? notes.DeleteDocument(inv_no, ui).Result
                                    : core.DeleteDocument(inv_no, ui).Result);
    } else if (command == "hold") {
      in >> held;
      answer = "ok";
    } else {
      answer = "unknown";
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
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
    } else if (command == "headers" && argc == 6) {
      TDocumentCore headers(database, std::atoi(argv[4]), ReadDocumentSettings(database));
      const int count = std::atoi(argv[5]);
      std::getline(std::cin, line);
      for (int i = 0; i < count; ++i) {
        TDocumentHeader header;
        header.InvNo = TempDocumentNo(i);
        header.CustNo = "M1";
        header.CustCre = platform::Utf8ToCp874("สด");
        header.DueDate = "15/03/2569";
        const TSaveOutcome saved =
            headers.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui);
        if (saved.ok())
          std::printf("N %s\n", header.InvNo.c_str());
        else
          std::printf("refused %s %s\n", ResultName(saved.Result), saved.Error.c_str());
      }
    } else if (command == "commands" && argc == 5) {
      RunCommands(database, std::atoi(argv[4]));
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
