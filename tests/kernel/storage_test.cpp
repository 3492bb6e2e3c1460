#include "kernel/storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "kernel/database.h"
#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::call_command;
using testing::drop_database;
using testing::ScratchDir;
using testing::write_file;

std::vector<std::string> column_texts(sqlite3* db, const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
}

// Opens the folder's database and answers what standard error received.
std::string open_and_capture(const std::filesystem::path& dir, bool expect_open) {
    ::testing::internal::CaptureStderr();
    bool opened = open_database(dir);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, expect_open);
    return err;
}

class Storage : public ::testing::Test {
protected:
    void SetUp() override { drop_database(); }
    void TearDown() override { drop_database(); }
    ScratchDir dir;
};

TEST_F(Storage, FirstOpenLaysDownTheSchemaInWriteAheadMode) {
    EXPECT_EQ(open_and_capture(dir / "data", true), "");
    auto db = lock_database();
    ASSERT_TRUE(db);
    EXPECT_EQ(column_texts(*db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"clip", "clip_hash", "task"}));
    EXPECT_EQ(column_texts(*db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(column_texts(*db, "SELECT name FROM pragma_table_info('task') ORDER BY cid"),
              (std::vector<std::string>{"id", "title", "notes", "category", "priority", "due", "remind", "done",
                                        "created", "updated"}));
    EXPECT_EQ(column_texts(*db, "SELECT name FROM pragma_table_info('clip') ORDER BY cid"),
              (std::vector<std::string>{"id", "kind", "text", "image", "hash", "pinned", "created"}));
}

TEST_F(Storage, ReopeningKeepsRowsAndNeverReusesIds) {
    ASSERT_TRUE(open_database(dir.path()));
    auto first = call_command("tasks_save", {{"task", {{"title", "uno"}}}});
    auto second = call_command("tasks_save", {{"task", {{"title", "dos"}}}});
    ASSERT_TRUE(second.ok) << second.error;
    drop_database();

    ASSERT_TRUE(open_database(dir.path()));
    auto list = call_command("tasks_list");
    ASSERT_EQ(list.value.size(), 2u);
    ASSERT_TRUE(call_command("tasks_delete", {{"id", second.value}}).ok);
    auto third = call_command("tasks_save", {{"task", {{"title", "tres"}}}});
    EXPECT_GT(third.value.get<std::int64_t>(), second.value.get<std::int64_t>());
    EXPECT_GT(second.value.get<std::int64_t>(), first.value.get<std::int64_t>());
}

TEST_F(Storage, ExistingTablesWithOtherColumnsAreLeftAlone) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "venno.db").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE task (id INTEGER PRIMARY KEY, title TEXT, extra TEXT);"
                           "CREATE TABLE clip (hash TEXT, legacy INTEGER);"
                           "INSERT INTO task(title, extra) VALUES('vieja', 'x');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    EXPECT_EQ(open_and_capture(dir.path(), true), "");
    auto db = lock_database();
    ASSERT_TRUE(db);
    EXPECT_EQ(column_texts(*db, "SELECT name FROM pragma_table_info('task') ORDER BY cid"),
              (std::vector<std::string>{"id", "title", "extra"}));
    EXPECT_EQ(column_texts(*db, "SELECT title FROM task"), std::vector<std::string>{"vieja"});
}

TEST_F(Storage, ACorruptFileLeavesTheProgramWithoutADatabase) {
    write_file(dir / "venno.db", std::string(8192, 'x'));
    EXPECT_EQ(open_and_capture(dir.path(), false), "[storage] file is not a database\n");
    for (auto [name, args] : {std::pair<const char*, json>{"tasks_list", json::object()},
                              {"tasks_save", {{"task", {{"title", "a"}}}}},
                              {"tasks_delete", {{"id", 1}}}}) {
        auto answer = call_command(name, args);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.error, "Base de datos no inicializada") << name;
    }
}

TEST_F(Storage, ALockedFileLeavesTheProgramWithoutADatabase) {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "venno.db").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  holder,
                  "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE other(x); BEGIN EXCLUSIVE; INSERT INTO other VALUES(1);",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Waits out the busy time-out before giving up.
    EXPECT_EQ(open_and_capture(dir.path(), false), "[storage] database is locked\n");
    EXPECT_EQ(call_command("tasks_list").error, "Base de datos no inicializada");
    sqlite3_close(holder);
}

TEST_F(Storage, AFolderThatCannotHoldTheFileFails) {
    write_file(dir / "blocker", "a file where a folder should be");
    for (auto folder : {dir / "blocker", dir / "datos\xff"}) {
        std::string err = open_and_capture(folder, false);
        EXPECT_TRUE(err.starts_with("[storage] ")) << err;
        EXPECT_TRUE(err.ends_with("\n")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_FALSE(lock_database());
}

TEST(Batch, StopsAtTheFirstFailingStatement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    auto ran = run_batch(db, "CREATE TABLE a(x);\nINSERT INTO nowhere VALUES(1);\nCREATE TABLE b(x);");
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "no such table: nowhere");
    EXPECT_EQ(column_texts(db, "SELECT name FROM sqlite_master ORDER BY name"), std::vector<std::string>{"a"});
    EXPECT_TRUE(run_batch(db, "  \n -- nothing left\n"));
    sqlite3_close(db);
}

}  // namespace
}  // namespace venno
