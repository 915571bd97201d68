#pragma once
// The runtime's log: info and error lines, one global on/off switch, any number of sinks.
//
// A muted log still tells its sinks (with muted = true) so that the headless trace can show what a
// silenced build would have written; sinks that stand for real output (stderr) ignore muted lines.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;
    bool muted = false;  // written while the log switch was off
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;
    using SinkId = int;

    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, std::string_view text);

    // The switch the game can turn off (handheld builds silence the log this way).
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }

    SinkId AddSink(Sink sink);
    void RemoveSink(SinkId id);

    // A sink that prints unmuted lines to stderr (only error lines when errorsOnly).
    static Sink StderrSink(bool errorsOnly = false);

private:
    bool enabled_ = true;
    int nextId_ = 1;
    std::vector<std::pair<SinkId, Sink>> sinks_;
};

// Collects lines for tests: what was written, in order.
class MemoryLogSink {
public:
    explicit MemoryLogSink(Log& log);
    ~MemoryLogSink();
    MemoryLogSink(const MemoryLogSink&) = delete;
    MemoryLogSink& operator=(const MemoryLogSink&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    bool Contains(std::string_view text, LogLevel level) const;  // a whole line
    bool Mentions(std::string_view fragment, LogLevel level) const;  // part of a line
    int Count(LogLevel level) const;
    void Clear() { lines_.clear(); }

private:
    Log& log_;
    Log::SinkId id_;
    std::vector<LogLine> lines_;
};

}  // namespace vq
