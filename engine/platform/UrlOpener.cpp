/*
 * Takes each URL request down one path: ended child processes are collected, the request is
 * recorded and logged, then two checks and the launch switch decide whether a process starts.
 * Recording comes before the checks, so a refused request leaves its record too. Process ids of
 * started openers stay in children_ until a later poll finds them ended.
 */
#include "engine/platform/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "engine/core/World.h"

extern char** environ;

namespace vq {

namespace {

bool HasControlCharacters(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // count as below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Control characters would garble the log line and the trace; show them as escapes.
std::string Printable(std::string_view url) {
    std::string out;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            // High digit first: a newline, 0x0a, gives 0 and then a, so it prints as \x0a.
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

UrlOpener::~UrlOpener() { ReapFinished(); }

void UrlOpener::SetOpenerCommand(std::vector<std::string> command) {
    // Refusing an empty command keeps command_.front() valid here and in Open.
    if (command.empty() || command.front().empty()) {
        world_.log().Error("UrlOpener::SetOpenerCommand: no program given; keeping " + command_.front());
        return;
    }
    command_ = std::move(command);
}

void UrlOpener::Open(std::string_view url) {
    ReapFinished();
    opened_.emplace_back(url);
    world_.Emit(nlohmann::json{{"ev", "url"}, {"value", Printable(url)}});
    world_.log().Info("UrlOpener: open " + Printable(url));

    if (HasControlCharacters(url)) {
        world_.log().Error("UrlOpener: refused " + Printable(url) + ": the URL holds control characters");
        return;
    }
    // The prefix check is also what keeps the URL from reading as an option to the opener.
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        // The raw URL can go into the log from here on, since control characters were refused
        // above.
        world_.log().Error("UrlOpener: refused " + std::string(url) +
                           ": only http and https URLs are handed to the desktop");
        return;
    }
    if (!launch_) return;

    // An argument array handed straight to the program: nothing in the URL can be read as shell syntax.
    std::vector<std::string> args = command_;
    args.emplace_back(url);
    // These pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns; the null marks the end.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, not errno. An opener that starts and then fails still
    // counts as launched.
    const int err = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        world_.log().Error("UrlOpener: could not start " + command_.front() + " for " + std::string(url) + ": " +
                           std::strerror(err));
        return;
    }
    ++launchCount_;
    children_.push_back(pid);
}

void UrlOpener::ReapFinished() {
    // The test itself reaps, so an ended pid must leave the list at once: the system may reuse the
    // number.
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](pid_t pid) {
                                       int status = 0;
                                       // WNOHANG keeps the game from blocking; 0 means still
                                       // running, and that child stays listed.
                                       const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                       return r == pid || r < 0;  // ended, or not ours to wait for
                                   }),
                    children_.end());
}

}  // namespace vq
