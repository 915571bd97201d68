#include "content/music/Pieces.h"

#include "engine/audio/MidiSequence.h"

namespace content {

namespace {
// General MIDI drum keys on channel 10 (index 9).
constexpr int kKick = 36, kSnare = 38, kClap = 39, kClosedHat = 42, kOpenHat = 46, kCrash = 49;
constexpr int kDrums = 9, kBass = 0, kPad = 1, kLead = 2, kPluck = 3;
}  // namespace

std::vector<uint8_t> DriveMusicMidi() {
    vq::MidiWriter m(480, 124);
    const int bars = 16;

    // Chords, two bars each: Am, F, C, G; the second eight bars again with the lead on top.
    struct Chord {
        int root;  // bass key
        int notes[4];
    };
    const Chord chords[4] = {{45, {57, 60, 64, 69}},   // Am
                             {41, {57, 60, 65, 69}},   // F
                             {48, {55, 60, 64, 67}},   // C
                             {43, {55, 59, 62, 67}}};  // G

    m.Track();  // drums
    for (int bar = 0; bar < bars; ++bar) {
        const double b0 = bar * 4.0;
        for (int beat = 0; beat < 4; ++beat) {
            m.Note(kDrums, kKick, beat == 0 ? 112 : 100, b0 + beat, 0.25);
            if (beat % 2 == 1) m.Note(kDrums, bar % 4 == 3 && beat == 3 ? kClap : kSnare, 96, b0 + beat, 0.25);
            m.Note(kDrums, kClosedHat, 70, b0 + beat, 0.125);
            m.Note(kDrums, beat == 3 && bar % 2 == 1 ? kOpenHat : kClosedHat, 52, b0 + beat + 0.5, 0.125);
        }
        // A fill into every fourth bar's end, so that the loop point sounds like a phrase ending.
        if (bar % 4 == 3) {
            m.Note(kDrums, kSnare, 70, b0 + 3.5, 0.125);
            m.Note(kDrums, kSnare, 84, b0 + 3.75, 0.125);
        }
        if (bar % 8 == 0) m.Note(kDrums, kCrash, 90, b0, 1.5);
    }

    m.Track();  // bass: eighths on the root with an octave jump
    m.Program(kBass, 38);  // synth bass
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[(bar / 2) % 4];
        for (int e = 0; e < 8; ++e) {
            const int key = c.root + (e == 3 || e == 7 ? 12 : 0);
            m.Note(kBass, key, e % 2 ? 84 : 104, bar * 4.0 + e * 0.5, 0.42);
        }
    }

    m.Track();  // pad: the chord held for two bars
    m.Program(kPad, 89);  // warm pad
    m.Controller(kPad, 7, 78);
    for (int pair = 0; pair < bars / 2; ++pair) {
        const Chord& c = chords[pair % 4];
        for (int k : c.notes) m.Note(kPad, k, 62, pair * 8.0, 7.9);
    }

    m.Track();  // pluck arpeggio, sixteenths, through every bar
    m.Program(kPluck, 45);  // pizzicato strings
    m.Controller(kPluck, 7, 70);
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[(bar / 2) % 4];
        const int order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
        for (int s = 0; s < 8; ++s) m.Note(kPluck, c.notes[order[s]] + 12, s % 2 ? 58 : 72, bar * 4.0 + s * 0.5, 0.3);
    }

    m.Track();  // lead, second half only: a hook in A minor pentatonic
    m.Program(kLead, 81);  // saw lead
    m.Controller(kLead, 7, 74);
    struct N {
        double beat, length;
        int key;
    };
    const N hook[] = {{0, 0.5, 76}, {0.5, 0.5, 79}, {1, 1, 81}, {2.5, 0.5, 79}, {3, 1, 76},
                      {4, 0.5, 74}, {4.5, 0.5, 76}, {5, 1.5, 72}, {7, 0.75, 69},
                      {8, 0.5, 76}, {8.5, 0.5, 79}, {9, 1, 81}, {10.5, 0.5, 84}, {11, 1, 83},
                      {12, 0.5, 79}, {12.5, 0.5, 76}, {13, 1.5, 74}, {15, 0.75, 76}};
    for (int half = 0; half < 2; ++half)
        for (const N& n : hook) m.Note(kLead, n.key, 92, 32.0 + half * 16.0 + n.beat, n.length * 0.95);

    m.End(bars * 4.0);
    return m.Bytes();
}

}  // namespace content
