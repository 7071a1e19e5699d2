// The pieces under the record writer of LogRecord.h, for the base library's log object, which
// keeps a threshold and a destination of its own per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorLog {

constexpr int kDefaultThreshold = 2;
constexpr const char* kLevelVariable = "HVBASE_LOG_LEVEL";
constexpr const char* kFileVariable = "HVBASE_LOG_FILE";
constexpr const char* kDefaultFile = "local_log/hvbase.log";
constexpr const char* kSizeVariable = "HVBASE_LOG_MAX";
constexpr uint64_t kDefaultSizeLimit = 16u << 20;
// The destination name that stands for standard error.
constexpr const char* kStandardError = "-";

// HVBASE_LOG_LEVEL as it is now; the default when unset or not a whole number, so that a typo
// never silences the log.
int ThresholdFromEnvironment();
// HVBASE_LOG_FILE as it is now, else the default file in the host folder (in the current
// folder should /proc be unreadable).
std::string PathFromEnvironment();
// HVBASE_LOG_MAX as it is now: the size in bytes past which the log is moved to "<path>.1"
// and begun anew, 0 for no bound; the default when unset or not a whole number of bytes.
uint64_t SizeLimitFromEnvironment();

// Appends text to out so that it stays on one line and drives no terminal: a trailing line
// break is dropped, inner LF and CR become blanks (as they always have), every other control
// character (C0 with TAB, DEL) and every byte that is not valid UTF-8 becomes "\xHH", the C1
// controls and U+2028/U+2029 become "\uHHHH". A backslash is doubled where an escape could be
// read into it (before '\', 'x' or 'u'), so that every other text with a backslash reads as it
// did and the line can still be turned back into the bytes given.
void AppendOneLine(std::string& out, const char* data, size_t size);

// "<local time stamp> [level] tag: text\n", tag and text made one line each.
std::string FormatRecord(int level, const char* tag, const std::string& text);

// Whether AppendRecord names a log it cannot have on standard error.
enum class Unwritable { Quiet, SayWhy };

// Appends a record made by FormatRecord to the log at path ("-": standard error), creating
// the file and its folder when missing. Only a regular file or a terminal is written to and
// no open ever waits: a pipe, a socket or another device drops the record. The record lands
// whole (one write) or not at all. The file stays open between records; each record first
// checks that path still names it, so a log moved, removed or replaced by someone else is
// followed or made anew. A regular file that this record would take past limit bytes (0: no
// bound) is moved to "<path>.1", replacing the one there, and a new one begun. With
// Unwritable::SayWhy, a log that cannot be opened or created is named on standard error with
// the cause, once for the process. False when the record did not land.
bool AppendRecord(const std::string& path, const std::string& record, uint64_t limit, Unwritable unwritable);

}  // namespace VorLog
