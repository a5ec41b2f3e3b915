// TEMPORARY instrumentation (SDB_TRUST_TRACE=1): counts the uses of a cached page made without
// reading its write counter in the file, by path and page, and tells on each commit refused
// for a stale copy which path last served the page.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace sdb::trust_trace {

inline bool On() {
  static const bool on = std::getenv("SDB_TRUST_TRACE") != nullptr;
  return on;
}
inline const char*& Context() {
  static thread_local const char* context = "";
  return context;
}
struct Counts {
  std::map<std::string, int64_t> trusts;  // path -> trusts
  std::map<std::string, int64_t> wrong;   // path -> trusts of a copy the file no longer holds
  std::map<int32_t, std::string> last;    // page -> path that last served it
  std::map<int32_t, std::vector<std::string>> history;  // page -> last events
  int64_t total = 0;
};
inline Counts& Get() {
  static Counts counts;
  return counts;
}
inline void Dump(const char* why) {
  Counts& c = Get();
  std::string line = "TRUST " + std::to_string(getpid()) + " " + why + ":";
  for (auto& [path, n] : c.trusts) line += " " + path + "=" + std::to_string(n);
  line += " | wrong:";
  for (auto& [path, n] : c.wrong) line += " " + path + "=" + std::to_string(n);
  std::fprintf(stderr, "%s\n", line.c_str());
}
// A cached page served; `path` how, `stored` the file's counter (read for the trace), `copy`
// the copy's.
inline void Served(int32_t page_no, const std::string& how, int32_t stored, int32_t copy) {
  if (!On()) return;
  Counts& c = Get();
  const std::string path = how + (Context()[0] ? std::string("/") + Context() : "");
  ++c.trusts[path];
  c.last[page_no] = path;
  if (stored != copy) {
    ++c.wrong[path];
    std::fprintf(stderr, "TRUST %d WRONG path %s page %d file %d copy %d\n", getpid(),
                 path.c_str(), page_no, stored, copy);
  }
  if (++c.total % 200000 == 0) Dump("periodic");
}
inline void Note(int32_t page_no, const std::string& event) {
  if (!On()) return;
  auto& h = Get().history[page_no];
  h.push_back(event + (Context()[0] ? std::string(" ctx=") + Context() : ""));
  if (h.size() > 12) h.erase(h.begin());
}
inline void Refused(int32_t page_no, int32_t stored, int32_t copy) {
  if (!On()) return;
  Counts& c = Get();
  auto it = c.last.find(page_no);
  std::fprintf(stderr, "TRUST %d REFUSED page %d file %d copy %d last served by %s\n", getpid(),
               page_no, stored, copy, it == c.last.end() ? "(none)" : it->second.c_str());
  for (const std::string& e : c.history[page_no])
    std::fprintf(stderr, "TRUST %d   history %d: %s\n", getpid(), page_no, e.c_str());
  Dump("at refusal");
}
struct ContextScope {
  const char* saved;
  explicit ContextScope(const char* c) : saved(Context()) { Context() = c; }
  ~ContextScope() { Context() = saved; }
};

}  // namespace sdb::trust_trace
