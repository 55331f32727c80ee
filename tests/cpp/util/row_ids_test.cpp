// Ids handed out by sql::next_id are never handed out again, whoever deleted or wrote what.
#include "util/row_ids.h"

#include <gtest/gtest.h>

namespace {

struct RowIdsTest : ::testing::Test {
  sql::Db db{":memory:"};
  void SetUp() override { db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"); }
  std::int64_t insert() {
    const std::int64_t id = sql::next_id(db, "t");
    db.run("INSERT INTO t (id) VALUES (?1)", id);
    return id;
  }
};

TEST_F(RowIdsTest, TheNewestDeletedIdIsNotIssuedAgain) {
  EXPECT_EQ(insert(), 1);
  EXPECT_EQ(insert(), 2);
  db.exec("DELETE FROM t WHERE id = 2");
  EXPECT_EQ(insert(), 3) << "SQLite on its own would give 2 again";
  db.exec("DELETE FROM t");
  EXPECT_EQ(insert(), 4);
}

TEST_F(RowIdsTest, RowsWrittenWithoutTheRecordAreRespected) {
  // A table that already has rows (an older program's, or a seed's) starts above them,
  // and a row another writer adds later is stepped over too.
  db.exec("INSERT INTO t (id) VALUES (7)");
  EXPECT_EQ(insert(), 8);
  db.exec("INSERT INTO t (id) VALUES (20)");
  EXPECT_EQ(insert(), 21);
}

TEST_F(RowIdsTest, ReservedIdsAreSkippedAndAReservationNeverLowersTheRecord) {
  sql::reserve_ids(db, "t", 10);
  EXPECT_EQ(insert(), 11);
  sql::reserve_ids(db, "t", 3);
  EXPECT_EQ(insert(), 12);
  // Reserving for a table with no record yet is kept until its first insert.
  db.exec("CREATE TABLE u (id INTEGER PRIMARY KEY)");
  sql::reserve_ids(db, "u", 5);
  EXPECT_EQ(sql::next_id(db, "u"), 6);
}

TEST_F(RowIdsTest, AnIdWhoseTransactionRolledBackWasNeverIssued) {
  EXPECT_EQ(insert(), 1);
  db.exec("BEGIN");
  EXPECT_EQ(insert(), 2);
  db.exec("ROLLBACK");
  EXPECT_EQ(insert(), 2);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM t"), 2);
}

}  // namespace
