/*
 * Exercises the task commands `tasks_save`, `tasks_list` and `tasks_delete` end to end through
 * `call_command`, each test against a database opened in its own scratch directory. The fixture's
 * helpers sit on top of those commands: `save` returns the id the command answers with, `list`
 * returns the whole listing, and `stored` picks one record out of that listing. The tests check
 * list order, how text, priority and ids are normalized on save, deletion, the errors raised for
 * wrongly typed cells and arguments, and that queued commands run in the order they were sent.
 */
#include "modules/productivity/tasks.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>

#include "kernel/clock.h"
#include "kernel/storage.h"
#include "support/call.h"
#include "support/held_writer.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::call_command;
using testing::drop_database;
using testing::ScratchDir;

class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        // Dropping first means no database from an earlier test is still open when this test opens
        // a new one in its own directory; the ASSERT stops the test if that open fails.
        drop_database();
        ASSERT_TRUE(open_database(dir.path()));
    }
    void TearDown() override { drop_database(); }

    // On failure the error is recorded and 0 is returned, so the test goes on and reports its
    // later checks too.
    std::int64_t save(json task) {
        auto answer = call_command("tasks_save", {{"task", std::move(task)}});
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.ok ? answer.value.get<std::int64_t>() : 0;
    }
    json list() {
        auto answer = call_command("tasks_list");
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.value;
    }
    // Scans the full listing, so it sees a record exactly as `tasks_list` reports it, and yields a
    // JSON null when no row has the id.
    json stored(std::int64_t id) {
        for (const auto& t : list())
            if (t["id"] == id) return t;
        return nullptr;
    }
    ScratchDir dir;
};

// The expected order puts B first: it is undone with priority 2, while E, also priority 2 but
// done, comes last. A, with a due date, comes before C and D, and C comes before D even though it
// was saved after D.
TEST_F(Tasks, ListOrder) {
    // Adds one day in milliseconds (86,400,000) to the current clock, so A's due time lies in the
    // future.
    auto tomorrow = static_cast<std::int64_t>(now_unix_ms()) + 86'400'000;
    save({{"title", "A"}, {"priority", 1}, {"due", tomorrow}});
    save({{"title", "D"}, {"priority", 1}});
    save({{"title", "C"}, {"priority", 1}});
    save({{"title", "E"}, {"priority", 2}, {"done", true}});
    save({{"title", "B"}, {"priority", 2}});
    std::vector<std::string> titles;
    for (const auto& t : list()) titles.push_back(t["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"B", "A", "C", "D", "E"}));
}

TEST_F(Tasks, SavedRecordComesBackWhole) {
    auto before = static_cast<std::int64_t>(now_unix_ms());
    // The `created` of 7 and the `unknown` key are sent on purpose, to show that neither one is
    // kept.
    auto id = save({{"title", "Llamar"},
                    {"notes", "n"},
                    {"category", "casa"},
                    {"priority", 0},
                    {"due", 5},
                    {"remind", nullptr},
                    {"done", false},
                    {"created", 7},
                    {"unknown", "ignored"}});
    json t = stored(id);
    // A value no smaller than the clock reading taken before the save shows that `created` is
    // stamped at save time and is not the 7 that was sent.
    EXPECT_GE(t["created"].get<std::int64_t>(), before);
    // Removed before comparing because its exact value cannot be known in advance.
    t.erase("created");
    EXPECT_EQ(t, (json{{"id", id},
                       {"title", "Llamar"},
                       {"notes", "n"},
                       {"category", "casa"},
                       {"priority", 0},
                       {"due", 5},
                       {"remind", nullptr},
                       {"done", false}}));
}

TEST_F(Tasks, TextsAreTrimmedAndCutByCharacters) {
    const std::string enye = "\xC3\xB1";
    std::string three_hundred_enye;
    for (int i = 0; i < 300; ++i) three_hundred_enye += enye;
    // This is 2 newlines, 4000 'n' and "tail", 4006 characters in all; the expected value is the
    // first 4000 characters, two newlines and 3998 'n', so leading whitespace in notes survives
    // while the end is cut off.
    std::string notes = "\n\n" + std::string(4000, 'n') + "tail";

    struct Case {
        std::string title, category;
        std::string want_title, want_category;
    } cases[] = {
        {"  hola \t", " casa ", "hola", "casa"},
        {"\xE3\x80\x80hola\xC2\xA0", "", "hola", ""},  // ideographic and no-break spaces
        {std::string(301, 'a'), std::string(61, 'c'), std::string(300, 'a'), std::string(60, 'c')},
        {three_hundred_enye, "  " + std::string(61, 'c') + " ", three_hundred_enye, std::string(60, 'c')},
    };
    // The last case shows that trimming runs before cutting: "  " plus 61 'c' plus " " becomes
    // exactly 60 'c', with no leading spaces left over.
    for (const auto& c : cases) {
        auto id = save({{"title", c.title}, {"category", c.category}, {"notes", notes}});
        json t = stored(id);
        EXPECT_EQ(t["title"], c.want_title);
        EXPECT_EQ(t["category"], c.want_category);
        EXPECT_EQ(t["notes"], notes.substr(0, 4000));  // leading blank lines kept
    }
    // 300 two-byte characters keep all 600 bytes, so the 300 limit counts characters, not bytes.
    EXPECT_EQ(stored(save({{"title", three_hundred_enye}}))["title"].get<std::string>().size(), 600u);
}

TEST_F(Tasks, ABlankTitleIsRefusedAndNothingIsStored) {
    // Every title here is empty or consists only of whitespace.
    for (const char* title : {"", "   ", "\t\n", "\xE2\x80\x83"}) {
        auto answer = call_command("tasks_save", {{"task", {{"title", title}}}});
        EXPECT_EQ(answer.error, "La tarea necesita un título");
    }
    // None of the refused saves leaves a row behind.
    EXPECT_EQ(list(), json::array());
}

TEST_F(Tasks, PriorityIsClamped) {
    // 7 is lowered to 2, -3 is raised to 0, and a missing priority becomes 1.
    EXPECT_EQ(stored(save({{"title", "a"}, {"priority", 7}}))["priority"], 2);
    EXPECT_EQ(stored(save({{"title", "b"}, {"priority", -3}}))["priority"], 0);
    EXPECT_EQ(stored(save({{"title", "c"}}))["priority"], 1);
}

TEST_F(Tasks, InsertThenUpdateByIdKeepsCreated) {
    // An id of 0 or a negative id is treated as a new record, and each such save gets a different
    // id.
    auto a = save({{"title", "a"}, {"id", 0}});
    auto b = save({{"title", "b"}, {"id", -5}});
    EXPECT_NE(a, b);
    auto created = stored(a)["created"];
    // An existing id updates that row; the sent `created` of 1 is ignored and the first stamp is
    // kept.
    EXPECT_EQ(save({{"id", a}, {"title", "a2"}, {"done", true}, {"created", 1}}), a);
    EXPECT_EQ(stored(a)["title"], "a2");
    EXPECT_EQ(stored(a)["done"], true);
    EXPECT_EQ(stored(a)["created"], created);

    // An id with no row is answered with that same id, but no row is inserted.
    EXPECT_EQ(save({{"id", 999}, {"title", "nobody"}}), 999);  // no such row: nothing changes
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(Tasks, DeleteRemovesTheRowAndIgnoresUnknownIds) {
    auto a = save({{"title", "a"}});
    auto b = save({{"title", "b"}});
    auto gone = call_command("tasks_delete", {{"id", a}});
    ASSERT_TRUE(gone.ok);
    // A successful delete answers with null, not with a count.
    EXPECT_TRUE(gone.value.is_null());
    auto nothing = call_command("tasks_delete", {{"id", 424242}});
    EXPECT_TRUE(nothing.ok);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0]["id"], b);
}

// A row whose cell holds another kind of value than the record's field (a
// hand-edited or damaged file) fails the listing with the database layer's
// text; it is never read as 0 or "". The file is a real SQLite file, changed
// through a connection of its own as another program would.
TEST_F(Tasks, ACellOfTheWrongTypeFailsTheListing) {
    // Each `value` is an SQL literal of a different storage class from the one the column's field
    // is read as.
    struct Case {
        const char* column;
        const char* value;  // SQL literal
        const char* error;
    } cases[] = {
        {"title", "x'00ff'", "Invalid column type Blob at index: 1, name: title"},
        {"notes", "x''", "Invalid column type Blob at index: 2, name: notes"},
        {"priority", "'alta'", "Invalid column type Text at index: 4, name: priority"},
        {"priority", "1.5", "Invalid column type Real at index: 4, name: priority"},
        {"due", "'mañana'", "Invalid column type Text at index: 5, name: due"},
        {"remind", "2.5", "Invalid column type Real at index: 6, name: remind"},
        {"done", "'sí'", "Invalid column type Text at index: 7, name: done"},
        {"created", "'ayer'", "Invalid column type Text at index: 8, name: created"},
    };
    // Every round adds one good row and one row to damage, and deletes both at the end, so each
    // case starts from an empty table.
    for (const auto& c : cases) {
        auto good = save({{"title", "bien"}});
        auto bad = save({{"title", "mal"}});
        sqlite3* other = nullptr;
        // A second connection writes straight to the database file, outside the command layer.
        ASSERT_EQ(sqlite3_open((dir / "venno.db").c_str(), &other), SQLITE_OK);
        std::string sql =
            std::string("UPDATE task SET ") + c.column + "=" + c.value + " WHERE id=" + std::to_string(bad);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);

        auto answer = call_command("tasks_list");
        EXPECT_FALSE(answer.ok) << c.column;
        // The index in the error counts columns from 0 in the order id, title, notes, category,
        // priority, due, remind, done, created.
        EXPECT_EQ(answer.error, c.error);
        // The bad row can still be removed, and the list reads again.
        ASSERT_TRUE(call_command("tasks_delete", {{"id", bad}}).ok);
        auto rest = call_command("tasks_list");
        ASSERT_TRUE(rest.ok) << rest.error;
        ASSERT_EQ(rest.value.size(), 1u);
        EXPECT_EQ(rest.value[0]["id"], good);
        ASSERT_TRUE(call_command("tasks_delete", {{"id", good}}).ok);
    }
}

// The commands run in the order the page sent them, off the main loop.
TEST_F(Tasks, CallsKeepTheirOrder) {
    auto id = save({{"title", "primera"}});
    std::future<testing::Answer> update, remove, listed;
    {
        // While `held` is alive the started commands get no answer, which the check below
        // confirms.
        testing::HeldWriter held;
        update = testing::start_command("tasks_save", {{"task", {{"id", id}, {"title", "cambiada"}}}});
        remove = testing::start_command("tasks_delete", {{"id", id}});
        listed = testing::start_command("tasks_list");
        EXPECT_FALSE(testing::answered(update));
    }
    // Once `held` goes out of scope the update still finds the row, the delete then removes it,
    // and the listing that was sent last comes back empty.
    EXPECT_EQ(update.get().value, id);
    EXPECT_TRUE(remove.get().ok);
    EXPECT_EQ(listed.get().value, json::array());
}

// Each of these calls fails while its arguments are checked, so none of them stores anything.
TEST_F(Tasks, BadArgumentsStopBeforeAnythingRuns) {
    struct Case {
        const char* command;
        json args;
        const char* error;
    } cases[] = {
        {"tasks_delete", json::object(),
         "invalid args `id` for command `tasks_delete`: command tasks_delete missing required key id"},
        {"tasks_save",
         {{"task", {{"notes", "x"}}}},
         "invalid args `task` for command `tasks_save`: missing field `title`"},
        {"tasks_save",
         {{"task", {{"title", "x"}, {"priority", 3.0}}}},
         "invalid args `task` for command `tasks_save`: invalid type: floating point `3.0`, expected i64"},
        {"tasks_save",
         {{"task", {{"title", "x"}, {"done", "yes"}}}},
         "invalid args `task` for command `tasks_save`: invalid type: string \"yes\", expected a boolean"},
        {"tasks_save",
         {{"task", "x"}},
         "invalid args `task` for command `tasks_save`: invalid type: string \"x\", expected a map"},
    };
    for (const auto& c : cases) EXPECT_EQ(call_command(c.command, c.args).error, c.error) << c.args.dump();
    EXPECT_EQ(list(), json::array());
}

}  // namespace
}  // namespace venno
