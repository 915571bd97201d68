/*
 * Records a run as its seed, settings, frame steps and inputs, stores it as one checked JSON text,
 * and plays it again. For a recording, StartReplay and NoteStartFiles take the state before play,
 * a ReplayDriver collects events by frame number, and FinishReplay adds the results before
 * KeepReplay writes the file. For playback, LoadReplay checks and parses the text, PutStartFiles
 * and OptionsOfReplay prepare the run, and a driver in Play mode feeds inputs and web answers at
 * their recorded frames. Both modes file events under the number set by BeginLoopFrame, so that
 * call must come before a frame's other work.
 */
#include "app/Replay.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <type_traits>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <set>

#include <nlohmann/json.hpp>

#include "app/PadScript.h"
#include "app/SimOptions.h"
#include "engine/core/Fnv1a.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Key.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/WebClient.h"
#include "engine/ui/Button.h"

namespace app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFormat = "velqora-replay";
// What the game reads from the replays folder at its start (DriftStats' route of the best tank).
const std::string kStartFiles[] = {"best-tank-route.txt"};
constexpr auto kWebWait = std::chrono::seconds(30);  // a recorded request that takes longer diverged
// The most frames a replay may hold: 8 million (a day of play at 60 a second and more, 32 MiB of
// steps).
constexpr size_t kMaxReplayFrames = size_t{1} << 23;

// Gives sixteen hex digits, padded with zeros, plus the terminator in a buffer of 17. ParseReplay
// compares the sum as text, so the padding and the lower case are part of the file format.
std::string Fnv1a64(const std::string& text) {
    vq::Fnv1a sum;
    sum.Bytes(text.data(), text.size());
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, sum.Value());
    return buffer;
}

// The shortest text that reads back as the same float: a window's steps take a few characters each.
std::string FloatText(float v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(v);
}

// A number of the file as T, or the replay is damaged: json's own conversion of a number outside T
// (3e9 as an int, -1 or 1e30 as a frame number) is undefined behaviour, not an error.
template <class T>
T NumberOf(const json& j) {
    if constexpr (std::is_floating_point_v<T>) {
        // The bound of 3.0e38 lies just under the largest float (about 3.4e38), so the conversion
        // from double cannot overflow.
        if (!j.is_number() || !std::isfinite(j.get<double>()) || std::fabs(j.get<double>()) > 3.0e38)
            throw std::out_of_range("a number that is not a finite float");
        return j.get<T>();
    } else {
        // The JSON parser holds whole numbers without a sign as unsigned and negative ones as
        // signed, so each kind is compared in its own type. For an int, 3000000000 is above
        // 2147483647 and is refused; for a uint64_t, -1 is below the minimum of 0 and is refused.
        // A number written with a fraction or exponent is neither kind and is refused too.
        const bool fits = j.is_number_unsigned()  ? j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                          : j.is_number_integer() ? j.get<int64_t>() >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                                                        (j.get<int64_t>() < 0 || static_cast<uint64_t>(j.get<int64_t>()) <=
                                                                                     static_cast<uint64_t>(std::numeric_limits<T>::max()))
                                                  : false;
        if (!fits) throw std::out_of_range("a number that is not a whole number of its range");
        return j.get<T>();
    }
}

// BodyOf writes frame times as text, but a plain JSON number is taken as well. The whole text must
// be used up: "0.5x" stops at the x and throws. Text such as "nan" does get through here, and the
// range check in FromBody then turns it away.
float FloatOf(const json& j) {
    if (j.is_number()) return NumberOf<float>(j);
    const std::string text = j.get<std::string>();
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) throw std::out_of_range("a frame time that is not a number");
    return v;
}

json BodyOf(const Replay& r) {
    json steps = json::array();
    // Equal neighbouring steps are folded into pairs of text and count, so a steady run stays
    // small: 0.5, 0.5, 0.25 becomes ["0.5",2], ["0.25",1]. The inner loop leaves j at the first
    // differing step, and i jumps there.
    for (size_t i = 0; i < r.frameTimes.size();) {
        size_t j = i;
        while (j < r.frameTimes.size() && r.frameTimes[j] == r.frameTimes[i]) ++j;
        steps.push_back({FloatText(r.frameTimes[i]), j - i});
        i = j;
    }
    json inputs = json::array();
    for (const ReplayInput& in : r.inputs) {
        json item = {in.frame, in.kind, in.what, in.value};
        // The fifth element is written just for early inputs; FromBody reads an item of four
        // elements as not early.
        if (in.early) item.push_back(1);
        inputs.push_back(std::move(item));
    }
    json web = json::array();
    for (const auto& [frame, ids] : r.web) web.push_back({frame, ids});
    json ads = json::array();
    for (const auto& [frame, what] : r.ads) ads.push_back({frame, what});
    return {{"seed", r.seed},          {"physics_step", r.physicsStep}, {"handheld", r.handheld},
            {"graphics_tier", r.graphicsTier}, {"ad_policy", r.adPolicy}, {"promo_feed", r.promoFeed},
            {"autopilot", r.autopilot}, {"car", r.car},                 {"prefs", r.prefs},
            {"frame_times", steps},    {"inputs", inputs},               {"web", web},
            {"ads", ads},              {"best_tank_cash", r.bestTankCash},
            {"cash_end", r.cashEnd},   {"drifts_end", r.driftsEnd}, {"start_files", r.startFiles}};
}

Replay FromBody(const json& b) {
    Replay r;
    r.seed = NumberOf<uint64_t>(b.at("seed"));
    r.physicsStep = NumberOf<float>(b.at("physics_step"));
    // The runner's own range for a step; a smaller one is a run that never ends.
    if (!(r.physicsStep >= 0.0001f && r.physicsStep <= 1.0f)) throw std::out_of_range("a physics step out of range");
    r.handheld = b.at("handheld").get<bool>();
    r.graphicsTier = NumberOf<int>(b.at("graphics_tier"));
    r.adPolicy = b.at("ad_policy").get<std::string>();
    r.promoFeed = b.at("promo_feed").get<std::string>();
    r.autopilot = b.at("autopilot").get<bool>();
    r.car = NumberOf<int>(b.at("car"));
    for (const auto& [key, value] : b.at("prefs").items()) r.prefs[key] = NumberOf<int>(value);
    for (const json& run : b.at("frame_times")) {
        const float dt = FloatOf(run.at(0));
        // The count is compared with the room left instead of being added first, so a huge number
        // cannot wrap around. With 8388000 steps held, 608 more still fit under the limit of
        // 8388608, and 609 throw before the vector grows.
        const size_t n = NumberOf<size_t>(run.at(1));
        // A day of frames at the least step, over all runs: a file cannot make the game hold more.
        if (!(dt > 0.0f) || dt > 1.0f || n > kMaxReplayFrames - r.frameTimes.size())
            throw std::out_of_range("a frame time out of range");
        r.frameTimes.insert(r.frameTimes.end(), n, dt);
    }
    for (const json& in : b.at("inputs"))
        r.inputs.push_back({NumberOf<uint64_t>(in.at(0)), in.at(1).get<std::string>(), in.at(2).get<std::string>(),
                            NumberOf<float>(in.at(3)), in.size() > 4 && NumberOf<int>(in.at(4)) == 1});
    for (const json& w : b.at("web")) {
        std::vector<uint64_t> ids;
        for (const json& id : w.at(1)) ids.push_back(NumberOf<uint64_t>(id));
        r.web.emplace_back(NumberOf<uint64_t>(w.at(0)), std::move(ids));
    }
    for (const json& a : b.at("ads")) r.ads.emplace_back(NumberOf<uint64_t>(a.at(0)), a.at(1).get<std::string>());
    r.bestTankCash = NumberOf<int>(b.at("best_tank_cash"));
    // Kept since the replays panel came; an older file simply does not hold them.
    if (b.contains("cash_end")) r.cashEnd = NumberOf<int>(b.at("cash_end"));
    if (b.contains("drifts_end")) r.driftsEnd = NumberOf<int>(b.at("drifts_end"));
    if (b.contains("start_files"))
        for (const auto& [name, text] : b.at("start_files").items()) {
            // Only the files the game reads from the replays folder, by their plain names.
            if (std::find(std::begin(kStartFiles), std::end(kStartFiles), name) == std::end(kStartFiles))
                throw std::out_of_range("a start file the game does not read");
            r.startFiles[name] = text.get<std::string>();
        }
    return r;
}

}  // namespace

// Must be called before play changes the preferences, since playback starts from the values copied
// here. The map is cleared first because insert keeps the old value of a key that is already
// present.
void StartReplay(Replay& r, const SimOptions& o, const vq::Preferences& preferences) {
    r.seed = o.seed;
    r.physicsStep = o.physicsStep;
    r.handheld = o.handheld;
    r.graphicsTier = o.graphicsTier;
    r.adPolicy = o.adPolicy;
    r.promoFeed = o.promoFeed;
    r.autopilot = o.autopilot;
    r.prefs.clear();
    r.prefs.insert(preferences.AllValues().begin(), preferences.AllValues().end());
    r.car = preferences.GetInt("PlayerNo", 0);
}

// A file that is absent or cannot be read gets no entry, and PutStartFiles takes a missing entry
// to mean that the file must not exist. Call it before the run can write to the folder, or the
// replay would hold a later state.
void NoteStartFiles(Replay& r, const fs::path& dataDir) {
    r.startFiles.clear();
    for (const std::string& name : kStartFiles) {
        const fs::path file = ReplaysFolder(dataDir) / name;
        if (!vq::files::Exists(file)) continue;
        if (auto text = vq::files::Read(file)) r.startFiles[name] = std::move(text).Value();
    }
}

// Makes the start files in the folder match the recording by overwriting or deleting them, so it
// should be given the playback's own data folder, not the player's. It has to run before the game
// reads those files. The first failure ends it and is returned, leaving later names untouched.
vq::Status PutStartFiles(const Replay& r, const fs::path& dataDir) {
    for (const std::string& name : kStartFiles) {
        const fs::path file = ReplaysFolder(dataDir) / name;
        const auto it = r.startFiles.find(name);
        if (it == r.startFiles.end()) {
            // The run had none: neither may the folder it plays in.
            if (vq::files::Exists(file))
                if (auto st = vq::files::Delete(file); !st.Ok()) return st;
            continue;
        }
        // The error code keeps create_directories from throwing; the status handed back comes from
        // the write that follows.
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (auto st = vq::files::Write(file, it->second); !st.Ok()) return st;
    }
    return vq::Status();
}

// Reads the results out of the preferences, so it belongs after the last frame and before
// KeepReplay, which compares bestTankCash with the best from before the run. A value that was
// never written counts as 0.
void FinishReplay(Replay& r, const vq::Preferences& preferences) {
    r.bestTankCash = preferences.GetInt("StatsBestTankCash", 0);
    r.cashEnd = preferences.GetInt("DriftCount", 0);
    r.driftsEnd = preferences.GetInt("StatsDrifts", 0);
}

// Works on a copy of the caller's options, so settings that a replay does not hold pass through
// unchanged. The length is the sum of the recorded steps: 120 steps of 0.5 give 60 seconds. With
// no steps the length is 0 and frameTime stays as the caller had it.
SimOptions OptionsOfReplay(SimOptions o, const Replay& r) {
    o.seed = r.seed;
    o.physicsStep = r.physicsStep;
    o.handheld = r.handheld;
    o.graphicsTier = r.graphicsTier;
    o.adPolicy = r.adPolicy;
    o.promoFeed = r.promoFeed;
    o.autopilot = r.autopilot;
    o.prefs.assign(r.prefs.begin(), r.prefs.end());
    if (!r.frameTimes.empty()) o.frameTime = r.frameTimes.front();
    o.seconds = 0;
    for (float step : r.frameTimes) o.seconds += step;
    return o;
}

// The outer object is put together by hand to fix its order: ParseReplay recognises a cut-off file
// by its opening "format" text, and needs "body" last to find where it ends.
std::string ReplayText(const Replay& replay) {
    const std::string body = BodyOf(replay).dump();
    // The body is written as the text the check was taken of, so that reading can check it as is.
    return "{\"format\":\"" + std::string(kFormat) + "\",\"version\":" + std::to_string(kReplayVersion) +
           ",\"game\":" + json(kGameVersion).dump() + ",\"check\":\"" + Fnv1a64(body) + "\",\"body\":" + body + "}\n";
}

vq::Result<Replay> ParseReplay(const std::string& text) {
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        // A replay whose tail was cut off still starts like one.
        if (text.rfind("{\"format\":\"" + std::string(kFormat) + "\"", 0) == 0)
            return vq::Error{"the replay is damaged (it is not whole JSON any more)"};
        return vq::Error{"not a Velqora replay"};
    }
    if (doc.value("format", "") != kFormat) return vq::Error{"not a Velqora replay"};
    // Format version and game version are tested before the check sum, so a replay from another
    // version is reported as that and not as damaged.
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int>() != kReplayVersion)
        return vq::Error{"a replay of another format version (" + (doc.contains("version") ? doc["version"].dump() : "none") +
                         "); this game reads version " + std::to_string(kReplayVersion)};
    const std::string game = doc.contains("game") && doc["game"].is_string() ? doc["game"].get<std::string>() : "?";
    if (game != kGameVersion)
        return vq::Error{"a replay from game version " + game + "; this is version " + std::string(kGameVersion) +
                         ", which would not play it the same"};
    // The check is over the body's text as written: find it in the text itself.
    const size_t at = text.find(",\"body\":");
    // The mark is 8 characters long, so the body starts at at + 8. It stops before the last '}',
    // which closes the outer object, and the newline behind that is left out. The test end <= at +
    // 8 keeps the length below from wrapping around.
    const size_t end = text.find_last_of('}');
    if (!doc.contains("body") || !doc["body"].is_object() || at == std::string::npos || end == std::string::npos || end <= at + 8)
        return vq::Error{"the replay is damaged (it has no body)"};
    const std::string body = text.substr(at + 8, end - (at + 8));
    if (Fnv1a64(body) != doc.value("check", ""))
        return vq::Error{"the replay is damaged (its check does not match its contents)"};
    // Missing keys and wrong types throw from the JSON library, bad ranges from the helpers above;
    // both derive from std::exception and become an ordinary error here.
    try {
        return FromBody(doc["body"]);
    } catch (const std::exception& e) {
        return vq::Error{std::string("the replay is damaged (") + e.what() + ")"};
    }
}

vq::Status SaveReplay(const fs::path& file, const Replay& replay) { return vq::files::Write(file, ReplayText(replay)); }

vq::Result<Replay> LoadReplay(const fs::path& file) {
    auto text = vq::files::Read(file);
    if (!text) return vq::Error{"cannot read it: " + text.ErrorText()};
    return ParseReplay(text.Value());
}

fs::path ReplaysFolder(const fs::path& dataDir) { return dataDir / "replays"; }

// The prefix test leaves best-tank.vqr out, so the pruning in KeepReplay cannot delete it. The
// result is sorted with the earliest time stamp first, and is empty when the folder cannot be
// listed.
std::vector<fs::path> KeptRuns(const fs::path& dataDir) {
    std::vector<fs::path> runs;
    auto listed = vq::files::List(ReplaysFolder(dataDir));
    if (!listed) return runs;
    for (const auto& e : listed.Value()) {
        const std::string name = e.path.filename().string();
        if (name.rfind("replay-", 0) == 0 && e.path.extension() == ".vqr") runs.push_back(e.path);
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

vq::Result<fs::path> KeepReplay(const fs::path& dataDir, const Replay& replay, int bestTankBefore) {
    const fs::path folder = ReplaysFolder(dataDir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return vq::Error{"cannot make the replays folder " + folder.string() + ": " + ec.message()};
    // Names sort in the order the runs ended.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path file;
    // The stamp is only as fine as a second, so runs ending within the same one are told apart by
    // the counter: -000, then -001, up to -999.
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "replay-%s-%03d.vqr", stamp, n);
        if (!vq::files::Exists(folder / name)) {
            file = folder / name;
            break;
        }
    }
    if (file.empty()) return vq::Error{"no free replay name in " + folder.string()};
    if (auto st = SaveReplay(file, replay); !st.Ok()) return vq::Error{st.ErrorText()};
    // The comparison is strict, so equalling the old best keeps the earlier replay: after a best
    // of 500, another 500 changes nothing and 501 replaces the file.
    if (replay.bestTankCash > bestTankBefore)
        if (auto st = SaveReplay(folder / "best-tank.vqr", replay); !st.Ok()) return vq::Error{st.ErrorText()};

    const std::vector<fs::path> runs = KeptRuns(dataDir);
    // Deletes from the front, the oldest, until kKeptReplays are left; with a limit of 10, twelve
    // runs would lose indices 0 and 1. Adding to i avoids an unsigned subtraction that would wrap
    // when there are few runs. A failed delete is ignored because the new replay is already saved.
    for (size_t i = 0; i + kKeptReplays < runs.size(); ++i) (void)vq::files::Delete(runs[i]);
    return file;
}

// Keeps references to the world and web client and plain pointers to the sink and the playback, so
// all of them must outlive the driver. Play mode needs a non-null playback, which is read without
// a test later.
ReplayDriver::ReplayDriver(vq::World& world, vq::WebClient& web, Mode mode, vq::TraceSink* next, const Replay* playback)
    : world_(world), web_(web), mode_(mode), next_(next), playback_(mode == Mode::Play ? playback : nullptr) {
    // The web client is taken off the world's systems so that answers arrive through DeliverWeb,
    // at a frame the driver can record or repeat.
    world_.RemoveSystem(web_);
    if (mode_ == Mode::Record) {
        auto note = [this](std::string kind, std::string what, float value) {
            // An input fed outside the input system's frame is marked early. Playback needs the
            // mark to feed it through PlayEarlyInputs and not in OnFrameBegin, so that it lands at
            // the same point relative to the frame.
            const bool early = !world_.GetService<vq::Input>().InFrame();
            recorded_.inputs.push_back({frame_, std::move(kind), std::move(what), value, early});
        };
        vq::Input& input = world_.GetService<vq::Input>();
        input.SetFeedObserver([note](vq::Key key, vq::Input::Feed feed) {
            // The numeric value of the Feed goes into the file, and PlayInputs reads 0 as press, 1
            // as release and the rest as tap. Reordering that enum would change what stored
            // replays do.
            note("key", std::string(vq::KeyName(key)), static_cast<float>(feed));
        });
        input.SetClickObserver([note](std::string_view button) { note("click", std::string(button), 0.0f); });
        world_.GetService<vq::Gamepad>().SetFeedObserver(
            [note](std::string_view what, float value) { note("pad", std::string(what), value); });
    }
}

// The observers set while recording capture this driver, so they must be cleared before it goes;
// the world therefore still has to be alive here.
ReplayDriver::~ReplayDriver() {
    vq::Input& input = world_.GetService<vq::Input>();
    input.SetFeedObserver(nullptr);
    input.SetClickObserver(nullptr);
    world_.GetService<vq::Gamepad>().SetFeedObserver(nullptr);
}

void ReplayDriver::BeginLoopFrame(uint64_t frame, float dt) {
    frame_ = frame;
    if (mode_ == Mode::Record) recorded_.frameTimes.push_back(dt);
}

void ReplayDriver::NoteAction(const std::string& componentDotAction) {
    if (mode_ == Mode::Record) recorded_.inputs.push_back({frame_, "do", componentDotAction, 0.0f});
}

// Reports a difference in the log, the trace and the stored list, but lets the run go on. The text
// is moved last because both earlier uses need it.
void ReplayDriver::Diverged(std::string what) {
    world_.log().Error("Replay: " + what);
    world_.Emit({{"ev", "replay"}, {"what", "diverged"}, {"text", what}});
    divergences_.push_back(std::move(what));
}

void ReplayDriver::DeliverWeb() {
    if (mode_ == Mode::Record) {
        std::vector<uint64_t> ids = web_.DeliverCompleted(std::function<bool(uint64_t)>());
        if (!ids.empty()) recorded_.web.emplace_back(frame_, std::move(ids));
        return;
    }
    const auto& web = playback_->web;
    // Every entry due by now is handled in recorded order. Each of its requests is waited for
    // first, as the network may be slower than it was, and then just those ids are delivered. A
    // request recorded at frame 120 but finished by frame 100 is thus held back until 120. One
    // that times out is reported, and playback continues.
    while (nextWeb_ < web.size() && web[nextWeb_].first <= frame_) {
        const std::vector<uint64_t>& ids = web[nextWeb_++].second;
        for (uint64_t id : ids)
            if (!web_.WaitForRequest(id, kWebWait))
                Diverged("web request " + std::to_string(id) + " did not finish by frame " + std::to_string(frame_));
        const std::set<uint64_t> wanted(ids.begin(), ids.end());
        (void)web_.DeliverCompleted([&wanted](uint64_t id) { return wanted.count(id) > 0; });
    }
}

void ReplayDriver::PlayEarlyInputs() {
    if (mode_ == Mode::Play) PlayInputs(true);
}

void ReplayDriver::PlayInputs(bool early) {
    // Early and ordinary inputs share one list but have a cursor each, and each pass steps over
    // the other's entries. The list is in frame order, so the loop can stop at the first later
    // frame; <= also picks up entries of frames that were skipped.
    size_t& next = early ? nextEarly_ : nextInput_;
    const auto& inputs = playback_->inputs;
    for (; next < inputs.size() && inputs[next].frame <= frame_; ++next) {
        const ReplayInput& in = inputs[next];
        if (in.early != early) continue;
        if (in.kind == "key") {
            vq::Input& input = world_.GetService<vq::Input>();
            const auto key = vq::KeyFromName(in.what);
            if (!key) {
                Diverged("the key \"" + in.what + "\" is unknown here");
                continue;
            }
            if (in.value == 0.0f) input.Press(*key);
            else if (in.value == 1.0f) input.Release(*key);
            else input.Tap(*key);
        } else if (in.kind == "pad") {
            ScriptedPad p;
            p.kind = in.what == "connect"      ? ScriptedPad::Kind::Connect
                     : in.what == "disconnect" ? ScriptedPad::Kind::Disconnect
                                               : ScriptedPad::Kind::Control;
            if (p.kind == ScriptedPad::Kind::Control) p.control = in.what;
            p.value = in.value;
            (void)ApplyPad(p, world_.GetService<vq::Gamepad>());
        } else if (in.kind == "do") {
            const size_t dot = in.what.find('.');
            vq::Component* c = dot == std::string::npos ? nullptr : world_.FindComponentByType(in.what.substr(0, dot));
            // The text splits at its first dot into component type and action. Without a dot c
            // stays null, and the short-circuit keeps dot + 1 from being used.
            if (!c || !c->Invoke(in.what.substr(dot + 1))) Diverged("the action " + in.what + " found nothing to press");
        } else if (in.kind == "click") {
            vq::Button* hit = nullptr;
            for (vq::Button* b : world_.FindComponents<vq::Button>())
                if (b->gameObject().TraceName() == in.what) hit = b;
            if (!hit || !hit->Click()) Diverged("the button " + in.what + " could not be clicked");
        }
    }
}

// Web answers come before inputs, so a recorded press meets whatever those answers have already
// changed in this frame.
void ReplayDriver::OnFrameBegin(vq::World&) {
    DeliverWeb();
    if (mode_ == Mode::Play) PlayInputs(false);
}

// Advert events are noted with the current frame, in the recording or in the list that
// FinishPlayback compares. Every event is then passed on to the next sink, if there is one; it is
// moved, so the reading must come first.
void ReplayDriver::Emit(nlohmann::json ev) {
    if (ev.value("ev", "") == "ad") {
        const std::string what = ev.value("what", "");
        (mode_ == Mode::Record ? recorded_.ads : adsSeen_).emplace_back(frame_, what);
    }
    if (next_) next_->Emit(std::move(ev));
}

// Call this after the last frame, or adverts still to come would count as missing. Running to the
// longer list's length catches extra events as well as absent ones: if two were recorded and just
// the first was seen, event 2 is reported as "nothing" against the recorded one.
void ReplayDriver::FinishPlayback() {
    if (mode_ != Mode::Play) return;
    const auto& want = playback_->ads;
    for (size_t i = 0; i < std::max(want.size(), adsSeen_.size()); ++i) {
        if (i < want.size() && i < adsSeen_.size() && want[i] == adsSeen_[i]) continue;
        auto describe = [](const std::vector<std::pair<uint64_t, std::string>>& list, size_t k) {
            return k < list.size() ? list[k].second + " at frame " + std::to_string(list[k].first) : std::string("nothing");
        };
        Diverged("advert event " + std::to_string(i + 1) + " was " + describe(adsSeen_, i) + "; recorded: " +
                 describe(want, i));
        // One lost or added event shifts all that follow, so only the first mismatch is reported.
        break;
    }
}

}  // namespace app
