#pragma once
// The component classes a world knows by name, with their action tables. Every class is registered
// when its first component is added, so once a scene is built the world knows each class in it. A
// scene registers up front only the classes it makes later, from templates, so that a scripted press
// of one can be checked before the run starts.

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
        auto it = types_.find(std::string(name));
        return it == types_.end() ? nullptr : it->second;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& [n, _] : types_) out.push_back(n);
        return out;
    }

private:
    std::map<std::string, const ActionTable*> types_;
};

}  // namespace vq
