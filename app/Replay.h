#pragma once
// Replays: what makes a run of the game come out the same again. The world is deterministic for a
// seed and its inputs; what is not is the outside world, so a replay keeps all of it: the seed, the
// device and the runner's settings, the car and the preferences at the start, each frame's time step,
// every input (keys, gamepad, actions pressed by the script, clicks of the pointer) with its frame,
// and the frames at which web requests finished (they finish on a worker thread, so their frames
// vary from run to run) and advert events came.
//
// File: one JSON object, {"format":"velqora-replay","version":1,"game":kGameVersion,"body":{...},
// "check":FNV-1a-64 of the body's text}. A file of another format, replay version or game version is
// refused, and so is one whose check does not match (damaged), each with one error that says which.
// Frame times are kept as runs of equal steps, so a fixed-step run is a few bytes however long.
//
// Lifetime: a ReplayDriver lives as long as the world it drives and is a system of it (added last)
// and its trace sink (forwarding to the sink it was given).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Result.h"
#include "engine/core/Trace.h"
#include "engine/core/WorldSystem.h"

namespace vq {
class Preferences;
class World;
class WebClient;
}  // namespace vq

namespace app {

// Bump whenever a change to the game makes the same inputs come out differently: old replays then
// say so instead of playing something else.
inline constexpr const char* kGameVersion = "1.19";
inline constexpr int kReplayVersion = 1;

struct ReplayInput {
    uint64_t frame = 0;
    std::string kind;   // "key", "pad", "do", "click"
    std::string what;   // key name; pad control, "connect" or "disconnect"; "Class.Action"; button
    float value = 0;    // key: 0 press, 1 release, 2 tap; pad: the control's value
    bool early = false; // fed between the frame before and this one (the window's events), not during it
    friend bool operator==(const ReplayInput&, const ReplayInput&) = default;
};

struct Replay {
    uint64_t seed = 1;
    float physicsStep = 0.02f;
    bool handheld = false;
    int graphicsTier = 1;
    std::string adPolicy = "watch";
    std::string promoFeed;
    bool autopilot = false;
    int car = 0;                        // "PlayerNo" at the start
    std::map<std::string, int> prefs;   // every preference at the start
    std::vector<float> frameTimes;      // one per frame of the run [Units: s]
    std::vector<ReplayInput> inputs;    // in the order they came
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> web;  // frame, ids of the requests it finished
    std::vector<std::pair<uint64_t, std::string>> ads;            // frame, what the advert service did
    int bestTankCash = 0;               // "StatsBestTankCash" at the end (which replays are kept)
    // For the replays panel, at the end: "DriftCount" and "StatsDrifts" (-1: a file from before
    // they were kept). What the drive earned is these less the same keys in `prefs`.
    int cashEnd = -1;
    int driftsEnd = -1;
    // Files of the replays folder the game reads at its start, by name, with their text: the best
    // tank's route, which puts its ghost in the street and on the minimap.
    std::map<std::string, std::string> startFiles;
};

// The replays folder's start files of a data folder into the replay, and back out into the data
// folder a replay plays in (before its scene is built).
void NoteStartFiles(Replay& replay, const std::filesystem::path& dataDir);
vq::Status PutStartFiles(const Replay& replay, const std::filesystem::path& dataDir);

// A recorded run's figures at its end (bestTankCash, cashEnd, driftsEnd), from the preferences.
void FinishReplay(Replay& replay, const vq::Preferences& preferences);

// A replay's start: the run's settings from the options, the preferences and car as they stand now.
struct SimOptions;
void StartReplay(Replay& replay, const SimOptions& options, const vq::Preferences& preferences);
// The other way round: the options a replay's run had, over the given ones (trace, pictures, ...).
SimOptions OptionsOfReplay(SimOptions given, const Replay& replay);

std::string ReplayText(const Replay& replay);
// The error names the trouble: not a replay, another version, damaged.
vq::Result<Replay> ParseReplay(const std::string& text);
// Written beside the target, then renamed over it: a crash never leaves half a replay.
vq::Status SaveReplay(const std::filesystem::path& file, const Replay& replay);
vq::Result<Replay> LoadReplay(const std::filesystem::path& file);

// The replays folder of a data folder: kept apart from the banner cache, which sweeps its own files.
std::filesystem::path ReplaysFolder(const std::filesystem::path& dataDir);
// The runs' replays kept there ("replay-" + the time the run ended + ".vqr"), oldest first; not
// the best tank's copy.
std::vector<std::filesystem::path> KeptRuns(const std::filesystem::path& dataDir);
// Saves a run's replay there as a new file, then keeps the newest kKeptReplays and the one that holds
// the best tank ("best-tank.vqr"; a run that beat it takes its place). Gives the file written.
inline constexpr size_t kKeptReplays = 10;
vq::Result<std::filesystem::path> KeepReplay(const std::filesystem::path& dataDir, const Replay& replay,
                                              int bestTankBefore);

// Records a run or plays one back, frame by frame. The runner calls BeginLoopFrame at the top of each
// frame of its loop (overlay frames included), with that frame's step.
//
// Web requests: the driver takes the web client out of the world's systems and finishes requests
// itself at each frame's start: recording, whatever has finished (noting the ids); playing, exactly
// the requests recorded for that frame, waiting for their transfers if need be.
// Playing, the recorded inputs of a frame go in where the originals came: those fed between frames
// (a window's events) before the frame (PlayEarlyInputs, which the runner calls before the frame
// starts), the others at its start, after the systems' own frame start (a script's presses).
class ReplayDriver : public vq::WorldSystem, public vq::TraceSink {
public:
    enum class Mode { Record, Play };
    // [next: the trace sink events go on to, or null] [playback: the replay to play; Play only]
    ReplayDriver(vq::World& world, vq::WebClient& web, Mode mode, vq::TraceSink* next, const Replay* playback = nullptr);
    ~ReplayDriver() override;

    Mode GetMode() const { return mode_; }
    void BeginLoopFrame(uint64_t frame, float dt);
    // Playing: this frame's inputs that came between frames. Call before the world's frame begins.
    void PlayEarlyInputs();
    // Recording: an action the runner's script pressed, in this frame.
    void NoteAction(const std::string& componentDotAction);
    // Recording: the replay so far (the settings are the runner's to fill in).
    Replay& Recorded() { return recorded_; }
    // Playing: what came out differently from the recording, one line each (empty: nothing).
    const std::vector<std::string>& Divergences() const { return divergences_; }
    // Playing: checks the advert events against the recording once the run is over.
    void FinishPlayback();

    void OnFrameBegin(vq::World&) override;
    void Emit(nlohmann::json ev) override;

private:
    void Diverged(std::string what);
    void DeliverWeb();
    void PlayInputs(bool early);

    vq::World& world_;
    vq::WebClient& web_;
    Mode mode_;
    vq::TraceSink* next_;
    const Replay* playback_;
    Replay recorded_;
    uint64_t frame_ = 0;
    size_t nextInput_ = 0, nextEarly_ = 0, nextWeb_ = 0;
    std::vector<std::pair<uint64_t, std::string>> adsSeen_;
    std::vector<std::string> divergences_;
};

}  // namespace app
