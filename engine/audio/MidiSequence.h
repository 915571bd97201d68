#pragma once
// A piece of music as channel messages on a time line: read from a Standard MIDI File (format 0 or
// 1, any number of tracks, tempo changes), or written to one. The music synthesiser plays it and
// loops it at its length, the latest end-of-track; a piece that is meant to loop ends its notes by
// then.
//
// Only channel messages are kept (note on/off, controllers, program changes, pitch bend, ...);
// system-exclusive and meta events other than tempo and end-of-track are skipped.

#include <cstdint>
#include <vector>

#include "engine/core/Result.h"

namespace vq {

struct MidiEvent {
    double seconds = 0;  // from the start of the piece [Units: s]
    uint8_t status = 0;  // message type in the high nibble, channel in the low
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

class MidiSequence {
public:
    MidiSequence() = default;
    // [events: any order; they are sorted by time, keeping the given order for equal times]
    // [lengthSeconds: the loop length; at least the last event's time]
    MidiSequence(std::vector<MidiEvent> events, double lengthSeconds);

    // Reads a Standard MIDI File. Errors name what is wrong and where.
    [[nodiscard]] static Result<MidiSequence> Parse(const std::vector<uint8_t>& bytes);

    const std::vector<MidiEvent>& Events() const { return events_; }
    double LengthSeconds() const { return length_; }

private:
    std::vector<MidiEvent> events_;
    double length_ = 0;
};

// Builds a Standard MIDI File (format 1, one track per call of Track) from notes and messages in
// beats, so that pieces can be written in code and shipped as files.
class MidiWriter {
public:
    // [ticksPerBeat: 1..32767] [beatsPerMinute: > 0]
    explicit MidiWriter(int ticksPerBeat = 480, double beatsPerMinute = 120);

    // Starts a new track; later calls add to it.
    void Track();
    void Program(int channel, int program, double beat = 0);
    void Controller(int channel, int controller, int value, double beat = 0);
    // [beat, lengthBeats: >= 0] [key, velocity: 0..127]
    void Note(int channel, int key, int velocity, double beat, double lengthBeats);
    // Sets where the piece ends (and loops): every track ends there.
    void End(double beat) { endBeat_ = beat; }

    std::vector<uint8_t> Bytes() const;

private:
    struct Message {
        uint32_t tick;
        int order;
        uint8_t status, data1, data2;
    };
    uint32_t Tick(double beat) const;
    int ticksPerBeat_;
    double beatsPerMinute_;
    double endBeat_ = 0;
    std::vector<std::vector<Message>> tracks_;
    int order_ = 0;
};

}  // namespace vq
