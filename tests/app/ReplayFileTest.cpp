// A replay file changed on purpose (and checked again): numbers outside what they are read into, a
// physics step the runner refuses, more frames than a game can hold. Each is a damaged replay with
// its error, never a conversion past a type's range (undefined behaviour) or gigabytes of steps.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "app/Replay.h"
#include "engine/core/Fnv1a.h"

namespace {

// The file of a body, with the check ReplayText would write for it.
std::string FileOf(const std::string& body) {
    vq::Fnv1a sum;  // the same 64-bit FNV-1a the replay's check is
    sum.Bytes(body.data(), body.size());
    char check[17];
    std::snprintf(check, sizeof check, "%016" PRIx64, sum.Value());
    const std::string text = app::ReplayText(app::Replay{});
    return text.substr(0, text.find(",\"check\":")) + ",\"check\":\"" + check + "\",\"body\":" + body + "}\n";
}

TEST(ReplayFile, NumbersOutsideTheirRangeAreADamagedReplay) {
    const std::string text = app::ReplayText(app::Replay{});
    const std::string body = text.substr(text.find(",\"body\":") + 8, text.find_last_of('}') - text.find(",\"body\":") - 8);
    ASSERT_TRUE(app::ParseReplay(FileOf(body)).Ok()) << "the untouched body reads back";
    auto with = [&](const std::string& key, const std::string& value) {
        std::string b = body;
        const size_t at = b.find("\"" + key + "\":") + key.size() + 3;
        const size_t end = b.find_first_of(",}", at);
        return b.replace(at, end - at, value);
    };
    const std::pair<std::string, std::string> cases[] = {
        {"seed", "-1"},          {"seed", "1e30"},          {"graphics_tier", "3000000000"},
        {"car", "2.5e10"},       {"best_tank_cash", "-1e300"}, {"physics_step", "1e-50"},
        {"physics_step", "2"},   {"frame_times", "[[\"0.02\",4294967296000]]"},
        {"frame_times", "[[\"0.02\",8000000],[\"0.02\",8000000]]"},
        {"inputs", "[[1e30,\"key\",\"W\",0]]"}, {"web", "[[1,[-5]]]"},
    };
    for (const auto& [key, value] : cases) {
        auto replay = app::ParseReplay(FileOf(with(key, value)));
        ASSERT_FALSE(replay.Ok()) << key << " " << value;
        EXPECT_NE(replay.ErrorText().find("the replay is damaged"), std::string::npos) << replay.ErrorText();
    }
}

}  // namespace
