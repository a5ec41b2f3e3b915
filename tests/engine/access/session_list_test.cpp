// Labels: dataset
// Sessions, the session list, component owners and the engine errors of record changes.
#include "engine/access/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "engine/access/database_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;
using dataset_test::DatabaseErrorOf;
using testing::RaisedBy;


// Nothing else in the process may hold a TSDBDataAccess when this test starts, since the first two
// checks expect a session to be refused and the list pointer to be null. The inner scope then
// bounds the layer's life, so the final check runs after its destructor.
TEST(SessionStartTest, NothingExistsBeforeTheLayerStartsAndEverythingGoesAtItsEnd) {
  EXPECT_EQ(RaisedBy([] { TSDBSession session(nullptr); }).code,
            ErrNumber(Err::kEngineNotInitialized));
  EXPECT_EQ(TSDBSessionList::Instance(), nullptr);
  {
    TSDBDataAccess access;
    // The default session is there as soon as the layer is constructed, but it stays inactive
    // until something activates it.
    EXPECT_EQ(access.DefaultSession().SessionName(), "Default");
    EXPECT_TRUE(access.DefaultSession().IsDefault());
    EXPECT_FALSE(access.DefaultSession().Active());
  }
  EXPECT_EQ(TSDBSessionList::Instance(), nullptr);
}

class SessionTest : public DataSetFixture {};

TEST_F(SessionTest, FindSessionByNameIgnoringCase) {
  TSDBSessionList& list = Sessions();
  TSDBSession& other = window_.Create<TSDBSession>();
  other.SetSessionName("Reports");
  // An empty name resolves to the default session, while an unknown one gives nullptr. GetSession,
  // checked below, raises for the same unknown name instead.
  struct Case {
    std::string name;
    TSDBSession* expected;
  } cases[] = {
      {"", &list.DefaultSession()},     {"Default", &list.DefaultSession()},
      {"default", &list.DefaultSession()}, {"DEFAULT", &list.DefaultSession()},
      {"reports", &other},              {"Unknown", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(list.FindSession(c.name), c.expected) << c.name;
  const auto raised = RaisedBy([&] { list.GetSession("Unknown"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kInvalidSessionName));
  EXPECT_EQ(raised.message, "Invalid session name 'Unknown' - Native error: 20002");
}

// Database names compare through the locale ignoring case, whether spelled alike byte for byte
// or not; a renamed component answers to its new name only, and a dataset opened again after
// the rename finds the component under the name it asks for.
TEST_F(SessionTest, FindDatabaseByNameIgnoringCaseAndAfterARename) {
  TSDBSession& session = Sessions().DefaultSession();
  TSDBDatabase& club = window_.Create<TSDBDatabase>();
  club.SetDatabaseName("Club");
  TSDBDatabase& thai = window_.Create<TSDBDatabase>();
  // A hex escape in C++ takes in every hex digit that follows, so \xB9 ends here because 'S' is
  // not one. A name continuing with a letter from A to F would need the literal split in two.
  thai.SetDatabaseName("\xC3\xE9\xD2\xB9Shop");  // Thai letters then ASCII
  // The whole name must match: "Clu" and "Clubs" both miss "Club". Likewise the Thai name matches
  // when its ASCII tail changes case, but not when the byte \xB9 is dropped.
  struct Case {
    std::string name;
    TSDBDatabase* expected;
  } cases[] = {
      {"Club", &club},
      {"club", &club},
      {"CLUB", &club},
      {"Clu", nullptr},
      {"Clubs", nullptr},
      {"\xC3\xE9\xD2\xB9Shop", &thai},
      {"\xC3\xE9\xD2\xB9SHOP", &thai},
      {"\xC3\xE9\xD2Shop", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(session.FindDatabase(c.name), c.expected) << c.name;

  CreateT();
  // Taking the name "MEMORY" makes this component the one that serves the table's "memory". The
  // second round shows that closing and reopening the table leads to the same component.
  club.SetDatabaseName("MEMORY");
  TSDBTable& t = NewTable();
  t.SetDatabaseName("memory");
  for (int round = 0; round < 2; ++round) {
    t.Open();
    EXPECT_EQ(t.Database(), &club) << round;
    t.Close();
  }
  club.Close();
  club.SetDatabaseName("Renamed");
  EXPECT_EQ(session.FindDatabase("Club"), nullptr);
  EXPECT_EQ(session.FindDatabase("renamed"), &club);
  // The table still asks for "memory", which club has given up and thai now holds. The open must
  // therefore look the name up again; a component remembered from the earlier rounds would be the
  // wrong one.
  thai.SetDatabaseName("MEMORY");
  t.Open();
  EXPECT_EQ(t.Database(), &thai);
  t.Close();
}

// Errors are prefixed with the component name given through SetName, not with the session name, so
// the unnamed session reports bare text and the other one starts with "Session2: ".
TEST_F(SessionTest, SessionNameRulesCarryTheSessionsName) {
  TSDBSession& unnamed = window_.Create<TSDBSession>();
  EXPECT_EQ(DatabaseErrorOf([&] { unnamed.SetSessionName("Default"); }),
            "Duplicate session name 'Default'");
  TSDBSession& named = window_.Create<TSDBSession>();
  named.SetName("Session2");
  EXPECT_EQ(DatabaseErrorOf([&] { named.SetSessionName("default"); }),
            "Session2: Duplicate session name 'default'");
  // The refused "default" above left the session name empty, which is why activation fails here
  // for a missing name.
  EXPECT_EQ(DatabaseErrorOf([&] { named.SetActive(true); }), "Session2: Session name missing");
  named.SetSessionName("Second");
  int startups = 0;
  named.OnStartup = [&](TSDBSession&) { ++startups; };
  named.SetActive(true);
  EXPECT_EQ(startups, 1);
  EXPECT_TRUE(Sessions().DefaultSession().Active());  // activated first
  EXPECT_EQ(DatabaseErrorOf([&] { named.SetSessionName("Third"); }),
            "Session2: Cannot perform this operation on an active session");
}

// An automatic name is the component name, an underscore and a number. Both sessions are called
// "Session1" but belong to different owners, so the numbers must be told apart across owners: a
// gets 1 and b gets 2.
TEST_F(SessionTest, AutomaticNamesAreNumberedPerProcessAndReused) {
  TSDBComponentOwner form_a, form_b, form_c;
  TSDBSession& a = form_a.Create<TSDBSession>();
  a.SetName("Session1");
  // Created before automatic naming is switched on, this dataset shows that enabling it also
  // reaches datasets already in the window.
  TSDBDataSet& early = form_a.Create<TSDBTable>();
  a.SetAutoSessionName(true);
  TSDBSession& b = form_b.Create<TSDBSession>();
  b.SetName("Session1");
  b.SetAutoSessionName(true);
  EXPECT_EQ(a.SessionName(), "Session1_1");
  EXPECT_EQ(b.SessionName(), "Session1_2");
  // The window's datasets follow, also one added later.
  TSDBDataSet& late = form_a.Create<TSDBTable>();
  EXPECT_EQ(early.SessionName(), "Session1_1");
  EXPECT_EQ(late.SessionName(), "Session1_1");
  EXPECT_EQ(DatabaseErrorOf([&] { a.SetSessionName("X"); }),
            "Session1: Cannot modify SessionName while AutoSessionName is enabled");
  // A second session cannot join a window whose session names itself.
  EXPECT_EQ(DatabaseErrorOf([&] { form_a.Create<TSDBSession>(); }),
            "Cannot add a session to the form or data-module while session 'Session1' has "
            "AutoSessionName enabled");

  // Automatic naming has to be off before a name can be set by hand, as the refusal above shows.
  // Renaming a to "Other" frees "Session1_1", so c receives number 1 although b still holds number
  // 2.
  a.SetAutoSessionName(false);
  a.SetSessionName("Other");
  TSDBSession& c = form_c.Create<TSDBSession>();
  c.SetName("Session1");
  c.SetAutoSessionName(true);
  EXPECT_EQ(c.SessionName(), "Session1_1");

  // The same conflict from the other side: two sessions already share the owner, so enabling
  // automatic naming on one of them is refused.
  TSDBComponentOwner form_d;
  TSDBSession& d = form_d.Create<TSDBSession>();
  d.SetName("Session4");
  form_d.Create<TSDBSession>();
  EXPECT_EQ(DatabaseErrorOf([&] { d.SetAutoSessionName(true); }),
            "Session4: Cannot enable AutoSessionName property with more than one session on a "
            "form or data-module");
}

TEST_F(SessionTest, DeactivationFreesTheDatabasesTheSessionMadeAndClosesTheOthers) {
  CreateT();
  TSDBSession& session = window_.Create<TSDBSession>();
  session.SetSessionName("Work");
  TSDBDatabase& own = window_.Create<TSDBDatabase>();
  own.SetSessionName("Work");
  own.SetDatabaseName("MEMORY");
  own.Open();
  TSDBTable& ds = NewTable();
  ds.SetSessionName("Work");
  ds.SetDatabaseName("memory");  // the window's component serves it
  ds.Open();
  EXPECT_EQ(ds.Database(), &own);
  TSDBTable& temp = NewTable();
  temp.SetSessionName("Work");
  temp.SetDatabaseName("TEMP");
  temp.SetTableName("NONE");
  // The open fails on the table, but by then the session has already created and connected a
  // component for "TEMP", which is what the rest of the test needs.
  EXPECT_THROW(temp.Open(), ESDBException);  // no such table
  // The session made a component for "TEMP"; it stays connected (KeepConnections).
  ASSERT_EQ(session.Databases().size(), 2u);
  // The window's own component comes first in the list, so the one made by the session is at index
  // 1. The ASSERT on the size guards this access.
  TSDBDatabase* made = session.Databases()[1];
  EXPECT_TRUE(made->SessionCreated());
  EXPECT_TRUE(made->Connected());

  // Deactivation frees the session's own component, so the pointer made must not be used after
  // this line. The drop from two entries to one stands in for checking it, and own remains listed,
  // though disconnected.
  session.SetActive(false);
  EXPECT_FALSE(own.Connected());
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(session.Databases().size(), 1u);
}

TEST_F(SessionTest, AnOwnerFreesItsComponentsLastFirst) {
  // Declared outside the scope of the window because the destructors write to it when the window
  // ends.
  std::vector<std::string> order;
  struct Recorder : TSDBComponent {
    // Create passes the owner as the first argument and forwards the rest, so a component built
    // this way needs a constructor that starts with the owner pointer.
    Recorder(TSDBComponentOwner* owner, std::vector<std::string>* log, std::string name)
        : TSDBComponent(owner), log_(log), name_(std::move(name)) {}
    ~Recorder() override { log_->push_back(name_); }
    std::vector<std::string>* log_;
    std::string name_;
  };
  {
    TSDBComponentOwner window;
    window.Create<Recorder>(&order, "database");
    window.Create<Recorder>(&order, "query");
    Recorder& source = window.Create<Recorder>(&order, "source");
    window.Create<Recorder>(&order, "grid");
    // Freed by hand, source is logged at once and must not be freed again with the window. The
    // other three then go in reverse order of creation: grid, query, database.
    window.FreeComponent(source);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"source", "grid", "query", "database"}));
}

// The second argument supplies the text for -8 alone; the other listed codes have fixed texts and
// ignore it. The unlisted code -99 still raises, with an empty text.
TEST(EngineErrorTest, StatusesBecomeEngineErrorsWithTheirTexts) {
  struct Case {
    int32_t status;
    std::string text;
  } cases[] = {
      {-1, "Error adding record"},
      {-2, "Error updating record"},
      {-3, "Error deleting record"},
      {-4, "Error updating record - record was modified by other process"},
      {-5, "Error deleting record - record was modified by other process"},
      {-6, "Error updating record - record was deleted by other process"},
      {-7, "Error deleting record - record was deleted by other process"},
      {-8, "Key violation: PK"},
      {-9, "Cannot update record in temporary mode"},
      {-10, "Cannot delete record in temporary mode"},
      {-11, "Cannot cancel operation in temporary mode"},
      {-12, "Record is locked"},
      {-13, "Table is locked"},
      {-99, ""},
  };
  for (const Case& c : cases) {
    try {
      RaiseIfEngineError(c.status, "Key violation: PK");
      // Reached when nothing was thrown. ADD_FAILURE records the status and lets the loop go on to
      // the remaining cases.
      ADD_FAILURE() << c.status << " raised nothing";
    } catch (const ESDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.status);
      EXPECT_EQ(e.ErrorText(), c.text);
      // The space before the text is written even when the text is empty, so -99 gives "Engine
      // Error # -99 " with a trailing space.
      EXPECT_EQ(std::string(e.what()), "Engine Error # " + std::to_string(c.status) + " " + c.text);
    }
  }
  EXPECT_NO_THROW(RaiseIfEngineError(0, "ignored"));
  // A local enum shows that the check also accepts enum class statuses, judged by their underlying
  // value: 0 passes and -12 raises.
  enum class Status : int32_t { kOk = 0, kRecordLocked = -12 };
  EXPECT_NO_THROW(RaiseIfEngineError(Status::kOk, ""));
  EXPECT_THROW(RaiseIfEngineError(Status::kRecordLocked, ""), ESDBEngineError);
  EXPECT_EQ(std::string(ESDBEngineError(-99, "x").what()), "Engine Error # -99 ");
}

}  // namespace
}  // namespace sdb
