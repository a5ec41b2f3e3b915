// ISDBQueryContext: what the SQL statements see of the query that runs them.
//
// The query component owns the statement processor, and the processor's statements open tables
// and make result tables in the query's name: through this interface, which the query
// implements, so that the SQL library needs nothing of the query's own class.  Tests and tools
// implement it with plain values.
//
// The context is borrowed by the processor and its statements and must outlive them; it is
// read on the query's thread only.
#pragma once

#include <string>

namespace sdb {

class TSDBComponentOwner;
class TSDBDatabase;

class ISDBQueryContext {
 public:
  virtual ~ISDBQueryContext() = default;

  // The owner (window) of the query: the table components a statement makes are recorded with
  // it (not joined), so that they find the database components of that window the way the
  // query does.  May be null.
  virtual TSDBComponentOwner* QueryOwner() = 0;
  // The alias of the query's database component ("MEMORY" for the in-memory database).
  virtual std::string QueryDatabaseName() const = 0;
  // The query's session; empty means the default session.
  virtual std::string QuerySessionName() const = 0;
  // Tables named without MEMORY are in-memory tables, and SELECT ... INTO writes in-memory
  // tables.
  virtual bool QueryInMemory() const = 0;
  // The query asks for an editable result.
  virtual bool QueryRequestLive() const = 0;
  // The query's database component, when it has one (its temp-files switch and silent mode
  // are read and set by statements); null otherwise.
  virtual TSDBDatabase* QueryDatabase() = 0;
};

}  // namespace sdb
