#include "engine/platform/Preferences.h"

#include <sqlite3.h>
#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/AppFolders.h"

namespace vq {

namespace fs = std::filesystem;

using Store = detail::PreferencesStore;

namespace {

constexpr int kBusyTimeoutMs = 100;  // a second game instance may hold the write lock briefly
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID";

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string temporaries.
std::string Quote(const fs::path& p) {
    std::string out = "\"";
    out += p.native();
    out += '"';
    return out;
}

enum class Failure {
    None,
    Damaged,      // the file is there but is not a store we can read: move it aside
    Unavailable,  // the store cannot be opened or made (permissions, folders, locks): do not touch it
};

bool IsDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

}  // namespace

struct detail::PreferencesStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    ~PreferencesStore() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_finalize(removeAll);
        // close_v2 so that a statement we missed cannot keep the file open behind our back.
        if (db) sqlite3_close_v2(db);
    }

    std::string ErrorText() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    int Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Runs a statement and hands each row to `row`; the SQLite result code of the last step.
    template <class F>
    int Query(const char* sql, F&& row) const {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Runs a prepared statement once and resets it for the next use.
    int Step(sqlite3_stmt* stmt) const {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
};

namespace {

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

struct Opened {
    std::unique_ptr<Store> store;
    std::map<std::string, int, std::less<>> values;
    Failure failure = Failure::None;
    std::string reason;
    // Rows whose value is not a 32-bit integer, as "\"key\" (what it held)": dropped from the store,
    // each with its own error line, while every good row stays.
    std::vector<std::string> dropped;
};

// What a bad row held, for its error line: the type and a short form of the value.
std::string Describe(sqlite3_stmt* row, int column) {
    const std::string type = ColumnText(row, column + 1);
    std::string value = ColumnText(row, column);
    if (value.size() > 40) value = value.substr(0, 40) + "...";
    if (type == "blob") return "a blob of " + std::to_string(sqlite3_column_bytes(row, column)) + " bytes";
    if (type == "null") return "no value";
    return type == "integer" ? "the integer " + value + ", outside 32 bits" : "the " + type + " \"" + value + "\"";
}

// Opens and checks the store; a damaged one is left exactly as it was found.
Opened OpenStore(const fs::path& file) {
    Opened out;
    auto fail = [&](Failure f, std::string reason) {
        out.store.reset();
        out.values.clear();
        out.failure = f;
        out.reason = std::move(reason);
        return std::move(out);
    };

    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return fail(Failure::Damaged, "it is not a file");
    if (fs::exists(st)) {
        // A file we may not read is someone's store that we are not allowed to see, not a damaged
        // one: it is left exactly as it is. Other read errors mean a file that is no store.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM))
            return fail(Failure::Unavailable, std::string("it may not be read: ") + std::strerror(errno));
        if (fd < 0) return fail(Failure::Damaged, std::string("it cannot be read: ") + std::strerror(errno));
        ::close(fd);
    }

    auto store = std::make_unique<Store>();
    int rc = sqlite3_open_v2(file.c_str(), &store->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        return fail(IsDamageCode(rc) ? Failure::Damaged : Failure::Unavailable, store->ErrorText());
    }
    out.store = std::move(store);
    Store& s = *out.store;
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    auto sqlFail = [&](int code, const char* during) {
        return fail(IsDamageCode(code) ? Failure::Damaged : Failure::Unavailable,
                    std::string(during) + ": " + s.ErrorText());
    };

    std::vector<std::string> problems;
    rc = s.Query("PRAGMA integrity_check", [&](sqlite3_stmt* row) { problems.push_back(ColumnText(row, 0)); });
    if (rc != SQLITE_OK) return sqlFail(rc, "checking integrity");
    if (problems.size() != 1 || problems[0] != "ok")
        return fail(Failure::Damaged, "integrity check failed: " + (problems.empty() ? "no answer" : problems[0]));

    std::vector<std::string> objects;
    std::vector<std::string> badKeys;
    rc = s.Query("SELECT name FROM sqlite_schema WHERE substr(name, 1, 7) <> 'sqlite_'",
                 [&](sqlite3_stmt* row) { objects.push_back(ColumnText(row, 0)); });
    if (rc != SQLITE_OK) return sqlFail(rc, "reading the schema");
    if (!objects.empty()) {
        if (objects.size() != 1 || objects[0] != "prefs")
            return fail(Failure::Damaged, "it holds tables that are not preferences (\"" + objects[0] + "\")");
        // Exactly (key TEXT primary key, value INTEGER): anything else was not written by us.
        struct Column {
            std::string name, type;
            int pk;
        };
        std::vector<Column> columns;
        rc = s.Query("PRAGMA table_info(prefs)", [&](sqlite3_stmt* row) {
            columns.push_back({ColumnText(row, 1), ColumnText(row, 2), sqlite3_column_int(row, 5)});
        });
        if (rc != SQLITE_OK) return sqlFail(rc, "reading the table shape");
        const bool shapeOk = columns.size() == 2 && columns[0].name == "key" && columns[0].type == "TEXT" &&
                             columns[0].pk == 1 && columns[1].name == "value" && columns[1].type == "INTEGER" &&
                             columns[1].pk == 0;
        if (!shapeOk) return fail(Failure::Damaged, "its prefs table has another shape");

        rc = s.Query("SELECT key, value, typeof(value) FROM prefs", [&](sqlite3_stmt* row) {
            const sqlite3_int64 v = sqlite3_column_int64(row, 1);
            std::string key = ColumnText(row, 0);
            if (ColumnText(row, 2) != "integer" || v < std::numeric_limits<int>::min() ||
                v > std::numeric_limits<int>::max()) {
                badKeys.push_back(key);
                out.dropped.push_back("\"" + key + "\" (" + Describe(row, 1) + ")");
                return;
            }
            out.values.emplace(std::move(key), static_cast<int>(v));
        });
        if (rc != SQLITE_OK) return sqlFail(rc, "reading the values");
    }

    // Only a store that passed every check is changed: a damaged one is moved aside as it was found.
    // Write-ahead logging: a commit is one append to the log, and a process killed mid-commit leaves
    // the log's last complete transaction. synchronous=NORMAL skips the fsync per commit (we commit
    // every frame that writes); it keeps every commit across a crash of the game and can only lose
    // the last commits, never consistency, on a power cut.
    if ((rc = s.Exec("PRAGMA journal_mode=WAL")) != SQLITE_OK) return sqlFail(rc, "setting the journal");
    if ((rc = s.Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return sqlFail(rc, "setting the sync mode");

    if (objects.empty()) {
        if ((rc = s.Exec(kCreateTable)) != SQLITE_OK) return sqlFail(rc, "creating the table");
        if ((rc = s.Exec("PRAGMA user_version=1")) != SQLITE_OK) return sqlFail(rc, "tagging the store");
    }

    auto prepare = [&](const char* sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v3(s.db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    };
    if ((rc = prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      &s.upsert)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs WHERE key = ?1", &s.remove)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs", &s.removeAll)) != SQLITE_OK)
        return sqlFail(rc, "preparing statements");
    // A wrongly typed row is dropped alone, so that it is reported once and never read again; the
    // good rows beside it stay as they were.
    for (const std::string& key : badKeys) {
        sqlite3_bind_text(s.remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if ((rc = s.Step(s.remove)) != SQLITE_OK) return sqlFail(rc, "dropping a row that is not an integer");
    }
    return out;
}

// Best effort for a store we may read but not write: the player keeps this run's settings.
std::map<std::string, int, std::less<>> ReadOnlyValues(const fs::path& file) {
    std::map<std::string, int, std::less<>> values;
    Store s;
    if (sqlite3_open_v2(file.c_str(), &s.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return values;
    std::map<std::string, int, std::less<>> read;
    const int rc = s.Query("SELECT key, value FROM prefs WHERE typeof(value) = 'integer' AND "
                           "value BETWEEN -2147483648 AND 2147483647",
                           [&](sqlite3_stmt* row) { read.emplace(ColumnText(row, 0), sqlite3_column_int(row, 1)); });
    if (rc == SQLITE_OK) values = std::move(read);
    return values;
}

// Renames without ever replacing what is at `to`.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace flag: look first (the folder is ours; nobody races us).
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves the store and its journal files to "<file>.corrupt-<date>-<time>[-n]"; the new name on success.
Result<fs::path> MoveAside(const fs::path& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    fs::path aside;
    int err = EEXIST;
    for (int n = 1; n <= 1000 && err == EEXIST; ++n) {
        aside = file;
        aside += ".corrupt-";
        aside += stamp;
        if (n > 1) aside += std::string(1, '-').append(std::to_string(n));
        err = RenameNoReplace(file, aside);
    }
    if (err != 0) return Error{"moving it to " + Quote(aside) + " failed: " + std::strerror(err)};

    // A write-ahead log left beside a fresh store would be replayed into it: it must not stay.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path companion = file;
        companion += suffix;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(companion, ec))) continue;
        fs::path companionAside = aside;
        companionAside += suffix;
        if (RenameNoReplace(companion, companionAside) != 0) fs::remove(companion, ec);
    }
    return aside;
}

}  // namespace

Preferences::Preferences(fs::path file, Log& log) : file_(std::move(file)), log_(log) {}

std::unique_ptr<Preferences> Preferences::Open(const fs::path& file, Log& log) {
    std::unique_ptr<Preferences> prefs(new Preferences(file, log));
    auto memoryOnly = [&](std::string why) {
        prefs->memoryOnlyReason_ = why;
        log.Error("Preferences: " + why + "; preferences are kept in memory for this run and not saved");
        return std::move(prefs);
    };

    if (file.has_parent_path()) {
        if (Status s = CreateFolders(file.parent_path()); !s)
            return memoryOnly("cannot open the store " + Quote(file) + ": " + s.ErrorText());
    }

    Opened opened = OpenStore(file);
    if (opened.failure == Failure::Damaged) {
        Result<fs::path> aside = MoveAside(file);
        if (!aside)
            return memoryOnly("the store " + Quote(file) + " cannot be read (" + opened.reason +
                              ") and could not be moved aside (" + aside.ErrorText() + ")");
        log.Error("Preferences: the store " + Quote(file) + " cannot be read (" + opened.reason +
                  "); moved it aside to " + Quote(aside.Value()) + " and started a fresh store");
        opened = OpenStore(file);
        if (opened.failure != Failure::None)
            return memoryOnly("cannot create a fresh store " + Quote(file) + ": " + opened.reason);
    } else if (opened.failure == Failure::Unavailable) {
        prefs->values_ = ReadOnlyValues(file);
        return memoryOnly("cannot open the store " + Quote(file) + ": " + opened.reason);
    }
    for (const std::string& row : opened.dropped)
        log.Error("Preferences: the value under " + row + " in " + Quote(file) +
                  " is not a 32-bit integer; dropped that key, the others are kept");
    prefs->store_ = std::move(opened.store);
    prefs->values_ = std::move(opened.values);
    return prefs;
}

Preferences::~Preferences() {
    if (!store_) return;
    if (Status s = Commit(); !s) log_.Error(s.ErrorText() + "; the last changes are lost");
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void Preferences::SetInt(std::string_view key, int value) {
    if (auto it = values_.find(key); it != values_.end())
        it->second = value;
    else
        values_.emplace(std::string(key), value);
    if (auto it = pending_.find(key); it != pending_.end())
        it->second = value;
    else
        pending_.emplace(std::string(key), value);
    if (world_) world_->Emit(nlohmann::json{{"ev", "pref"}, {"key", std::string(key)}, {"value", value}});
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    // After a DeleteAll the table will be emptied anyway; a removal would be a wasted statement.
    if (clearAll_)
        pending_.erase(std::string(key));
    else
        pending_.insert_or_assign(std::string(key), std::nullopt);
}

void Preferences::DeleteAll() {
    values_.clear();
    pending_.clear();
    clearAll_ = true;
}

Status Preferences::Commit() {
    if (!store_) return Error{"Preferences: nothing can be saved, the store is in memory only (" + memoryOnlyReason_ + ")"};
    if (!HasUncommittedChanges()) return Status::Success();

    Store& s = *store_;
    auto failed = [&](const char* during) -> Status {
        std::string text = "Preferences: commit to " + Quote(file_) + " failed " + during + ": " + s.ErrorText();
        if (!sqlite3_get_autocommit(s.db)) s.Exec("ROLLBACK");
        return Error{std::move(text)};
    };
    // IMMEDIATE takes the write lock up front, so a busy store fails here rather than halfway.
    if (s.Exec("BEGIN IMMEDIATE") != SQLITE_OK) return failed("to start");
    if (clearAll_ && s.Step(s.removeAll) != SQLITE_OK) return failed("clearing");
    for (const auto& [key, value] : pending_) {
        sqlite3_stmt* stmt = value ? s.upsert : s.remove;
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) sqlite3_bind_int(stmt, 2, *value);
        if (s.Step(stmt) != SQLITE_OK) return failed("writing");
    }
    if (s.Exec("COMMIT") != SQLITE_OK) return failed("to finish");
    pending_.clear();
    clearAll_ = false;
    return Status::Success();
}

void Preferences::CommitAndReport() {
    if (!store_) return;
    Status s = Commit();
    if (!s) {
        if (!commitFailing_) log_.Error(s.ErrorText() + "; retrying at every frame end");
        commitFailing_ = true;
    } else if (commitFailing_) {
        log_.Info("Preferences: saving to " + Quote(file_) + " works again");
        commitFailing_ = false;
    }
}

}  // namespace vq
