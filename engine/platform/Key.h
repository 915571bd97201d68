#pragma once
// The keys the game reads, and their names. Names are the ones the window layer's key names use
// ("Escape", "Return", "A", "0", "F1", "Left Shift", ...), matched without regard to case, so that
// scripts, bindings and the trace all speak the same words.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vq {

enum class Key : uint8_t {
    Escape, Return, Space, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    Up, Down, Left, Right,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Count  // not a key: the number of keys
};

inline constexpr size_t kKeyCount = static_cast<size_t>(Key::Count);

// The key with that name, any case ("left shift" finds LeftShift); nullopt for an unknown name.
std::optional<Key> KeyFromName(std::string_view name);

// The key's name as the window layer spells it; empty for Key::Count and values outside the enum.
std::string_view KeyName(Key key);

}  // namespace vq
