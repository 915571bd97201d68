/*
 * Turns the replay files of a data folder into entries for a list and holds the one replay picked
 * for playing. Listing loads every file it shows in full, so an unreadable one becomes an entry
 * with its error instead of vanishing. Watching loads the file again into a single slot, and
 * taking empties that slot, so a pick is handed over once.
 */
#include "app/ReplayFiles.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "engine/platform/Files.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// When the file was last written, in local time.
std::string DateOf(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) return "?";
    // The file clock may count from another epoch than the system clock, so the file's age is
    // carried over: written 90 s before one clock's now becomes 90 s before the other's.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    const std::time_t when = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

ReplayShelf::Entry Describe(const fs::path& file, bool best) {
    ReplayShelf::Entry e;
    e.file = file.string();
    e.name = file.filename().string();
    e.bestTank = best;
    auto loaded = LoadReplay(file);
    if (!loaded) {
        e.error = loaded.ErrorText();
        return e;
    }
    const Replay& r = loaded.Value();
    e.car = r.car;
    e.date = DateOf(file);
    for (float step : r.frameTimes) e.seconds += step;
    if (r.cashEnd >= 0 && r.driftsEnd >= 0) {
        auto start = [&r](const char* key) {
            const auto it = r.prefs.find(key);
            return it == r.prefs.end() ? 0 : it->second;
        };
        // A start figure absent from the preferences counts as 0. With cashEnd 500 and 320 at the
        // start, cash is 180; cash may go negative, drifts may not.
        e.hasCash = true;
        e.cash = r.cashEnd - start("DriftCount");
        e.drifts = std::max(0, r.driftsEnd - start("StatsDrifts"));
    }
    return e;
}

}  // namespace

std::vector<ReplayShelf::Entry> ReplayFiles::List() {
    const fs::path folder = ReplaysFolder(dataDir_);
    std::vector<Entry> out;
    if (vq::files::Exists(folder / "best-tank.vqr")) out.push_back(Describe(folder / "best-tank.vqr", true));
    // Newest first.
    std::vector<fs::path> runs = KeptRuns(dataDir_);
    // KeptRuns gives the oldest first, so the order is turned before the cut; otherwise the cut
    // would drop the newest.
    std::reverse(runs.begin(), runs.end());
    if (runs.size() > kKeptReplays) runs.resize(kKeptReplays);
    for (const fs::path& run : runs) out.push_back(Describe(run, false));
    return out;
}

bool ReplayFiles::Watch(const Entry& entry, std::string& why) {
    auto loaded = LoadReplay(entry.file);
    if (!loaded) {
        why = loaded.ErrorText();
        return false;
    }
    chosen_ = Chosen{entry.file, std::move(loaded).Value()};
    return true;
}

std::optional<ReplayFiles::Chosen> ReplayFiles::TakeWatch() {
    std::optional<Chosen> out = std::move(chosen_);
    // A moved-from optional still holds a value, so without the reset WatchAsked would stay true.
    chosen_.reset();
    return out;
}

}  // namespace app
