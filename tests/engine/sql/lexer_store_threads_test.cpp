// Labels: sqllexer sqlselect
// The process's store of cut texts asked from several threads at once, as windows of one
// process run their statements: each thread gets the tokens its own cut would give, while the
// store evicts and stores around it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/sql/lexer.h"
#include "engine/sql/sql_params.h"

namespace sdb {
namespace {

// Each parameter token's place and value, every other token's text: what a parse reads.
std::string Tokens(const TSDBLexer& lexer) {
  std::string out;
  for (int32_t c = 0; c < lexer.GetCommandCount(); ++c)
    for (const TToken& t : lexer.GetCommand(c).Tokens) {
      out += t.Text + "/" + std::to_string(static_cast<int>(t.TokenType));
      if (t.ParamIndex >= 0)
        out += "@" + std::to_string(t.ParamIndex) + "=" +
               (t.ParamValue->IsNull() ? "~" : t.ParamValue->GetAsString());
      out += " ";
    }
  return out;
}

TEST(LexerStoreThreadsTest, ThreadsAskingAtOnceEachGetTheirOwnCut) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      TSDBSQLParams params;
      // Half the threads name their parameters the other way round: the same texts, other
      // places.
      params.AddParam().SetName(t % 2 == 0 ? "a" : "b");
      params.AddParam().SetName(t % 2 == 0 ? "b" : "a");
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        params.GetItem(0).SetAsInteger(t * 1000 + round);
        params.GetItem(1).SetAsString("v" + std::to_string(round));
        // Texts shared by every thread, and one of the thread's own each round that presses
        // on the store's bounds.
        const std::string shared =
            "select x from t where a = :a and b = :b and c = " + std::to_string(round % 7);
        const std::string own = "select y from t" + std::to_string(t) + " where k = " +
                                std::to_string(round) + " and a = :a";
        for (const std::string& text : {shared, own}) {
          const std::string stored =
              Tokens(*TSDBLexer::StoredTokens(text, params)->CopyWithValues(&params));
          const std::string cut = Tokens(TSDBLexer(text, &params));
          if (stored != cut) failures[t] = text + ": " + stored + " against " + cut;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
}  // namespace sdb
