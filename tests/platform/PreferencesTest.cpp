// The preferences store: values, persistence, crash safety, recovery from damaged files, the frame
// commit and the trace.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/Preferences.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

namespace fs = std::filesystem;
using vq::LogLevel;
using vq::Preferences;

// What is committed on disk, read past the store under test.
std::map<std::string, int> OnDisk(const fs::path& file) {
    std::map<std::string, int> out;
    sqlite3* db = nullptr;
    // Read-only, so looking never creates the file. A file that cannot be opened gives an empty
    // map, the same as an empty table, while a missing prefs table is reported as a failure.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                out[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int(stmt, 1);
            // The statement must be finalized before the close below, which SQLite refuses while a
            // statement is open.
            sqlite3_finalize(stmt);
        } else {
            ADD_FAILURE() << "cannot read " << file << ": " << sqlite3_errmsg(db);
        }
    }
    // Called even when opening failed, since SQLite may hand back a handle then too. Closing a
    // null one does nothing.
    sqlite3_close(db);
    return out;
}

// Creates the database if it is missing, but not its parent folder, so callers make that first.
// The text may hold several statements. A failed ASSERT leaves only this helper, not the calling
// test.
void RunSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Replaces the whole file. The stream closes on return, so the bytes are in the file before a
// store opens it.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds the copies that recovery leaves beside the store, such as "prefs.sqlite.corrupt-" plus a
// suffix. The parent folder must exist, or the iterator throws. Folders count too, which the
// FolderInTheWay case needs.
std::vector<fs::path> MovedAside(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        const std::string name = e.path().filename().string();
        const std::string prefix = file.filename().string() + ".corrupt-";
        // rfind from position 0 tests for a prefix. SQLite's -wal and -shm companions may be moved
        // along with the database and must not count as further stores.
        if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            out.push_back(e.path());
    }
    // Directory order is unspecified, so the result is sorted to be repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the store without a world, so nothing is committed by frames: a test calls Commit or lets
// the destructor do it. The members depend on their order, as file is built from folder and logged
// attaches to log.
class PreferencesStore : public ::testing::Test {
protected:
    vqtest::TempFolder folder;
    fs::path file = folder / "nested" / "prefs.sqlite";  // the parent is missing on purpose
    vq::Log log;
    vq::MemoryLogSink logged{log};
};

// Covers the store's view of its own writes, with no commit in between. "Cash" and "cash" are two
// keys, so changing or deleting one must not touch the other.
TEST_F(PreferencesStore, WritesAreReadBackAtOnceWithCaseSensitiveKeys) {
    auto prefs = Preferences::Open(file, log);
    ASSERT_TRUE(prefs->IsPersistent());
    EXPECT_TRUE(fs::exists(file)) << "missing parent folders are created";

    EXPECT_FALSE(prefs->HasKey("Cash"));
    EXPECT_EQ(prefs->GetInt("Cash"), 0);
    EXPECT_EQ(prefs->GetInt("Cash", -7), -7);

    prefs->SetInt("Cash", 1200);
    prefs->SetInt("cash", 5);
    EXPECT_TRUE(prefs->HasKey("Cash"));
    EXPECT_EQ(prefs->GetInt("Cash", -7), 1200);
    EXPECT_EQ(prefs->GetInt("cash"), 5);
    EXPECT_FALSE(prefs->HasKey("CASH"));

    prefs->SetInt("Cash", 1300);
    EXPECT_EQ(prefs->GetInt("Cash"), 1300);
    prefs->DeleteKey("Cash");
    EXPECT_FALSE(prefs->HasKey("Cash"));
    EXPECT_EQ(prefs->GetInt("Cash", 3), 3);
    EXPECT_EQ(prefs->GetInt("cash"), 5) << "deleting one casing leaves the other";
    // Deleting a key that does not exist is allowed, and the error count at the end shows that it
    // logs nothing.
    prefs->DeleteKey("NeverSet");

    prefs->DeleteAll();
    EXPECT_FALSE(prefs->HasKey("cash"));
    EXPECT_EQ(logged.Count(LogLevel::Error), 0);
}

// Each block ends the store's life before the next one opens the file, so the values read come
// from disk and not from memory. INT_MAX and INT_MIN check that the full int range survives.
TEST_F(PreferencesStore, CommittedValuesAndDeletionsSurviveReopening) {
    {
        auto prefs = Preferences::Open(file, log);
        prefs->SetInt("Max", INT_MAX);
        prefs->SetInt("Min", INT_MIN);
        prefs->SetInt("Gone", 1);
        prefs->SetInt("Car", 3);
        ASSERT_TRUE(prefs->Commit().Ok());
        // "Gone" is already on disk here, so this deletion must itself be committed and not merely
        // cancel a pending write.
        prefs->DeleteKey("Gone");
        prefs->SetInt("Car", 4);
        ASSERT_TRUE(prefs->Commit().Ok());
        EXPECT_FALSE(prefs->HasUncommittedChanges());
        prefs->SetInt("Unsaved", 9);  // the destructor commits it
    }
    {
        auto prefs = Preferences::Open(file, log);
        EXPECT_EQ(prefs->GetInt("Max"), INT_MAX);
        EXPECT_EQ(prefs->GetInt("Min"), INT_MIN);
        EXPECT_FALSE(prefs->HasKey("Gone"));
        EXPECT_EQ(prefs->GetInt("Car"), 4);
        EXPECT_EQ(prefs->GetInt("Unsaved"), 9);
        // Everything goes, then one key comes back, all in one commit.
        prefs->DeleteAll();
        // The order within one commit matters. Were the wipe applied after the write, "Fresh"
        // would be lost, and were the wipe dropped, "Max" and the others would remain.
        prefs->SetInt("Fresh", 1);
        ASSERT_TRUE(prefs->Commit().Ok());
    }
    EXPECT_EQ(OnDisk(file), (std::map<std::string, int>{{"Fresh", 1}}));
    EXPECT_EQ(logged.Count(LogLevel::Error), 0);
}

// A child process writes, commits, writes more and dies without any clean-up.
TEST_F(PreferencesStore, KilledProcessLeavesExactlyTheCommittedValues) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child uses a log of its own, as anything it added to the fixture's log would stay in
        // its copy of the memory.
        vq::Log childLog;
        auto prefs = Preferences::Open(file, childLog);
        prefs->SetInt("Kept", 1);
        prefs->SetInt("Changed", 2);
        // Code 3 tells a failed commit from the expected death by signal. _exit also keeps the
        // child from running the rest of the test program.
        if (!prefs->Commit().Ok()) ::_exit(3);
        // Three kinds of pending change are left open: a changed value, a new key and a deletion.
        // SIGKILL cannot be caught, so the destructor that would commit them never runs.
        prefs->SetInt("Changed", 20);
        prefs->SetInt("Lost", 3);
        prefs->DeleteKey("Kept");
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Without this check a child that stopped early, say on a failed commit, could pass for a
    // killed one.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exit code " << WEXITSTATUS(status);

    // All three pending changes must be gone: "Kept" is back, "Changed" is 2 and not 20, and
    // "Lost" was never there.
    auto prefs = Preferences::Open(file, log);
    EXPECT_EQ(logged.Count(LogLevel::Error), 0);
    EXPECT_EQ(prefs->GetInt("Kept"), 1);
    EXPECT_EQ(prefs->GetInt("Changed"), 2);
    EXPECT_FALSE(prefs->HasKey("Lost"));
}

// Killed at whatever point of its commits it has reached: the two keys written together in every
// commit must still agree, and the store must open without any complaint.
TEST_F(PreferencesStore, KillDuringCommitsLeavesTheLastWholeCommit) {
    // The rounds share one file, so each child continues from what the last kill left. The waits
    // are 20, 35 and 50 milliseconds, which moves the kill to different points of the work.
    for (int round = 0; round < 3; ++round) {
        // The pipe tells the parent that the first commit is done, so the kill cannot come before
        // there is anything to check.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            vq::Log childLog;
            auto prefs = Preferences::Open(file, childLog);
            const int start = prefs->GetInt("First");
            // The upper bound is far beyond what the short wait allows, so the child is normally
            // still committing when the signal arrives.
            for (int i = start + 1; i < start + 1000000; ++i) {
                prefs->SetInt("First", i);
                prefs->SetInt("Second", i);
                // Cycles through 500 keys, so the commits touch many rows while the table itself
                // stops growing.
                prefs->SetInt("Key" + std::to_string(i % 500), i);  // grows the log past checkpoints
                if (!prefs->Commit().Ok()) ::_exit(3);
                // Sent once per round, after the commit has returned. The odd cast drops the
                // result of write without a compiler warning.
                if (i == start + 1) (void)!::write(ready[1], "x", 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        // Blocks until the byte arrives. The parent has closed its own write end, so a child that
        // exits early gives end of file, a result of 0, and not an endless wait.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never committed";
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(20000 + 15000 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child to be gone means that its file locks are released before the store
        // is opened again.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        auto prefs = Preferences::Open(file, log);
        EXPECT_EQ(logged.Count(LogLevel::Error), 0) << "round " << round;
        // At least 1, because the byte on the pipe came after a commit.
        EXPECT_GE(prefs->GetInt("First"), 1);
        // Both keys are set to the same i before each commit, so a difference would mean that half
        // a commit reached the disk.
        EXPECT_EQ(prefs->GetInt("First"), prefs->GetInt("Second")) << "round " << round;
        EXPECT_TRUE(MovedAside(file).empty());
    }
}

// One way of spoiling a store. make receives the path when the parent folder exists but the store
// does not. It is a plain function pointer, so the lambdas used for it cannot capture anything.
struct Damage {
    const char* name;
    void (*make)(const fs::path& file);
};

class PreferencesRecovery : public PreferencesStore, public ::testing::WithParamInterface<Damage> {};

// Every kind of damage must end the same way: one error line, one copy moved aside, and a new
// persistent store in the old place that a second opening accepts.
TEST_P(PreferencesRecovery, DamagedStoreIsMovedAsideOnceAndAFreshStoreWorks) {
    fs::create_directories(file.parent_path());
    GetParam().make(file);
    // The FolderInTheWay case puts a directory at the path. It has no bytes to compare, so only
    // its being moved is checked.
    const bool wasFile = fs::is_regular_file(file);
    const std::string before = wasFile ? ReadBytes(file) : "";

    {
        auto prefs = Preferences::Open(file, log);
        ASSERT_TRUE(prefs->IsPersistent());
        // Counts lines of every level, so a warning or a second message about the same damage
        // would fail too.
        ASSERT_EQ(logged.Lines().size(), 1u);
        const auto aside = MovedAside(file);
        ASSERT_EQ(aside.size(), 1u);
        const vq::LogLine& line = logged.Lines()[0];
        EXPECT_EQ(line.level, LogLevel::Error);
        // The line must name both the damaged path and the place it went to, so that a reader of
        // the log can find the old data.
        EXPECT_NE(line.text.find(file.string()), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(aside[0].string()), std::string::npos) << line.text;
        if (wasFile) {
            // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of raw bytes.
            EXPECT_TRUE(ReadBytes(aside[0]) == before) << "the moved-aside file is kept as it was";
        }

        // Nothing is carried over from the damaged file. The new store starts empty.
        EXPECT_FALSE(prefs->HasKey("Cash"));
        prefs->SetInt("Cash", 77);
        ASSERT_TRUE(prefs->Commit().Ok());
    }
    auto prefs = Preferences::Open(file, log);
    EXPECT_EQ(prefs->GetInt("Cash"), 77);
    EXPECT_EQ(logged.Lines().size(), 1u) << "the fresh store opens without complaint";
}

// The last argument turns each Damage name into part of the test's name, so the names may hold
// only letters, digits and underscores and must differ from one another.
INSTANTIATE_TEST_SUITE_P(
    PreferencesDamage, PreferencesRecovery,
    ::testing::Values(
        Damage{"GarbageBytes",
               [](const fs::path& f) { WriteBytes(f, std::string(3000, '\x5a') + "not a database at all"); }},
        Damage{"WrongColumns",
               [](const fs::path& f) { RunSql(f, "CREATE TABLE prefs(a TEXT, b TEXT, c REAL); INSERT INTO prefs VALUES('x','y',1.5);"); }},
        Damage{"SomeoneElsesTable", [](const fs::path& f) { RunSql(f, "CREATE TABLE scores(name TEXT, points INTEGER);"); }},
        Damage{"CorruptPages",
               [](const fs::path& f) {
                   {
                       // Building the store logs to a separate Log, so the test's count of one
                       // line covers the recovery alone. The inner block ends the store, which
                       // commits the 2000 rows before the bytes are read.
                       vq::Log quiet;
                       auto prefs = Preferences::Open(f, quiet);
                       for (int i = 0; i < 2000; ++i) prefs->SetInt("Key" + std::to_string(i), i);
                   }
                   // Keep the header page, scribble over the pages that hold the rows.
                   std::string bytes = ReadBytes(f);
                   // Makes sure that there are pages behind the first one to damage. A smaller
                   // file would leave the loop below little or nothing to do.
                   ASSERT_GT(bytes.size(), 3 * 4096u);
                   // Starts 100 bytes into the second page and changes every seventh byte. The
                   // first is at 4196, where 4196 * 31 cut to one byte gives 28. The intact first
                   // page means that the file still looks like a database when it is opened.
                   for (size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
                   WriteBytes(f, bytes);
               }},
        Damage{"FolderInTheWay", [](const fs::path& f) { fs::create_directories(f / "inside"); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// SQLite keeps a value that it cannot turn into an integer as it is, so an INTEGER column can hold
// text, a real or a blob. Of the six rows two are usable. The other four must go one by one,
// without the whole store being moved aside.
TEST_F(PreferencesStore, AWronglyTypedRowIsDroppedAloneWithItsErrorLine) {
    fs::create_directories(file.parent_path());
    RunSql(file, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
                 "INSERT INTO prefs VALUES('DriftCount', 30000), ('Cash', 'lots'), ('Car2', 1),"
                 "('Big', 99999999999), ('Half', 2.5), ('Blob', x'0102');");
    {
        auto prefs = Preferences::Open(file, log);
        ASSERT_TRUE(prefs->IsPersistent());
        EXPECT_TRUE(MovedAside(file).empty()) << "one bad row does not cost the store";
        EXPECT_EQ(prefs->GetInt("DriftCount"), 30000);
        EXPECT_EQ(prefs->GetInt("Car2"), 1);
        // "Big" is a proper integer for SQLite, but 99999999999 is above the int limit of
        // 2147483647, so it is dropped and not cut down.
        for (const char* bad : {"Cash", "Big", "Half", "Blob"}) EXPECT_FALSE(prefs->HasKey(bad)) << bad;
        ASSERT_EQ(logged.Count(LogLevel::Error), 4);
        // Each message shows the key, the kind of value and the value itself, or just the size for
        // a blob, since the row is about to be lost.
        for (const char* line : {"\"Cash\" (the text \"lots\")", "\"Big\" (the integer 99999999999, outside 32 bits)",
                                 "\"Half\" (the real \"2.5\")", "\"Blob\" (a blob of 2 bytes)"})
            EXPECT_TRUE(logged.Mentions(line, LogLevel::Error)) << line;
        EXPECT_TRUE(logged.Mentions(file.string(), LogLevel::Error));
    }
    // The bad rows are deleted from the file as well, not only skipped in memory. That is why the
    // next opening has nothing to report.
    EXPECT_EQ(OnDisk(file), (std::map<std::string, int>{{"Car2", 1}, {"DriftCount", 30000}}));
    // Clears the four earlier errors so that the count after reopening starts at zero.
    logged.Clear();
    auto again = Preferences::Open(file, log);
    EXPECT_EQ(logged.Count(LogLevel::Error), 0) << "a dropped row is reported once";
    EXPECT_EQ(again->GetInt("DriftCount"), 30000);
}

// Runs the check where file permissions apply: as this user, or, for root (whom they do not bind),
// in a child process that gave up root for the "nobody" user. The check's failure text, empty when
// it held; nullopt when there is no way to drop root here.
std::optional<std::string> WherePermissionsApply(const fs::path& folder, const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    // nobody must reach the folder; what it holds keeps its own permissions.
    for (fs::path p = folder; p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    // Buffered output would be copied into the child by fork and might be printed twice, so it is
    // flushed first.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // This text doubles as the mark for a failed drop, so a check must not return the same
        // words.
        std::string result = "cannot drop root";
        // The group goes first, because a process that has given up its root user may no longer
        // change its group. The check runs only once the effective user is confirmed not to be
        // root.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0) result = check();
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    // Reads in pieces until end of file, which comes only because the parent closed its write end
    // above. A check that held sends no bytes, so the result stays empty.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Turns the mark into nullopt, so the caller can skip the test and need not report a failure.
    if (result == "cannot drop root") return std::nullopt;
    return result;
}

// A closed file is not a damaged one: the store must not move or replace it, and runs in memory
// with one error line.
TEST_F(PreferencesStore, AStoreThatMayNotBeReadIsLeftAsItIsAndTheGamePlaysWithoutSaving) {
    {
        auto prefs = Preferences::Open(file, log);
        prefs->SetInt("DriftCount", 30000);
    }
    // Taken after the store has closed, so any later difference comes from the attempt to open it.
    const std::string before = ReadBytes(file);
    fs::permissions(file, fs::perms::none);
    fs::permissions(file.parent_path(), fs::perms::all);  // the folder stays open: only the file is closed
    // The check may run in a forked child, where failed expectations and changed variables would
    // not reach this process. It therefore returns the first problem as text, and an empty string
    // when all is well.
    const auto result = WherePermissionsApply(folder.path(), [&]() -> std::string {
        vq::Log childLog;
        vq::MemoryLogSink childLogged{childLog};
        auto prefs = Preferences::Open(file, childLog);
        if (prefs->IsPersistent()) return "the store opened as if it could be saved";
        if (prefs->HasKey("DriftCount")) return "a value was read from a store that may not be read";
        if (childLogged.Count(LogLevel::Error) != 1) return "not exactly one error line";
        const std::string& line = childLogged.Lines()[0].text;
        if (line.find("may not be read") == std::string::npos || line.find("not saved") == std::string::npos)
            return "the error line does not say why and what follows: " + line;
        // Without a usable file, writes must still be readable for the rest of the session.
        prefs->SetInt("Cash", 5);
        if (prefs->GetInt("Cash") != 5) return "a write is not visible in memory";
        return "";
    });
    // Access is given back before the skip below and before the file is read again, so both paths
    // leave a normal file behind.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    if (!result) GTEST_SKIP() << "running as root, which file permissions do not bind, and root cannot be dropped here";
    EXPECT_EQ(*result, "");
    EXPECT_TRUE(MovedAside(file).empty()) << "a store we may not read is not damaged";
    EXPECT_EQ(ReadBytes(file), before) << "the file is left as it was";
    EXPECT_EQ(OnDisk(file), (std::map<std::string, int>{{"DriftCount", 30000}}));
}

// The second recovery happens in the same folder as the first and must choose another name, or it
// would overwrite the first copy.
TEST_F(PreferencesStore, SecondDamageKeepsBothMovedAsideFiles) {
    fs::create_directories(file.parent_path());
    WriteBytes(file, "first garbage, definitely no SQLite header here.............................");
    { auto prefs = Preferences::Open(file, log); }
    // Overwrites the fresh store that the first opening put in place, so the next opening meets
    // damage again.
    WriteBytes(file, "second garbage, just as bad.......................................................");
    { auto prefs = Preferences::Open(file, log); }

    const auto aside = MovedAside(file);
    ASSERT_EQ(aside.size(), 2u);
    // Ordered by content, so the test does not depend on how the two copies are named or which
    // name sorts first.
    std::vector<std::string> contents{ReadBytes(aside[0]), ReadBytes(aside[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents[0].substr(0, 5), "first");
    EXPECT_EQ(contents[1].substr(0, 6), "second");
    EXPECT_EQ(logged.Count(LogLevel::Error), 2);
}

// A regular file in place of the parent folder stops creation even for root, so this case needs no
// change of permissions.
TEST_F(PreferencesStore, StoreThatCannotBeCreatedKeepsWorkingInMemory) {
    WriteBytes(folder / "a-file", "in the way of the folder");
    const fs::path blocked = folder / "a-file" / "prefs.sqlite";
    auto prefs = Preferences::Open(blocked, log);
    EXPECT_FALSE(prefs->IsPersistent());
    ASSERT_EQ(logged.Count(LogLevel::Error), 1);
    EXPECT_NE(logged.Lines()[0].text.find(blocked.string()), std::string::npos) << logged.Lines()[0].text;

    prefs->SetInt("Cash", 10);
    EXPECT_EQ(prefs->GetInt("Cash"), 10);
    // The value is kept in memory, yet Commit reports failure, so a caller can tell a working
    // store from a saving one.
    EXPECT_FALSE(prefs->Commit().Ok()) << "nothing is saved, and the caller is told";
}

// The store as a world system: what a frame writes is on disk after that frame, not before.
class PreferencesInWorld : public vqtest::SceneFixture {
protected:
    // SetWorld gives the store its way to the trace, and AddSystem puts it into the frame, where
    // it commits. The two are separate, and tests below use one without the other.
    void SetUp() override {
        prefs = Preferences::Open(file, log());
        prefs->SetWorld(&world());
        world().AddSystem(*prefs);
    }
    // The store leaves the world before it is destroyed, as the world still refers to it until
    // then. The base ends last, since both steps need its world.
    void TearDown() override {
        world().RemoveSystem(*prefs);
        prefs.reset();
        SceneFixture::TearDown();
    }

    vqtest::TempFolder folder;
    fs::path file = folder / "prefs.sqlite";
    vqtest::RecordingTraceSink trace{world()};
    std::unique_ptr<Preferences> prefs;
};

// Writes its counter every frame, as the game's score keeping does.
class Counter : public vq::Component {
    VQ_COMPONENT(Counter)
public:
    explicit Counter(Preferences& p) : prefs_(p) {}

protected:
    // Reads the value back through the store each frame, so the count grows only if the last write
    // is visible.
    void OnFrame() override { prefs_.SetInt("Frames", prefs_.GetInt("Frames") + 1); }

private:
    Preferences& prefs_;
};

// Reads the file with a second connection while the store is open, so only committed values can
// show up.
TEST_F(PreferencesInWorld, CommitsAtTheEndOfEveryFrame) {
    world().CreateObject("Counter").AddComponent<Counter>(*prefs);
    Frame();
    EXPECT_EQ(OnDisk(file), (std::map<std::string, int>{{"Frames", 1}}));
    Frames(2);
    EXPECT_EQ(OnDisk(file).at("Frames"), 3);

    prefs->SetInt("Between", 1);  // written outside a frame: waits for the next frame's end
    // The write is visible in the store at once but is not yet in the file.
    EXPECT_EQ(OnDisk(file).count("Between"), 0u);
    Frame();
    EXPECT_EQ(OnDisk(file).at("Between"), 1);
    EXPECT_FALSE(prefs->HasUncommittedChanges());
}

TEST_F(PreferencesInWorld, CommitsWhenPausedAndWhenQuitting) {
    prefs->SetInt("Paused", 1);
    world().SetPaused(true);
    // Pausing commits during the call itself, with no frame run in between. This matters when no
    // frame follows a pause.
    EXPECT_EQ(OnDisk(file).count("Paused"), 1u);

    prefs->SetInt("Resumed", 1);
    world().SetPaused(false);  // resuming is no reason to write
    EXPECT_EQ(OnDisk(file).count("Resumed"), 0u);

    // Quitting also commits at once, and picks up the value that resuming left pending.
    world().RequestQuit();
    EXPECT_EQ(OnDisk(file).count("Resumed"), 1u);
}

// Five calls give two events. The second write counts although the value is still 2, the deletion
// is not traced as "pref", and the write after SetWorld(nullptr) has no world to report to.
TEST_F(PreferencesInWorld, EveryWriteIsTracedEvenWhenTheValueStaysTheSame) {
    prefs->SetInt("Car", 2);
    prefs->SetInt("Car", 2);
    prefs->DeleteKey("Car");
    prefs->SetWorld(nullptr);
    prefs->SetInt("Quiet", 1);

    const auto events = trace.Of("pref");
    ASSERT_EQ(events.size(), 2u);
    // Compares the whole JSON object, so an extra or missing field fails as well as a wrong value.
    for (const auto& e : events) EXPECT_EQ(e, (nlohmann::json{{"ev", "pref"}, {"key", "Car"}, {"value", 2}}));
}

TEST_F(PreferencesInWorld, MemoryOnlyStoreComplainsOnceNotEveryFrame) {
    // Taken out of the world before the pointer is assigned, because the assignment destroys the
    // old store.
    world().RemoveSystem(*prefs);
    std::ofstream(folder / "blocker") << "x";
    // The parent is a regular file, so this store cannot be created and logs its one error here.
    prefs = Preferences::Open(folder / "blocker" / "prefs.sqlite", log());
    world().AddSystem(*prefs);
    prefs->SetInt("Cash", 1);
    // Five frames and one pause give six occasions to commit, and not one of them may add to the
    // error from opening.
    Frames(5);
    world().SetPaused(true);
    EXPECT_EQ(logged().Count(LogLevel::Error), 1);
    EXPECT_EQ(prefs->GetInt("Cash"), 1);
}

}  // namespace
