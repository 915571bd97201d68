// Music: MIDI files read and written, the composed pieces as shipped, and a missing soundfont.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "content/music/Pieces.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/MidiSequence.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "tests/audio/Spectrum.h"
#include "tests/support/SceneFixture.h"

namespace {

// A file that cannot be opened gives an empty vector, which then shows up as a mismatch in the
// comparison.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Midi, WrittenNotesReadBackAtTheirTimes) {
    vq::MidiWriter w(96, 120);  // a beat is half a second
    w.Program(2, 40);
    w.Note(2, 60, 100, 1.0, 0.5);
    w.Note(2, 60, 90, 1.5, 0.5);  // the same key again right away: its end comes first
    // The second track's event at beat 0.25 must be merged by time into the first track's: at
    // 0.125 s it comes between the program change and the first note.
    w.Track();
    w.Controller(9, 7, 64, 0.25);
    w.End(4);
    auto read = vq::MidiSequence::Parse(w.Bytes());
    ASSERT_TRUE(read) << read.ErrorText();
    const auto& ev = read.Value().Events();
    EXPECT_DOUBLE_EQ(read.Value().LengthSeconds(), 2.0);
    // Beats turn to seconds by halving, so the second note at beat 1.5 stands at 0.75 s. There the
    // end of the first note (0x82) must come before the new start (0x92), or it would cut off the
    // new note. The length is 2.0 s from End(4), though the last event is at 1.0 s.
    struct Want {
        double seconds;
        int status, data1, data2;
    } want[] = {{0, 0xc2, 40, 0}, {0.125, 0xb9, 7, 64}, {0.5, 0x92, 60, 100}, {0.75, 0x82, 60, 0}, {0.75, 0x92, 60, 90}, {1.0, 0x82, 60, 0}};
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_NEAR(ev[i].seconds, want[i].seconds, 1e-9) << i;
        EXPECT_EQ(ev[i].status, want[i].status) << i;
        EXPECT_EQ(ev[i].data1, want[i].data1) << i;
        EXPECT_EQ(ev[i].data2, want[i].data2) << i;
    }
}

// The header's 0x01 0xe0 is 480 ticks per beat, and the delta 0x83 0x60 is 3 * 128 + 96 = 480
// ticks, so each of the two waits is exactly one beat. Their different lengths in seconds come
// from the tempo alone.
TEST(Midi, RunningStatusTempoChangesAndBadFiles) {
    // Format 0, 480 ticks per beat: tempo 1 s per beat, a note on, then (running status) its end
    // one beat later, then the tempo halves and a last note on comes one beat after that.
    const std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 31,
                                       0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40,  // 1 000 000 us per beat
                                       0x00, 0x90, 64, 80,                        // note on
                                       0x83, 0x60, 64, 0,                         // +480 ticks, running status: velocity 0 = off
                                       0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,  // 500 000 us per beat
                                       0x83, 0x60, 0x90, 67, 70,                  // +480 ticks
                                       0x00, 0xff, 0x2f, 0x00};
    auto read = vq::MidiSequence::Parse(file);
    ASSERT_TRUE(read) << read.ErrorText();
    const auto& ev = read.Value().Events();
    // Tempo and end-of-track entries are used up in parsing and do not appear as events.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_DOUBLE_EQ(ev[1].seconds, 1.0);
    // A note-on with velocity 0 is passed on as it stands, not rewritten as a note-off. Whoever
    // reads the events has to treat it as an end.
    EXPECT_EQ(ev[1].status, 0x90);
    EXPECT_EQ(ev[1].data2, 0);
    EXPECT_DOUBLE_EQ(ev[2].seconds, 1.5);

    // Each input fails for one reason. The first is as long as a real header but has the wrong
    // tag, the second loses 10 bytes while its track still claims 31, and the third is a header
    // with format 2.
    struct Bad {
        std::vector<uint8_t> bytes;
        const char* says;
    } bad[] = {{{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a Standard MIDI File"},
               {std::vector<uint8_t>(file.begin(), file.end() - 10), "runs past the end"},
               {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0x01, 0xe0}, "format 2"}};
    for (const Bad& b : bad) {
        auto r = vq::MidiSequence::Parse(b.bytes);
        ASSERT_FALSE(r) << b.says;
        EXPECT_NE(r.ErrorText().find(b.says), std::string::npos) << r.ErrorText();
    }
}

TEST(Midi, TheShippedPiecesAreTheComposedOnesAndLoopCleanly) {
    // Both pieces are 64 beats long: about 30.97 s at 124 beats a minute and 41.74 s at 92.
    struct Piece {
        const char* file;
        std::vector<uint8_t> composed;
        double seconds;
    } pieces[] = {{"DriveMusic.mid", content::DriveMusicMidi(), 64 * 60.0 / 124},
                  {"GarageMusic.mid", content::GarageMusicMidi(), 64 * 60.0 / 92}};
    for (const Piece& p : pieces) {
        // The shipped file must match the generated bytes exactly, so a change to a composition
        // needs its file written again.
        EXPECT_EQ(ReadFile(std::string(VQ_SOURCE_DIR "/content/music/") + p.file), p.composed)
            << p.file << " is out of date: run build/content/velqora_music content/music";
        auto seq = vq::MidiSequence::Parse(p.composed);
        ASSERT_TRUE(seq) << seq.ErrorText();
        EXPECT_NEAR(seq.Value().LengthSeconds(), p.seconds, 1e-4) << p.file;  // the tempo is in whole microseconds
        // Every note that starts also ends, by the loop point, so the loop cuts nothing.
        std::map<int, int> sounding;
        for (const vq::MidiEvent& e : seq.Value().Events()) {
            // Channel and note together form the key, so the same note on two channels is counted
            // apart: channel 9, note 36 gives 9 * 256 + 36 = 2340. Masking with 127 gets the note
            // back for the message.
            const int key = (e.status & 15) << 8 | e.data1;
            // Only a note-on with a velocity above 0 starts a note; one with velocity 0 falls to
            // the next branch and counts as an end.
            if ((e.status & 0xf0) == 0x90 && e.data2) ++sounding[key];
            else if ((e.status & 0xf0) == 0x80 || (e.status & 0xf0) == 0x90) --sounding[key];
            EXPECT_LE(e.seconds, seq.Value().LengthSeconds() + 1e-9);
        }
        for (auto [key, count] : sounding) EXPECT_EQ(count, 0) << p.file << " key " << (key & 127);
    }
}

class NoSoundFont : public vqtest::SceneFixture {};

TEST_F(NoSoundFont, EverythingButTheMusicPlaysAndTheReasonIsGiven) {
    vq::InstallMedia(world());
    vq::AudioOutputConfig config;
    config.soundFont = "/nonexistent/none.sf2";
    auto out = vq::OpenAlOutput::OpenLoopback(config);
    // Opening succeeds even without the soundfont. The failure is told only through MusicProblem,
    // which has to name the path that was tried.
    ASSERT_TRUE(out) << out.ErrorText();
    EXPECT_NE(out.Value()->MusicProblem().find("/nonexistent/none.sf2"), std::string::npos) << out.Value()->MusicProblem();

    world().CreateObject("MainCamera").AddComponent<vq::Camera>().gameObject().SetTag("MainCamera");
    vq::MidiWriter w;
    w.Note(0, 60, 100, 0, 3);
    w.End(4);
    auto& music = world().CreateObject("Music").AddComponent<vq::AudioSource>();
    music.SetPlayOnStart(false);
    music.SetBus(vq::AudioBus::Music);
    music.SetClip(vq::AudioClip::FromMusic("Tune", std::make_shared<const vq::MidiSequence>(vq::MidiSequence::Parse(w.Bytes()).Value())));
    auto& beep = world().CreateObject("Beep").AddComponent<vq::AudioSource>();
    beep.SetPlayOnStart(false);
    // The tone is only a tenth of a second long, so it loops to keep sounding through the captured
    // frames.
    beep.SetLoop(true);
    std::vector<float> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(static_cast<float>(i) * 0.2f) * 0.5f;
    beep.SetClip(vq::AudioClip::FromSamples("beep", 44100, tone));
    // The music is started as well, and first, to show that a source that cannot be heard does not
    // hold up the effects.
    music.Play();
    beep.Play();
    std::vector<float> stereo;
    for (int f = 0; f < 30; ++f) {
        Frame();
        out.Value()->RenderFrame(world(), FrameTime(), stereo);
    }
    EXPECT_GT(vqtest::Rms(stereo), 0.05) << "the effects play on";
}

}  // namespace
