#pragma once
// The advert screens of the canvas: the one-time consent screen (AdsPersonlize with its two option
// bars, the accept and decline texts and its four controls) and the cover the ad manager shows
// before a full-screen advert.
//
// The cover is the game flow's loading_advert_panel when the canvas has one, so that the back key is
// blocked while the advert is coming; otherwise a cover of its own is made under canvasRoot.

namespace vq {
class World;
class GameObject;
}

class AdsPersonlize;

namespace content {

// Call inside a scene build, after the game canvas and the ad manager exist. The screen starts shown
// so that its creation hook can decide whether it stays.
AdsPersonlize& BuildAdsCanvas(vq::World& world, vq::GameObject& canvasRoot);

}  // namespace content
