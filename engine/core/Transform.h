#pragma once
// Where a scene object is: a parent, a local position, rotation and scale. World values (the
// matrix, its inverse, the rotation and the lossy scale) are worked out from the parent chain when
// first asked for and kept until a local value of this transform or of a parent changes: a change
// marks the transform and everything below it dirty, and the next read works them out again, with
// the same arithmetic as a walk up the chain would do, so a cached value equals a fresh one bit for
// bit. Version() tells a cache of its own (a renderer's world box, a collider's placement) whether
// the world pose may have moved since it last looked.
// Units: metres and degrees.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/SlabPool.h"
#include "engine/math/Math.h"

namespace vq {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    // --- local ---
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        MarkDirty();
    }
    Quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quat q) {
        localRotation_ = glm::normalize(q);
        MarkDirty();
    }
    Vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(Vec3 degrees) {
        localRotation_ = Euler(degrees);
        MarkDirty();
    }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        MarkDirty();
    }

    // --- world ---
    Vec3 Position() const;
    void SetPosition(Vec3 p);
    Quat Rotation() const;
    void SetRotation(Quat q);
    Vec3 EulerAnglesWorld() const { return EulerAngles(Rotation()); }
    void SetEulerAnglesWorld(Vec3 degrees) { SetRotation(Euler(degrees)); }
    void SetPositionAndRotation(Vec3 p, Quat q);
    Vec3 LossyScale() const;

    Vec3 Forward() const { return Rotation() * axis::Forward; }
    Vec3 Up() const { return Rotation() * axis::Up; }
    Vec3 Right() const { return Rotation() * axis::Right; }

    const Mat4& LocalToWorld() const {
        Refresh();
        return world_;
    }
    const Mat4& WorldToLocal() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(Rotation()) * world; }

    void Translate(Vec3 worldDelta) { SetPosition(Position() + worldDelta); }
    // Rotates by Euler degrees about the object's own axes.
    void Rotate(Vec3 localDegrees) { SetLocalRotation(localRotation_ * Euler(localDegrees)); }
    void LookAt(Vec3 worldTarget, Vec3 up = axis::Up);

    // --- hierarchy ---
    Transform* Parent() const { return parent_; }
    // Keeps the world pose when worldPositionStays, else keeps the local values. A parent that is
    // this transform or one of its descendants is refused (logged) and nothing changes.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(children_.size()); }
    // [index: 0 <= index < ChildCount()] null outside that range.
    Transform* Child(int index) const {
        return index >= 0 && index < ChildCount() ? children_[static_cast<size_t>(index)] : nullptr;
    }
    Transform* FindChild(std::string_view name) const;  // direct children only
    int SiblingIndex() const;
    Transform& Root();
    bool IsChildOf(const Transform& other) const;  // true for itself too

    // Changes (grows) whenever the world pose or scale may have changed since it was last read: a
    // local value of this transform or of a parent was set, or the parent changed. Never 0.
    uint64_t Version() const {
        Refresh();
        return version_;
    }

private:
    friend class GameObject;
    friend class World;
    // Marks this transform and everything below it as needing new world values. A dirty transform
    // has only dirty transforms below it, so the walk stops at the first one already marked; and it
    // does not go down at all while no child has been made clean since it last went (a moved car's
    // wheels and lamps, which nobody asks between two moves, each cost a cache miss to look at).
    void MarkDirty() {
        if (dirty_) return;
        dirty_ = true;
        if (!cleanChild_) return;
        cleanChild_ = false;
        for (Transform* c : children_) c->MarkDirty();
    }
    void Refresh() const {
        if (dirty_) Recompute();
    }
    void Recompute() const;
    // Most parents have a few children: room for four at the first saves regrowing the list.
    void AddChild(Transform& child) {
        if (children_.empty()) children_.reserve(4);
        children_.push_back(&child);
        cleanChild_ = true;  // (it may come clean)
    }

    // What setting a pose reads and writes comes first (the flags beside the local pose): a moved
    // car's transform is then one or two cache lines to fetch, not four.
    GameObject& owner_;
    Transform* parent_ = nullptr;
    mutable uint64_t version_ = 0;
    mutable bool dirty_ = true;
    mutable bool inverseValid_ = false;
    mutable bool cleanChild_ = false;  // a child may have been made clean since the last MarkDirty
    std::vector<Transform*, PoolAllocator<Transform*>> children_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1.0f};
    // The world values, valid while !dirty_; the inverse only while inverseValid_ too.
    mutable Mat4 world_{1.0f};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1.0f};
    // Kept apart, made at the first ask: most transforms are never asked, and a scene object is
    // written whole when it is made (a car makes some thirty at once).
    mutable std::unique_ptr<Mat4> inverse_;
};

}  // namespace vq
