#include "content/PromoCanvas.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/AppFolders.h"
#include "engine/platform/Files.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "promo/JarLoader.h"
#include "promo/Xaro_Handler.h"
#include "promo/Xaro_Manager.h"

namespace content {

void BuildPromoCanvas(vq::World& world, vq::GameObject& canvasRoot) {
    Xaro_Manager* manager = world.FindComponent<Xaro_Manager>(true);
    if (!manager) manager = &world.CreateObject("Xaro_Manager", &canvasRoot.transform()).AddComponent<Xaro_Manager>();
    manager->BundleID = "com.Brenvik.Velqora";
    // The first three screens rotate their games from one fetch to the next.
    manager->isAd1 = manager->isAd2 = manager->isAd3 = true;

    const auto list = world.GetService<vq::AppFolders>().DataDir() / "installed_packages.txt";
    if (vq::files::Exists(list)) JarLoader::SetBridge(DesktopPackageLister::FromFile(list.string()));

    // The main set shows on the main menu, the backscreen set on the quit dialog (the screen the back
    // key brings up); a canvas without those screens keeps them on its root.
    vq::GameObject* menu = world.FindIncludingHidden("MainMenuPanel");
    vq::GameObject* quit = world.FindIncludingHidden("Quit_Panel");
    auto view = [&](const std::string& name, int bannerID, bool backscreen) {
        vq::GameObject* parent = backscreen ? quit : menu;
        auto& o = world.CreateObject(name, &(parent ? *parent : canvasRoot).transform());
        o.AddComponent<vq::RawImage>();
        auto& handler = o.AddComponent<Xaro_Handler>();
        handler.bannerID = bannerID;
        handler.backscreen_ad = backscreen;
        o.AddComponent<vq::Button>().AddBinding(handler, "FncBtnPress");
    };
    for (int n = 1; n <= 3; ++n) view("XaroBanner_Main" + std::to_string(n), n, false);
    for (int n = 1; n <= 3; ++n) view("XaroBanner_Backscreen" + std::to_string(n), n, true);
}

}  // namespace content
