#pragma once
// One entry of a LimitRenderDistance list: how far objects of one named layer are drawn.
// A plain record owned by the list that holds it.

#include <string>

struct LayerRenderLimitData {
    std::string LayerName;         // a layer's name as the physics layers name it
    float RenderDistance = 200.0f;  // [Units: m] 0 draws the layer up to the camera's far plane
};
