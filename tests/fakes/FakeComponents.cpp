// The double's component objects. Every operation is recorded as "<id>#<position> <args>";
// by default it answers true (the size query its default) and does nothing on the host.
// Settings change that: fail "op:<id>#<position>" makes it answer false, and
// "op:<id>#<position> <args>" only for exactly those recorded arguments; set
// "fill:<id>#<position>" to bytes makes an output operation store exactly those bytes (an empty
// value stores nothing); "log.enabled" queues the log object's level answers ('1'/'0');
// "report:<id>#<position>" lists, one per line, the entries an enumeration reports to its
// callback ('|' separates the parts of an entry), and "answers:<id>#<position>" collects the
// callback's answers, one character each; "size:<path>" is the size of that path (before
// "size:<id>#6", the size of every other path); "expand:<text>" makes the expansion of text
// hand back those paths (one a line; an empty value hands back none); "fill:id.calc.0001#1"
// and "#3" are the raw bytes stored into the digest words.
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "FakeState.h"
#include "HvBaseCallbacks.h"
#include "HvBaseObjects.h"
#include "HvCalcObject.h"
#include "Utf8Text.h"

namespace HvFake {
namespace {

using namespace HvBase;

// Stores the configured bytes, or else the real result, into out.
void Fill(const char* id, int position, ExportBuffer::HvOutputData* out, const std::string& real) {
    if (out == nullptr) return;
    std::string bytes = real;
    // Get leaves bytes alone when the key is absent, so the real result stands, while a configured
    // value replaces it whole. With real "abc", no setting stores 3 bytes, the setting "xy" stores
    // 2, and an empty setting skips SetData, so out keeps what it held.
    State::Instance().Get("fill:" + Key(id, position), bytes);
    if (!bytes.empty()) out->SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

class FakeFile final : public IFileObject {
    static constexpr const char* kId = ComponentId::kFile;

public:
    bool PathIsFile(const wchar_t* path) override { return Op(kId, 0, Text(path)); }
    bool IsFileExist(const wchar_t* path) override { return Op(kId, 1, Text(path)); }
    bool WriteFile(const wchar_t* path, const void* data, uint32_t size, bool flag) override {
        // The length comes from size, not from a zero byte, so data must hold at least size bytes.
        // Writing "hi" to /tmp/a with flag true is recorded with the arguments "/tmp/a [hi] 2
        // true".
        std::string bytes = data != nullptr ? std::string(static_cast<const char*>(data), size) : "(null)";
        return Op(kId, 2, Text(path) + " [" + bytes + "] " + std::to_string(size) + " " + Flag(flag));
    }
    bool Unused3() override { return Op(kId, 3); }
    bool Unused4() override { return Op(kId, 4); }
    bool DeleteFile(const wchar_t* path) override { return Op(kId, 5, Text(path)); }
    int64_t GetFileSize(const wchar_t* path, int64_t defaultSize) override {
        // Op's answer is dropped, so telling this position to fail changes no size.
        Op(kId, 6, Text(path) + " " + std::to_string(defaultSize));
        std::string size;
        // The path's own setting wins over the one for the position, and defaultSize is the last
        // resort. With /a set to 10 and the position to 20, /a gives 10 and /b gives 20.
        // std::stoll throws on text that doesn't begin with a number.
        if (State::Instance().Get("size:" + Text(path), size)) return std::stoll(size);
        return State::Instance().Get("size:" + Key(kId, 6), size) ? std::stoll(size) : defaultSize;
    }
    bool CopyFile(const wchar_t* source, const wchar_t* destination, bool flag) override {
        return Op(kId, 7, Text(source) + " " + Text(destination) + " " + Flag(flag));
    }
    bool GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out) override {
        // Fill doesn't depend on Op, so configured bytes reach out even when the operation is told
        // to fail. Without a setting the real result is empty and nothing is stored.
        Fill(kId, 8, out, std::string());
        return Op(kId, 8, Text(path) + " " + Text(key));
    }
    bool SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length) override {
        return Op(kId, 9, Text(path) + " " + Text(key) + " " + Text(value) + " " + std::to_string(length));
    }
};

class FakeDirectory final : public IDirectoryObject {
    static constexpr const char* kId = ComponentId::kDirectory;

public:
    bool PathIsDir(const wchar_t* path) override { return Op(kId, 0, Text(path)); }
    bool CreateDirectory(const wchar_t* path) override { return Op(kId, 1, Text(path)); }
    bool Unused2() override { return Op(kId, 2); }
    bool Unused3() override { return Op(kId, 3); }
    bool CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) override {
        return Op(kId, 4, Text(source) + " " + Text(destination) + " " + Flag(flag));
    }
    bool RemoveDirectory(const wchar_t* path, bool flag) override { return Op(kId, 5, Text(path) + " " + Flag(flag)); }
    // An entry is a flag and a path: "1|/etc/hosts" calls OnFile with /etc/hosts and true, and any
    // other first part gives false. An entry without a '|' is skipped. The count is recorded but
    // doesn't limit how many entries are reported.
    bool EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count, FileCallback* callback) override {
        // Recorded ahead of the callbacks, so calls the callback makes on the double come later in
        // the record. The answer is fixed here: entries are still reported when it is false, and
        // what the callback returns doesn't stop the loop.
        bool answer = Op(kId, 6, Text(folder) + " " + Text(pattern) + " " + std::to_string(count));
        for (const auto& entry : Entries(kId, 6)) {
            if (entry.size() < 2 || callback == nullptr) continue;
            NoteAnswer(kId, 6, callback->OnFile(Wide(entry[1]).c_str(), entry[0] == "1"));
        }
        return answer;
    }
};

class FakeService final : public IServiceObject {
    static constexpr const char* kId = ComponentId::kService;

public:
    bool Unused0() override { return Op(kId, 0); }
    bool Unused1() override { return Op(kId, 1); }
    bool Unused2() override { return Op(kId, 2); }
    bool Unused3() override { return Op(kId, 3); }
    bool EnumService(IEnumServiceCallback* callback) override {
        bool answer = Op(kId, 4);
        for (const auto& entry : Entries(kId, 4)) {
            // Three parts are needed, as in "sshd|/usr/sbin/sshd|2", and shorter entries are
            // skipped. std::stoul throws when the third part doesn't start with a number.
            if (entry.size() < 3 || callback == nullptr) continue;
            // "(null)" stands for an absent text
            const std::wstring path = Wide(entry[1]);
            NoteAnswer(kId, 4, callback->OnService(entry[0] == "(null)" ? nullptr : entry[0].c_str(),
                                                   entry[1] == "(null)" ? nullptr : path.c_str(),
                                                   static_cast<uint32_t>(std::stoul(entry[2]))));
        }
        return answer;
    }
};

class FakeProcess final : public IProcessObject {
    static constexpr const char* kId = ComponentId::kProcess;

public:
    bool Unused0() override { return Op(kId, 0); }
    bool EnumProcess(IEnumProcessCallback* callback) override {
        bool answer = Op(kId, 1);
        for (const auto& entry : Entries(kId, 1)) {
            // Split hands back at least one part, so entry[0] exists even for a blank line, which
            // is reported as an empty text.
            if (callback != nullptr) NoteAnswer(kId, 1, callback->OnProcess(Wide(entry[0]).c_str()));
        }
        return answer;
    }
};

// Serves two component ids with one implementation, so the id is a member instead of a class
// constant; it keeps their records and settings apart.
class FakeNet final : public INetObject {
public:
    explicit FakeNet(const char* id) : m_id(id) {}
    bool EnumNetLink(int32_t kind, IEnumNetCallback* callback) override {
        bool answer = Op(m_id, 0, std::to_string(kind));
        uint32_t index = 0;
        // The kind is part of the key, so kind 2 reads the position's "report:" key followed by
        // ":2". Lines are passed on whole, without cutting at '|', and no answers are collected.
        std::string key = "report:" + Key(m_id, 0) + ":" + std::to_string(kind);
        std::string text;
        if (callback != nullptr && State::Instance().Get(key, text) && !text.empty()) {
            for (const std::string& line : Split(text, '\n')) callback->OnNetLink(index++, Wide(line).c_str());
        }
        return answer;
    }
    bool Call1(int32_t a, int32_t b) override { return Op(m_id, 1, std::to_string(a) + " " + std::to_string(b)); }
    bool Call2(int32_t a, int32_t b) override { return Op(m_id, 2, std::to_string(a) + " " + std::to_string(b)); }
    bool Call3(int32_t a, int32_t b) override { return Op(m_id, 3, std::to_string(a) + " " + std::to_string(b)); }
    bool Call4(int32_t a) override { return Op(m_id, 4, std::to_string(a)); }

private:
    // Kept as a pointer, not a copy, so the text must outlive the object; MakeComponent passes the
    // ComponentId constants.
    const char* m_id;
};

class FakeNetDown final : public INetDownObject {
public:
    explicit FakeNetDown(const char* id) : m_id(id) {}
    bool Unused0() override { return Op(m_id, 0); }
    bool Call1(int32_t a) override { return Op(m_id, 1, std::to_string(a)); }

private:
    const char* m_id;
};

class FakeUser final : public IUserObject {
public:
    bool EnumUsers(IEnumUsersCallback* callback) override {
        bool answer = Op(ComponentId::kUser, 0);
        uint32_t uid = 1000;
        for (const auto& entry : Entries(ComponentId::kUser, 0)) {
            const std::wstring name = Wide(entry[0]);
            // Uids are handed out by position from 1000, and a "(null)" name uses one up as well:
            // alice, (null), bob arrive as 1000, 1001 and 1002.
            if (callback != nullptr) callback->OnUser(entry[0] == "(null)" ? nullptr : name.c_str(), uid++);
        }
        return answer;
    }
};

class FakeWebService final : public IWebServiceObject {
public:
    bool EnumWebServices(IEnumWebServiceCallback* callback) override {
        bool answer = Op(ComponentId::kWebService, 0);
        for (const auto& entry : Entries(ComponentId::kWebService, 0)) {
            if (entry.size() < 7 || callback == nullptr) continue;
            // The record is a local of one pass, so the callback must not keep the pointer it is
            // given.
            WebServiceRecord record{};
            record.value = static_cast<uint32_t>(std::stoul(entry[0]));
            WebServiceText* texts[6] = {&record.text1, &record.text2, &record.text3,
                                        &record.text4, &record.text5, &record.text6};
            // entry[0] went into value, hence the shift by one: "80|a|b|c|d|e|f" gives value 80,
            // text1 from "a" and text6 from "f". Parts beyond the seventh are ignored.
            for (int i = 0; i < 6; ++i) *texts[i] = WebServiceText::Refer(entry[i + 1]);
            callback->OnWebService(&record);
        }
        return answer;
    }
};

class FakeEnvStr final : public IEnvStrObject {
public:
    bool Unused0() override { return Op(ComponentId::kEnvStr, 0); }
    bool Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) override {
        std::string paths;
        // The key uses the recorded form of the text, so a null text looks up "expand:(null)". The
        // paths are pushed even when the operation is told to fail.
        if (out != nullptr && State::Instance().Get("expand:" + Text(text), paths) && !paths.empty()) {
            for (const std::string& path : Split(paths, '\n')) {
                std::wstring wide = Wide(path);
                out->PushArray(wide.c_str(), static_cast<uint32_t>(wide.size()));
            }
        }
        return Op(ComponentId::kEnvStr, 1, Text(text));
    }
};

// Digests: recorded with their counts; the words get the configured bytes, else stay as given.
class FakeCalc final : public ICalcObject {
    static constexpr const char* kId = ComponentId::kCalc;

public:
    bool Unused0() override { return Op(kId, 0); }
    bool FileMd5(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) override {
        return Digest(1, path, words, kMd5Words, first, second);
    }
    bool Unused2() override { return Op(kId, 2); }
    bool FileSha1(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) override {
        return Digest(3, path, words, kSha1Words, first, second);
    }

private:
    static bool Digest(int position, const wchar_t* path, uint32_t* words, int count, int64_t first, int64_t second) {
        std::string bytes;
        if (words != nullptr && State::Instance().Get("fill:" + Key(kId, position), bytes)) {
            // The copy is bounded by the room in words, count times 4 bytes. With a count of 4, a
            // 6-byte setting changes the first 6 bytes and leaves the other 10, while a 20-byte
            // one is cut to 16. Bytes go in as given, so a word's value follows the host's byte
            // order.
            std::memcpy(words, bytes.data(), bytes.size() < count * 4u ? bytes.size() : count * 4u);
        }
        return Op(kId, position, Text(path) + " " + std::to_string(first) + " " + std::to_string(second));
    }
};

class FakeLog final : public ILogObject {
    static constexpr const char* kId = ComponentId::kLog;

public:
    bool IsEnabled(int32_t level) override {
        bool answer = Op(kId, 0, std::to_string(level));
        char queued = 0;
        // A queued character overrides Op's answer, even a failing one, and is used up. With "10"
        // queued the first call answers true, the second false, and the third falls back to Op.
        if (State::Instance().Next("log.enabled", queued)) answer = queued == '1';
        return answer;
    }
    bool Unused1() override { return Op(kId, 1); }
    bool Unused2() override { return Op(kId, 2); }
    void Write(int32_t level, const wchar_t* tag, const wchar_t* line) override {
        Op(kId, 3, std::to_string(level) + " " + Text(tag) + " " + Text(line));
    }
};

// The real conversions (UTF-8 with the lossless byte mapping), unless told otherwise.
class FakeStringConvert final : public IStringConvertObject {
    static constexpr const char* kId = ComponentId::kStringConvert;

public:
    bool WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData* out) override {
        Fill(kId, 0, out, input != nullptr ? VorText::WideToUtf8(input, std::wcslen(input)) : std::string());
        return Op(kId, 0, Text(input));
    }
    bool NarrowToWide(const char* input, ExportBuffer::HvOutputData* out) override {
        std::wstring wide = input != nullptr ? VorText::Utf8ToWide(input, std::strlen(input)) : std::wstring();
        // The result travels as the raw memory of the wide characters, without a terminator: "ab"
        // is 8 bytes where wchar_t has 4 and 4 bytes where it has 2. A configured value for this
        // position needs the same layout.
        Fill(kId, 1, out, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)));
        return Op(kId, 1, Text(input));
    }
    bool Unused2() override { return Op(kId, 2); }
    bool Unused3() override { return Op(kId, 3); }
    bool ExternalToNarrow(const char* input, ExportBuffer::HvOutputData* out) override {
        // The external conversions hand the input back byte for byte up to its terminating zero.
        Fill(kId, 4, out, input != nullptr ? input : "");
        return Op(kId, 4, Text(input));
    }
    bool NarrowToExternal(const char* input, ExportBuffer::HvOutputData* out) override {
        Fill(kId, 5, out, input != nullptr ? input : "");
        return Op(kId, 5, Text(input));
    }
};

// Records lock calls without locking anything, so no call blocks and threads aren't kept apart.
class FakeLock final : public ILockObject {
    static constexpr const char* kId = ComponentId::kRWLock;

public:
    bool Setup(const char* name, int32_t first, int32_t second) override {
        // Remembered so that later lock and unlock lines show which lock they belong to. Until
        // Setup has run, the name is empty and those lines consist of the key alone.
        m_name = Text(name);
        return Op(kId, 0, m_name + " " + std::to_string(first) + " " + std::to_string(second));
    }
    bool LockRead() override { return Op(kId, 1, m_name); }
    bool LockWrite() override { return Op(kId, 2, m_name); }
    bool UnlockRead() override { return Op(kId, 3, m_name); }
    bool UnlockWrite() override { return Op(kId, 4, m_name); }

private:
    std::string m_name;
};

// Builds an Impl and gives its ownership to State, which runs the deleter on release; the caller
// must not delete the address it gets.
template <class Iface, class Impl, class... Args>
void* Keep(const std::string& id, Args... args) {
    auto* impl = new Impl(args...);
    // The address is taken as Iface before it becomes void*, so that casting it back to Iface is
    // valid. It is also State's key, so Release must be given exactly this pointer.
    Iface* object = impl;
    State::Instance().Adopt(object, id, [impl] { delete impl; });
    return object;
}

}  // namespace

// Each call makes a new object, so two requests for one id give two objects with their own
// serials. An unknown id adopts nothing.
void* MakeComponent(const std::string& id) {
    if (id == ComponentId::kFile) return Keep<IFileObject, FakeFile>(id);
    if (id == ComponentId::kDirectory) return Keep<IDirectoryObject, FakeDirectory>(id);
    if (id == ComponentId::kService) return Keep<IServiceObject, FakeService>(id);
    if (id == ComponentId::kProcess) return Keep<IProcessObject, FakeProcess>(id);
    // The constant is passed beside id because FakeNet keeps the pointer, and id's own characters
    // may be gone once the call returns.
    if (id == ComponentId::kNetInfo1) return Keep<INetObject, FakeNet>(id, ComponentId::kNetInfo1);
    if (id == ComponentId::kNetInfo3) return Keep<INetObject, FakeNet>(id, ComponentId::kNetInfo3);
    if (id == ComponentId::kNetDown2) return Keep<INetDownObject, FakeNetDown>(id, ComponentId::kNetDown2);
    if (id == ComponentId::kNetDown4) return Keep<INetDownObject, FakeNetDown>(id, ComponentId::kNetDown4);
    if (id == ComponentId::kUser) return Keep<IUserObject, FakeUser>(id);
    if (id == ComponentId::kWebService) return Keep<IWebServiceObject, FakeWebService>(id);
    if (id == ComponentId::kEnvStr) return Keep<IEnvStrObject, FakeEnvStr>(id);
    if (id == ComponentId::kLog) return Keep<ILogObject, FakeLog>(id);
    if (id == ComponentId::kStringConvert) return Keep<IStringConvertObject, FakeStringConvert>(id);
    if (id == ComponentId::kRWLock) return Keep<ILockObject, FakeLock>(id);
    if (id == ComponentId::kCalc) return Keep<ICalcObject, FakeCalc>(id);
    return nullptr;
}

}  // namespace HvFake
