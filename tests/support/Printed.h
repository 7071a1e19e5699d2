// What a piece of code prints on standard output, for the tests of code that prints (the
// engine callback's texts, the context's "Initialized.").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs body and answers what it printed on standard output; what was printed before is flushed
// first, so that it stays out of the answer.
template <class Body>
std::string Printed(Body body) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
