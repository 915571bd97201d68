// velqora_music DIR: writes the game's pieces as DriveMusic.mid and GarageMusic.mid into DIR, so
// that the shipped files can be heard in any MIDI player and stay the game's own.

#include <cstdio>
#include <string>
#include <vector>

#include "content/music/Pieces.h"

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    struct Piece {
        const char* name;
        std::vector<uint8_t> bytes;
    } pieces[] = {{"DriveMusic.mid", content::DriveMusicMidi()}, {"GarageMusic.mid", content::GarageMusicMidi()}};
    for (const Piece& p : pieces) {
        const std::string path = dir + "/" + p.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(p.bytes.data(), 1, p.bytes.size(), f) != p.bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "velqora_music: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), p.bytes.size());
    }
    return 0;
}
