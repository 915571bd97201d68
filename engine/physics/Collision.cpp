/*
 * Reads layer and tag from the other collider's object, or gives 0 and an empty string without
 * one.
 */
#include "engine/physics/Collision.h"

#include "engine/core/GameObject.h"

namespace vq {

int Collision::layer() const { return gameObject ? gameObject->Layer() : 0; }

const std::string& Collision::tag() const {
    static const std::string kNone;
    return gameObject ? gameObject->Tag() : kNone;
}

}  // namespace vq
