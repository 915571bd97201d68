// Captured sound (the loopback output on simulated time): the engine's pitch follows its speed,
// sliding tyres squeal and gripping ones do not, the right channel hears what is on the right,
// one-shots and music are heard, and the sound setting off captures silence.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/HeadlessRunner.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/EngineSynth.h"
#include "engine/audio/MidiSequence.h"
#include "engine/audio/MusicSynth.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/audio/WavFile.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarEngine.h"
#include "engine/vehicle/CarSounds.h"
#include "tests/audio/Spectrum.h"
#include "tests/physics/PhysicsScene.h"
#include "tests/platform/TempFolder.h"

namespace {

using vq::Vec3;
using namespace vqtest;

// Samples per second of the output and of the test tones. Window bounds are written as parts of
// it: kRate / 10 is 0.1 s of one channel.
constexpr int kRate = 44100;

// A world with physics, media, a loopback output and a camera that carries the listener.
class Capture : public PhysicsScene {
protected:
    // If the output cannot be opened, the failure is recorded and output stays null; Step then
    // runs the world without capturing. Music is off unless a subclass asks for it, so most tests
    // need no soundfont.
    explicit Capture(bool music = false) : PhysicsScene(1.0f / 60.0f) {
        vq::InstallMedia(world());
        vq::AudioOutputConfig config;
        config.sampleRate = kRate;
        config.music = music;
        auto opened = vq::OpenAlOutput::OpenLoopback(config);
        EXPECT_TRUE(opened) << opened.ErrorText();
        if (opened) output = std::move(opened).Value();
        camera = &world().CreateObject("MainCamera");
        camera->SetTag("MainCamera");
        camera->AddComponent<vq::Camera>();
    }
    // One frame of the world and its sound.
    void Step() {
        Frame();
        // RenderFrame appends to stereo, two interleaved floats per frame. Tests that want only
        // the newest sound must clear it first; those that keep frame indices must not.
        if (output) output->RenderFrame(world(), FrameTime(), stereo);
    }
    void StepFor(double seconds) {
        // Rounding keeps the step count right when the division lands just under a whole number:
        // 0.3 s at 1/60 s per frame is 18 steps, where truncation could give 17.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / FrameTime())); i < n; ++i) Step();
    }
    size_t FramesCaptured() const { return stereo.size() / 2; }

    std::unique_ptr<vq::OpenAlOutput> output;
    vq::GameObject* camera = nullptr;
    std::vector<float> stereo;
};

// The player's car with its engine and tyre sounds, the listener riding behind it.
class CarCapture : public Capture {
protected:
    // The camera becomes a child of the car and then gets its local offset, so the listener stays
    // 2 m above and 6 m behind the car's origin however far it drives. Distance and relative
    // motion therefore do not blur what the tests measure.
    CarCapture() {
        AddGround(3000.0f, 60);
        world().BeginBuild();
        auto& root = world().CreateObject("PlayerCar");
        root.transform().SetPosition({0, 0.5f, -1200});
        vq::CarTuning tuning;
        car = &vq::BuildCar(root, tuning);
        root.AddComponent<vq::CarSounds>();
        world().EndBuild();
        camera->transform().SetParent(&root.transform(), false);
        camera->transform().SetLocalPosition({0, 2.0f, -6.0f});
        engine = root.GetComponent<vq::CarEngine>();
    }
    vq::CarController* car = nullptr;
    vq::CarEngine* engine = nullptr;
};

// The test notes the engine speed for each captured sample, cuts the sound into windows, and
// compares the strongest frequency of each steady window with the firing frequency at its mean
// speed.
TEST_F(CarCapture, TheStrongestLowPeakFollowsTheEngineSpeed) {
    StepFor(1.0);  // settle, idle
    std::vector<float> rpmAt;  // the engine speed of each captured sample
    auto record = [&](double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / FrameTime())); i < n; ++i) {
            Step();
            // resize fills only the newly added entries, so samples from earlier frames keep the
            // speed they were rendered at.
            rpmAt.resize(FramesCaptured(), engine->Rpm());
        }
    };
    // This covers the settling second, so that index i in rpmAt and in mono means the same sample.
    rpmAt.resize(FramesCaptured(), engine->Rpm());
    car->SetInputs(1.0f, 0.0f, false);
    record(9.0);  // full throttle up through the gears
    car->SetInputs(0.0f, 0.0f, false);
    record(2.0);  // off load, coasting

    const std::vector<float> mono = Mono(stereo);
    const size_t n = 8192;
    int checked = 0;
    // Windows begin after the first second and overlap by half. At 8192 samples each lasts about
    // 0.19 s and tells frequencies apart in steps of about 5.4 Hz.
    for (size_t at = kRate; at + n <= mono.size(); at += n / 2) {
        float lo = 1e9f, hi = 0, sum = 0;
        for (size_t i = at; i < at + n; ++i) {
            lo = std::min(lo, rpmAt[i]);
            hi = std::max(hi, rpmAt[i]);
            sum += rpmAt[i];
        }
        const float rpm = sum / static_cast<float>(n);
        // A window with a mean of 3000 rpm may span at most 120 rpm; a gear change within it would
        // smear the peak. The limits of 35 and 480 Hz lie inside the 30 to 500 Hz searched below,
        // so the expected peak is not at the edge of the search.
        const double firing = vq::EngineSynth::FiringHz(rpm, 4);
        // Only windows where the engine speed holds still enough to have one pitch.
        if (hi - lo > 0.04f * rpm || firing < 35 || firing > 480) continue;
        const double peak = PeakHz(PowerSpectrum(mono, at, n), kRate, n, 30, 500);
        EXPECT_NEAR(peak, firing, 0.05 * firing) << "at " << static_cast<double>(at) / kRate << " s, " << rpm << " rpm";
        ++checked;
    }
    // Unsteady windows are skipped without a failure, so this count keeps the test from passing
    // with nothing compared.
    EXPECT_GE(checked, 10) << "too few steady stretches to judge";
    EXPECT_GE(engine->Gear(), 3) << "the run went up through the gears";
}

// Frame indices taken while driving mark a gripping and a sliding stretch. The recording is never
// cleared, so the same indices hold in the mono mix made at the end.
TEST_F(CarCapture, SlidingTyresSquealTwentyDecibelsOverGripping) {
    car->SetInputs(0.8f, 0.0f, false);
    StepFor(7.0);
    ASSERT_GT(car->SpeedKmh(), 35.0f);
    // Gripping: a steady straight line.
    const size_t gripFrom = FramesCaptured();
    StepFor(1.0);
    const size_t gripTo = FramesCaptured();

    vq::WheelHit hit;
    ASSERT_TRUE(car->RearLeft->GetGroundHit(hit));
    // The slip at which the sideways friction curve peaks divides the two states: below it the
    // tyre counts as gripping, and past 1.5 times it as sliding.
    const float peakSlip = car->RearLeft->SidewaysFriction().extremumSlip;
    EXPECT_LT(std::fabs(hit.sidewaysSlip), peakSlip);

    // Sliding: full lock and the handbrake; keep the windows where the rear is past the peak.
    car->SetInputs(0.3f, 1.0f, true);
    // Each entry holds the first frame of a step and the one past its last. Steps in which the
    // tyre is off the ground or slips too little add none.
    std::vector<std::pair<size_t, size_t>> sliding;
    for (int i = 0; i < 90; ++i) {
        const size_t from = FramesCaptured();
        Step();
        if (car->RearLeft->GetGroundHit(hit) && std::fabs(hit.sidewaysSlip) > peakSlip * 1.5f)
            sliding.emplace_back(from, FramesCaptured());
    }
    // Besides proving the slide, at least 20 entries keep the index 12 used below in range. Twelve
    // steps of 1/60 s are the 0.2 s being skipped.
    ASSERT_GE(sliding.size(), 20u) << "the car did not slide";

    const std::vector<float> mono = Mono(stereo);
    const size_t n = 2048;
    // Gives the mean energy between 1 and 5 kHz per window of 2048 samples, about 46 ms. Averaging
    // makes stretches of different lengths comparable. A remainder shorter than a window is
    // dropped, and a stretch without one full window gives 0.
    auto bandPerWindow = [&](size_t from, size_t to) {
        double e = 0;
        int windows = 0;
        for (size_t at = from; at + n <= to; at += n, ++windows) e += BandEnergy(PowerSpectrum(mono, at, n), kRate, n, 1000, 5000);
        return windows ? e / windows : 0.0;
    };
    const double grip = bandPerWindow(gripFrom, gripTo);
    // The sliding stretch, skipping its first 0.2 s (the squeal swells in).
    const double slide = bandPerWindow(sliding[12].first, sliding.back().second);
    // The small floor keeps the division defined if the gripping stretch has no energy in the
    // band.
    EXPECT_GE(Db(slide / std::max(grip, 1e-20)), 20.0) << "grip " << grip << " slide " << slide;
}

class Positional : public Capture {};

TEST_F(Positional, TheSideASourceIsOnIsLouderAndDistanceQuietens) {
    // A steady tone, so that loudness is easy to compare.
    std::vector<float> tone(kRate);
    // The clip holds one second, exactly 440 cycles, so it loops without a jump that would add a
    // click to the loudness.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / kRate));
    auto clip = vq::AudioClip::FromSamples("tone", kRate, tone);
    camera->transform().SetPosition({0, 0, 0});  // facing +z: +x is the listener's right
    // The sign of the bound picks the comparison: 6 asks for the right to be at least 6 dB louder,
    // about twice the amplitude, and -6 for the reverse. The source at {4, 0, 4} is only half to
    // the side, so 3 dB is enough.
    struct Case {
        Vec3 at;
        double rightOverLeftDb;  // at least (or, when negative, at most)
    } cases[] = {{{8, 0, 0}, 6.0}, {{-8, 0, 0}, -6.0}, {{4, 0, 4}, 3.0}};
    auto& obj = world().CreateObject("Speaker");
    auto& s = obj.AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetLoop(true);
    s.SetClip(clip);
    for (const Case& c : cases) {
        obj.transform().SetPosition(c.at);
        s.Play();
        stereo.clear();
        StepFor(0.5);
        // The first 0.1 s is left out of both channels, so the change from the previous position
        // does not count.
        const double left = Rms(Channel(stereo, 0), kRate / 10), right = Rms(Channel(stereo, 1), kRate / 10);
        ASSERT_GT(left + right, 0.01) << "the source was not heard";
        const double db = 20 * std::log10(right / std::max(left, 1e-9));
        if (c.rightOverLeftDb > 0) EXPECT_GE(db, c.rightOverLeftDb) << c.at.x << "," << c.at.z;
        else EXPECT_LE(db, c.rightOverLeftDb) << c.at.x << "," << c.at.z;
    }
    // Four times as far is quieter; beyond the source's reach nothing.
    auto loudnessAt = [&](float z) {
        // The source is still looping from the last case, so moving it is enough. Clearing drops
        // the sound of its former place.
        obj.transform().SetPosition({0, 0, z});
        stereo.clear();
        StepFor(0.3);
        return Rms(Mono(stereo), kRate / 10);
    };
    const double near = loudnessAt(8), far = loudnessAt(32), gone = loudnessAt(s.MaxDistance() + 10);
    EXPECT_LT(far, near * 0.5);
    // Past the maximum distance the level must be exactly 0, not merely low.
    EXPECT_EQ(gone, 0.0);
}

TEST_F(Positional, LoudnessIsListenerTimesMasterTimesBusTimesSource) {
    std::vector<float> tone(kRate);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 300.0 * static_cast<double>(i) / kRate));
    auto& s = world().CreateObject("Radio").AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetLoop(true);
    // Without this the distance and direction to the listener would enter the loudness, and the
    // shares below could not be told from the volumes alone.
    s.SetSpatial(false);
    s.SetClip(vq::AudioClip::FromSamples("tone", kRate, tone));
    s.Play();
    auto& audio = world().GetService<vq::Audio>();
    // The expected share is the product of the volumes that apply. In the last music row 0.5 for
    // the bus times 0.5 for the source gives 0.25, while an effects gain of 0.25 leaves a source
    // on the music bus at 1.0.
    struct Case {
        float listener, master, effects, music, source;
        vq::AudioBus bus;
        double share;  // of the loudness with everything at 1
    } cases[] = {{1, 1, 1, 1, 1, vq::AudioBus::Effects, 1.0},    {0.5f, 1, 1, 1, 1, vq::AudioBus::Effects, 0.5},
                 {1, 0.5f, 1, 1, 1, vq::AudioBus::Effects, 0.5}, {1, 1, 0.25f, 1, 1, vq::AudioBus::Effects, 0.25},
                 {1, 1, 0.25f, 1, 1, vq::AudioBus::Music, 1.0},  {1, 1, 1, 0.5f, 0.5f, vq::AudioBus::Music, 0.25},
                 {0, 1, 1, 1, 1, vq::AudioBus::Effects, 0.0}};
    double full = 0;
    for (const Case& c : cases) {
        audio.SetListenerVolume(c.listener);
        output->SetMasterVolume(c.master);
        output->SetBusGain(vq::AudioBus::Effects, c.effects);
        output->SetBusGain(vq::AudioBus::Music, c.music);
        s.SetVolume(c.source);
        s.SetBus(c.bus);
        StepFor(0.2);  // gains glide in
        stereo.clear();
        StepFor(0.2);
        const double rms = Rms(Mono(stereo));
        // The first case, with everything at 1, sets the reference for the rest, so it has to stay
        // first.
        if (full == 0) full = rms;
        ASSERT_GT(full, 0.05);
        EXPECT_NEAR(rms / full, c.share, 0.02) << c.listener << " " << c.master << " " << c.effects << " " << c.music;
    }
}

TEST_F(Positional, APassingSourceSoundsHigherComingThanGoing) {
    std::vector<float> tone(kRate);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / kRate));
    auto& obj = world().CreateObject("PassingCar");
    auto& s = obj.AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetLoop(true);
    s.SetClip(vq::AudioClip::FromSamples("tone", kRate, tone));
    // In 360 frames of 1/60 s the source covers 180 m, from x = -90 to nearly +90, passing the
    // listener midway.
    const float speed = 30.0f;  // [m/s] along x, 5 m in front of the listener
    obj.transform().SetPosition({-90, 0, 5});
    s.Play();
    for (int f = 0; f < 360; ++f) {
        // The test sets no velocity; the pitch shift has to come from the change of position
        // between frames.
        obj.transform().SetPosition({-90 + speed * FrameTime() * static_cast<float>(f), 0, 5});
        Step();
    }
    const std::vector<float> mono = Mono(stereo);
    const size_t n = 8192;
    // The window opens at 0.5 s with the source at x = -75, where the 5 m of side distance hardly
    // matter. The one for going is the very end of the recording, nearly as far away on the other
    // side.
    const double coming = PeakHz(PowerSpectrum(mono, kRate / 2, n), kRate, n, 500, 2000);
    const double going = PeakHz(PowerSpectrum(mono, mono.size() - n, n), kRate, n, 500, 2000);
    // c / (c - v) and c / (c + v) with the speed of sound at 343.3 m/s, nearly head-on.
    EXPECT_NEAR(coming, 1000.0 * 343.3 / (343.3 - speed), 15.0);
    // At 30 m/s the two expected pitches are about 1096 Hz coming and 920 Hz going, so a tolerance
    // of 15 Hz cannot confuse them with each other or with the unshifted 1000 Hz.
    EXPECT_NEAR(going, 1000.0 * 343.3 / (343.3 + speed), 15.0);
}

TEST_F(Positional, OneShotsAreHeardLouderThanOneAndTheMixDoesNotClip) {
    std::vector<float> bang(kRate / 2);
    for (size_t i = 0; i < bang.size(); ++i)
        bang[i] = 0.9f * static_cast<float>(std::sin(2 * M_PI * 200.0 * static_cast<double>(i) / kRate));
    auto clip = vq::AudioClip::FromSamples("bang", kRate, bang);
    auto& s = world().CreateObject("Hits").AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetSpatial(false);
    s.PlayOneShot(clip, 1.0f);
    StepFor(0.3);
    const double one = Rms(Mono(stereo), kRate / 20);
    ASSERT_GT(one, 0.05) << "a one-shot is heard";
    stereo.clear();
    // Before any volume, six clips with an amplitude of 0.9 already add up to 5.4 when in step.
    // The first one-shot, 0.5 s long and 0.3 s in, is still sounding as well.
    for (int k = 0; k < 6; ++k) s.PlayOneShot(clip, 2.0f);  // six hard crashes at once
    StepFor(0.3);
    float peak = 0;
    for (float v : stereo) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(Rms(Mono(stereo), kRate / 20), one * 1.5);
    EXPECT_LE(peak, 1.0f) << "the limiter holds the sum under full scale";
}

class MusicCapture : public Capture {
protected:
    MusicCapture() : Capture(true) {}
};

TEST_F(MusicCapture, AComposedPieceLoopsOnTheMusicBusAndFollowsItsVolume) {
    if (vq::MusicSynth::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont on this machine";
    ASSERT_TRUE(output && output->MusicProblem().empty()) << (output ? output->MusicProblem() : "");
    // One bar of four quarter notes, one second long, looping.
    vq::MidiWriter w(480, 240);
    w.Program(0, 0);
    // At 240 beats a minute a beat is 0.25 s. The notes are 0.9 beats long, so each ends before
    // the next begins, and the last at beat 3.9. Ending the piece at beat 4 is what makes it a
    // full second.
    for (int q = 0; q < 4; ++q) w.Note(0, 60 + 4 * q, 100, q, 0.9);
    w.End(4);
    auto piece = vq::MidiSequence::Parse(w.Bytes());
    ASSERT_TRUE(piece) << piece.ErrorText();
    EXPECT_NEAR(piece.Value().LengthSeconds(), 1.0, 1e-6);
    auto clip = vq::AudioClip::FromMusic("Tune", std::make_shared<const vq::MidiSequence>(std::move(piece).Value()));
    auto& s = world().CreateObject("MusicSource").AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetLoop(true);
    s.SetBus(vq::AudioBus::Music);
    s.SetSpatial(false);
    s.SetClip(clip);
    s.Play();
    StepFor(3.0);
    const std::vector<float> mono = Mono(stereo);
    // Three seconds hold three passes of the piece; the first is compared with the third. The
    // check that the first exceeds 0.01 also guards the division.
    const double first = Rms(mono, 0, kRate), third = Rms(mono, 2 * kRate, 3 * kRate);
    EXPECT_GT(first, 0.01);
    EXPECT_NEAR(third / first, 1.0, 0.25) << "the loop plays again at the same strength";
    s.SetVolume(0.0f);
    stereo.clear();
    StepFor(0.5);
    // The first 0.1 s is skipped to let the level fall, and the rest must stay under a hundredth
    // of the first pass.
    EXPECT_LT(Rms(Mono(stereo), kRate / 10), first * 0.01) << "music volume 0 ducks it";
}

// The game itself, through the runner: the capture is the same on every run, the sound setting
// off gives silence, and on it does not.
TEST(GameCapture, TheSoundSettingOffCapturesSilenceAndRunsRepeat) {
    vqtest::TempFolder folder;
    // Each run writes its own file and opens and closes the garage at 1 and 2 s, so there are
    // clicks to hear. Only the sound setting and the file name differ between runs.
    auto run = [&](int soundSetting, const std::string& name) {
        app::SimOptions o;
        o.seconds = 3.0;
        o.quietLog = true;
        o.prefs = {{"AudioVolume", soundSetting}};
        o.actions = {{"canvas_handler", "OnClickGarage", 1.0, 0}, {"canvas_handler", "CloseGarage", 2.0, 1}};
        o.audioOut = (folder.path() / name).string();
        EXPECT_EQ(app::RunHeadless(o).exitCode, 0);
        auto wav = vq::ReadWav(o.audioOut);
        EXPECT_TRUE(wav) << wav.ErrorText();
        return wav ? wav.Value() : vq::WavData{};
    };
    const vq::WavData off = run(0, "off.wav");
    ASSERT_EQ(off.channels, 2);
    // Silence must still be written at full length: 3 s of frames, not an empty file.
    EXPECT_NEAR(static_cast<double>(off.Frames()) / off.sampleRate, 3.0, 0.01);
    size_t loud = 0;
    for (float v : off.samples) loud += v != 0.0f;
    EXPECT_EQ(loud, 0u) << "every sample is 0 with the sound setting off";

    const vq::WavData on = run(1, "on.wav"), again = run(1, "again.wav");
    EXPECT_GT(Rms(on.samples), 0.001) << "with the sound on, the clicks and the music are heard";
    // The samples are compared exactly, without a tolerance, so anything that depends on real time
    // or on leftover state from the previous run would show here.
    EXPECT_EQ(on.samples, again.samples) << "the same run captures the same samples";
}

}  // namespace
