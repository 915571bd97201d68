#pragma once
// The game's sounds, all made by its own code: the clips are synthesised at first use (a few
// milliseconds) and the music is the composed MIDI of content/music. One copy per process, shared
// by every world; a clip never changes once made.
//
// Names (and lengths, which the game's timing has always used):
//   "btn_click" 0.15 s, "beep" 0.4 s, "Horn" 0.6 s, "Burning" 4 s (a seamless loop), "BigHit"
//   1.2 s, "SmallHit" 0.5 s, "Scrape" 0.7 s, "Explosion" 2.5 s, "TrafficHum" 1 s (a seamless
//   loop); music "GamePlayMusic" (the drive piece) and "GarageMusic".
// An unknown name is a programming error (assert); release builds get a silent description.

#include <memory>
#include <string_view>

namespace vq {
class AudioClip;
}

namespace content {

std::shared_ptr<vq::AudioClip> GameSound(std::string_view name);

inline constexpr int kSoundRate = 44100;

}  // namespace content
