// The player's car on a flat road: motor, drift feed, reset, water, camera views and controls.

#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/platform/Device.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarControls.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarEvents.h"
#include "tests/physics/PhysicsScene.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/StandardServices.h"

namespace {

using vq::CarController;
using vq::Vec3;

// Stands in for the game flow: holds the two drift values and counts water entries.
struct Receiver : vq::CarEventReceiver {
    bool candrift = false;
    float driftAmount = 0.0f;
    int dropped = 0;
    // Stores both arguments unchecked; the tests read the fields directly after a frame.
    void SetDrift(bool drifting, float amount) override {
        candrift = drifting;
        driftAmount = amount;
    }
    // Returns what the last SetDrift stored, so a caller that adds to the amount carries on from
    // there.
    float DriftAmount() const override { return driftAmount; }
    // A count, not a flag, so that a second report of the same fall would show.
    void DroppedIntoWater() override { ++dropped; }
};

// Puts a car on wide flat ground with a recording receiver for its events. Members are initialised
// before the constructor body runs, so the receiver and the services exist before any car is made.
class Car : public vqtest::PhysicsScene {
protected:
    Car() {
        AddGround(2000.0f, 40);
        vq::CarEvents::Of(world()).SetReceiver(&receiver);
    }

    // Sets the pose and the tag before BuildCar works on the object, all within one scene build.
    // driftX is the amount a drifting step has to add, which the handbrake test checks with the
    // default 2.5.
    CarController& MakeCar(Vec3 at, vq::Quat rotation = vq::Quat(1, 0, 0, 0), float driftX = 2.5f) {
        vq::CarTuning tuning;
        tuning.driftX = driftX;
        world().BeginBuild();
        auto& root = world().CreateObject("PlayerCar");
        root.transform().SetPositionAndRotation(at, rotation);
        root.SetTag("Player");
        CarController& car = vq::BuildCar(root, tuning);
        world().EndBuild();
        return car;
    }
    // Drives until the car reaches the speed or the time runs out.
    void DriveTo(CarController& car, float kmh, double maxSeconds) {
        // The throttle stays at full after the return, and tests that go on with RunFor count on
        // that. The return does not tell whether the speed was reached, so callers check it
        // themselves.
        car.SetInputs(1.0f, 0.0f, false);
        const double end = world().time().Now() + maxSeconds;
        while (car.SpeedKmh() < kmh && world().time().Now() < end) Frame();
    }
    // A wheel off the ground has no hit and counts as no slip. The value is signed, so callers
    // compare its fabs.
    static float RearRightSlip(CarController& car) {
        vq::WheelHit hit;
        return car.RearRight->GetGroundHit(hit) ? hit.sidewaysSlip : 0.0f;
    }

    Receiver receiver;
    // The game's other services: the car rumbles the pad, reads the keys and plays its sounds.
    vqtest::TempFolder folder;
    // Has to stay below folder: members are initialised in the order they are declared, and this
    // one needs the folder's path.
    content::GameServices services = vqtest::InstallStandardServices(world(), folder.path());
};

TEST_F(Car, FullThrottlePassesTwentyAndAKilledEngineGivesNoTorque) {
    CarController& car = MakeCar({0, 0.5f, 0});
    RunFor(1.0);  // settle on the springs
    EXPECT_LT(car.SpeedKmh(), 1.0f);
    DriveTo(car, 25.0f, 8.0);
    EXPECT_GT(car.SpeedKmh(), 20.0f);
    EXPECT_GT(car.transform().Position().z, 5.0f) << "forward is +z";
    EXPECT_GT(car.RearRight->MotorTorque(), 0.0f);

    car.KillEngine();
    // No frame has run since KillEngine, so the call itself must have cleared the wheel's torque;
    // the checks after 2 s show that the held throttle does not bring it back.
    EXPECT_EQ(car.RearRight->MotorTorque(), 0.0f);
    const float before = car.SpeedKmh();
    RunFor(2.0);  // throttle still held
    EXPECT_EQ(car.RearLeft->MotorTorque(), 0.0f);
    EXPECT_EQ(car.RearRight->MotorTorque(), 0.0f);
    EXPECT_LT(car.SpeedKmh(), before);

    car.StartEngine();
    // The throttle was never released, so StartEngine alone must bring the torque back without a
    // new SetInputs.
    RunFor(1.0);
    EXPECT_GT(car.RearRight->MotorTorque(), 0.0f);
}

TEST_F(Car, HandbrakeTurnFeedsTheDriftAmountStepByStep) {
    CarController& car = MakeCar({0, 0.5f, 0});
    RunFor(0.5);
    DriveTo(car, 60.0f, 20.0);
    ASSERT_GT(car.SpeedKmh(), 55.0f);
    EXPECT_LT(std::fabs(RearRightSlip(car)), 0.05f) << "straight driving barely slips";
    EXPECT_EQ(receiver.driftAmount, 0.0f);
    EXPECT_FALSE(receiver.candrift);

    // One physics step per frame, so each frame must add driftX or drop the amount to 0.
    car.SetInputs(0.0f, 1.0f, true);
    float maxSlip = 0.0f, previous = receiver.driftAmount;
    int driftingSteps = 0, drops = 0;
    for (int i = 0; i < 150; ++i) {
        Frame();
        maxSlip = std::max(maxSlip, std::fabs(RearRightSlip(car)));
        if (receiver.candrift) {
            // While drifting, the amount climbs by exactly one step per frame: 2.5, 5, 7.5 and so
            // on.
            EXPECT_FLOAT_EQ(receiver.driftAmount, previous + 2.5f);
            ++driftingSteps;
        } else {
            EXPECT_EQ(receiver.driftAmount, 0.0f);
            // Counts only a fall from a positive amount, so frames that stay at 0 are not drops.
            if (previous > 0.0f) ++drops;
        }
        previous = receiver.driftAmount;
    }
    EXPECT_GT(maxSlip, 0.35f);
    EXPECT_GT(driftingSteps, 5);
    // The turn ends with the car slow or stopped: the first step without slip drops it to 0.
    EXPECT_GE(drops, 1);
    EXPECT_EQ(receiver.driftAmount, 0.0f);
}

TEST_F(Car, NoReceiverMeansTheFeedIsSkipped) {
    // Detached before the car is built, so nothing may reach the fixture's receiver and its fields
    // keep their initial values. The second of driving must also get by with no receiver at all.
    vq::CarEvents::Of(world()).SetReceiver(nullptr);
    CarController& car = MakeCar({0, 0.5f, 0});
    car.SetInputs(1.0f, 0.0f, false);
    RunFor(1.0);
    EXPECT_EQ(receiver.driftAmount, 0.0f);
    EXPECT_FALSE(receiver.candrift);
}

TEST_F(Car, ResetTurnsACarOnItsRoofUprightHigherAndTurned) {
    // The 180 degrees turn the car over, so it falls from 3 m onto its roof; the 30 degrees give
    // it a heading other than 0 for the reset to work from.
    CarController& car = MakeCar({0, 3.0f, 0}, vq::Euler(0, 30, 180));
    RunFor(3.0);  // lands on its roof
    ASSERT_LT(car.transform().Up().y, -0.9f) << "the car should lie on its roof";
    EXPECT_GT(car.Damage(), 0.0f) << "landing on the roof dents it";

    // Copies from before the reset, because ResetCar changes the pose and starts the repair.
    const float dented = car.Damage();
    const Vec3 before = car.transform().Position();
    const float heading = car.transform().EulerAnglesWorld().y;
    car.ResetCar();
    // No frame runs between the reset and these checks, so the car must have moved at once and
    // gravity has not yet pulled it down.
    EXPECT_NEAR(car.transform().Position().y, before.y + 3.0f, 1e-4f);
    EXPECT_NEAR(car.transform().Position().x, before.x, 1e-4f);
    // Measures the angle between the two rotations, which avoids comparing Euler angles that can
    // wrap round. The target is level, with the old heading plus 10 degrees.
    EXPECT_NEAR(vq::Angle(car.transform().Rotation(), vq::Euler(0, heading + 10.0f, 0)), 0.0f, 0.01f);
    EXPECT_TRUE(car.Repairing());

    RunFor(4.0);
    EXPECT_GT(car.transform().Up().y, 0.95f) << "it lands on its wheels";
    EXPECT_LT(car.Damage(), dented) << "the repair outweighs the bump of landing";
}

TEST_F(Car, WaterTriggerRaisesDragAndTellsTheGameOnce) {
    CarController& car = MakeCar({0, 0.5f, 0});
    auto& water = AddTrigger("Sea", {0, 0.5f, 30}, {40, 4, 10});
    // The tag is what makes this trigger count as water. The untagged one stands nearer the start,
    // so the car passes it first and it must not add to the count.
    water.SetTag("Respawn");
    AddTrigger("Pad", {0, 0.5f, 12}, {40, 4, 2});  // untagged: ignored
    DriveTo(car, 200.0f, 6.0);
    // Exactly 1 shows both that the car got to the water and that staying in it is not reported
    // again.
    EXPECT_EQ(receiver.dropped, 1);
    EXPECT_FLOAT_EQ(car.Body()->Drag(), 10.0f);
}

class CarWithServices : public Car {
protected:
    // The base class is complete when this initialiser runs, so its services are already
    // installed.
    vq::PlatformServices* platform = &services.platform;
};

TEST_F(CarWithServices, CameraViewsCycleAndSetTheMusicVolume) {
    CarController& car = MakeCar({0, 0.5f, 0});
    auto& camObj = world().CreateObject("MainCamera");
    auto& cam = camObj.AddComponent<vq::CarCamera>();
    auto& music = world().CreateObject("Music").AddComponent<vq::AudioSource>();
    music.SetVolume(0.3f);
    cam.Music = &music;
    cam.Follow(&car.gameObject());
    Frame();

    using View = vq::CarCamera::View;
    struct Step {
        View view;
        // Compared only for the hood and cinematic views; the other two check for an unchanged
        // volume instead.
        float music;
    } steps[] = {{View::Hood, 0.6f}, {View::Cinematic, 0.3f}, {View::Top, 0.3f}, {View::Chase, 0.3f}};
    // No view is expected to set 0.9. A later 0.6 or 0.3 must therefore come from NextView, and a
    // remaining 0.9 means that the view did not touch the volume.
    music.SetVolume(0.9f);
    // Four steps end in the chase view, which the position checks after the loop need.
    for (const auto& s : steps) {
        cam.NextView();
        EXPECT_EQ(cam.CurrentView(), s.view);
        if (s.view == View::Hood || s.view == View::Cinematic) {
            EXPECT_FLOAT_EQ(music.Volume(), s.music);
        }
        music.SetVolume(0.9f);
        if (s.view == View::Top || s.view == View::Chase) {
            // Runs a frame so that a volume change made during the camera's update would be caught
            // too.
            Frame();
            EXPECT_FLOAT_EQ(music.Volume(), 0.9f) << "top and chase leave the music alone";
        }
    }

    // Chase: behind the car (-z) and above it.
    RunFor(0.5);
    EXPECT_LT(camObj.transform().Position().z, car.transform().Position().z - 3.0f);
    EXPECT_GT(camObj.transform().Position().y, car.transform().Position().y + 1.0f);

    cam.SetEnabled(false);
    const Vec3 frozen = camObj.transform().Position();
    // The car drives off while the camera is disabled, so the frame after enabling it again has a
    // clear distance to catch up.
    DriveTo(car, 30.0f, 5.0);
    EXPECT_EQ(camObj.transform().Position(), frozen) << "a disabled camera stays put";
    cam.SetEnabled(true);
    Frame();
    EXPECT_NE(camObj.transform().Position(), frozen);
}

TEST_F(CarWithServices, KeyboardAndOnScreenControlsDriveTheCar) {
    CarController& car = MakeCar({0, 0.5f, 0});
    auto& controls = world().CreateObject("Canvas").AddComponent<vq::CarControls>();
    controls.TakeCar(&car);
    Frame();

    struct Case {
        vq::Key key;
        float throttle, steer;
        bool handbrake;
    } cases[] = {{vq::Key::W, 1, 0, false},  {vq::Key::Up, 1, 0, false},   {vq::Key::S, -1, 0, false},
                 {vq::Key::A, 0, -1, false}, {vq::Key::Right, 0, 1, false}, {vq::Key::Space, 0, 0, true}};
    for (const auto& c : cases) {
        // Input reaches the car during a frame, so the press needs one before the checks. The
        // release gets its own frame too, or this key would still act in the next case, where the
        // zeros are checked as well.
        platform->input.Press(c.key);
        Frame();
        EXPECT_EQ(car.Throttle(), c.throttle) << vq::KeyName(c.key);
        EXPECT_EQ(car.Steer(), c.steer) << vq::KeyName(c.key);
        EXPECT_EQ(car.Handbrake(), c.handbrake) << vq::KeyName(c.key);
        platform->input.Release(c.key);
        Frame();
    }
    EXPECT_EQ(car.Throttle(), 0.0f);

    // Gas and left are held together until their Up calls, so one frame must deliver both.
    controls.Invoke("GasDown");
    controls.Invoke("LeftDown");
    Frame();
    EXPECT_EQ(car.Throttle(), 1.0f);
    EXPECT_EQ(car.Steer(), -1.0f);
    controls.Invoke("GasUp");
    controls.Invoke("LeftUp");
    Frame();
    EXPECT_EQ(car.Throttle(), 0.0f);
    EXPECT_EQ(car.Steer(), 0.0f);

    controls.TakeCar(nullptr);
    // The throttle was just seen at 0, so any other value after this press would come from
    // controls that still hold the car.
    platform->input.Press(vq::Key::W);
    Frame();
    EXPECT_EQ(car.Throttle(), 0.0f) << "let go of the car: it gets no more input";
}

TEST_F(CarWithServices, SchemeComesFromThePreferenceAndTiltFallsBackOnce) {
    // Written before the component exists, so that its start finds it. 2 selects the wheel; the
    // calls below store 1 for tilt and 0 for buttons.
    platform->preferences.SetInt("ControlsType", 2);
    auto& controls = world().CreateObject("Canvas").AddComponent<vq::CarControls>();
    Frame();
    EXPECT_EQ(controls.CurrentScheme(), vq::CarControls::Scheme::Wheel);

    controls.Invoke("UseTilt");
    // The repeated call must not write the fallback line again, which the count of 1 checks.
    controls.Invoke("UseTilt");
    EXPECT_EQ(platform->preferences.GetInt("ControlsType", -1), 1);
    EXPECT_EQ(controls.CurrentScheme(), vq::CarControls::Scheme::Tilt);
    int fallbackLines = 0;
    // The comparison is true, and so adds 1, for each line that contains the phrase.
    for (const auto& l : logged().Lines()) fallbackLines += l.text.find("Tilt steering") != std::string::npos;
    EXPECT_EQ(fallbackLines, 1);

    controls.Invoke("UseButtons");
    EXPECT_EQ(platform->preferences.GetInt("ControlsType", -1), 0);
}

}  // namespace
