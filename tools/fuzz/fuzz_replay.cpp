// The replay file: the input is a replay's body, put into a file with the right format, versions and
// check so that the fuzzer explores what lies past them, as a file changed on purpose would. Whatever
// it holds, it reads back as a replay or is refused with a text, without a memory error, and a replay
// that was read writes out as one that reads again.

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Replay.h"
#include "engine/core/Fnv1a.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    vq::Fnv1a sum;
    sum.Bytes(body.data(), body.size());
    char check[17];
    std::snprintf(check, sizeof check, "%016" PRIx64, sum.Value());
    const std::string text = "{\"format\":\"velqora-replay\",\"version\":" + std::to_string(app::kReplayVersion) +
                             ",\"game\":" + nlohmann::json(app::kGameVersion).dump() + ",\"check\":\"" + check +
                             "\",\"body\":" + body + "}\n";
    auto replay = app::ParseReplay(text);
    if (!replay) {
        if (replay.ErrorText().empty()) __builtin_trap();
        return 0;
    }
    if (!app::ParseReplay(app::ReplayText(replay.Value()))) __builtin_trap();
    return 0;
}
