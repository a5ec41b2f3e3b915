// Labels: table
#include "engine/storage/table/base_session.h"

#include <gtest/gtest.h>

#include "engine/storage/table/abstract_error.h"

namespace sdb {
namespace {

// Counts live sequence objects, to see that replaced ones are freed.
int g_live = 0;
// Each instance adds one to g_live when built and takes one off when destroyed. The base
// destructor is virtual, so an object deleted through a base pointer, as the session holds it, is
// counted out as well.
struct CountedValue : TSDBSessionNamedObjectSequenceValue {
  CountedValue(int32_t id, std::string name, int64_t value)
      : TSDBSessionNamedObjectSequenceValue(id, std::move(name), value) {
    ++g_live;
  }
  ~CountedValue() override { --g_live; }
};

TEST(SessionTest, StartsUnconnectedWithoutObjects) {
  TSDBBaseSession session;
  EXPECT_EQ(session.SessionID, -1);
  EXPECT_FALSE(session.InTransaction);
  EXPECT_EQ(session.NamedObjectCount(), 0);
}

TEST(SessionTest, ASequenceValueForTheSameFieldReplacesAndFreesTheOldOne) {
  // The counter is shared by the whole process, so it starts from zero here whatever ran before.
  g_live = 0;
  {
    TSDBBaseSession session;
    session.AddNamedObject(std::make_unique<CountedValue>(7, "ID", 1));
    session.AddNamedObject(std::make_unique<CountedValue>(8, "OTHER", 5));
    // Id 7 comes a second time. Three objects have been built by now, so a live count of 2 shows
    // that the first was destroyed, not just hidden.
    session.AddNamedObject(std::make_unique<CountedValue>(7, "ID", 2));
    EXPECT_EQ(g_live, 2);
    EXPECT_EQ(session.NamedObjectCount(), 2);
    // The lookup returns a base pointer. The cast gives null both for a missing object and for one
    // of another kind, so the assertion below covers both.
    auto* value = dynamic_cast<TSDBSessionNamedObjectSequenceValue*>(session.FindNamedObjectByID(7));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Value, 2);
    EXPECT_EQ(session.FindNamedObjectByID(9), nullptr);
  }
  EXPECT_EQ(g_live, 0);  // the session frees what it owns
}

TEST(SessionTest, ObjectsWithoutIdAreKeyedByNameIgnoringCase) {
  TSDBBaseSession session;
  session.AddNamedObject(std::make_unique<TSDBSessionNamedObjectSequenceValue>(-1, "Seq", 1));
  // Both objects carry id -1 and differ in letter case alone, so the second takes the place of the
  // first and a lookup by "seq" finds value 2.
  session.AddNamedObject(std::make_unique<TSDBSessionNamedObjectSequenceValue>(-1, "SEQ", 2));
  EXPECT_EQ(session.NamedObjectCount(), 1);
  auto* value =
      dynamic_cast<TSDBSessionNamedObjectSequenceValue*>(session.FindNamedObjectByName("seq"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value, 2);
  EXPECT_EQ(session.FindNamedObjectByName("nope"), nullptr);
}

TEST(SessionTest, ConnectionSlotsAreLeftToTheLocalSession) {
  TSDBBaseSession session;
  EXPECT_THROW(session.IsConnected(), EAbstractError);
  EXPECT_THROW(session.Commit(false), EAbstractError);
  EXPECT_NO_THROW(session.Reserved5());
  // An abstract slot's error is an engine error without a native code, named after the slot.
  try {
    session.IsConnected();
  } catch (const ESDBException& e) {
    EXPECT_NE(dynamic_cast<const EAbstractError*>(&e), nullptr);
    EXPECT_EQ(e.NativeError(), 0);
    EXPECT_EQ(e.Message(), "Abstract Error (TSDBBaseSession.IsConnected)");
  }
}

}  // namespace
}  // namespace sdb
