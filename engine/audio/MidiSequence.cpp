/*
 * Turns Standard MIDI File bytes into channel messages timed in seconds, and notes given in beats
 * into such bytes. Parse gathers the events of the tracks with absolute ticks, merges them by tick
 * and only then works out seconds, because a tempo change in one track moves the events of the
 * others too. The writer goes the other way: its calls collect messages in tracks_, and Bytes
 * sorts them and encodes the gaps between them.
 */
#include "engine/audio/MidiSequence.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace vq {

MidiSequence::MidiSequence(std::vector<MidiEvent> events, double lengthSeconds) : events_(std::move(events)) {
    std::stable_sort(events_.begin(), events_.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.seconds < b.seconds; });
    // A length shorter than the events is raised to the last event's time; a longer one keeps the
    // silence at the end.
    length_ = std::max(lengthSeconds, events_.empty() ? 0.0 : events_.back().seconds);
}

namespace {

// Reads big-endian data up to end, which Parse narrows to the current track. A read past it gives
// 0 and clears ok for good, so several fields can be read before ok is checked once.
struct Reader {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    size_t end = 0;
    bool ok = true;
    uint8_t U8() {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return b[at++];
    }
    uint32_t Be(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | U8();
        return v;
    }
    // Seven bits a byte, high group first, a set top bit meaning that more follow: 0x83 0x60 gives
    // 3 * 128 + 96 = 480. A fourth byte that still announces another clears ok.
    uint32_t Var() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t c = U8();
            v = v << 7 | (c & 0x7f);
            if (!(c & 0x80)) return v;
        }
        ok = false;
        return v;
    }
};

// An event still placed by tick. With tempo set, microsPerBeat holds its value and ev is unused;
// otherwise ev holds the message.
struct RawEvent {
    uint32_t tick;
    int order;
    bool tempo;
    uint32_t microsPerBeat;
    MidiEvent ev;
};

}  // namespace

Result<MidiSequence> MidiSequence::Parse(const std::vector<uint8_t>& bytes) {
    Reader r{bytes, 0, bytes.size()};
    if (bytes.size() < 14 || r.Be(4) != 0x4d546864) return Error{"MIDI: not a Standard MIDI File (no \"MThd\" header)"};
    const uint32_t headerLength = r.Be(4);
    const uint32_t format = r.Be(2);
    const uint32_t trackCount = r.Be(2);
    const uint32_t division = r.Be(2);
    if (headerLength < 6 || format > 1) return Error{"MIDI: format " + std::to_string(format) + " is not read (0 and 1 are)"};
    if (division & 0x8000 || division == 0) return Error{"MIDI: time in SMPTE frames is not read; use ticks per beat"};
    // Goes by the stated length, so a header with more than the 6 bytes read above is stepped
    // over.
    r.at = 8 + headerLength;

    std::vector<RawEvent> raw;
    uint32_t lastTick = 0;
    int order = 0;
    for (uint32_t t = 0; t < trackCount; ++t) {
        // Lifts the limit set for the previous track, which would otherwise stop the reading of
        // this chunk's header.
        r.end = bytes.size();
        if (r.Be(4) != 0x4d54726b || !r.ok) return Error{"MIDI: track " + std::to_string(t) + " has no \"MTrk\" header"};
        const uint32_t length = r.Be(4);
        if (r.at + length > bytes.size()) return Error{"MIDI: track " + std::to_string(t) + " runs past the end of the file"};
        r.end = r.at + length;
        uint32_t tick = 0;
        uint8_t running = 0;
        while (r.at < r.end && r.ok) {
            tick += r.Var();
            uint8_t status = r.U8();
            if (status < 0x80) {  // running status: the byte read is the first data byte
                if (!running) return Error{"MIDI: track " + std::to_string(t) + " starts with data and no status"};
                // Steps back so that the data reads below get this byte again.
                --r.at;
                status = running;
            }
            if (status == 0xff) {
                const uint8_t type = r.U8();
                const uint32_t len = r.Var();
                if (type == 0x51 && len == 3) {
                    raw.push_back({tick, order++, true, r.Be(3), {}});
                } else {
                    // A length that leads past the track ends the loop and is caught by the check
                    // after it.
                    r.at += len;
                }
                if (type == 0x2f) break;  // end of track
                continue;
            }
            if (status == 0xf0 || status == 0xf7) {
                // Var first moves past the bytes of the length itself; the length is then added to
                // that new position.
                r.at += r.Var();
                continue;
            }
            running = status;
            const uint8_t type = status & 0xf0;
            MidiEvent ev;
            ev.status = status;
            ev.data1 = r.U8();
            if (type != 0xc0 && type != 0xd0) ev.data2 = r.U8();
            raw.push_back({tick, order++, false, 0, ev});
        }
        if (!r.ok || r.at > r.end) return Error{"MIDI: track " + std::to_string(t) + " ends inside an event"};
        // The delta before end-of-track is in tick as well, so silence after the last note counts
        // towards the length.
        lastTick = std::max(lastTick, tick);
        // Bytes left after an early end-of-track are skipped.
        r.at = r.end;
    }

    // Stable, so messages on one tick keep their file order, such as a program change ahead of the
    // note that needs it.
    std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) { return a.tick < b.tick; });
    // Tempo changes hold for every track from their tick on.
    double seconds = 0, microsPerBeat = 500000;
    uint32_t tick = 0;
    std::vector<MidiEvent> events;
    auto advance = [&](uint32_t to) {
        // With 480 ticks per beat and 500000 microseconds per beat, 480 ticks add 0.5 s; after a
        // change to 250000 they add 0.25 s.
        seconds += static_cast<double>(to - tick) * microsPerBeat / 1e6 / division;
        tick = to;
    };
    for (const RawEvent& e : raw) {
        advance(e.tick);
        if (e.tempo) {
            if (e.microsPerBeat > 0) microsPerBeat = e.microsPerBeat;
            continue;
        }
        MidiEvent ev = e.ev;
        ev.seconds = seconds;
        events.push_back(ev);
    }
    // Runs on to the latest end of a track, at the tempo then in force, to get the length.
    advance(std::max(lastTick, tick));
    return MidiSequence(std::move(events), seconds);
}

// The upper limit of 32767 keeps the top bit of the 16-bit division clear; Parse takes that bit
// for SMPTE time.
MidiWriter::MidiWriter(int ticksPerBeat, double beatsPerMinute)
    : ticksPerBeat_(std::clamp(ticksPerBeat, 1, 32767)), beatsPerMinute_(beatsPerMinute > 0 ? beatsPerMinute : 120) {}

void MidiWriter::Track() { tracks_.emplace_back(); }

// Rounds from the absolute beat, so errors do not add up over a piece: beat 1/3 at 480 ticks is
// tick 160.
uint32_t MidiWriter::Tick(double beat) const {
    return static_cast<uint32_t>(std::lround(std::max(beat, 0.0) * ticksPerBeat_));
}

void MidiWriter::Program(int channel, int program, double beat) {
    if (tracks_.empty()) Track();
    tracks_.back().push_back({Tick(beat), order_++, static_cast<uint8_t>(0xc0 | (channel & 15)),
                              static_cast<uint8_t>(program & 127), 0});
}

void MidiWriter::Controller(int channel, int controller, int value, double beat) {
    if (tracks_.empty()) Track();
    tracks_.back().push_back({Tick(beat), order_++, static_cast<uint8_t>(0xb0 | (channel & 15)),
                              static_cast<uint8_t>(controller & 127), static_cast<uint8_t>(value & 127)});
}

void MidiWriter::Note(int channel, int key, int velocity, double beat, double lengthBeats) {
    if (tracks_.empty()) Track();
    const auto ch = static_cast<uint8_t>(channel & 15);
    const auto k = static_cast<uint8_t>(key & 127);
    // A note's end sorts before a note that starts on the same tick, so repeated notes retrigger.
    tracks_.back().push_back({Tick(beat + lengthBeats), order_++ - (1 << 30), static_cast<uint8_t>(0x80 | ch), k, 0});
    // The velocity is at least 1, since a note-on with velocity 0 means note-off.
    tracks_.back().push_back({Tick(beat), order_++, static_cast<uint8_t>(0x90 | ch), k,
                              static_cast<uint8_t>(std::clamp(velocity, 1, 127))});
}

std::vector<uint8_t> MidiWriter::Bytes() const {
    std::vector<uint8_t> out;
    auto put = [](std::vector<uint8_t>& o, std::initializer_list<int> bytes) {
        for (int b : bytes) o.push_back(static_cast<uint8_t>(b));
    };
    auto be = [&out](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Splits off the low seven bits first and writes the groups in reverse: 480 gives 0x60, then
    // 0x83, and goes out as 0x83 0x60. Five groups hold 32 bits.
    auto var = [](std::vector<uint8_t>& o, uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7f;
        while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7f));
        while (n--) o.push_back(buf[n]);
    };
    const size_t trackCount = tracks_.size() + 1;  // a first track for the tempo
    put(out, {'M', 'T', 'h', 'd'});
    be(6, 4);
    be(1, 2);
    be(static_cast<uint32_t>(trackCount), 2);
    be(static_cast<uint32_t>(ticksPerBeat_), 2);
    const uint32_t endTick = Tick(endBeat_);
    // Takes the messages by value, so sorting leaves tracks_ as it was and Bytes can be called
    // again. The body is built apart because its size has to be written before it.
    auto writeTrack = [&](std::vector<Message> msgs, bool tempo) {
        std::stable_sort(msgs.begin(), msgs.end(), [](const Message& a, const Message& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<uint8_t> body;
        uint32_t tick = 0;
        if (tempo) {
            // Microseconds per beat: 120 beats per minute give 500000, written as 0x07 0xa1 0x20.
            const auto us = static_cast<uint32_t>(std::lround(60e6 / beatsPerMinute_));
            put(body, {0x00, 0xff, 0x51, 0x03, static_cast<int>(us >> 16 & 0xff), static_cast<int>(us >> 8 & 0xff),
                       static_cast<int>(us & 0xff)});
        }
        for (const Message& m : msgs) {
            // Sorting by tick keeps this difference from going below zero.
            var(body, m.tick - tick);
            tick = m.tick;
            body.push_back(m.status);
            body.push_back(m.data1);
            if ((m.status & 0xf0) != 0xc0 && (m.status & 0xf0) != 0xd0) body.push_back(m.data2);
        }
        // The delta of the end-of-track event. A track with messages after endTick ends at its
        // last message instead.
        var(body, endTick > tick ? endTick - tick : 0);
        put(body, {0xff, 0x2f, 0x00});
        put(out, {'M', 'T', 'r', 'k'});
        be(static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    };
    writeTrack({}, true);
    for (const auto& t : tracks_) writeTrack(t, false);
    return out;
}

}  // namespace vq
