// The runner's command line: the input is its arguments, separated by NUL bytes. Every argument list
// parses or is refused with a text; a parsed one holds only values the runner can use.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/SimOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    auto options = app::ParseSimOptions(args);
    if (!options) {
        if (options.ErrorText().empty()) __builtin_trap();
        return 0;
    }
    const app::SimOptions& o = options.Value();
    const bool sound = o.frameTime >= 0.0001f && o.frameTime <= 1.0f && o.physicsStep >= 0.0001f &&
                       o.physicsStep <= 1.0f && std::isfinite(o.seconds) && o.seconds >= 0 && o.graphicsTier >= 0;
    if (!sound) __builtin_trap();
    for (const auto& shot : o.screenshots)
        if (!(shot.at >= 0 && shot.at < o.seconds)) __builtin_trap();
    if (o.traceCarsPeriod != 0 && !(o.traceCarsPeriod >= 0.0001 && o.traceCarsPeriod <= 86400)) __builtin_trap();
    for (const auto& click : o.clicks)
        if (!(click.x >= 0 && click.y >= 0 && click.x < static_cast<float>(o.frameWidth) &&
              click.y < static_cast<float>(o.frameHeight)))
            __builtin_trap();
    return 0;
}
