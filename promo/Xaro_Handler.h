#pragma once
// Xaro_Handler: one promotion banner of the user interface. It shows the texture of banner bannerID
// of the main or the backscreen set of Xaro_Manager in the RawImage on its own object, stays
// invisible until that texture exists, reloads it whenever its set has been fetched again, and opens
// the banner's store link when its button runs FncBtnPress.
//
// A bannerID outside its set, or a main screen with nothing to show, keeps the view hidden. Only
// http, https and store ("market") links are opened; anything else is refused with an error line.

#include "engine/core/Component.h"

namespace vq {
class RawImage;
}

class Xaro_Handler : public vq::Component {
    VQ_COMPONENT(Xaro_Handler)
    VQ_ACTIONS()
public:
    int bannerID = 0;            // 1-based banner number in its set (for the main set, the screen)
    bool backscreen_ad = false;  // show the backscreen set instead of the main set

    void FncBtnPress();

    bool TextureSet() const { return textureSet_; }

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

private:
    void LoadTexture();
    bool SetReady() const;
    float SetLastUpdated() const;

    bool textureSet_ = false;
    float LastUpdated = 0;
    vq::RawImage* TextureXaro = nullptr;
};
