/*
 * Turns the tokens of a table name and a parenthesised definition list into column and index
 * records, and those records into the settings of a table component. The parse methods share one
 * current token, so each must start where the previous one stopped. Columns collect in field_defs_
 * and indexes in indexes_, whether an index has its own clause or is a PRIMARY or UNIQUE option of
 * a column. After parsing, CreateTableComponent opens the way to the right database and copies the
 * columns through FillFieldDef, while FillIndexDefs passes on the indexes. The Given flags link
 * the two halves: an optional attribute is copied only when its flag was set during parsing.
 */
#include "engine/sql/sql_ddl_table.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "engine/access/adv_field_defs.h"
#include "engine/access/adv_index_defs.h"
#include "engine/access/database.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

namespace {

using TT = TTokenType;
using AT = TSDBAdvancedFieldType;

// The placeholders of these texts take the found token, its line and its column, in that order; a
// changed text must keep the same three.
constexpr const char* kIndexWordText = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kCloseOrCommaText =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kIntegerText = "Integer expected, but '%s' found at line %d, column %d";

// A decimal integer of at most 64 bits with an optional sign; false when it is none.
bool ParseInt64(const std::string& text, int64_t& value) {
  // An empty text has to be refused here or by the end test below, since strtoll returns 0 for it
  // without necessarily setting errno.
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not reset it on success, so a value left from an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be used up: "12x" stops at the x and is refused, and so is a number beyond
  // 64 bits. On failure value keeps what it held.
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  value = parsed;
  return true;
}

// The width an AUTOINC column takes from a type name in its options.
AT AutoincWidth(AT type) {
  // AUTOINC (SMALLINT) becomes kAutoIncSmallInt, while INTEGER gives plain kAutoInc. An
  // autoincrement type name stands for itself, and another type gives kUnknown, which
  // ParseAutoincOptions turns into an error.
  switch (type) {
    case AT::kShortInt: return AT::kAutoIncShortInt;
    case AT::kSmallInt: return AT::kAutoIncSmallInt;
    case AT::kInteger: return AT::kAutoInc;
    case AT::kLargeInt: return AT::kAutoIncLargeInt;
    case AT::kByte: return AT::kAutoIncByte;
    case AT::kWord: return AT::kAutoIncWord;
    case AT::kCardinal: return AT::kAutoIncCardinal;
    default: return IsAutoincAdvancedType(type) ? type : AT::kUnknown;
  }
}

// The separator goes in front of a name once there is text, so a, b gives "a,b" with nothing
// trailing, and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& names, char separator) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

}  // namespace

// --- Column definitions ----------------------------------------------------------------------------

TSQLFieldDef& TSQLFieldDefs::Add() {
  // Each definition is allocated on its own, so a reference returned here stays valid when later
  // columns make the vector grow.
  defs_.push_back(std::make_unique<TSQLFieldDef>());
  return *defs_.back();
}

// --- TSDBDDLTableManipulation ----------------------------------------------------------------------

TSDBDDLTableManipulation::TSDBDDLTableManipulation(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {}

TSDBDDLTableManipulation::~TSDBDDLTableManipulation() = default;

void TSDBDDLTableManipulation::ParseTableName() {
  if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
  // Checked before the MEMORY test, so a wrong first token is reported as kDdlTableNameExpected
  // and a wrong one after MEMORY as kDdlMemoryTableExpected.
  if (!token_sets::kNameOrWord.Contains(token_.TokenType))
    RaiseFound(Err::kDdlTableNameExpected, kTableNameExpectedText);
  if (AtWord(ReservedWordId("MEMORY"))) {
    in_memory_ = true;
    ExpectNextToken(token_sets::kNameOrWord, Err::kDdlMemoryTableExpected, kTableNameExpectedText);
  }
  // Whether this name is the table or the database is known only when the next token is seen, so
  // it is stored as the table first.
  table_name_ = token_.Text;
  GetNextToken();
  if (AtType(TT::tktDot)) {
    // A dot shows that the first name was the database: for sales.orders, "sales" moves to
    // database_name_ and "orders" then becomes the table name.
    database_name_ = std::move(table_name_);
    ExpectNextToken(token_sets::kNameOrWord, Err::kDdlTableNameExpected, kTableNameExpectedText);
    table_name_ = token_.Text;
    GetNextToken();
  }
}

void TSDBDDLTableManipulation::CheckEnd() {
  if (!AtEnd()) RaiseFound(Err::kDdlUnexpectedToken, kUnexpectedTokenText);
}

void TSDBDDLTableManipulation::ParseColumnDefinitions() {
  if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
  if (!AtType(TT::tktLeftParenthesis)) RaiseExpected(Err::kColumnListOpenExpected, "(");
  for (;;) {
    // Steps over the "(" on the first pass and over the "," on later ones. A name must follow
    // either, so "()" and a comma right before the ")" both raise kColumnNameExpected.
    ExpectNextToken(token_sets::kNameOrWord, Err::kColumnNameExpected, kFieldNameExpectedText);
    // These three words are tested before a column is tried, so an item that starts with one of
    // them is read as an index clause and not as a column of that name.
    if (AtKeyword("PRIMARY"))
      ParseIndexClause(true);
    else if (AtKeyword("UNIQUE") || AtKeyword("INDEX"))
      ParseIndexClause(false);
    else
      ParseColumn();
    // ParseColumn and ParseIndexClause both stop on the token after their item, which must be the
    // "," or ")" that decides whether the loop goes on.
    if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
    if (AtType(TT::tktRightParenthesis)) break;
    if (!AtType(TT::tktComma)) RaiseFound(Err::kColumnOptionSeparatorExpected, kCloseOrCommaText);
  }
  GetNextToken();
}

void TSDBDDLTableManipulation::ParseIndexClause(bool primary) {
  TSDBIndex index;
  if (primary) {
    index.PrimaryKey = true;
    ExpectNextToken({}, Err::kNone, nullptr);
    if (AtKeyword("KEY")) ExpectNextToken({}, Err::kNone, nullptr);
    // Anything other than "(" at this point is taken as the name of the key; without one, Name
    // stays empty and IndexName builds it later.
    if (!AtType(TT::tktLeftParenthesis)) {
      index.Name = token_.Text;
      ExpectNextToken({}, Err::kNone, nullptr);
    }
  } else {
    if (AtKeyword("UNIQUE")) {
      index.Unique = true;
      // UNIQUE at the start of an item must be followed by INDEX. A token that is no reserved word
      // and a reserved word other than INDEX raise different errors.
      ExpectNextToken(token_sets::kReservedWord, Err::kIndexWordExpected, kIndexWordText);
      if (!AtKeyword("INDEX")) RaiseFound(Err::kIndexWordMismatch, kIndexWordText);
    }
    ExpectNextToken({}, Err::kNone, nullptr);
    if (!AtType(TT::tktLeftParenthesis)) {
      if (!token_sets::kNameOrWord.Contains(token_.TokenType))
        RaiseFound(Err::kIndexNameExpected,
                   "index name expected, but '%s' found at line %d, column %d");
      index.Name = token_.Text;
      ExpectNextToken({}, Err::kNone, nullptr);
    }
  }
  // All forms of the clause arrive here with the "(" current, the optional name already passed.
  ParseIndexColumns(index);
  indexes_.push_back(std::move(index));
}

void TSDBDDLTableManipulation::ParseIndexColumns(TSDBIndex& index) {
  if (!AtType(TT::tktLeftParenthesis)) RaiseExpected(Err::kColumnListOpenExpected, "(");
  for (;;) {
    ExpectNextToken(token_sets::kNameOrWord, Err::kIndexFieldExpected, kFieldNameExpectedText);
    // A new field starts out ascending and case-sensitive, so ASC and CASE matter only for undoing
    // an earlier DESC or NOCASE.
    TSDBIndexField field;
    field.ColumnName = token_.Text;
    // The words may come in any order and number, and the last of a pair wins: "a DESC NOCASE ASC"
    // ends ascending and case-insensitive. The first other token ends the column.
    for (;;) {
      if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
      if (AtKeyword("ASC"))
        field.Descending = false;
      else if (AtKeyword("DESC"))
        field.Descending = true;
      else if (AtKeyword("CASE"))
        field.CaseInsensitive = false;
      else if (AtKeyword("NOCASE"))
        field.CaseInsensitive = true;
      else
        break;
    }
    index.Fields.push_back(std::move(field));
    if (AtType(TT::tktRightParenthesis)) break;
  }
  // The clause sits inside the definition list, so a "," or the closing ")" of that list is still
  // due and the command cannot end here.
  if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
}

void TSDBDDLTableManipulation::ParseColumn() {
  // The definition joins the list before it is filled, which keeps the columns in the order
  // written. A parse error therefore leaves it there incomplete.
  TSQLFieldDef& column = field_defs_.Add();
  if (AtKeyword("IF")) {
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtKeyword("NOT")) RaiseExpected(Err::kColumnNotExpected, "NOT");
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtKeyword("EXISTS")) RaiseExpected(Err::kColumnExistsExpected, "EXISTS");
    ExpectNextToken(token_sets::kNameOrWord, Err::kColumnNameExpected, kFieldNameExpectedText);
    column.IfNotExists = true;
  }
  // Without IF the current token is still the one the list loop accepted as a name; with IF NOT
  // EXISTS it is the name read just above.
  column.Name = token_.Text;
  ExpectNextToken(token_sets::kFieldType, Err::kFieldTypeExpected,
                  "Field type expected, but '%s' found at line %d, column %d");
  ParseFieldType(column);
  ParseColumnOptions(column);
}

void TSDBDDLTableManipulation::ParseFieldType(TSQLFieldDef& column) {
  // The lookup has to come before the parser moves on, because the error quotes the current token.
  const AT type = FindSQLTypeByName(token_.Text);
  if (type == AT::kUnknown)
    RaiseFound(Err::kUnknownFieldType, "Unknown field type '%s' at line %d, column %d");
  column.TypeGiven = true;
  column.Type = type;
  // The size counts as given even for types that take none, so FillFieldDef overwrites the size of
  // the target definition with 0 for them.
  column.SizeGiven = true;
  column.Size = 0;
  if (IsStringGuidOrBytesAdvancedType(type)) {
    ExpectNextToken(token_sets::kOpen, Err::kFieldSizeOpenExpected,
                    "'(' symbol expected, but '%s' found at line %d, column %d");
    constexpr const char* kSizeText = "Decimal constant expected, but '%s' found at line %d, column %d";
    ExpectNextToken(token_sets::kInteger, Err::kFieldSizeExpected, kSizeText);
    int64_t size = 0;
    // Parsed as 64 bits first so that a size too large for the 32-bit field is noticed: 3000000000
    // parses but exceeds 2147483647 and is refused instead of being cut.
    if (!ParseInt64(token_.Text, size) || size > INT32_MAX)
      RaiseFound(Err::kFieldSizeExpected, kSizeText);
    column.Size = static_cast<int32_t>(size);
    ExpectNextToken(token_sets::kClose, Err::kFieldSizeCloseExpected, kCloseOrCommaText);
  }
  // Passes the type name, or the ")" of the size. Only then can a "(" be seen that opens the
  // options of an autoincrement type.
  GetNextToken();
  if (IsAutoincAdvancedType(type) && AtType(TT::tktLeftParenthesis)) ParseAutoincOptions(column);
}

int64_t TSDBDDLTableManipulation::ReadAutoincInteger() {
  // Leaves the integer itself current, since the loop in ParseAutoincOptions moves on at the start
  // of its next pass.
  if (!GetNextToken()) RaiseEnd(Err::kAutoincOptionsEnded);
  if (!AtType(TT::tktInt)) RaiseFound(Err::kAutoincIntegerExpected, kIntegerText);
  int64_t value = 0;
  if (!ParseInt64(token_.Text, value)) RaiseFound(Err::kAutoincIntegerInvalid, kIntegerText);
  return value;
}

void TSDBDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& column) {
  for (;;) {
    if (!GetNextToken()) RaiseEnd(Err::kAutoincOptionsEnded);
    if (AtType(TT::tktRightParenthesis)) break;
    // Commas are merely skipped, so options may be separated by commas or by spaces alone.
    if (AtType(TT::tktComma)) continue;
    if (AtKeyword("INCREMENT")) {
      column.IncrementGiven = true;
      column.Increment = ReadAutoincInteger();
    } else if (AtKeyword("INITIALVALUE")) {
      column.InitialValueGiven = true;
      column.InitialValue = ReadAutoincInteger();
    } else if (AtKeyword("MINVALUE")) {
      column.AutoincMinGiven = true;
      column.AutoincMin = ReadAutoincInteger();
    } else if (AtKeyword("MAXVALUE")) {
      column.AutoincMaxGiven = true;
      column.AutoincMax = ReadAutoincInteger();
    } else if (AtKeyword("CYCLED") || AtKeyword("NOCYCLED")) {
      column.CycledGiven = true;
      column.Cycled = AtKeyword("CYCLED");
    } else if (AtKeyword("NOMINVALUE")) {
      // The absence of a bound is stored as a given value, 0 here and INT64_MAX for NOMAXVALUE, so
      // that it replaces a bound the target definition may already hold.
      column.AutoincMinGiven = true;
      column.AutoincMin = 0;
    } else if (AtKeyword("NOMAXVALUE")) {
      column.AutoincMaxGiven = true;
      column.AutoincMax = INT64_MAX;
    } else if (const AT named = token_sets::kFieldType.Contains(token_.TokenType)
                                    ? FindSQLTypeByName(token_.Text)
                                    : AT::kUnknown;
               named != AT::kUnknown && column.Type == AT::kAutoInc) {
      const AT width = AutoincWidth(named);
      if (width == AT::kUnknown)
        RaiseFound(Err::kAutoincTypeUnsupported,
                   "Unsupported Autoinc DataType (%s) found at line %d, column %d");
      column.Type = width;
    } else {
      RaiseFound(Err::kAutoincUnexpectedToken, kUnexpectedTokenText);
    }
  }
  GetNextToken();
}

void TSDBDDLTableManipulation::CheckOptionSeparator() {
  if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
  // Only looks at the token and consumes nothing; the option loop handles it on its next pass. A
  // number after NOT NULL, for example, is stopped here.
  if (!token_sets::kNameOrWord.Contains(token_.TokenType) &&
      !token_sets::kCloseOrComma.Contains(token_.TokenType))
    RaiseFound(Err::kColumnOptionSeparatorExpected, kCloseOrCommaText);
}

void TSDBDDLTableManipulation::ParseOptionValue(TSDBVariant& value, bool as_integer) {
  if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
  // Text and type are copied because joining a sign to its number changes both while the parser
  // moves to the next token.
  std::string text = token_.Text;
  TT type = token_.TokenType;
  // A sign written before a number belongs to it: "-1" is minus one, not the text "-".
  TToken next;
  // The sign is joined only when a number follows, so a lone "-" stays a text.
  if (type == TT::tktString && (text == "-" || text == "+") && lexer_.LookAhead(next) &&
      (next.TokenType == TT::tktInt || next.TokenType == TT::tktFloat)) {
    GetNextToken();
    // For "-" and "5" the text becomes "-5", and for "+" and "5" just "5". The type is then taken
    // from the number, or the value would end up as a text.
    if (text == "-") text += token_.Text;
    else text = token_.Text;
    type = token_.TokenType;
  }
  value.Clear();
  int64_t integer = 0;
  if (AtWord(ReservedWordId("NULL"))) {
    value.SetNull();
  } else if ((type == TT::tktInt || as_integer) && ParseInt64(text, integer)) {
    value.SetAsLargeInt(integer);
  } else if (type == TT::tktFloat) {
    value.SetAsDouble(std::strtod(text.c_str(), nullptr));
  } else {
    value.SetAsString(text);
  }
  GetNextToken();
}

void TSDBDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& column) {
  for (;;) {
    if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
    // The "," or ")" is left current for ParseColumnDefinitions, which decides by it whether
    // another item follows.
    if (AtType(TT::tktComma) || AtType(TT::tktRightParenthesis)) return;
    if (AtKeyword("NOT")) {
      if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
      if (!AtKeyword("NULL"))
        RaiseFound(Err::kNotNullExpected,
                   "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      column.NullabilityGiven = true;
      column.NotNull = true;
      GetNextToken();
      CheckOptionSeparator();
    } else if (AtKeyword("NULL")) {
      column.NullabilityGiven = true;
      column.NotNull = false;
      GetNextToken();
      CheckOptionSeparator();
    } else if (AtKeyword("DEFAULT")) {
      // Only DEFAULT refuses repetition; a second MINVALUE or MAXVALUE simply replaces the first.
      if (column.DefaultGiven)
        SdbRaiseFmt(Err::kDefaultDeclaredTwice, "default value for column '%s' declared twice",
                    {column.Name});
      column.DefaultGiven = true;
      ParseOptionValue(column.Default, false);
      if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
    } else if (AtKeyword("MINVALUE") || AtKeyword("MAXVALUE")) {
      // Read before ParseOptionValue moves on, because the choice between the two bounds is needed
      // again after the flag is set.
      const bool minimum = AtKeyword("MINVALUE");
      (minimum ? column.MinCheckGiven : column.MaxCheckGiven) = true;
      ParseOptionValue(minimum ? column.MinCheck : column.MaxCheck, true);
      if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
    } else if (AtKeyword("NOMINVALUE") || AtKeyword("NOMAXVALUE")) {
      // The flag is set although the value is empty: FillFieldDef then copies the null and so
      // removes a bound, whereas an unset flag would leave it as it was.
      const bool minimum = AtKeyword("NOMINVALUE");
      (minimum ? column.MinCheckGiven : column.MaxCheckGiven) = true;
      (minimum ? column.MinCheck : column.MaxCheck).Clear();
      GetNextToken();
    } else if (AtKeyword("PRIMARY") || AtKeyword("UNIQUE")) {
      // The option is turned into a one-column index clause, ascending and case-sensitive, without
      // a name. "id INTEGER PRIMARY KEY" gives the same record as a separate PRIMARY KEY (id).
      TSDBIndex index;
      index.PrimaryKey = AtKeyword("PRIMARY");
      index.Unique = !index.PrimaryKey;
      index.Fields.push_back(TSDBIndexField{column.Name, false, false});
      indexes_.push_back(std::move(index));
      GetNextToken();
      // KEY is optional after PRIMARY. The kind is read from the stored clause because the current
      // token has already moved past PRIMARY.
      if (indexes_.back().PrimaryKey && AtKeyword("KEY")) GetNextToken();
    } else if (AtKeyword("BLOBBLOCKSIZE") || AtKeyword("BLOBCOMPRESSIONMODE")) {
      // Remembers which of the two words was seen, as the next call replaces the token.
      const bool block_size = AtKeyword("BLOBBLOCKSIZE");
      constexpr const char* kNumberText =
          "Decimal constant expected, but '%s' found at line %d, column %d";
      ExpectNextToken(token_sets::kInteger, Err::kFieldSizeExpected, kNumberText);
      int64_t number = 0;
      if (!ParseInt64(token_.Text, number) || number > INT32_MAX)
        RaiseFound(Err::kFieldSizeExpected, kNumberText);
      if (block_size) {
        column.BlobBlockSizeGiven = true;
        column.BlobBlockSize = static_cast<int32_t>(number);
      } else {
        column.CompressionModeGiven = true;
        // The mode is held in one byte, so larger numbers are capped: 300 becomes 255 and does not
        // wrap round to 44.
        column.CompressionMode = static_cast<uint8_t>(number > 255 ? 255 : number);
      }
      GetNextToken();
      CheckOptionSeparator();
    } else if (AtKeyword("BLOBCOMPRESSIONALGORITHM")) {
      ExpectNextToken({}, Err::kNone, nullptr);
      column.CompressionAlgorithmGiven = true;
      column.CompressionAlgorithm = GetCompressionAlgorithmByName(token_.Text);
      GetNextToken();
      CheckOptionSeparator();
    } else {
      // An unknown word is passed over without an error, and moving on here is what keeps the loop
      // from standing still on it.
      GetNextToken();
      CheckOptionSeparator();
    }
  }
}

std::string TSDBDDLTableManipulation::IndexName(const TSDBIndex& index) {
  if (!index.Name.empty()) return index.Name;
  // An unnamed primary key on a and b becomes "C_PK$a$b", and a plain index on a becomes "i$a".
  // ASC, DESC, CASE and NOCASE leave no trace in the name.
  std::string name = index.PrimaryKey ? "C_PK" : index.Unique ? "C_Unique" : "i";
  for (const TSDBIndexField& field : index.Fields) name += "$" + field.ColumnName;
  return name;
}

std::unique_ptr<TSDBTable> TSDBDDLTableManipulation::CreateTableComponent(
    ISDBQueryContext* query, bool with_fields, std::unique_ptr<TSDBDatabase>& external) {
  // A null query is allowed throughout: the table then has no owner, and its session and database
  // names are empty.
  auto table = std::make_unique<TSDBTable>(query != nullptr ? query->QueryOwner() : nullptr);
  const std::string session = query != nullptr ? query->QuerySessionName() : std::string();
  TSDBDatabase* own_database = query != nullptr ? query->QueryDatabase() : nullptr;
  table->SetSessionName(session);
  // A named database file takes precedence over both MEMORY and an in-memory query. `external` is
  // set in this branch alone and otherwise stays as the caller passed it.
  if (!database_name_.empty()) {
    external = std::make_unique<TSDBDatabase>(nullptr);
    external->SetSessionName(session);
    // The table finds the external database by name, so both get the same session name, and this
    // generated name must be set before it is copied to the table below.
    external->SetDatabaseName(MakeRandomName("ExternalDb"));
    external->SetDatabaseFileName(database_name_);
    // The external component follows the temp file setting of the query's own database; without
    // one, temp files stay enabled.
    external->DisableTempFiles = own_database != nullptr && own_database->DisableTempFiles;
    table->SetDatabaseName(external->DatabaseName());
  } else if (in_memory_ || (query != nullptr && query->QueryInMemory())) {
    table->SetInMemory(true);
  } else {
    table->SetDatabaseName(query != nullptr ? query->QueryDatabaseName() : std::string());
  }
  table->SetTableName(table_name_);
  if (with_fields) {
    // Both definition lists are emptied first, so the table ends up with exactly the statement's
    // columns, in the order written.
    table->FieldDefs().Clear();
    table->AdvFieldDefs().Clear();
    for (int32_t i = 0; i < field_defs_.GetCount(); ++i)
      FillFieldDef(*table->AdvFieldDefs().Add(), field_defs_.GetItem(i));
  }
  return table;
}

void TSDBDDLTableManipulation::FillFieldDef(TSDBAdvFieldDef& def, const TSQLFieldDef& column) {
  // The name is copied without a flag. For "a INTEGER NOT NULL" the type, size 0 and Required
  // follow, and the rest of def keeps its values, so the same copy serves a new definition and an
  // existing one.
  def.Name = column.Name;
  if (column.TypeGiven) def.DataType = column.Type;
  if (column.SizeGiven) def.Size = column.Size;
  if (column.NullabilityGiven) def.Required = column.NotNull;
  if (column.IncrementGiven) def.AutoincIncrement = column.Increment;
  if (column.InitialValueGiven) def.AutoincInitialValue = column.InitialValue;
  if (column.AutoincMinGiven) def.AutoincMinValue = column.AutoincMin;
  if (column.AutoincMaxGiven) def.AutoincMaxValue = column.AutoincMax;
  if (column.CycledGiven) def.AutoincCycled = column.Cycled;
  if (column.BlobBlockSizeGiven) def.BlobBlockSize = column.BlobBlockSize;
  if (column.CompressionAlgorithmGiven) def.BlobCompressionAlgorithm = column.CompressionAlgorithm;
  if (column.CompressionModeGiven) def.BlobCompressionMode = column.CompressionMode;
  // The three values may be null, which is a setting of its own: a NULL default or no bound. The
  // flag, not the value, tells whether anything was written.
  if (column.DefaultGiven) def.DefaultValue.Assign(column.Default, true);
  if (column.MinCheckGiven) def.MinValue.Assign(column.MinCheck, true);
  if (column.MaxCheckGiven) def.MaxValue.Assign(column.MaxCheck, true);
}

void TSDBDDLTableManipulation::FillIndexDefs(TSDBTable& table) const {
  // Only this list is cleared; the two lists filled below are added to, so entries already in them
  // remain.
  table.IndexDefs().Clear();
  for (const TSDBIndex& index : indexes_) {
    // The column list names every column, and the other two name just those with the option: (a
    // DESC, b NOCASE) gives "a,b", descending "a" and case-insensitive "b".
    std::vector<std::string> columns, descending, case_insensitive;
    for (const TSDBIndexField& field : index.Fields) {
      columns.push_back(field.ColumnName);
      if (field.Descending) descending.push_back(field.ColumnName);
      if (field.CaseInsensitive) case_insensitive.push_back(field.ColumnName);
    }
    TIndexOptions options;
    if (index.Unique) options.Include(TIndexOption::ixUnique);
    if (index.PrimaryKey) options.Include(TIndexOption::ixPrimary);
    const std::string name = IndexName(index);
    // Both lists receive the same definition under the same name, so a change to how an index is
    // described must reach the two alike.
    for (TSDBAdvIndexDefs* defs : {&table.AdvIndexDefs(), &table.RestructureIndexDefs()})
      defs->Add(name, Joined(columns, ','), "", Joined(case_insensitive, ','),
                Joined(descending, ','), false, options);
  }
}

}  // namespace sdb
