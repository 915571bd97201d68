// Audio: what Play and PlayOneShot report, headless playback on unscaled time, sources that may not
// play, and the listener volume.

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/audio/MidiSequence.h"
#include "engine/render/MediaServices.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

using nlohmann::json;
using vq::AudioClip;
using vq::AudioSource;

// Error lines are sentences; tests look for the part that names the fault.
bool ErrorMentions(const vq::MemoryLogSink& log, std::string_view part) { return log.Mentions(part, vq::LogLevel::Error); }

// Every test gets a fresh world with the media services installed before its first source is made;
// GetService<vq::Audio>() in the tests relies on that.
class Audio : public vqtest::SceneFixture {
protected:
    Audio() { vq::InstallMedia(world()); }
    // Play on start is switched off so that a test hears only what it asks for, even once frames
    // run. The clip may be left null.
    AudioSource& MakeSource(const char* name, std::shared_ptr<AudioClip> clip = nullptr) {
        auto& s = world().CreateObject(name).AddComponent<AudioSource>();
        s.SetPlayOnStart(false);
        s.SetClip(std::move(clip));
        return s;
    }
    std::shared_ptr<AudioClip> engine = std::make_shared<AudioClip>("engine_idle", 0.5f);
    std::shared_ptr<AudioClip> coin = std::make_shared<AudioClip>("coin", 0.25f);
};

// The events are compared as whole objects, so an extra or missing field fails too. The one-shot
// reports the 0.75 it was given, not 0.375, its product with the source's volume of 0.5.
TEST_F(Audio, PlayAndOneShotsAreTraced) {
    vqtest::RecordingTraceSink trace(world());
    AudioSource& s = MakeSource("Car", engine);
    s.SetVolume(0.5f);
    s.Play();
    s.PlayOneShot(coin, 0.75f);
    s.SetMute(true);
    s.Play();  // muted sources still report what they play
    const auto events = trace.Of("sound");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (json{{"ev", "sound"}, {"source", "Car"}, {"clip", "engine_idle"}, {"volume", 0.5}}));
    EXPECT_EQ(events[1],
              (json{{"ev", "sound"}, {"source", "Car"}, {"clip", "coin"}, {"volume", 0.75}, {"oneshot", true}}));
    // Muting changes nothing in the event: the volume is still 0.5 and no field tells of the mute.
    EXPECT_EQ(events[2], events[0]);
}

TEST_F(Audio, PlaysForItsLengthInUnscaledTimeEvenAtTimeScaleZero) {
    world().SetTimeScale(0);  // a paused game still finishes its sounds
    struct Case {
        float pitch;
        bool loop;
        double stillPlayingAt;
        double stoppedBy;  // <0: never stops
    };
    // The clip lasts 0.5 s, so a pitch p should end it after 0.5 / p: 0.25 s at pitch 2 and 1 s at
    // pitch 0.5. The two times bracket that end by 0.05 s on either side.
    const Case cases[] = {
        {1.0f, false, 0.45, 0.55},
        {2.0f, false, 0.2, 0.3},   // twice as fast, half as long
        {0.5f, false, 0.95, 1.05},
        {1.0f, true, 2.0, -1},
    };
    for (const Case& c : cases) {
        AudioSource& s = MakeSource("Horn", engine);
        s.SetPitch(c.pitch);
        s.SetLoop(c.loop);
        s.Play();
        RunFor(c.stillPlayingAt);
        EXPECT_TRUE(s.IsPlaying()) << "pitch " << c.pitch << " loop " << c.loop;
        if (c.stoppedBy > 0) {
            // RunFor takes a duration, not a point in time, hence the difference: 0.45 s and then
            // about 0.1 s more reach 0.55 s.
            RunFor(c.stoppedBy - c.stillPlayingAt);
            EXPECT_FALSE(s.IsPlaying()) << "pitch " << c.pitch;
        }
        // The looping case is still playing here, so the count of 0 after the loop also shows that
        // a destroyed source is no longer counted.
        world().DestroyImmediate(s.gameObject());
    }
    EXPECT_EQ(world().GetService<vq::Audio>().PlayingSourceCount(), 0u);
}

TEST_F(Audio, OneShotsLayOverTheOwnClipWithoutChangingIt) {
    AudioSource& s = MakeSource("Player", engine);
    s.PlayOneShot(coin);
    s.PlayOneShot(coin);
    EXPECT_FALSE(s.IsPlaying()) << "IsPlaying is about the source's own clip";
    EXPECT_EQ(s.OneShotCount(), 2);
    // The coin lasts 0.25 s, so after 0.3 s both one-shots have run out by themselves.
    RunFor(0.3);
    EXPECT_EQ(s.OneShotCount(), 0);

    s.Play();
    RunFor(0.2);
    s.PlayOneShot(coin);
    EXPECT_NEAR(s.PlaybackTime(), 0.2, 0.02) << "a one-shot does not restart the clip";
    // At 0.2 s neither the 0.5 s clip nor the coin just begun could have ended, so what follows is
    // the work of Stop.
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.OneShotCount(), 0) << "Stop ends the one-shots too";
}

TEST_F(Audio, StreamsAndMusicAreNoOneShotsAndAStreamPlaysUntilStopped) {
    // The constant output needs no sample rate and no state; only the stream's lack of an end
    // matters here.
    struct Hum : vq::AudioStream {
        void Render(float* out, int frames, int) override { std::fill(out, out + frames, 0.25f); }
    };
    auto stream = AudioClip::FromStream("Hum", std::make_shared<Hum>());
    // There are no events in this sequence: its length is the 2.0 s passed in, not the time of a
    // last note.
    auto music = AudioClip::FromMusic("Tune", std::make_shared<const vq::MidiSequence>(std::vector<vq::MidiEvent>{}, 2.0));
    AudioSource& s = MakeSource("Car", stream);
    // Both refusals must name the clip in the error and leave the count at 0, though the source
    // itself is enabled and shown.
    for (const auto& clip : {stream, music}) {
        s.PlayOneShot(clip);
        EXPECT_EQ(s.OneShotCount(), 0) << clip->Name();
        EXPECT_TRUE(ErrorMentions(logged(), "\"" + clip->Name() + "\" is a stream or music"));
    }
    EXPECT_NEAR(music->Length(), 2.0f, 1e-6f);
    s.Play();
    RunFor(5.0);
    EXPECT_TRUE(s.IsPlaying()) << "a stream has no end of its own";
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(Audio, OnlyEnabledShownSourcesPlay) {
    vqtest::RecordingTraceSink trace(world());
    AudioSource& s = MakeSource("Radio", engine);
    s.SetLoop(true);
    s.Play();
    ASSERT_TRUE(s.IsPlaying());
    // From here on the source is hidden. Neither later call may add a trace event, so the single
    // "sound" event counted below is the one from the first Play.
    s.gameObject().SetActive(false);
    EXPECT_FALSE(s.IsPlaying()) << "hiding a source stops it";
    s.Play();
    s.PlayOneShot(coin);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.OneShotCount(), 0);
    EXPECT_EQ(trace.Count("sound"), 1u);
    EXPECT_TRUE(ErrorMentions(logged(), "Radio\" is disabled or hidden"));
}

TEST_F(Audio, PlayOnStartPlaysAtStartAndOnEachLaterEnable) {
    auto& s = world().CreateObject("Music").AddComponent<AudioSource>();  // plays on start by default
    s.SetClip(engine);
    s.SetLoop(true);
    auto& silent = world().CreateObject("NoClip").AddComponent<AudioSource>();
    // The clip was set after the component was added, so playing on start has to wait for this
    // first frame. The later SetEnabled(true) starts the sound without another frame.
    Frame();
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_FALSE(silent.IsPlaying());
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 0) << "no clip to play on start is not an error";
    s.SetEnabled(false);
    EXPECT_FALSE(s.IsPlaying());
    s.SetEnabled(true);
    EXPECT_TRUE(s.IsPlaying());
}

TEST_F(Audio, ListenerVolumeIsClampedAndTracedOnChange) {
    vqtest::RecordingTraceSink trace(world());
    auto& audio = world().GetService<vq::Audio>();
    // Clamped to 0..1 the values are 1, 0.5, 0.5, 1, 1, 0. The volume starts at 1, so only the
    // steps to 0.5, back to 1 and down to 0 are changes, which makes three events.
    for (float v : {1.0f, 0.5f, 0.5f, 2.0f, 3.0f, -1.0f}) audio.SetListenerVolume(v);
    const auto events = trace.Of("listener");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (json{{"ev", "listener"}, {"value", 0.5}}));
    EXPECT_EQ(events[1]["value"], 1.0);
    EXPECT_EQ(events[2]["value"], 0.0);
    EXPECT_EQ(audio.ListenerVolume(), 0.0f);
}

}  // namespace
