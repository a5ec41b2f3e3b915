// SQL cases as data: the format of a case file, and its reader.
//
// A case file (tests/engine/sql/cases/*.cases, UTF-8) holds statements and what they must give,
// so a case is added without C++.  sql_cases_test runs every file, each case as one test named
// <file>.<Section>_<n> (n counts the cases of the section from 1), under the CTest labels of the
// file's "labels" line.  Lines are read as they stand (no trimming); Thai text is written in
// UTF-8 and converted to code page 874, the stored code page, before anything runs.
//
//   # A comment: a line starting with "#" between cases.
//   labels sqlselect sqljoin     the file's CTest labels (first directive, required)
//   tables invoice1 product      the club-shaped MEMORY tables made empty by the C++ helpers
//                                before each case (SqlFixture: "invoice1", "product")
//   database                     the query has a database component of its own over MEMORY,
//                                opened (what transactions need), as a window's query has
//   file                         each case runs a second time, as <Section>_<n>_File, with the
//                                query's database a new shared database file (its component
//                                open): tables the statements make without MEMORY are made
//                                there, the fixture tables stay in MEMORY
//   setup                        statements run before each case of the file, one a line,
//   insert into product ...      up to a blank line
//
//   section OrderByPosition      a group of cases: the name of each case starts with it
//   setup                        statements run before each case of the section, after the
//   create table memory l ...    file's, one a line, up to a blank line
//   after                        a statement run after each case of the section (read-only)
//   select a from l              and the rows it must give, as a query case writes them:
//   ----                         what every case must leave as it was (a failing statement
//   1                            changes no row), or what ends the case (a COMMIT: no rows)
//
//   query both sorted columns    a statement and its rows; flags, in any order:
//   select ...                     readonly (the default) or live or both: the result asked
//   ----                             for read-only, live, or first one then the other;
//   K N                            sorted: rows compared as a multiset (the order is not the
//   1|a                              statement's);
//   ~|""                           columns: the first line after "----" holds the result's
//                                    column names, separated by blanks; names: that line
//                                    only, the rows are not compared.
//                                  The statement is every line up to "----", joined by line
//                                  breaks (so a statement may start on a second line, as the
//                                  error positions of some cases need).  Then one line per row:
//                                  its values joined by "|", NULL as "~"; a row of one empty
//                                  text is written "".  A blank line ends the case; no row
//                                  lines: the statement gives no rows.
//
//   error kOrderByFieldNumber both   a statement and the engine error it raises: the code by
//   select ... order by 0            its name in the error catalogue (or its number); flags
//   ----                             readonly/live/both as above; prefix: the message only
//   Invalid field number ...         starts with the line given; parse: the statement's first
//                                    command is parsed (no query, nothing run), not executed.
//                                    The line after "----" is the message without the
//                                    " - Native error: <code>" that the engine adds; no line:
//                                    only the code is compared.
//
// Every case runs on a fresh fixture (tables, then the file's and the section's setup), and
// after it no working table may be left in TEMP.
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sdb::sql_test {

// One case of a file.
struct SqlCase {
  enum class Kind { kQuery, kError };
  std::string file;     // the file's name without ".cases"
  std::string section;  // the section's name
  int number = 0;       // within the section, from 1
  int line = 0;         // of the case's first line in the file
  Kind kind = Kind::kQuery;
  bool read_only = true;  // run asking for a read-only result
  bool live = false;      // run asking for a live result
  bool sorted = false;
  bool columns = false;
  bool names_only = false;  // only the column names are compared
  bool prefix = false;
  bool parse_only = false;  // error cases: the statement is parsed, not run
  std::string code;                   // error cases: the code's name or number
  std::string sql;                    // code page 874
  std::vector<std::string> expected;  // the lines after "----" (code page 874)
  std::vector<std::string> setup;     // the file's, then the section's statements
  std::vector<std::string> tables;    // the fixture tables to make first
  bool database = false;              // the query has an open database component
  bool also_on_file = false;          // the case runs a second time on a database file
  bool on_file = false;               // this run's database is a database file
  std::string after_sql;              // the section's check after the case; empty: none
  std::vector<std::string> after_rows;

  std::string Name() const {
    return section + "_" + std::to_string(number) + (on_file ? "_File" : "");
  }
};

// A file read: its labels and cases.
struct SqlCaseFile {
  std::vector<std::string> labels;
  std::vector<SqlCase> cases;
};

namespace case_file_detail {

inline std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

inline bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace case_file_detail

// Reads the text of file `name` (already in code page 874).  A malformed file raises
// std::runtime_error naming the line.
inline SqlCaseFile ParseSqlCaseFile(const std::string& name, std::string_view text) {
  using case_file_detail::Words;
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  SqlCaseFile file;
  std::vector<std::string> tables, file_setup, section_setup, after_rows;
  std::string section, after_sql;
  int number = 0;
  auto fail = [&](size_t i, const std::string& what) {
    throw std::runtime_error(name + ".cases:" + std::to_string(i + 1) + ": " + what);
  };
  // The lines from `i` up to a blank line (or the end).
  auto block = [&](size_t& i) {
    std::vector<std::string> out;
    while (i < lines.size() && !lines[i].empty()) out.push_back(lines[i++]);
    return out;
  };
  // The statement from `i` up to "----", its lines joined by line breaks; `i` ends after "----".
  auto statement = [&](size_t& i, size_t head) {
    std::string sql;
    for (bool first = true; i < lines.size() && lines[i] != "----"; first = false)
      sql += (first ? "" : "\n") + lines[i++];
    if (i == lines.size()) fail(head, "the statement has no \"----\" line after it");
    ++i;
    return sql;
  };
  bool labelled = false, database = false, on_file = false;
  for (size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') {
      ++i;
      continue;
    }
    const std::vector<std::string> words = Words(line);
    const std::string& word = words[0];
    if (word == "labels") {
      if (labelled || words.size() < 2) fail(i, "one labels line with at least one label");
      file.labels.assign(words.begin() + 1, words.end());
      labelled = true;
      ++i;
      continue;
    }
    if (!labelled) fail(i, "the labels line comes first");
    if (word == "tables") {
      tables.assign(words.begin() + 1, words.end());
      ++i;
    } else if (word == "database" && words.size() == 1) {
      database = true;
      ++i;
    } else if (word == "file" && words.size() == 1) {
      on_file = true;
      ++i;
    } else if (word == "setup" && words.size() == 1) {
      ++i;
      (section.empty() ? file_setup : section_setup) = block(i);
    } else if (word == "section") {
      if (words.size() != 2 || !case_file_detail::ValidName(words[1]))
        fail(i, "section takes one name of letters, digits and '_'");
      section = words[1];
      section_setup.clear();
      after_sql.clear();
      after_rows.clear();
      number = 0;
      ++i;
    } else if (word == "after" && words.size() == 1) {
      if (section.empty()) fail(i, "after belongs to a section");
      const size_t head = i++;
      after_sql = statement(i, head);
      after_rows = block(i);
    } else if (word == "query" || word == "error") {
      if (section.empty()) fail(i, "a case before the first section");
      SqlCase c;
      c.file = name;
      c.section = section;
      c.number = ++number;
      c.line = static_cast<int>(i + 1);
      c.kind = word == "query" ? SqlCase::Kind::kQuery : SqlCase::Kind::kError;
      size_t flag = 1;
      if (c.kind == SqlCase::Kind::kError) {
        if (words.size() < 2) fail(i, "error needs the code");
        c.code = words[1];
        flag = 2;
      }
      for (; flag < words.size(); ++flag) {
        const std::string& f = words[flag];
        if (f == "readonly") {
          c.read_only = true;
          c.live = false;
        } else if (f == "live") {
          c.read_only = false;
          c.live = true;
        } else if (f == "both") {
          c.read_only = c.live = true;
        } else if (f == "sorted" && c.kind == SqlCase::Kind::kQuery) {
          c.sorted = true;
        } else if (f == "columns" && c.kind == SqlCase::Kind::kQuery) {
          c.columns = true;
        } else if (f == "names" && c.kind == SqlCase::Kind::kQuery) {
          c.columns = c.names_only = true;
        } else if (f == "prefix" && c.kind == SqlCase::Kind::kError) {
          c.prefix = true;
        } else if (f == "parse" && c.kind == SqlCase::Kind::kError) {
          c.parse_only = true;
        } else {
          fail(i, "unknown flag '" + f + "'");
        }
      }
      ++i;
      c.sql = statement(i, c.line - 1);
      c.expected = block(i);
      if (c.columns && c.expected.empty()) fail(c.line - 1, "the column names line is missing");
      if (c.names_only && c.expected.size() > 1) fail(c.line - 1, "names: rows are not compared");
      if (c.kind == SqlCase::Kind::kError && c.expected.size() > 1)
        fail(c.line - 1, "an error case takes one message line");
      c.setup = file_setup;
      c.setup.insert(c.setup.end(), section_setup.begin(), section_setup.end());
      c.tables = tables;
      c.database = database;
      c.also_on_file = on_file;
      c.after_sql = after_sql;
      c.after_rows = after_rows;
      file.cases.push_back(std::move(c));
    } else {
      fail(i, "unknown directive '" + word + "'");
    }
  }
  if (!labelled) throw std::runtime_error(name + ".cases: no labels line");
  return file;
}

}  // namespace sdb::sql_test
