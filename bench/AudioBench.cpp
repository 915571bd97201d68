// BM_AudioMix: ten seconds of the game's sound mixed on one thread through the loopback output:
// 64 positional voices circling the listener (48 looping clips, 8 engines and 8 squealing tyres,
// all synthesised as in the game) and the drive music through the General MIDI synthesiser. The
// world's frames are included; the goal is 10 s of sound in at most 0.5 s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "content/Sounds.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/EngineSynth.h"
#include "engine/audio/MusicSynth.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"

namespace {

// Times the audio path frame by frame, with the world moving its sources and the output then
// mixing them into one float buffer. Each iteration builds its own world and loopback output with
// timing paused, runs one untimed frame so that the voices are going, and then times the fixed
// run. World and output must advance by the same step, kFrame, so that game time and mixed sound
// stay level.
constexpr float kFrame = 1.0f / 60.0f;

// Circles the listener so that distance, panning and Doppler all change every frame.
class Orbit : public vq::Component {
    VQ_COMPONENT(Orbit)
public:
    Orbit(float radius, float speed, float phase) : radius_(radius), speed_(speed), angle_(phase) {}

protected:
    void OnFrame() override {
        angle_ += speed_ * world().time().DeltaTime();
        transform().SetPosition({radius_ * std::cos(angle_), 0.0f, radius_ * std::sin(angle_)});
    }

private:
    float radius_, speed_, angle_;
};

void BM_AudioMix(benchmark::State& state) {
    // An empty result means no sound font was found; the run still goes ahead, but its label warns
    // against comparing it with runs that had music.
    const bool music = !vq::MusicSynth::FindSoundFont().empty();
    if (!music) state.SetLabel("no soundfont: without music");
    for (auto _ : state) {
        state.PauseTiming();
        vq::World world;
        vq::InstallMedia(world);
        auto opened = vq::OpenAlOutput::OpenLoopback();
        if (!opened) {
            state.SkipWithError(opened.ErrorText().c_str());
            return;
        }
        // Declared after the world, so it is destroyed before it.
        std::unique_ptr<vq::OpenAlOutput> out = std::move(opened).Value();
        world.BeginBuild();
        auto& cam = world.CreateObject("MainCamera");
        cam.SetTag("MainCamera");
        cam.AddComponent<vq::Camera>();
        const char* loops[] = {"TrafficHum", "Burning", "Horn"};
        for (int i = 0; i < 64; ++i) {
            auto& o = world.CreateObject("Voice");
            // Radii run from 5 to 33 and speeds from 0.5 to 0.9 radians a second; voice 13 gets
            // radius 25, speed 0.8 and a start angle of 13 radians.
            o.AddComponent<Orbit>(5.0f + static_cast<float>(i % 8) * 4.0f, 0.5f + 0.1f * static_cast<float>(i % 5),
                                  static_cast<float>(i));
            auto& s = o.AddComponent<vq::AudioSource>();
            s.SetPlayOnStart(true);
            s.SetLoop(true);
            s.SetPitch(0.8f + 0.01f * static_cast<float>(i));
            if (i < 48) {
                s.SetClip(content::GameSound(loops[i % 3]));
            } else if (i < 56) {
                // The first argument cycles through 4, 6 and 8: voice 48 gets 4 at 2000 rpm, voice
                // 55 gets 6 at 5500.
                auto engine = std::make_shared<vq::EngineSynth>(4 + 2 * (i % 3), static_cast<uint32_t>(i));
                engine->SetRpm(2000.0f + 500.0f * static_cast<float>(i % 8));
                engine->SetLoad(0.7f);
                s.SetClip(vq::AudioClip::FromStream("Engine", engine));
            } else {
                auto tyre = std::make_shared<vq::TyreSynth>(static_cast<uint32_t>(i));
                tyre->SetSqueal(0.8f);
                tyre->SetSkid(0.3f);
                s.SetClip(vq::AudioClip::FromStream("Tyre", tyre));
            }
        }
        auto& m = world.CreateObject("MusicSource").AddComponent<vq::AudioSource>();
        m.SetLoop(true);
        m.SetBus(vq::AudioBus::Music);
        m.SetSpatial(false);
        m.SetClip(content::GameSound("GamePlayMusic"));
        world.EndBuild();
        std::vector<float> mixed;
        // Room for ten seconds of stereo at 44100 Hz, 882000 floats, plus some slack, so that the
        // buffer need not grow while timed.
        mixed.reserve(44100 * 2 * 10 + 4096);
        world.RunFrame(kFrame);
        out->RenderFrame(world, kFrame, mixed);
        const int voices = out->VoiceCount();
        // Drops the warm-up frame's samples but keeps the reserved capacity, so seconds_mixed
        // counts the timed frames alone.
        mixed.clear();
        state.ResumeTiming();

        for (int f = 0; f < 600; ++f) {
            world.RunFrame(kFrame);
            out->RenderFrame(world, kFrame, mixed);
        }
        benchmark::DoNotOptimize(mixed.data());
        state.PauseTiming();
        state.counters["voices"] = voices;
        // Two floats make one stereo frame: 882000 floats at 44100 Hz come to 10 seconds.
        state.counters["seconds_mixed"] = static_cast<double>(mixed.size() / 2) / out->SampleRate();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AudioMix)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
