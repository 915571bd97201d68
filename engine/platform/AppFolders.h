#pragma once
// Where the game keeps its data on this machine.
//
//   <data>/               the app data folder: per user by default, settable
//   <data>/prefs.sqlite   the preferences store
//   <data>/persistent/    the persistent data folder: caches (banner images) that a clean-up may sweep
//
// The preferences file sits beside the persistent folder, never inside it, so that sweeping the
// caches can never take the player's preferences with it.
//
// Asking for a path does no I/O; the Ensure calls create the folders on demand (with any missing
// parents) and say what went wrong when they cannot.
// Thread safety: game thread; the object is a plain value.

#include <filesystem>

#include "engine/core/Result.h"

namespace vq {

class AppFolders {
public:
    // Uses DefaultDataDir().
    AppFolders();
    // [dataDir: empty means DefaultDataDir(); a relative path is made absolute now]
    explicit AppFolders(std::filesystem::path dataDir);

    // $XDG_DATA_HOME/velqora when that variable holds an absolute path, else $HOME/.local/share/velqora
    // (the home folder from the user database when HOME is unset), else ./velqora-data.
    static std::filesystem::path DefaultDataDir();
    // The folder of the running executable (symlinks resolved), for the files shipped beside it;
    // empty when it cannot be found.
    static std::filesystem::path ExecutableFolder();

    // [dataDir: empty means DefaultDataDir(); a relative path is made absolute now]
    void SetDataDir(std::filesystem::path dataDir);

    const std::filesystem::path& DataDir() const { return dataDir_; }
    std::filesystem::path PersistentDir() const { return dataDir_ / "persistent"; }
    std::filesystem::path PreferencesFile() const { return dataDir_ / "prefs.sqlite"; }

    // Create the folder (and its parents) when it is missing; the path on success.
    Result<std::filesystem::path> EnsureDataDir() const;
    Result<std::filesystem::path> EnsurePersistentDir() const;

private:
    std::filesystem::path dataDir_;
};

// Creates the folder and its missing parents; a file in the way or a refusal is an error value.
Status CreateFolders(const std::filesystem::path& folder);

}  // namespace vq
