#pragma once
// The player's preferences: 32-bit integers under text keys (keys are case-sensitive, compared byte
// for byte).
//
// Reads come from memory (everything is loaded at open); writes are visible to reads at once and are
// saved together, in one SQLite transaction, by Commit. As a world system the store commits at the end
// of every frame that wrote something, when the app is paused and when it quits; the destructor
// commits too. A crash or kill at any moment leaves the store as of the last commit: a frame's writes
// land completely or not at all, never half.
//
// The store always opens. A row whose value is not a 32-bit integer is dropped alone, with one error
// line naming its key and what it held; every other row is kept. A store that may not be read (its
// permissions) is nobody's damage: one error line says so, the file is left as it is and the
// preferences live in memory for this run. A file that is not a readable preferences store (not a
// database, damaged, failing its integrity check, tables of another shape) is moved aside to a new name beside it,
// "<file>.corrupt-<date>-<time>[-n]" (an earlier moved-aside file is never overwritten), one error line
// names both paths, and a fresh store takes its place. When not even a fresh store can be made (a read-only folder, a file where the folder
// should be), one error line says so and the preferences live in memory for this run: writes stay
// visible, nothing is saved.
//
// Ownership and lifetime: the log given to Open must outlive the store; a world given to SetWorld must
// outlive it or be unset first; remove the store from a world's systems before destroying it.
// Thread safety: game thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Result.h"
#include "engine/core/WorldSystem.h"

namespace vq {

class World;
namespace detail {
struct PreferencesStore;  // the SQLite connection and its statements, defined where it is used
}

class Preferences : public WorldSystem {
public:
    // Never null. Creates missing parent folders of the file.
    static std::unique_ptr<Preferences> Open(const std::filesystem::path& file, Log& log);
    ~Preferences() override;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    void SetInt(std::string_view key, int value);
    bool HasKey(std::string_view key) const;
    // Removing a key that is not there does nothing.
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Every key with its value as reads see them now, in key order (a replay's starting state).
    const std::map<std::string, int, std::less<>>& AllValues() const { return values_; }

    // Saves every write since the last commit in one transaction. Nothing to save is success. On failure
    // the writes stay pending for the next commit. In memory-only mode this is an error saying so.
    Status Commit();

    // When set, every SetInt emits {"ev":"pref","key":key,"value":value} to the world's trace, also when
    // the value does not change. [world: null to stop]
    void SetWorld(World* world) { world_ = world; }

    const std::filesystem::path& File() const { return file_; }
    // False when the store could not be opened and the preferences live in memory only.
    bool IsPersistent() const { return store_ != nullptr; }
    bool HasUncommittedChanges() const { return clearAll_ || !pending_.empty(); }

    void OnFrameEnd(World&) override { CommitAndReport(); }
    void OnPause(World&, bool paused) override {
        if (paused) CommitAndReport();
    }
    void OnQuit(World&) override { CommitAndReport(); }

private:
    Preferences(std::filesystem::path file, Log& log);
    // Commits and logs a failure once per run of failures, so that a full disk is not one line a frame.
    void CommitAndReport();

    std::filesystem::path file_;
    Log& log_;
    World* world_ = nullptr;
    std::unique_ptr<detail::PreferencesStore> store_;  // null: memory only
    std::string memoryOnlyReason_;
    std::map<std::string, int, std::less<>> values_;
    // Writes since the last commit: a value to store, or nullopt for a removed key.
    std::map<std::string, std::optional<int>, std::less<>> pending_;
    bool clearAll_ = false;  // DeleteAll since the last commit; applied before pending_
    bool commitFailing_ = false;
};

}  // namespace vq
