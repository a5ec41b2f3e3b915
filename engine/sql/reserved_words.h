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

inline constexpr uint16_t kReservedWordCount = 282;
inline constexpr uint16_t kNotReservedWord = 282;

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
static_assert(ReservedWords[266] == "DAV" && ReservedWords[281] == "SQRT");

// The id of a reserved word (upper case, as in the table), checked while compiling: a word
// that is not in the table, or "ABSOLUTE", does not compile.
consteval uint16_t ReservedWordId(std::string_view word) {
  for (size_t id = 1; id < ReservedWords.size(); ++id)
    if (ReservedWords[id] == word) return static_cast<uint16_t>(id);
  throw "not a reserved word";
}

// The id of `word` (any case) as the lexer finds it, or kNotReservedWord.
uint16_t FindReservedWord(std::string_view word);

}  // namespace sdb
