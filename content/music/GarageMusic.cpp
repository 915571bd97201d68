#include "content/music/Pieces.h"

#include "engine/audio/MidiSequence.h"

namespace content {

namespace {
constexpr int kRim = 37, kKick = 36, kClosedHat = 42, kPedalHat = 44, kShaker = 70;
constexpr int kDrums = 9, kPiano = 0, kBass = 1, kVibes = 2;
}  // namespace

std::vector<uint8_t> GarageMusicMidi() {
    vq::MidiWriter m(480, 92);
    const int bars = 16;
    // Dm9, G13, Cmaj9, Am7: a bar each, four times.
    struct Chord {
        int root;
        int notes[4];
    };
    const Chord chords[4] = {{38, {53, 57, 60, 64}},   // Dm9 (F A C E)
                             {43, {53, 59, 64, 65}},   // G13 (F B E F)
                             {36, {52, 55, 59, 62}},   // Cmaj9 (E G B D)
                             {45, {55, 60, 64, 67}}};  // Am7 (G C E G)

    m.Track();  // soft drums: kick on one and the and of two, rim on three, shaker eighths
    for (int bar = 0; bar < bars; ++bar) {
        const double b0 = bar * 4.0;
        m.Note(kDrums, kKick, 84, b0, 0.25);
        m.Note(kDrums, kKick, 66, b0 + 1.5, 0.25);
        m.Note(kDrums, kRim, 70, b0 + 1, 0.25);
        m.Note(kDrums, kRim, 76, b0 + 3, 0.25);
        for (int e = 0; e < 8; ++e) m.Note(kDrums, e % 2 ? kShaker : kClosedHat, e % 2 ? 40 : 50, b0 + e * 0.5, 0.2);
        if (bar % 4 == 3) m.Note(kDrums, kPedalHat, 60, b0 + 3.5, 0.25);
    }

    m.Track();  // electric piano: the chord on one, pushed on the and of two
    m.Program(kPiano, 4);  // electric piano 1
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[bar % 4];
        for (int k : c.notes) {
            m.Note(kPiano, k, 70, bar * 4.0, 1.4);
            m.Note(kPiano, k, 58, bar * 4.0 + 2.5, 1.4);
        }
    }

    m.Track();  // walking bass
    m.Program(kBass, 33);  // fingered bass
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[bar % 4];
        const int next = chords[(bar + 1) % 4].root;
        const int walk[4] = {c.root, c.root + 7, c.root + 12, next + (next > c.root ? -1 : 1)};
        for (int q = 0; q < 4; ++q) m.Note(kBass, walk[q], q == 0 ? 92 : 76, bar * 4.0 + q, 0.9);
    }

    m.Track();  // vibraphone melody over the second eight bars
    m.Program(kVibes, 11);  // vibraphone
    struct N {
        double beat, length;
        int key;
    };
    const N tune[] = {{0, 1, 69}, {1, 0.5, 72}, {1.5, 1.5, 76}, {4, 1, 74}, {5, 1, 71}, {6, 2, 67},
                      {8, 1, 71}, {9, 0.5, 74}, {9.5, 1.5, 76}, {12, 1.5, 72}, {13.5, 0.5, 71}, {14, 1.5, 69}};
    for (int half = 0; half < 2; ++half)
        for (const N& n : tune) m.Note(kVibes, n.key, 80, 32.0 + half * 16.0 + n.beat, n.length * 0.95);

    m.End(bars * 4.0);
    return m.Bytes();
}

}  // namespace content
