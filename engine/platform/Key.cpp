/*
 * Translates between Key values and their names through one table indexed by the enum's value.
 * KeyFromName searches it without regard to case and KeyName reads it directly, so the table's
 * order must match the enum's.
 */
#include "engine/platform/Key.h"

#include <array>

namespace vq {

namespace {

// In the enum's order; checked at compile time below.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "Escape", "Return", "Space", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
    "Up", "Down", "Left", "Right",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl", "Left Alt", "Right Alt",
};

// Checks the last name of each run (arrows, letters, digits, function keys, modifiers), so a name
// left out or added shifts one of them and fails the build.
constexpr bool NamesFollowTheEnum() {
    return kNames[static_cast<size_t>(Key::Right)] == "Right" && kNames[static_cast<size_t>(Key::Z)] == "Z" &&
           kNames[static_cast<size_t>(Key::Num9)] == "9" && kNames[static_cast<size_t>(Key::F12)] == "F12" &&
           kNames[static_cast<size_t>(Key::RightAlt)] == "Right Alt";
}
static_assert(NamesFollowTheEnum(), "kNames is out of step with enum Key");

constexpr char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both sides are folded because the table's names hold capitals themselves. Only A to Z fold,
// whatever the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

}  // namespace

// The whole name must match, so "shift" finds nothing while "left shift" does.
std::optional<Key> KeyFromName(std::string_view name) {
    for (size_t i = 0; i < kKeyCount; ++i)
        if (EqualNoCase(kNames[i], name)) return static_cast<Key>(i);
    return std::nullopt;
}

std::string_view KeyName(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < kKeyCount ? kNames[i] : std::string_view();
}

}  // namespace vq
