#pragma once
// The scene's cross-promotion: the settings of the promotion manager and the banner views on the
// canvas (three main banners, one per screen of the feed, and three backscreen banners).

namespace vq {
class World;
class GameObject;
}  // namespace vq

namespace content {

// Inside one scene build. Uses the scene's Xaro_Manager when there is one, else adds it under the
// canvas. On the desktop, a file "installed_packages.txt" in the app data folder (one package name a
// line) stands in for the device's list of installed games.
void BuildPromoCanvas(vq::World& world, vq::GameObject& canvasRoot);

}  // namespace content
