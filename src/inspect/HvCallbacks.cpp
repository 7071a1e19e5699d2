/*
 * Picks named fields out of text lines whose columns are divided by blanks or tabs. FieldRequest
 * writes a request as rule name, blank and escaped line; RunCommand takes that text apart again,
 * finds the name in the same table, undoes the escaping and passes the line to ApplyRule.
 * ApplyRule selects columns, '/'-parts or halves of an end point through small helpers, which
 * answer a missing piece with an empty string. The functions keep no state of their own, so
 * requests can come in any order.
 */
#include "HvCallbacks.h"

#include <cstring>
#include <iterator>

#include "Platform.h"

const char* const kHostNameRequest = "domainname -f";

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
    // An empty pattern is found at every position, so without this return the loop would never
    // reach npos.
    if (text.empty() || pattern.empty()) return;
    size_t position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), replacement);
        // Stepping over the inserted text keeps the loop finite when the replacement contains the
        // pattern, as when a quote becomes backslash and quote.
        position += replacement.size();
    }
}

namespace {

struct RuleName {
    FieldRule rule;
    const char* name;
};

// FieldRequest and RunCommand both read this table. A name must be unique and hold no blank,
// because RunCommand cuts the request at its first blank. A rule without an entry yields an empty
// request, which RunCommand refuses.
const RuleName kRuleNames[] = {
    {FieldRule::Column1, "column1"},
    {FieldRule::Column2, "column2"},
    {FieldRule::Column3, "column3"},
    {FieldRule::Column6, "column6"},
    {FieldRule::Column8, "column8"},
    {FieldRule::Columns8ToLast, "columns8-last"},
    {FieldRule::Column4Address, "column4:address"},
    {FieldRule::Column4Port, "column4:port"},
    {FieldRule::Column5Address, "column5:address"},
    {FieldRule::Column5Port, "column5:port"},
    {FieldRule::Column7Slash1, "column7/1"},
    {FieldRule::Column7Slash2, "column7/2"},
    {FieldRule::UdpProcessSlash1, "udp-process/1"},
    {FieldRule::UdpProcessSlash2, "udp-process/2"},
};

std::string Nth(const std::vector<std::string>& items, size_t n) { return n >= 1 && n <= items.size() ? items[n - 1] : std::string(); }

std::string Column(const std::string& line, size_t n) { return Nth(Columns(line), n); }

std::string Part(const std::string& text, char separator, size_t k) { return Nth(Parts(text, separator), k); }

std::string UdpProcessColumn(const std::string& line) {
    std::vector<std::string> columns = Columns(line);
    std::string sixth = Nth(columns, 6);
    return columns.size() == 6 || sixth.find('/') != std::string::npos ? sixth : Nth(columns, 7);
}

}  // namespace

std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of the line leave i equal to start; the test keeps them from adding an
        // empty column.
        if (i > start) columns.push_back(line.substr(start, i - start));
    }
    return columns;
}

// Unlike Columns, this keeps empty pieces: "812/" gives "812" and "", and "a//b" gives three
// parts. Empty text gives no parts at all.
std::vector<std::string> Parts(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

EndPoint SplitEndPoint(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return {text, std::string()};
    std::string address = text.substr(0, colon);
    // The address can be empty here, as for ":22", and front and back need at least one character,
    // so the size is tested first.
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    return {address, text.substr(colon + 1)};
}

std::string ApplyRule(FieldRule rule, const std::string& line) {
    switch (rule) {
        case FieldRule::Column1: return Column(line, 1);
        case FieldRule::Column2: return Column(line, 2);
        case FieldRule::Column3: return Column(line, 3);
        case FieldRule::Column6: return Column(line, 6);
        case FieldRule::Column8: return Column(line, 8);
        case FieldRule::Columns8ToLast: {
            std::vector<std::string> columns = Columns(line);
            std::string joined;
            // Index 7 is column 8. The text is rebuilt from columns, so a run of blanks shrinks to
            // one, and a line of fewer than eight columns gives an empty string.
            for (size_t i = 7; i < columns.size(); ++i) joined += columns[i] + " ";
            return joined;
        }
        case FieldRule::Column4Address: return SplitEndPoint(Column(line, 4)).address;
        case FieldRule::Column4Port: return SplitEndPoint(Column(line, 4)).port;
        case FieldRule::Column5Address: return SplitEndPoint(Column(line, 5)).address;
        case FieldRule::Column5Port: return SplitEndPoint(Column(line, 5)).port;
        case FieldRule::Column7Slash1: return Part(Column(line, 7), '/', 1);
        case FieldRule::Column7Slash2: return Part(Column(line, 7), '/', 2);
        case FieldRule::UdpProcessSlash1: return Part(UdpProcessColumn(line), '/', 1);
        case FieldRule::UdpProcessSlash2: return Part(UdpProcessColumn(line), '/', 2);
    }
    return std::string();
}

std::string FieldRequest(FieldRule rule, const std::string& escapedLine) {
    for (const RuleName& entry : kRuleNames) {
        if (entry.rule == rule) return std::string(entry.name) + " " + escapedLine;
    }
    return std::string();
}

// False leaves out untouched. A known rule on a line too short for it still answers true, with an
// empty text.
bool HvCallbacks::RunCommand(std::string request, std::string* out) {
    if (out == nullptr) return false;
    // This request contains a blank itself, so it is compared whole before the cut below;
    // otherwise "domainname" would be looked up as a rule name and refused.
    if (request == kHostNameRequest) {
        std::string name = Platform::HostFullName();
        if (name.empty()) return false;
        *out = name;
        return true;
    }
    size_t blank = request.find(' ');
    if (blank == std::string::npos) return false;
    std::string name = request.substr(0, blank);
    for (const RuleName& entry : kRuleNames) {
        if (name != entry.name) continue;
        // The line as collected: the request carries it with every double quote escaped.
        std::string line = request.substr(blank + 1);
        ReplaceAll(line, "\\\"", "\"");
        *out = ApplyRule(entry.rule, line);
        return true;
    }
    return false;
}
