// The reserved words of the engine's SQL.
//
// A word's id is its position in ReservedWords; the order is fixed, so the ids are too.
// Id kNotReservedWord (282) stands for "not a reserved word".  The lexer looks a word up
// upper-cased (ASCII letters only) among ids 1 to 281: entry 0, "ABSOLUTE", never matches, and
// "END-EXEC" cannot, because "-" always ends a word.  "ABS" is a second spelling of "DAV"
// (266), the absolute value.
//
// Parsers name reserved words by their text: ReservedWordId("SELECT") is a compile-time id.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sdb {

// Fixes the numbering of the SQL keywords and turns keyword texts into ids while compiling. The
// table is the single source of the ids: ReservedWordId scans it for the compile-time constants
// below, and FindReservedWord answers from a hash table built from the same entries, so the id the
// lexer puts in a token equals the constant a parser compares it with. Nothing here changes at run
// time, so no call order or locking is needed. A new keyword needs the count, the "not reserved"
// id, the table and the position check to agree; a constant is needed only when a parser tests for
// the word.
inline constexpr uint16_t kReservedWordCount = 282;
// One past the last valid id (281), so it equals kReservedWordCount and must grow with it. If the
// table gained a 283rd word while this stayed 282, that word's id would read as "not a reserved
// word" in each token that carries it.
inline constexpr uint16_t kNotReservedWord = 282;

// Entries must be upper case: the lookup upper-cases its input and compares bytes, so an entry
// with a small letter would never match. A word put in the middle shifts the id of each word after
// it; one added at the end leaves the others alone. The longest entry, BLOBCOMPRESSIONALGORITHM
// with 24 characters, sets the size of the lookup's buffer and the length above which a word is
// rejected unread. The hash table's own check (1024 slots, at least three times the count plus
// one) allows up to 340 entries.
inline constexpr std::array<std::string_view, kReservedWordCount> ReservedWords = {
    /*   0 */ "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS",
    /*  10 */ "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AVG",
              "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH",
    /*  20 */ "BY", "CASCADE", "CASCADED", "CASE", "CAST",
              "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH",
    /*  30 */ "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION",
              "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT",
    /*  40 */ "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT",
              "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    /*  50 */ "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY",
              "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    /*  60 */ "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE",
              "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN",
    /*  70 */ "DOUBLE", "DROP", "ELSE", "END", "END-EXEC",
              "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE",
    /*  80 */ "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH",
              "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND",
    /*  90 */ "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR",
    /* 100 */ "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY",
              "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT",
    /* 110 */ "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS",
              "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST",
    /* 120 */ "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MEMORY", "MIN",
    /* 130 */ "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES",
              "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO",
    /* 140 */ "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH",
              "OF", "ON", "ONLY", "OPEN", "OPTION",
    /* 150 */ "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS",
              "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE",
    /* 160 */ "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE",
              "PUBLIC", "READ", "REAL", "REFERENCES", "RELATIVE",
    /* 170 */ "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS",
              "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT",
    /* 180 */ "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT",
              "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR",
    /* 190 */ "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE",
              "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR",
    /* 200 */ "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION",
              "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION",
    /* 210 */ "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE",
              "USER", "USING", "VALUE", "VALUES", "VARCHAR",
    /* 220 */ "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE",
              "WITH", "WORK", "WRITE", "YEAR", "ZONE",
    /* 230 */ "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE",
              "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC",
              "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM",
    /* 240 */ "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW",
              "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT",
    /* 250 */ "LASTVALUE", "MAXVALUE", "MINVALUE", "CYCLED", "NOMAXVALUE",
              "NOMINVALUE", "NOCYCLED", "INITIALVALUE", "RENAME", "START",
    /* 260 */ "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM", "IF",
              "TRUNCATE", "DAV", "ACOS", "ASIN", "ATAN",
    /* 270 */ "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN",
    /* 280 */ "SQR", "SQRT",
};
// Too few initializers would still compile, since std::array fills the rest with empty texts.
// These two anchors catch that: a word lost before DAV moves it to 265, and one lost after it
// moves SQRT to 280 and leaves entry 281 empty.
static_assert(ReservedWords[266] == "DAV" && ReservedWords[281] == "SQRT");

// The id of a reserved word (upper case, as in the table), checked while compiling: a word
// that is not in the table, or "ABSOLUTE", does not compile.
consteval uint16_t ReservedWordId(std::string_view word) {
  // The scan starts at 1 to agree with the lexer's lookup, which never yields id 0. For "ALL" it
  // passes ACTION (1) and ADD (2) and returns 3. The first match wins, so a word listed twice
  // would give its lowest id, as the hash table does. The comparison is exact: "all" is not found,
  // nor is "ABS", which exists only in the hash table.
  for (size_t id = 1; id < ReservedWords.size(); ++id)
    if (ReservedWords[id] == word) return static_cast<uint16_t>(id);
  // Nothing is thrown at run time: a consteval call that reaches a throw is not a constant
  // expression, so the compiler rejects the call.
  throw "not a reserved word";
}

// The reserved words the parsers look for, one name each (kCurrentDate for "CURRENT_DATE").  A
// parser's file says `using namespace reserved_word;` and tests AtWord(kSelect).  A word the
// set lacks is added here, never defined again in a parser.
namespace reserved_word {
// The constants follow the order of the table, which makes a missing one easy to spot. Each is
// compared with TToken::ReservedWord.
inline constexpr uint16_t kAll = ReservedWordId("ALL");
inline constexpr uint16_t kAlter = ReservedWordId("ALTER");
inline constexpr uint16_t kAnd = ReservedWordId("AND");
// ANY (7) and SOME (185) keep separate ids, so code that treats them alike has to test both.
inline constexpr uint16_t kAny = ReservedWordId("ANY");
inline constexpr uint16_t kAs = ReservedWordId("AS");
inline constexpr uint16_t kAsc = ReservedWordId("ASC");
inline constexpr uint16_t kAvg = ReservedWordId("AVG");
inline constexpr uint16_t kBetween = ReservedWordId("BETWEEN");
inline constexpr uint16_t kBy = ReservedWordId("BY");
inline constexpr uint16_t kCase = ReservedWordId("CASE");
inline constexpr uint16_t kCast = ReservedWordId("CAST");
inline constexpr uint16_t kCommit = ReservedWordId("COMMIT");
inline constexpr uint16_t kCorresponding = ReservedWordId("CORRESPONDING");
inline constexpr uint16_t kCount = ReservedWordId("COUNT");
inline constexpr uint16_t kCreate = ReservedWordId("CREATE");
inline constexpr uint16_t kCross = ReservedWordId("CROSS");
// The underscore is part of the word, so CURRENT_DATE is one token with id 48, apart from CURRENT
// (47).
inline constexpr uint16_t kCurrentDate = ReservedWordId("CURRENT_DATE");
inline constexpr uint16_t kCurrentTime = ReservedWordId("CURRENT_TIME");
inline constexpr uint16_t kCurrentTimestamp = ReservedWordId("CURRENT_TIMESTAMP");
inline constexpr uint16_t kDelete = ReservedWordId("DELETE");
inline constexpr uint16_t kDesc = ReservedWordId("DESC");
inline constexpr uint16_t kDistinct = ReservedWordId("DISTINCT");
inline constexpr uint16_t kDrop = ReservedWordId("DROP");
inline constexpr uint16_t kElse = ReservedWordId("ELSE");
// The text END-EXEC reaches a parser as END, "-" and EXEC, so its first token matches this id
// (73), not entry 74.
inline constexpr uint16_t kEnd = ReservedWordId("END");
inline constexpr uint16_t kExcept = ReservedWordId("EXCEPT");
inline constexpr uint16_t kExists = ReservedWordId("EXISTS");
inline constexpr uint16_t kFalse = ReservedWordId("FALSE");
inline constexpr uint16_t kFor = ReservedWordId("FOR");
inline constexpr uint16_t kFrom = ReservedWordId("FROM");
inline constexpr uint16_t kFull = ReservedWordId("FULL");
inline constexpr uint16_t kGroup = ReservedWordId("GROUP");
inline constexpr uint16_t kHaving = ReservedWordId("HAVING");
inline constexpr uint16_t kImmediate = ReservedWordId("IMMEDIATE");
inline constexpr uint16_t kIn = ReservedWordId("IN");
inline constexpr uint16_t kInner = ReservedWordId("INNER");
inline constexpr uint16_t kInsert = ReservedWordId("INSERT");
inline constexpr uint16_t kIntersect = ReservedWordId("INTERSECT");
inline constexpr uint16_t kInto = ReservedWordId("INTO");
inline constexpr uint16_t kIs = ReservedWordId("IS");
inline constexpr uint16_t kJoin = ReservedWordId("JOIN");
inline constexpr uint16_t kLeft = ReservedWordId("LEFT");
inline constexpr uint16_t kLike = ReservedWordId("LIKE");
inline constexpr uint16_t kLower = ReservedWordId("LOWER");
inline constexpr uint16_t kMax = ReservedWordId("MAX");
inline constexpr uint16_t kMemory = ReservedWordId("MEMORY");
inline constexpr uint16_t kMin = ReservedWordId("MIN");
// The word MINUS (130). The operator "-" is a plain word token whose id is kNotReservedWord.
inline constexpr uint16_t kMinus = ReservedWordId("MINUS");
inline constexpr uint16_t kNatural = ReservedWordId("NATURAL");
inline constexpr uint16_t kNot = ReservedWordId("NOT");
// NULL, TRUE, FALSE and UNKNOWN arrive as reserved words, not as a literal token type; in quotes
// they are ordinary text.
inline constexpr uint16_t kNull = ReservedWordId("NULL");
inline constexpr uint16_t kOn = ReservedWordId("ON");
inline constexpr uint16_t kOr = ReservedWordId("OR");
inline constexpr uint16_t kOrder = ReservedWordId("ORDER");
inline constexpr uint16_t kOuter = ReservedWordId("OUTER");
// Lookup takes whole words, so POSITION (157) and POS (241) never match each other.
inline constexpr uint16_t kPosition = ReservedWordId("POSITION");
inline constexpr uint16_t kRight = ReservedWordId("RIGHT");
inline constexpr uint16_t kRollback = ReservedWordId("ROLLBACK");
inline constexpr uint16_t kSelect = ReservedWordId("SELECT");
inline constexpr uint16_t kSet = ReservedWordId("SET");
inline constexpr uint16_t kSome = ReservedWordId("SOME");
inline constexpr uint16_t kSubstring = ReservedWordId("SUBSTRING");
inline constexpr uint16_t kSum = ReservedWordId("SUM");
inline constexpr uint16_t kTable = ReservedWordId("TABLE");
inline constexpr uint16_t kThen = ReservedWordId("THEN");
inline constexpr uint16_t kTop = ReservedWordId("TOP");
inline constexpr uint16_t kTransaction = ReservedWordId("TRANSACTION");
// TRIM (207), LTRIM (239) and RTRIM (240) are three separate ids.
inline constexpr uint16_t kTrim = ReservedWordId("TRIM");
inline constexpr uint16_t kTrue = ReservedWordId("TRUE");
inline constexpr uint16_t kUnion = ReservedWordId("UNION");
inline constexpr uint16_t kUnique = ReservedWordId("UNIQUE");
inline constexpr uint16_t kUnknown = ReservedWordId("UNKNOWN");
inline constexpr uint16_t kUpdate = ReservedWordId("UPDATE");
inline constexpr uint16_t kUpper = ReservedWordId("UPPER");
inline constexpr uint16_t kUsing = ReservedWordId("USING");
inline constexpr uint16_t kValues = ReservedWordId("VALUES");
inline constexpr uint16_t kWhen = ReservedWordId("WHEN");
inline constexpr uint16_t kWhere = ReservedWordId("WHERE");
// The lexer gives this id to password in any case, while [password] in brackets comes with
// kNotReservedWord.
inline constexpr uint16_t kPassword = ReservedWordId("PASSWORD");
inline constexpr uint16_t kLastAutoinc = ReservedWordId("LASTAUTOINC");
inline constexpr uint16_t kIndex = ReservedWordId("INDEX");
inline constexpr uint16_t kLTrim = ReservedWordId("LTRIM");
inline constexpr uint16_t kRTrim = ReservedWordId("RTRIM");
inline constexpr uint16_t kPos = ReservedWordId("POS");
inline constexpr uint16_t kLength = ReservedWordId("LENGTH");
// SYSDATE (243) and NOW (244) are not merged the way ABS and DAV are; a parser sees which one was
// written.
inline constexpr uint16_t kSysDate = ReservedWordId("SYSDATE");
inline constexpr uint16_t kNow = ReservedWordId("NOW");
inline constexpr uint16_t kToDate = ReservedWordId("TODATE");
inline constexpr uint16_t kToString = ReservedWordId("TOSTRING");
inline constexpr uint16_t kRename = ReservedWordId("RENAME");
inline constexpr uint16_t kStart = ReservedWordId("START");
inline constexpr uint16_t kFlush = ReservedWordId("FLUSH");
inline constexpr uint16_t kMimeToBin = ReservedWordId("MIMETOBIN");
inline constexpr uint16_t kRowNum = ReservedWordId("ROWNUM");
inline constexpr uint16_t kIf = ReservedWordId("IF");
inline constexpr uint16_t kTruncate = ReservedWordId("TRUNCATE");
// A token written ABS also carries this id (266); only its Text tells the two spellings apart.
inline constexpr uint16_t kDav = ReservedWordId("DAV");
// The words between DAV and POWER, ACOS to LOG (267 to 274), have no constant here, yet the lexer
// still marks them as reserved.
inline constexpr uint16_t kPower = ReservedWordId("POWER");
inline constexpr uint16_t kSqrt = ReservedWordId("SQRT");
}  // namespace reserved_word

// The id of `word` (any case) as the lexer finds it, or kNotReservedWord.
uint16_t FindReservedWord(std::string_view word);

}  // namespace sdb
