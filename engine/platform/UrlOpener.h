#pragma once
// Opening a web page for the player (the studio's site, a promoted game's store page).
//
// Every request is recorded, whatever becomes of it: kept in Opened(), emitted to the trace as
// {"ev":"url","value":url} and written to the log as an info line. Only http and https URLs without
// control characters are accepted; anything else is refused with an error line, headless too, so that
// a headless trace reads as a window build's would. In a window build (SetLaunchDesktopOpener(true))
// an accepted URL is handed to the desktop's opener (xdg-open) as a single argument, never through a
// shell, and without waiting for it; headless (the default) nothing is started.
//
// Lifetime: the world must outlive the opener. Openers that were started are not waited for; the ones
// that have ended are reaped at the next Open and at destruction.
// Thread safety: game thread only.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vq {

class World;

class UrlOpener {
public:
    explicit UrlOpener(World& world) : world_(world) {}
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    void Open(std::string_view url);

    // Every URL asked for, in order, refused ones included.
    const std::vector<std::string>& Opened() const { return opened_; }

    // [on: false keeps everything in the game (headless and tests)]
    void SetLaunchDesktopOpener(bool on) { launch_ = on; }
    bool LaunchesDesktopOpener() const { return launch_; }

    // The desktop opener: a program (looked up on PATH) and any leading arguments; the URL is added as
    // the last argument, on its own. [command: at least the program] Default: {"xdg-open"}.
    void SetOpenerCommand(std::vector<std::string> command);
    const std::vector<std::string>& OpenerCommand() const { return command_; }

    // How many openers were started so far.
    int LaunchCount() const { return launchCount_; }

private:
    void ReapFinished();

    World& world_;
    bool launch_ = false;
    std::vector<std::string> command_{"xdg-open"};
    std::vector<std::string> opened_;
    std::vector<pid_t> children_;
    int launchCount_ = 0;
};

}  // namespace vq
