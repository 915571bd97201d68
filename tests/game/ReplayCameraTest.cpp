// The viewer's camera over a replay: its free and follow views draw the picture from elsewhere,
// while what the game counts as seen (which props wake by, and traffic decides on) stays what the
// recorded camera sees, frame for frame; back on the recorded camera, that one draws again.

#include <cstdlib>
#include <set>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "game/ReplayCamera.h"
#include "game/canvas_handler.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/GameSceneFixture.h"

namespace {

class ViewerCamera : public vqtest::GameSceneFixture {
protected:
    // What the game counted as seen over the next twelve frames: the car's cube map renders one
    // face a frame, so what is seen goes round in six.
    std::set<const vq::Renderer*> Seen() {
        std::set<const vq::Renderer*> out;
        for (int i = 0; i < 12; ++i) {
            Frame();
            for (const vq::Renderer* r : world().FindComponents<vq::Renderer>())
                if (r->IsVisible()) out.insert(r);
        }
        return out;
    }
    // The share of pixels that differ clearly (the water and the banners move from frame to frame).
    static double Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        if (a.size() != b.size() || a.empty()) return 1.0;
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(a[i + c]) - int(b[i + c])) > 24) {
                    ++n;
                    break;
                }
        return static_cast<double>(n) / static_cast<double>(a.size() / 4);
    }
    std::vector<uint8_t> Picture() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(rgba, w, h));
        return rgba;
    }
};

TEST_F(ViewerCamera, DrawsFromElsewhereWhileTheGameSeesWhatTheRecordedCameraSees) {
    auto* viewer = world().FindComponent<ReplayCamera>(true);
    ASSERT_NE(viewer, nullptr) << "every world has the viewer's camera, made with the scene";
    // A drive, the car standing: the recorded camera looks down the street from behind it.
    Frame();
    canvas_handler::instance->Play();
    RunFor(3.0);
    ASSERT_NE(canvas_handler::instance->Player.Get(), nullptr);
    canvas_handler::instance->Player->GetComponent<vq::CarController>()->SetEnabled(false);
    RunFor(1.0);
    // Game time stands still (the traffic too), so that what is seen stays the same frame to frame;
    // the viewer's camera runs on the frames' own time.
    world().SetTimeScale(0.0f);
    VQ_USE_GL_OR_SKIP(world(), 160, 90);
    Frame();
    Frame();
    const auto seen = Seen();
    const auto recordedPicture = Picture();
    ASSERT_FALSE(seen.empty());

    for (ReplayCamera::Mode mode : {ReplayCamera::Mode::Free, ReplayCamera::Mode::Follow}) {
        viewer->SetMode(mode);
        Frame();
        EXPECT_GT(Differing(Picture(), recordedPicture), 0.2) << ReplayCamera::ModeName(mode) << " draws its own view";
        EXPECT_EQ(Seen(), seen) << ReplayCamera::ModeName(mode) << ": the game sees what the recorded camera sees";
        EXPECT_FALSE(vq::Camera::Main(world()) == viewer->ViewCamera()) << "nor is it the main camera";
    }
    viewer->SetMode(ReplayCamera::Mode::Recorded);
    Frame();
    EXPECT_LT(Differing(Picture(), recordedPicture), 0.05) << "the recorded camera draws again";
}

TEST_F(ViewerCamera, TheViewersKeysFlyTheFreeCameraAndCChangesTheView) {
    auto* viewer = world().FindComponent<ReplayCamera>(true);
    ASSERT_NE(viewer, nullptr);
    viewer->SetKey(vq::Key::C, true);
    viewer->SetKey(vq::Key::C, false);
    EXPECT_EQ(viewer->GetMode(), ReplayCamera::Mode::Follow);
    viewer->NextMode();
    ASSERT_EQ(viewer->GetMode(), ReplayCamera::Mode::Free);
    Frame();
    const vq::Vec3 hover = viewer->ViewCamera()->transform().Position();
    const vq::Camera* recorded = vq::Camera::Main(world());
    ASSERT_NE(recorded, nullptr);
    EXPECT_NEAR(hover.y - recorded->transform().Position().y, viewer->FreeLift, 0.01f) << "it hovers over the recorded one";
    viewer->SetKey(vq::Key::W, true);
    RunFor(0.5);
    viewer->SetKey(vq::Key::W, false);
    const vq::Vec3 flown = viewer->ViewCamera()->transform().Position();
    EXPECT_NEAR(vq::Length(flown - hover), viewer->FlySpeed * 0.5f, viewer->FlySpeed * 0.1f) << "W flies it forward";
    RunFor(0.2);
    EXPECT_LT(vq::Length(viewer->ViewCamera()->transform().Position() - flown), 1e-3f) << "and it stays where it was flown";
}

}  // namespace
