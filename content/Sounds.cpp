/*
 * Synthesises the game's sound effects sample by sample and reads its music from composed MIDI
 * bytes, all reached by name through one cached lookup. An effect fills a buffer from sines and
 * seeded noise, shapes it with filters and decaying envelopes, and is scaled to a chosen peak
 * before it becomes a clip. The filters and noise sources carry state from sample to sample, so
 * each sound creates its own and runs them in sample order. A clip is made on first request and
 * shared from then on.
 */
#include "content/Sounds.h"

#include <cassert>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "content/music/Pieces.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/MidiSequence.h"
#include "engine/audio/SynthParts.h"

namespace content {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundRate;

// A fixed seed per sound, so that every run makes the same samples.
using Noise = vq::synth::WhiteNoise;

// Every clip is made at the one rate.
struct BandPass : vq::synth::BandPass {
    BandPass(double hz, double q) : vq::synth::BandPass(hz, q, kRate) {}
};

// One-pole filter: each call moves y a fixed share k of the way to the input. As k lies between 0
// and 1 for a positive hz, y never overshoots. Call it once per sample.
struct LowPass {
    double k, y = 0;
    explicit LowPass(double hz) : k(1 - std::exp(-2 * kPi * hz / kRate)) {}
    float operator()(float x) { return static_cast<float>(y += k * (x - y)); }
};

std::vector<float> Buffer(double seconds) { return std::vector<float>(static_cast<size_t>(std::lround(seconds * kRate)), 0.0f); }
double T(size_t i) { return static_cast<double>(i) / kRate; }

// Short fades at both ends, so that no clip starts or stops with a click.
void Edges(std::vector<float>& s, double in = 0.002, double out = 0.01) {
    // The outermost sample at each end becomes exactly 0. A fade shorter than one sample gives a
    // count of 0 and is skipped, so nothing divides by zero.
    const size_t a = static_cast<size_t>(in * kRate), b = static_cast<size_t>(out * kRate);
    for (size_t i = 0; i < a && i < s.size(); ++i) s[i] *= static_cast<float>(i) / static_cast<float>(a);
    for (size_t i = 0; i < b && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(b);
}

// Scales so that the loudest sample reaches the peak. It runs last, after any fades, because they
// could lower that sample; an all-zero buffer is left as it is.
void Normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

std::vector<float> Click() {
    auto s = Buffer(0.15);
    Noise n(1);
    BandPass body(2600, 2.5);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        s[i] = static_cast<float>(std::exp(-t * 90) * (0.6 * std::sin(2 * kPi * 1800 * t) + body(n.Next()) * 2.0));
    }
    // The fade-in is only half a millisecond, as a longer one would dull the attack of a sound
    // that has nearly died away after 50 ms.
    Edges(s, 0.0005, 0.02);
    Normalise(s, 0.5f);
    return s;
}

std::vector<float> Beep() {
    auto s = Buffer(0.4);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        // Rises over 10 ms and falls over the last 80 ms, so at 0.36 s it is at half. It starts
        // from zero and ends close to it, which is why Edges isn't called.
        const double env = std::min(1.0, t / 0.01) * std::min(1.0, (0.4 - t) / 0.08);
        s[i] = static_cast<float>(env * (std::sin(2 * kPi * 1320 * t) + 0.2 * std::sin(2 * kPi * 2640 * t)));
    }
    Normalise(s, 0.45f);
    return s;
}

// Two reed tones a major third apart, as a car's twin horn.
std::vector<float> Horn() {
    auto s = Buffer(0.6);
    LowPass tone(2400);
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        // Phases count whole cycles, and reed uses only the fractional part: 0.15 is the top of
        // the pulse, and from 0.3 on the value rests at -0.35.
        p1 += 370.0 / kRate;
        p2 += 466.0 / kRate;
        auto reed = [](double p) {
            const double f = p - std::floor(p);
            return f < 0.3 ? std::sin(kPi * f / 0.3) : -0.35;  // a narrow pulse, rich in harmonics
        };
        const double env = std::min(1.0, t / 0.015) * std::min(1.0, (0.6 - t) / 0.05);
        s[i] = tone(static_cast<float>(env * (reed(p1) + reed(p2))));
    }
    Normalise(s, 0.7f);
    return s;
}

// Rumble and crackle; the rumble is made twice as long and cross-faded onto itself so the loop
// has no seam.
std::vector<float> Burning() {
    const double len = 4.0;
    // Half a second more than the loop needs; the surplus is what gets blended over the loop's
    // start.
    auto raw = Buffer(len + 0.5);
    Noise n(7);
    LowPass roar(180), roar2(90);
    BandPass hiss(3500, 0.8);
    double crack = 0;
    BandPass crackTone(1800, 3.0);
    for (size_t i = 0; i < raw.size(); ++i) {
        const float w = n.Next();
        double v = roar2(roar(w)) * 6.0 + hiss(w) * 0.08;
        // Each pop draws one extra noise value, so changing the threshold or the order of the
        // draws alters the rest of the clip.
        if (n.Next() > 0.9993f) crack = 0.6 + 0.4 * n.Next();  // a log pops
        // The decay is per sample, not per second: after 1000 samples about 8% is left. A
        // different sample rate would change how long a pop lasts.
        crack *= 0.9975;
        v += crackTone(static_cast<float>(crack * n.Next())) * 3.0;
        raw[i] = static_cast<float>(v);
    }
    auto s = Buffer(len);
    const size_t fade = static_cast<size_t>(0.5 * kRate);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = raw[i];
        // At i = 0 the output is purely raw[s.size()], the sample that follows the loop's last
        // one, so the jump back is continuous. By the end of the fade only raw[i] remains.
        if (i < fade) {
            const float a = static_cast<float>(i) / static_cast<float>(fade);
            s[i] = raw[i] * a + raw[i + s.size()] * (1 - a);
        }
    }
    Normalise(s, 0.6f);
    return s;
}

// A crash: a low thump, a burst of noise and the ring of bent panels.
std::vector<float> Hit(double seconds, double weight, uint32_t seed) {
    // Weight runs from light (0) to heavy (1), and a heavier hit is lower, duller, longer and
    // louder. At 1.0 the thump is 55 Hz and the peak 0.85; at 0.3 they are 76 Hz and 0.64.
    auto s = Buffer(seconds);
    Noise n(seed);
    LowPass body(900 + 1400 * (1 - weight));
    const double rings[] = {420, 1130, 1870, 2950};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        double v = std::sin(2 * kPi * (55 + 30 * (1 - weight)) * t) * std::exp(-t * 14) * 1.2 * weight;
        v += body(n.Next()) * std::exp(-t * (18 - 8 * weight)) * 1.5;
        // Higher rings die sooner, and a light hit also spreads them upwards: at weight 0.3 the
        // 2950 Hz ring moves to about 3570 Hz.
        for (int r = 0; r < 4; ++r) v += 0.15 * std::sin(2 * kPi * rings[r] * (1 + 0.1 * r * (1 - weight)) * t) * std::exp(-t * (9 + 5 * r));
        s[i] = static_cast<float>(v);
    }
    Edges(s, 0.0005, 0.05);
    Normalise(s, static_cast<float>(0.55 + 0.3 * weight));
    return s;
}

// Metal dragged on asphalt: narrow noise bands that wander.
std::vector<float> Scrape() {
    auto s = Buffer(0.7);
    Noise n(11);
    BandPass a(2300, 6), b(3900, 8), c(1200, 3);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        const float w = n.Next();
        // The product of the sines stays within -1 and 1, so grit varies between 0.2 and 1.0 and
        // the scrape wavers without cutting out.
        const double grit = 0.6 + 0.4 * std::sin(2 * kPi * 23 * t) * std::sin(2 * kPi * 7 * t);
        s[i] = static_cast<float>((a(w) * 1.2 + b(w) + c(w) * 0.6) * grit * std::exp(-t * 4));
    }
    Edges(s, 0.003, 0.08);
    Normalise(s, 0.55f);
    return s;
}

std::vector<float> Explosion() {
    auto s = Buffer(2.5);
    Noise n(13);
    LowPass l1(400), l2(200), rumble(60);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        const float w = n.Next();
        double v = l2(l1(w)) * 5.0 * std::exp(-t * 2.2);
        // The boom starts at 78 Hz and settles at 38 Hz as the inner exponential fades.
        v += std::sin(2 * kPi * (38 + 40 * std::exp(-t * 8)) * t) * std::exp(-t * 3.0);
        // The slowest decay of the layers, so this rumble forms the tail.
        v += rumble(w) * 8.0 * std::exp(-t * 1.2);
        if (t < 0.05) v += w * (1 - t / 0.05);  // the blast's crack
        s[i] = static_cast<float>(v);
    }
    Edges(s, 0.0005, 0.2);
    Normalise(s, 0.9f);
    return s;
}

// An idling engine heard from the kerb: whole numbers of cycles per second, so a 1 s loop is
// seamless; each traffic car plays it at its own pitch.
std::vector<float> TrafficHum() {
    // Edges must not be used here, since fading the ends would put a gap in every turn of the
    // loop. Any partial added below needs a whole number of Hz too.
    auto s = Buffer(1.0);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        const double f = 36;  // firing rate of an idling six
        double v = std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * 2 * f * t + 0.7) + 0.25 * std::sin(2 * kPi * 3 * f * t + 1.9) +
                   0.12 * std::sin(2 * kPi * 5 * f * t + 0.3);
        v *= 0.85 + 0.15 * std::sin(2 * kPi * 6 * t);  // the uneven beat of the cylinders
        s[i] = static_cast<float>(v);
    }
    Normalise(s, 0.5f);
    return s;
}

std::shared_ptr<vq::AudioClip> Music(const char* name, const std::vector<uint8_t>& bytes) {
    auto parsed = vq::MidiSequence::Parse(bytes);
    assert(parsed && "the composed music must read back");
    // With asserts compiled out, unreadable music yields a clip of zero length instead of a crash.
    if (!parsed) return std::make_shared<vq::AudioClip>(name, 0.0f);
    return vq::AudioClip::FromMusic(name, std::make_shared<const vq::MidiSequence>(std::move(parsed).Value()));
}

// Names are case-sensitive. A new sound needs a line here, otherwise it asserts, or in a build
// without asserts comes back as an empty clip that GameSound then caches.
std::shared_ptr<vq::AudioClip> Make(const std::string& name) {
    auto clip = [&name](std::vector<float> s) { return vq::AudioClip::FromSamples(name, kSoundRate, std::move(s)); };
    if (name == "btn_click") return clip(Click());
    if (name == "beep") return clip(Beep());
    if (name == "Horn") return clip(Horn());
    if (name == "Burning") return clip(Burning());
    if (name == "BigHit") return clip(Hit(1.2, 1.0, 3));
    if (name == "SmallHit") return clip(Hit(0.5, 0.3, 5));
    if (name == "Scrape") return clip(Scrape());
    if (name == "Explosion") return clip(Explosion());
    if (name == "TrafficHum") return clip(TrafficHum());
    if (name == "GamePlayMusic") return Music("GamePlayMusic", DriveMusicMidi());
    if (name == "GarageMusic") return Music("GarageMusic", GarageMusicMidi());
    assert(false && "GameSound: no sound of that name (see Sounds.h)");
    return std::make_shared<vq::AudioClip>(name, 0.0f);
}

}  // namespace

// The first request for a name does the whole synthesis on the calling thread; later ones return
// the same shared clip, which the map keeps alive until the program exits.
std::shared_ptr<vq::AudioClip> GameSound(std::string_view name) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<vq::AudioClip>, std::less<>> made;
    // Held while the clip is made, so two threads can't build the same sound twice; requests for
    // other names wait as well.
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto clip = Make(std::string(name));
    made.emplace(std::string(name), clip);
    return clip;
}

}  // namespace content
