#include <gtest/gtest.h>

#include "FileCallbackImplEx.h"
#include "HvCallbacks.h"
#include "WebServiceRecord.h"

using Texts = std::vector<std::string>;

TEST(ReplaceAll, ReplacesLeftToRightWithoutRescanningInsertedText) {
    struct Case {
        std::string text, pattern, replacement, expected;
    };
    // In the third case "abb" becomes "ab", which matches the pattern again but must stay, because
    // the search goes on behind the inserted text. An empty pattern changes nothing. In "banana"
    // both "an" are removed, leaving "ba".
    const Case cases[] = {
        {"a\"b", "\"", "\\\"", "a\\\"b"},
        {"\"x\"", "\"", "\\\"", "\\\"x\\\""},  // the inserted quotes are not escaped again
        {"abb", "ab", "a", "ab"},
        {"abab", "ab", "a", "aa"},
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"banana", "an", "", "ba"},
    };
    for (const Case& c : cases) {
        // ReplaceAll changes its argument in place, so it works on a copy and the message can
        // still show the original text.
        std::string text = c.text;
        ReplaceAll(text, c.pattern, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(FieldVocabulary, ColumnsAndParts) {
    // Columns treats a run of blanks and tabs as one separator and drops empty columns, while
    // Parts counts each separator: the three colons of ":::80" give four parts. An empty text
    // still gives no parts at all, not a single empty one.
    EXPECT_EQ(Columns("  a \tbb  c\t"), (Texts{"a", "bb", "c"}));
    EXPECT_EQ(Columns(" \t "), Texts{});
    EXPECT_EQ(Parts(":::80", ':'), (Texts{"", "", "", "80"}));
    EXPECT_EQ(Parts("plain", ':'), (Texts{"plain"}));
    EXPECT_EQ(Parts("", ':'), Texts{});
    EXPECT_EQ(Parts("a/", '/'), (Texts{"a", ""}));
}

TEST(FieldVocabulary, RulesSelectFromTheLine) {
    struct Case {
        FieldRule rule;
        std::string line, expected;
    };
    const std::string nine = "c1 c2 c3 c4 c5 c6 c7 c8 c9";
    // Columns count from 1, and a missing one gives an empty text. Columns8ToLast puts a blank
    // after each column, the last included. Without a '/', Slash1 answers the whole column and
    // Slash2 nothing. A UDP line may lack the state column, so its process is looked for in column
    // 6 if that holds a '/', and otherwise in column 7: "S 7/app" gives "app".
    const Case cases[] = {
        {FieldRule::Column3, "one two", ""},
        {FieldRule::Column1, "   lead rest", "lead"},
        {FieldRule::Columns8ToLast, nine, "c8 c9 "},
        {FieldRule::Columns8ToLast, "a b c", ""},
        {FieldRule::Column8, nine, "c8"},
        {FieldRule::Column4Port, "tcp 0 0 0.0.0.0:22 x", "22"},
        {FieldRule::Column4Address, "tcp 0 0 0.0.0.0:22 x", "0.0.0.0"},
        {FieldRule::Column4Port, "tcp 0 0 :::22 x", "22"},
        {FieldRule::Column4Address, "tcp 0 0 :::22 x", "::"},
        {FieldRule::Column5Address, "tcp 0 0 a [::1]:41002", "::1"},
        {FieldRule::Column5Port, "tcp 0 0 a 1.2.3.4:*", "*"},
        {FieldRule::Column5Address, "tcp 0 0 a :::*", "::"},
        {FieldRule::Column5Port, "tcp 0 0 a :::*", "*"},
        {FieldRule::Column5Port, "tcp 0 0 a", ""},
        {FieldRule::Column7Slash1, "t 0 0 a b S 1234/prog", "1234"},
        {FieldRule::Column7Slash2, "t 0 0 a b S 1234/prog", "prog"},
        {FieldRule::Column7Slash1, "t 0 0 a b S nopid", "nopid"},
        {FieldRule::Column7Slash2, "t 0 0 a b S nopid", ""},
        {FieldRule::Column6, "t 0 0 a b", ""},
        {FieldRule::UdpProcessSlash1, "u 0 0 a b 9/dns", "9"},             // exactly 6 columns
        {FieldRule::UdpProcessSlash2, "u 0 0 a b S 7/app", "app"},         // column 6 without '/'
        {FieldRule::UdpProcessSlash1, "u 0 0 a b 5/x 7/app", "5"},         // column 6 with '/'
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyRule(c.rule, c.line), c.expected) << c.line;
}

// The end points as the base libraries word them: netstat's numeric forms on POSIX, the
// bracketed IPv6 form of Windows, and what a line may hold at worst.
TEST(FieldVocabulary, EndPointsSplitAtTheLastColon) {
    struct Case {
        const char* what;
        std::string text, address, port;
    };
    // The split comes first and the brackets second. "[::1]:80" is cut at its last colon into
    // "[::1]" and "80", and then the address loses the one pair of brackets that encloses it. That
    // order explains "[::1]" without a port, where the last colon lies inside and leaves "[:" and
    // "1]". A text without a colon is all address.
    const Case cases[] = {
        {"IPv4", "127.0.0.1:5000", "127.0.0.1", "5000"},
        {"IPv4 any, no port", "0.0.0.0:*", "0.0.0.0", "*"},
        {"IPv6 any", ":::22", "::", "22"},
        {"IPv6 any, no port", ":::*", "::", "*"},
        {"IPv6 loopback", "::1:38953", "::1", "38953"},
        {"IPv6 compressed", "2001:db8::5:443", "2001:db8::5", "443"},
        {"IPv6 full", "2001:0db8:0000:0000:0000:ff00:0042:8329:65535", "2001:0db8:0000:0000:0000:ff00:0042:8329", "65535"},
        {"IPv6 link-local with zone", "fe80::1%eth0:546", "fe80::1%eth0", "546"},
        {"IPv4-mapped", "::ffff:127.0.0.1:41317", "::ffff:127.0.0.1", "41317"},
        {"bracketed", "[::1]:80", "::1", "80"},
        {"bracketed IPv4-mapped", "[::ffff:127.0.0.1]:41317", "::ffff:127.0.0.1", "41317"},
        {"Windows, IPv6 any", "[::]:135", "::", "135"},
        {"Windows, IPv6 any, port 0", "[::]:0", "::", "0"},
        {"Windows, zone inside the brackets", "[fe80::1%4]:5353", "fe80::1%4", "5353"},
        {"Windows, UDP remote end", "*:*", "*", "*"},
        {"Windows, IPv4", "0.0.0.0:445", "0.0.0.0", "445"},
        {"only one pair of brackets comes off", "[[::1]]:80", "[::1]", "80"},
        {"brackets that do not enclose stay", "[fe80::1]%eth0:22", "[fe80::1]%eth0", "22"},
        {"an opening bracket alone stays", "[::1:80", "[::1", "80"},
        {"empty brackets", "[]:80", "", "80"},
        {"no ':'", "localhost", "localhost", ""},
        {"bracketed without a port: the last ':' is inside", "[::1]", "[:", "1]"},
        {"port alone", ":80", "", "80"},
        {"address alone", "10.0.0.1:", "10.0.0.1", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        const EndPoint end = SplitEndPoint(c.text);
        EXPECT_EQ(end.address, c.address) << c.what << ": " << c.text;
        EXPECT_EQ(end.port, c.port) << c.what << ": " << c.text;
        // Blanks collapse, so an empty end point would shift the columns and LISTEN would be taken
        // for column 4.
        if (c.text.empty()) continue;  // an empty text is no column
        // Both end point columns of a line follow the one rule.
        const std::string line = "tcp6 0 0 " + c.text + " " + c.text + " LISTEN 1/x";
        EXPECT_EQ(ApplyRule(FieldRule::Column4Address, line), c.address) << c.what << " in column 4";
        EXPECT_EQ(ApplyRule(FieldRule::Column4Port, line), c.port) << c.what << " in column 4";
        EXPECT_EQ(ApplyRule(FieldRule::Column5Address, line), c.address) << c.what << " in column 5";
        EXPECT_EQ(ApplyRule(FieldRule::Column5Port, line), c.port) << c.what << " in column 5";
    }
}

TEST(FieldVocabulary, RequestsAreAnsweredFromTheLineTheyCarry) {
    HvCallbacks callbacks;
    // Column 8 starts at /bin/say. The text holds a quote that already has a backslash before it,
    // to show that escaping and reading back restore it exactly, and shell syntax that must come
    // back as plain characters.
    std::string line = "user 1 2 S t 5 1 /bin/say \"quoted\\\" text\" $(x) `y`;z";
    std::string escaped = line;
    ReplaceAll(escaped, "\"", "\\\"");
    std::string out = "before";
    ASSERT_TRUE(callbacks.RunCommand(FieldRequest(FieldRule::Columns8ToLast, escaped), &out));
    EXPECT_EQ(out, ApplyRule(FieldRule::Columns8ToLast, line));
    // The earlier content of out is replaced, not added to, and the trailing blank is the one
    // Columns8ToLast puts after the last column.
    EXPECT_EQ(out, "/bin/say \"quoted\\\" text\" $(x) `y`;z ");
    out = "kept";
    // A command that is not a field request is answered false and leaves the output as it was. A
    // valid request without an output string fails as well.
    EXPECT_FALSE(callbacks.RunCommand("rm -rf /", &out));
    EXPECT_FALSE(callbacks.RunCommand("", &out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(callbacks.RunCommand(FieldRequest(FieldRule::Column1, "x"), nullptr));
}

TEST(FileName, WindowsAndPosixRules) {
    struct Case {
        const wchar_t* path;
        const wchar_t* windows;
        const wchar_t* posix;
    };
    const Case cases[] = {
        {L"C:\\dir\\a.txt", L"a.txt", L"C:\\dir\\a.txt"},
        {L"C:a.txt", L"a.txt", L"C:a.txt"},
        {L"C:\\dir\\sub\\", L"", L"C:\\dir\\sub\\"},
        {L"C:", L"", L"C:"},
        {L"bare", L"bare", L"bare"},
        {L"/dir/a.txt", L"a.txt", L"a.txt"},
        {L"mixed/dir\\b.txt", L"b.txt", L"dir\\b.txt"},
        {L"\\\\server\\share\\f", L"f", L"\\\\server\\share\\f"},
        {L"\\\\server", L"", L"\\\\server"},
        {L"/dir/", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path, PathRules::Windows), c.windows) << std::wstring(c.path).size();
        EXPECT_EQ(FileNameOf(c.path, PathRules::Posix), c.posix) << std::wstring(c.path).size();
    }
}

TEST(WebServiceText, InlineAndPointedTextsReadTheSame) {
    const std::string shortText = "nginx";
    const std::string longText = "a text well beyond fifteen bytes";
    // The capacity tells where the characters are: up to 15 they lie in the record itself, from 16
    // on behind the pointer.
    WebServiceText inlined{};
    std::memcpy(inlined.data.inlineChars, shortText.c_str(), shortText.size() + 1);
    inlined.length = 5;
    inlined.capacity = 15;
    EXPECT_EQ(inlined.Read(), shortText);

    // The same five characters as before, now with capacity 16: a short text is still read through
    // the pointer, so the length must not decide.
    WebServiceText pointed{};
    pointed.data.pointer = shortText.c_str();
    pointed.length = 5;
    pointed.capacity = 16;
    EXPECT_EQ(pointed.Read(), shortText);

    pointed.data.pointer = longText.c_str();
    pointed.length = static_cast<uint32_t>(longText.size());
    pointed.capacity = pointed.length;
    EXPECT_EQ(pointed.Read(), longText);

    // The length covers all five characters, but reading ends at the zero byte after "ab".
    const char cut[] = "ab\0cd";
    pointed.data.pointer = cut;
    pointed.length = 5;
    pointed.capacity = 20;
    EXPECT_EQ(pointed.Read(), "ab");
}
