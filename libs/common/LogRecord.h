// The record writer of the run-time libraries: one line per record in the log the base library
// writes, so that a user reads one log whichever library had something to say. Each library
// links its own copy; records of all copies and of other processes stay whole (O_APPEND).
#pragma once

#include <string>

namespace VorLog {
// The threshold (HVBASE_LOG_LEVEL, default 2) and the destination (HVBASE_LOG_FILE; default
// "<host folder>local_log/hvbase.log", host folder = folder of /proc/self/exe with trailing '/';
// "-" = standard error), read once per process.
bool IsEnabled(int level) noexcept;
// One record "<time stamp> [level] tag: text\n" (the format the base library writes today), text
// in UTF-8; never throws, never fails its caller.
void Write(int level, const char* tag, const std::string& text) noexcept;
// A failure's cause at level 5: "operation 'object': cause" ('object' part left out when empty).
void WriteCause(const char* tag, const char* operation, const std::string& object,
                const std::string& cause) noexcept;
}  // namespace VorLog
