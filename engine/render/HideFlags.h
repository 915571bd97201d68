#pragma once
// Bits that say how tools and scene saving treat a runtime-made object (a render texture the game
// makes for its mirror should not be saved with the scene nor shown in tools). Combine with | and
// test with HasFlag.

#include <cstdint>

namespace vq {

enum class HideFlags : uint32_t {
    None = 0,
    HideInHierarchy = 1u << 0,
    HideInInspector = 1u << 1,
    DontSaveInEditor = 1u << 2,
    NotEditable = 1u << 3,
    DontSaveInBuild = 1u << 4,
    DontUnloadUnused = 1u << 5,
    DontSave = DontSaveInEditor | DontSaveInBuild | DontUnloadUnused,
    HideAndDontSave = HideInHierarchy | NotEditable | DontSave,
};

constexpr HideFlags operator|(HideFlags a, HideFlags b) {
    return static_cast<HideFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr HideFlags operator&(HideFlags a, HideFlags b) {
    return static_cast<HideFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr HideFlags operator~(HideFlags a) { return static_cast<HideFlags>(~static_cast<uint32_t>(a)); }
constexpr HideFlags& operator|=(HideFlags& a, HideFlags b) { return a = a | b; }
constexpr HideFlags& operator&=(HideFlags& a, HideFlags b) { return a = a & b; }
// True when every bit of `flag` is set in `flags`.
constexpr bool HasFlag(HideFlags flags, HideFlags flag) { return (flags & flag) == flag; }

}  // namespace vq
