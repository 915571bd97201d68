#pragma once
// The replays panel's shelf (game/ReplayShelf.h) over a data folder's replays folder: the drive of
// the best tank ("best-tank.vqr") and the newest kKeptReplays others, each read to tell its car,
// date, length, cash and drifts, or the one error that keeps it from being played. A chosen replay
// is held for the runner, which takes it after the frame (TakeWatch) and plays it in a world of
// its own.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Replay.h"
#include "game/ReplayShelf.h"

namespace app {

class ReplayFiles final : public ReplayShelf {
public:
    explicit ReplayFiles(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

    std::vector<Entry> List() override;
    // Reads the file again (it may have changed since it was listed); refused with its error.
    bool Watch(const Entry& entry, std::string& why) override;

    // The replay asked for since the last take, with its file.
    struct Chosen {
        std::filesystem::path file;
        Replay replay;
    };
    std::optional<Chosen> TakeWatch();
    bool WatchAsked() const { return chosen_.has_value(); }

private:
    std::filesystem::path dataDir_;
    std::optional<Chosen> chosen_;
};

}  // namespace app
