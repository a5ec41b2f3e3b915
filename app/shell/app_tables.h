// The application's tables in one place: every table of data.sdb with its columns (name, type,
// width) and its indexes, and the CREATE TABLE / CREATE INDEX statements made from them.
//
// Column names are upper case, except `user_no`, `id_code1` to `id_code4` and `pro_pict`; the
// windows' statements name them in any case (the engine matches column names without regard to
// case), while each index names its column exactly as the table spells it.  A text column of
// width n is CHAR(n): the engine keeps it unpadded, stores an empty text as NULL and cuts a
// longer text to n characters (code page 874, one byte a character).
//
// Keys the program looks rows up by and relies on being unique carry unique indexes, so a
// second row with the same code or document number is refused by the engine (a posted record
// raises ESDBEngineError -8, a statement its duplicate error) instead of being stored twice.
// Plain indexes serve the windows that filter or sort the growing tables, and the credit
// notes' search of invoice1 for the lines against an invoice (INV_REF).  A data file made before
// a plain index joined this list gets it at start-up when it can (schema_indexes.h).
//
// The data is built once at start-up and never changes; no lock is needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sdb::app {

enum class TColumnType {
  kText,      // CHAR(Size)
  kInteger,   // 32-bit
  kSmallInt,  // 16-bit
  kFloat,     // double
  kDateTime,
  kMemo,
  kAutoInc,  // 32-bit, assigned by the database on insert
  kGraphic,
};

struct TColumnDef {
  std::string Name;
  TColumnType Type = TColumnType::kText;
  int Size = 0;  // the width of a text column; 0 for the other types
};

struct TTableIndexDef {
  std::string Name;    // unique within its table
  std::string Column;  // one column, spelt as in the table
  bool Unique = false;
  bool NoCase = false;  // the key compares without regard to letter case
};

struct TTableDef {
  std::string Name;
  std::vector<TColumnDef> Columns;
  std::vector<TTableIndexDef> Indexes;
};

// Every table of the data file, in the order they are created.
const std::vector<TTableDef>& AppTables();
// The table of that name (compared ignoring case), or null.
const TTableDef* FindAppTable(std::string_view name);

// "create table <name> (<column> <type>, ...)".
std::string CreateTableStatement(const TTableDef& table);
// "create [unique] index <name> on <table> (<column>[ nocase])".
std::string CreateIndexStatement(const TTableDef& table, const TTableIndexDef& index);

}  // namespace sdb::app
