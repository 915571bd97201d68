// Banner images come from the network: any bytes must decode or be refused, within the caps, with
// no memory error and no allocation past them (run with -rss_limit_mb=256 -malloc_limit_mb=256).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto image = vq::DecodeImage(bytes);
    if (image && image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
        __builtin_trap();  // a decoded image is always exactly its size
    return 0;
}
