// The text-conversion object of the real base library, called through its interface.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <vector>

#include "HvBaseLibrary.h"

using HvBase::IStringConvertObject;
using HvBaseTest::EscapedWide;
using HvBaseTest::Object;
using HvBaseTest::TestOutputData;

namespace {

// A failed assertion in SetUp keeps the test body from running, so the tests may use m_convert
// without checking it.
class StringConvertObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_convert) << "CreateObject " << HvBase::ComponentId::kStringConvert; }

    // Both helpers record a failed conversion and still return what the buffer holds; the ASSERT
    // macros return without a value and so cannot be used here.
    std::wstring ToWide(const std::string& narrow) {
        TestOutputData out;
        EXPECT_TRUE(m_convert->NarrowToWide(narrow.c_str(), &out)) << narrow;
        return out.Wide();
    }
    std::string ToNarrow(const std::wstring& wide) {
        TestOutputData out;
        EXPECT_TRUE(m_convert->WideToNarrow(wide.c_str(), &out));
        return out.bytes;
    }

    Object<IStringConvertObject> m_convert{HvBase::ComponentId::kStringConvert};
};

// One row serves both directions: narrow must decode to wide, and wide must encode back to narrow.
// The texts are passed by c_str(), so a zero character inside one would cut it short.
struct TextCase {
    const char* what;
    std::string narrow;
    std::wstring wide;
};

// Valid UTF-8 decodes to its characters; every byte that is not part of a valid sequence
// becomes U+DC00 + byte.
const TextCase kTextCases[] = {
    {"ascii", "report.txt", L"report.txt"},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     std::wstring{static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0x20AC), static_cast<wchar_t>(0x1F600)}},
    {"never valid", "\xFF\xFE", EscapedWide("\xFF\xFE")},
    {"cut sequence before ascii", "a\xC3z", EscapedWide("a\xC3z")},
    {"lone continuation", "x\x80y", EscapedWide("x\x80y")},
    {"overlong slash", "\xC0\xAF", EscapedWide("\xC0\xAF")},
    {"encoded surrogate", "\xED\xA0\x80", EscapedWide("\xED\xA0\x80")},
    {"valid beside invalid", "\xC3\xA9\xFF", std::wstring{static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0xDCFF)}},
};

// The second case turns 9 narrow bytes into 3 characters, which is 12 bytes with the four-byte
// wchar_t of Linux. A broken sequence is mapped byte by byte: C0 AF becomes DCC0 DCAF, not one
// replacement character, or the way back would be lost.
TEST_F(StringConvertObject, NarrowToWideDecodesAndMapsInvalidBytes) {
    for (const TextCase& c : kTextCases) {
        TestOutputData out;
        ASSERT_TRUE(m_convert->NarrowToWide(c.narrow.c_str(), &out)) << c.what;
        // The buffer receives the wchar_t array itself, its size in bytes, no terminator.
        EXPECT_EQ(out.bytes.size(), c.wide.size() * sizeof(wchar_t)) << c.what;
        EXPECT_EQ(out.Wide(), c.wide) << c.what;
    }
}

// For the last case, E9 becomes the two bytes C3 A9 again, while DCFF gives the single byte DCFF -
// DC00 = FF.
TEST_F(StringConvertObject, WideToNarrowGivesTheOriginalBytesBack) {
    for (const TextCase& c : kTextCases) {
        TestOutputData out;
        ASSERT_TRUE(m_convert->WideToNarrow(c.wide.c_str(), &out)) << c.what;
        EXPECT_EQ(out.bytes, c.narrow) << c.what;
    }
}

TEST_F(StringConvertObject, NonUtf8FileNameRoundTripsToTheSameFile) {
    HvBaseTest::TempFolder folder;
    // The first three are not valid UTF-8, the third ending in a cut sequence; the last is valid
    // throughout.
    const std::string names[] = {"\xFF\xFE", "data\xE9.bin", "\x80\x81\xC3", "caf\xC3\xA9-\xF0\x9F\x98\x80"};
    for (const std::string& name : names) {
        // O_EXCL makes a name that already exists fail here, so each name stands for a file of its
        // own.
        int fd = ::open((folder.Path() + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    // The names exactly as the system hands them out, through the conversion and back.
    std::vector<std::string> listed;
    DIR* dir = ::opendir(folder.Path().c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = ::readdir(dir)) {
        // Copied at once, because the next readdir may overwrite the entry.
        std::string name = entry->d_name;
        if (name != "." && name != "..") listed.push_back(name);
    }
    ::closedir(dir);
    // The loop below runs over what was listed, so without this check an empty listing would pass.
    ASSERT_EQ(listed.size(), std::size(names));
    for (const std::string& name : listed) {
        std::wstring wide = ToWide(folder.Path() + name);
        std::string back = ToNarrow(wide);
        EXPECT_EQ(back, folder.Path() + name);
        struct stat info;
        EXPECT_EQ(::stat(back.c_str(), &info), 0) << "the converted name reaches the file";
    }
}

// Both narrow forms are UTF-8 on this host: between them the bytes stay as they are.
TEST_F(StringConvertObject, ExternalAndNarrowFormsAreTheSameBytes) {
    using Op = bool (IStringConvertObject::*)(const char*, ExportBuffer::HvOutputData*);
    // Both operations take and give bytes, so one loop can call them through member pointers. The
    // invalid sequences of the table must pass unchanged too.
    const std::pair<const char*, Op> ops[] = {
        {"ExternalToNarrow", &IStringConvertObject::ExternalToNarrow},
        {"NarrowToExternal", &IStringConvertObject::NarrowToExternal},
    };
    for (const auto& [name, op] : ops) {
        for (const TextCase& c : kTextCases) {
            TestOutputData out;
            // The inner parentheses are required: a call binds tighter than ->*.
            ASSERT_TRUE((m_convert.get()->*op)(c.narrow.c_str(), &out)) << name << " " << c.what;
            EXPECT_EQ(out.bytes, c.narrow) << name << " " << c.what;
        }
    }
}

// Every operation, each with an input of its own type, for the cases shared by all of them.
struct AnyOp {
    const char* name;
    // The operations differ in their input's character type, so the input is chosen by flags and
    // all of them fit one signature. With both flags set, null wins.
    bool (*call)(IStringConvertObject*, bool nullInput, bool emptyInput, ExportBuffer::HvOutputData*);
};

// The operation is a template argument, so each instantiation is a plain function that fits the
// pointer in AnyOp.
template <class Char, bool (IStringConvertObject::*Op)(const Char*, ExportBuffer::HvOutputData*)>
bool CallWith(IStringConvertObject* object, bool nullInput, bool emptyInput, ExportBuffer::HvOutputData* out) {
    static const Char empty[1] = {0};
    // Spelled out character by character, since a string literal would have a fixed character type
    // and could not serve both char and wchar_t.
    static const Char text[3] = {'o', 'k', 0};
    return (object->*Op)(nullInput ? nullptr : emptyInput ? empty : text, out);
}

const AnyOp kAllOps[] = {
    {"WideToNarrow", CallWith<wchar_t, &IStringConvertObject::WideToNarrow>},
    {"NarrowToWide", CallWith<char, &IStringConvertObject::NarrowToWide>},
    {"ExternalToNarrow", CallWith<char, &IStringConvertObject::ExternalToNarrow>},
    {"NarrowToExternal", CallWith<char, &IStringConvertObject::NarrowToExternal>},
};

TEST_F(StringConvertObject, NullInputOrNullBufferAnswersFalse) {
    for (const AnyOp& op : kAllOps) {
        TestOutputData out;
        EXPECT_FALSE(op.call(m_convert.get(), true, false, &out)) << op.name << " null input";
        // A refused call must not touch the buffer at all, not even to empty it.
        EXPECT_EQ(out.setCalls, 0) << op.name;
        // The input is valid text here, so the null buffer is the one reason to refuse.
        EXPECT_FALSE(op.call(m_convert.get(), false, false, nullptr)) << op.name << " null buffer";
    }
}

TEST_F(StringConvertObject, EmptyInputAnswersTrueAndStoresNothing) {
    for (const AnyOp& op : kAllOps) {
        TestOutputData out;
        // The buffer is filled beforehand, to tell "left alone" from "set to nothing".
        out.bytes = "earlier";
        EXPECT_TRUE(op.call(m_convert.get(), false, true, &out)) << op.name;
        EXPECT_EQ(out.bytes, "earlier") << op.name;
        // The same operation with text does store, so the case above says something.
        EXPECT_TRUE(op.call(m_convert.get(), false, false, &out)) << op.name;
        // The text "ok" gives 2 narrow bytes or two wide characters, and neither equals the
        // earlier content.
        EXPECT_NE(out.bytes, "earlier") << op.name;
    }
}

// These two slots take no input and must answer false when called on a working object.
TEST_F(StringConvertObject, PlaceholderSlotsAnswerFalse) {
    EXPECT_FALSE(m_convert->Unused2());
    EXPECT_FALSE(m_convert->Unused3());
}

}  // namespace
