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

// Reads data.attributes of the report on sha1 (the 40 lower-case digits asked about). False,
// with what is wrong in cause when one is given, when the text is no JSON object, when
// last_analysis_stats lacks one of the counts malicious, suspicious, undetected and harmless,
// holds one that is not a whole number of at least 0, or names any member twice, or when the
// report's own sha1 attribute names another file: a broken answer never passes for a clean
// file. Four counts of 0 (no engine judged the file) are the unknown verdict, as for a hash
// the service does not know.
bool ParseFileReport(const std::string& body, const std::string& sha1, Verdict* verdict,
                     std::string* cause = nullptr);

}  // namespace VorCloud
