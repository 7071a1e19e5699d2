#include "StderrNote.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "Platform.h"

namespace StderrNote {

void SayOnce(const std::string& text) noexcept {
    try {
        // These live as long as the module: a module loaded anew starts with none.
        static std::mutex lock;
        static std::set<std::string> said;
        const std::string line = "VorBaseApi: " + Platform::PrintableText(text) + "\n";
        std::lock_guard<std::mutex> guard(lock);
        if (!said.insert(line).second) return;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // without memory nothing more can be said; the failure itself is answered as before
    }
}

}  // namespace StderrNote
