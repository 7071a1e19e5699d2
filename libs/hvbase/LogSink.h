// The one place where log lines leave the process: every log object of the library writes
// through it, so that lines of several threads and several objects never interleave.
#pragma once

#include <mutex>
#include <string>

namespace HvBaseLib {

class LogSink {
public:
    // The destination name that stands for standard error.
    static constexpr const char* kStandardError = "-";

    static LogSink& Instance();

    // Appends text (one whole line, terminator included) to the file at path, creating the
    // file and its folder when missing; "-" writes to standard error. The line lands whole or
    // not at all. Only a regular file or a terminal is written to, and opening never waits:
    // a pipe, a socket or another device drops the line. False when it failed.
    bool Append(const std::string& path, const std::string& text);

private:
    template <class T>
    friend T& KeptForProcess();
    LogSink() = default;

    // One lock for every destination: lines are short and rare enough that a lock per file
    // would buy nothing.
    std::mutex m_lock;
};

}  // namespace HvBaseLib
