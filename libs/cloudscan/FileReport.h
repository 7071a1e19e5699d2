// A verdict from the file-report answer of the hash-verdict service (the VirusTotal v3
// "files" object).
#pragma once

#include <string>

namespace VorCloud {

struct Verdict {
    int level = 0;      // 3 malicious, 2 suspicious only, 1 clean, 0 unknown
    int subLevel = 0;   // the number of engines that said malicious
    std::string name;   // the suggested threat label, else the first malicious engine's result
    std::string category;  // the most popular threat category
};

// The verdict on a hash the service does not know.
inline Verdict UnknownVerdict() { return Verdict{}; }

// Reads data.attributes of a report; false when the text is no JSON object, or when
// last_analysis_stats lacks one of the counts malicious, suspicious, undetected and harmless or
// holds one that is not a whole number of at least 0, so that a broken answer never passes for
// a clean file.
bool ParseFileReport(const std::string& body, Verdict* verdict);

}  // namespace VorCloud
