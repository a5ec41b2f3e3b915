// Labels: dbfile
// A rollback journal from damaged bytes, as a process finds one beside the database file when
// it opens the file or takes its header lock.  The input is the journal file whole.  Reading it
// answers empty (no bytes, or its magic cleared), sound or damaged and never takes more than its
// bytes hold; a sound one holds whole pages of its page size, each page number once and none below
// zero, reads the same twice, and the header it recorded matches itself.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "engine/storage/disk/rollback_journal.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  TSDBJournalContent content;
  const TSDBJournalState state = TSDBRollbackJournal::Parse(data, size, content);
  const bool cleared = size >= 8 && std::all_of(data, data + 8, [](uint8_t b) { return b == 0; });
  if ((size == 0 || cleared) != (state == TSDBJournalState::kEmpty))
    Finding("rollback journal", "empty only without bytes or with its magic cleared");
  if (state != TSDBJournalState::kSound) {
    if (!content.Pages.empty()) Finding("rollback journal", "pages of a journal not sound");
    return 0;
  }
  if (content.PageSize < 256 || content.PageSize > 65535)
    Finding("rollback journal", "page size " + std::to_string(content.PageSize));
  const size_t record = static_cast<size_t>(content.PageSize) + TSDBRollbackJournal::kRecordExtra;
  if (TSDBRollbackJournal::kHeadSize + content.Pages.size() * record > size)
    Finding("rollback journal", "more pages than bytes");
  std::set<int32_t> seen;
  for (const auto& page : content.Pages) {
    if (page.PageNo < 0 || !seen.insert(page.PageNo).second)
      Finding("rollback journal", "page number " + std::to_string(page.PageNo));
    if (page.Bytes.size() != static_cast<size_t>(content.PageSize))
      Finding("rollback journal", "a page of another size");
  }
  // The header a journal recorded, met again in the file, is its own state unless it is no
  // clean header at all: the identities never refuse a journal its own file.
  const TSDBDatabaseHeader recorded = LoadDatabaseHeader(content.Original);
  const TSDBJournalMatch match = MatchJournalHeader(recorded, recorded);
  if (match != TSDBJournalMatch::kThisState && match != TSDBJournalMatch::kNoHeader)
    Finding("rollback journal", std::string("its own header read as ") + JournalMatchText(match));
  TSDBJournalContent again;
  if (TSDBRollbackJournal::Parse(data, size, again) != state ||
      again.Pages.size() != content.Pages.size())
    Finding("rollback journal", "read differently twice");
  return 0;
}
