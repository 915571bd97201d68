#pragma once
// The kept replays as the replays panel shows them, and the one way to ask for one to be watched.
// Reading replay files and playing them back in a world of their own is the runners' work, so the
// runner that can do it puts its shelf into the world as a service (app/ReplayFiles.h). It is
// missing by design where no runner can play replays (tests, other hosts): look it up with
// FindService; without one the panel says that replays cannot be watched here.

#include <string>
#include <vector>

class ReplayShelf {
public:
    struct Entry {
        std::string file;        // the path to play
        std::string name;        // its file name
        bool bestTank = false;   // the drive holding the best tank
        std::string error;       // not empty: the file cannot be played, and why; nothing below is known
        int car = 0;             // the car driven (0 is the first)
        std::string date;        // when the drive ended, "2026-12-25 14:03"
        double seconds = 0;      // its length [Units: s]
        bool hasCash = false;    // the file holds the cash and drifts (older ones do not)
        int cash = 0;            // the change of the cash over the drive (earned, less cars bought)
        int drifts = -1;         // drifts credited in it; -1: the file does not hold it
    };
    virtual ~ReplayShelf() = default;
    // The best tank's drive first, then the others, newest first.
    virtual std::vector<Entry> List() = 0;
    // Asks the runner to play the entry's replay once this frame is over (the game's own world
    // then ends). False, with the reason in `why`, when it cannot be played.
    virtual bool Watch(const Entry& entry, std::string& why) = 0;
};
