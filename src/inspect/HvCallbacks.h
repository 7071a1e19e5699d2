// Field extraction: every field of a process or connection row is asked of RunCommand with a
// request made of the field's rule and the escaped line. A request is data: it is answered by
// applying the rule to the line, never by running anything.
#pragma once

#include <string>
#include <vector>

// Replaces, left to right, every occurrence of pattern in text; inserted text is not searched
// again.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

// The rules of the fields, in the vocabulary of columns (runs of characters other than blank and
// tab, counted from 1), of their '/'-parts and of end points (address and port, see SplitEndPoint).
enum class FieldRule {
    Column1,
    Column2,
    Column3,
    Column6,
    Column8,
    Columns8ToLast,           // columns 8 to the last, each followed by one blank
    Column4Address,           // column 4 as an end point, its address
    Column4Port,              // column 4 as an end point, its port
    Column5Address,
    Column5Port,
    Column7Slash1,
    Column7Slash2,
    UdpProcessSlash1,         // the process column of a UDP line, its '/'-part 1
    UdpProcessSlash2,
};

// The request of one field: the rule's name, a blank, and the escaped copy of the line.
std::string FieldRequest(FieldRule rule, const std::string& escapedLine);

// The host-name request; its answer is the machine's fully qualified name.
extern const char* const kHostNameRequest;

// What a rule selects from a line (the line as collected, before escaping).
std::string ApplyRule(FieldRule rule, const std::string& line);

// Pieces of the vocabulary, exposed for the tests.
std::vector<std::string> Columns(const std::string& line);
std::vector<std::string> Parts(const std::string& text, char separator);

// An end point column cut at its last ':': the address before it, with one pair of enclosing
// square brackets taken off, and the port after it. The last ':' is the one that holds for
// IPv4 ("127.0.0.1:22"), for IPv6 written bare (":::22", "::ffff:127.0.0.1:80") and bracketed
// ("[::1]:8080"). A text without ':' is all address, with an empty port.
struct EndPoint {
    std::string address;
    std::string port;
};
EndPoint SplitEndPoint(const std::string& text);

class HvCallbacks {
public:
    // True when out now holds the request's result; false for a request it cannot answer.
    virtual bool RunCommand(std::string request, std::string* out);
};

// One extracted field: its rule and where its result goes in the record.
template <class Record>
struct FieldSpec {
    FieldRule rule;
    std::string& (*field)(Record&);
};

// The extraction loop: one record per collected line, in order; the fields are asked in the
// order given, each taking the line's out text only when its request succeeds. finish(record,
// out) then completes the record before it is kept.
template <class Record, size_t N, class Finish>
void ExtractRecords(HvCallbacks& callbacks, const std::vector<std::string>& lines,
                    const FieldSpec<Record> (&fields)[N], std::vector<Record>& records, Finish finish) {
    records.clear();
    for (const std::string& line : lines) {
        std::string escaped = line;
        ReplaceAll(escaped, "\"", "\\\"");
        Record record;
        std::string out;
        for (const FieldSpec<Record>& spec : fields) {
            if (callbacks.RunCommand(FieldRequest(spec.rule, escaped), &out)) spec.field(record) = out;
        }
        finish(record, out);
        records.push_back(record);
    }
}

template <class Record, size_t N>
void ExtractRecords(HvCallbacks& callbacks, const std::vector<std::string>& lines,
                    const FieldSpec<Record> (&fields)[N], std::vector<Record>& records) {
    ExtractRecords(callbacks, lines, fields, records, [](Record&, const std::string&) {});
}
