// A line of the module's own on standard error, for a failure whose cause the log cannot be
// trusted to carry (the base library is missing, or the log is where nothing may be written).
// Each distinct line is printed once for each load of the module: a script that calls a failing
// function in a loop does not fill the terminal.
#pragma once

#include <string>

namespace StderrNote {

// Prints "VorBaseApi: " + text, made one line that drives no terminal, unless that line was
// printed before. Never throws.
void SayOnce(const std::string& text) noexcept;

}  // namespace StderrNote
