#include "engine/core/Transform.h"

#include <algorithm>
#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

void Transform::Recompute() const {
    // The same products, in the same order, as a walk up the parent chain: parent first.
    const Mat4 local = TRS(localPosition_, localRotation_, localScale_);
    if (parent_) {
        parent_->Refresh();
        parent_->cleanChild_ = true;
        world_ = parent_->world_ * local;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    inverseValid_ = false;
    dirty_ = false;
    ++version_;
}

Vec3 Transform::LocalEulerAngles() const {
    // Most transforms keep the rotation they were made with (a car's wheel mounts, asked for theirs
    // as each car is set up): its angles are worked out once. Compared bit for bit, so a rotation
    // with a negative zero still takes the long way and gets the angles it always got.
    static const Quat kUnturned(1.0f, 0.0f, 0.0f, 0.0f);
    static const Vec3 kUnturnedAngles = EulerAngles(kUnturned);
    if (std::memcmp(&localRotation_, &kUnturned, sizeof(Quat)) == 0) return kUnturnedAngles;
    return EulerAngles(localRotation_);
}

Vec3 Transform::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    MarkDirty();
}

Quat Transform::Rotation() const {
    // A top-level transform's rotation is its own: asking for it need not build its world matrix
    // (a car turned every frame would build it every frame, to read one part of it).
    if (!parent_) return localRotation_;
    Refresh();
    return worldRotation_;
}

void Transform::SetRotation(Quat q) {
    q = glm::normalize(q);
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * q) : q;
    MarkDirty();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::LossyScale() const {
    Refresh();
    return worldScale_;
}

const Mat4& Transform::WorldToLocal() const {
    Refresh();
    if (!inverseValid_) {
        if (!inverse_) inverse_ = std::make_unique<Mat4>();
        *inverse_ = glm::inverse(world_);
        inverseValid_ = true;
    }
    return *inverse_;
}

Vec3 Transform::TransformPoint(Vec3 local) const { return MultiplyPoint3x4(LocalToWorld(), local); }

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    return MultiplyPoint3x4(WorldToLocal(), world);
}

void Transform::LookAt(Vec3 target, Vec3 up) {
    const Vec3 d = target - Position();
    if (glm::dot(d, d) < 1e-12f) return;
    SetRotation(LookRotation(d, up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) {
        owner_.world().log().Error("SetParent refused: \"" + parent->gameObject().Name() +
                                   "\" is \"" + owner_.Name() + "\" or one of its children");
        return;
    }
    const Vec3 wp = Position();
    const Quat wr = Rotation();
    const Vec3 ws = LossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->AddChild(*this);
    MarkDirty();
    owner_.world().HierarchyChanged();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        const Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1.0f);
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z);
        MarkDirty();
    }
    owner_.RefreshHierarchyActive();
}


Transform* Transform::FindChild(std::string_view name) const {
    for (Transform* c : children_)
        if (c->gameObject().Name() == name) return c;
    return nullptr;
}

int Transform::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

}  // namespace vq
