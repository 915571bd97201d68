/*
 * Turns each message into one LogLine and hands it to the sinks in the order they were added,
 * before Write returns. Switching the log off only marks lines as muted; the sinks decide what to
 * do with them. A MemoryLogSink stays registered until its destructor runs, so its Log must
 * outlive it.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace vq {

void Log::Write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text), !enabled_};
    // Copy the list: a sink may add or remove sinks while it runs.
    auto sinks = sinks_;
    // A sink removed during this loop still gets this line; one added gets only later lines.
    for (auto& [id, sink] : sinks) sink(line);
}

Log::SinkId Log::AddSink(Sink sink) {
    const SinkId id = nextId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

void Log::RemoveSink(SinkId id) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [&](auto& s) { return s.first == id; }),
                 sinks_.end());
}

Log::Sink Log::StderrSink(bool errorsOnly) {
    return [errorsOnly](const LogLine& line) {
        if (line.muted || (errorsOnly && line.level != LogLevel::Error)) return;
        std::fprintf(stderr, "%s %s\n", line.level == LogLevel::Error ? "[error]" : "[info] ",
                     line.text.c_str());
    };
}

MemoryLogSink::MemoryLogSink(Log& log) : log_(log) {
    // The sink holds this, so the object must stay at its address; muted lines are stored too.
    id_ = log_.AddSink([this](const LogLine& l) { lines_.push_back(l); });
}

MemoryLogSink::~MemoryLogSink() { log_.RemoveSink(id_); }

bool MemoryLogSink::Contains(std::string_view text, LogLevel level) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.level == level && l.text == text; });
}

bool MemoryLogSink::Mentions(std::string_view fragment, LogLevel level) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        // An empty fragment matches every line of that level.
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

int MemoryLogSink::Count(LogLevel level) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; }));
}

}  // namespace vq
