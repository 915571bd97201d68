#pragma once
// The component classes a world knows by name, with their action tables. Every class is registered
// when its first component is added, so once a scene is built the world knows each class in it. A
// scene registers up front only the classes it makes later, from templates, so that a scripted press
// of one can be checked before the run starts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ActionTable.h"

namespace vq {

class TypeRegistry {
public:
    template <class T>
    void Register() {
        if constexpr (requires { T::ActionList(); })
            Add(std::string(T::kTypeName), &T::ActionList());
        else
            Add(std::string(T::kTypeName), &ActionTable::Empty());
    }
    void Add(std::string name, const ActionTable* actions) { types_.emplace(std::move(name), actions); }
    // Null when no class of that name is known.
    const ActionTable* Find(std::string_view name) const {
        auto it = types_.find(name);
        return it == types_.end() ? nullptr : it->second;
    }
    // Adds the class of a new component unless it is known. Called for every component made, so
    // known classes are recognised by the address of their name (one per class) before any
    // comparing of names.
    void Note(std::string_view name, const ActionTable* actions) {
        // A template makes the same few classes over and over: those are found in one compare.
        const char*& recent = recent_[(reinterpret_cast<std::uintptr_t>(name.data()) >> 4) % recent_.size()];
        if (recent == name.data()) return;
        recent = name.data();
        auto at = std::lower_bound(seen_.begin(), seen_.end(), name.data());
        if (at != seen_.end() && *at == name.data()) return;
        seen_.insert(at, name.data());
        if (!Find(name)) Add(std::string(name), actions);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& [n, _] : types_) out.push_back(n);
        return out;
    }

private:
    std::map<std::string, const ActionTable*, std::less<>> types_;
    std::vector<const char*> seen_;  // sorted
    std::array<const char*, 32> recent_{};  // names of seen_ lately noted, by their address
};

}  // namespace vq
