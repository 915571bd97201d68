#pragma once
// The game's two pieces of music, composed here as notes and written as Standard MIDI Files (the
// files next to this one are these bytes, written by velqora_music). Both loop: every note ends by
// the piece's end, and the last bar leads back into the first.
//   DriveMusic: the menu and driving music, A minor, 124 beats per minute, 16 bars.
//   GarageMusic: the garage, D dorian, 92 beats per minute, 16 bars of electric piano.

#include <cstdint>
#include <vector>

namespace content {

std::vector<uint8_t> DriveMusicMidi();
std::vector<uint8_t> GarageMusicMidi();

}  // namespace content
