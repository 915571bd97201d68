#pragma once
// A component class's public operations by name. The one table serves timed calls, UI buttons,
// animation events and the headless runner's scripted presses, so an action is reachable the same way
// from everywhere.
//
// Usage:
//   class Door : public vq::Component {
//       VQ_COMPONENT(Door)
//       VQ_ACTIONS()
//   public:
//       void Open();
//   };
//   const vq::ActionTable& Door::ActionList() {
//       static const auto table = vq::ActionTable::For<Door>({{"Open", &Door::Open}});
//       return table;
//   }

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

class Component;

class ActionTable {
public:
    using Fn = std::function<void(Component&)>;
    struct Entry {
        std::string name;
        Fn fn;
    };

    ActionTable() = default;

    template <class T>
    static ActionTable For(std::initializer_list<std::pair<std::string_view, void (T::*)()>> list,
                           const ActionTable* inherited = nullptr) {
        ActionTable t;
        if (inherited) t.entries_ = inherited->entries_;
        // A plain copy, not a structured binding: clang before 16 (the fuzz build) cannot capture those.
        for (const auto& entry : list) {
            auto member = entry.second;
            t.entries_.push_back({std::string(entry.first), [member](Component& c) {
                                      (static_cast<T&>(c).*member)();
                                  }});
        }
        return t;
    }

    // Null when the class has no action of that name.
    const Fn* Find(std::string_view name) const {
        for (const auto& e : entries_)
            if (e.name == name) return &e.fn;
        return nullptr;
    }
    const std::vector<Entry>& Entries() const { return entries_; }

    static const ActionTable& Empty() {
        static const ActionTable empty;
        return empty;
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace vq

// Declares the class's type name (the name scenes, traces and scripted presses use) and the
// frame, creation and enable hooks it implements.
#define VQ_COMPONENT(Type)                                                       \
public:                                                                          \
    static constexpr std::string_view kTypeName = #Type;                         \
    std::string_view TypeName() const override { return kTypeName; }             \
    uint8_t Hooks() const override { return vq::Component::HooksOf<Type>(); }    \
    uint8_t LifeHooks() const override { return vq::Component::LifeHooksOf<Type>(); } \
                                                                                 \
private:                                                                         \
    friend class vq::Component;

// Declares the class's action table; define Type::ActionList() in the source file.
#define VQ_ACTIONS()                                                              \
public:                                                                           \
    static const vq::ActionTable& ActionList();                                   \
    const vq::ActionTable& Actions() const override { return ActionList(); }     \
                                                                                  \
private:
