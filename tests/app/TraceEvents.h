#pragma once
// Reading a runner's trace file back in tests: its events, and the game events a replay must bring
// back (every pref and aicar event with its frame, without its time).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vqtest {

inline std::vector<nlohmann::json> TraceEvents(const std::filesystem::path& trace) {
    std::vector<nlohmann::json> out;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

// [from: the first event looked at, an index into events]
inline std::vector<std::string> GameEvents(const std::vector<nlohmann::json>& events, size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < events.size(); ++i) {
        const std::string ev = events[i].value("ev", "");
        if (ev != "pref" && ev != "aicar") continue;
        nlohmann::json kept = events[i];
        kept.erase("t");
        out.push_back(kept.dump());
    }
    return out;
}

inline std::vector<std::string> GameEvents(const std::filesystem::path& trace) { return GameEvents(TraceEvents(trace)); }

}  // namespace vqtest
