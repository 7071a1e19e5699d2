// The user object of the real base library, on the host's user database.
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "InventoryTestSupport.h"

using HvBase::IUserObject;
using HvBaseTest::Object;

namespace {

using Accounts = std::multimap<std::string, uint32_t>;

// Collects every name and uid that an enumeration delivers, so that a test can compare the whole
// outcome. A multimap keeps both entries when a name comes twice. There is no lock, so
// enumerations running at once each need a recorder of their own.
class UserRecorder final : public HvBase::IEnumUsersCallback {
public:
    uint32_t OnUser(const wchar_t* name, uint32_t uid) override {
        accounts.emplace(HvBaseTest::Narrow(name), uid);
        return 1;
    }
    Accounts accounts;
};

// A name may stand there with several uids, so the whole range is searched; find() would show just
// one of them.
bool HasAccount(const Accounts& accounts, const std::string& name, uint32_t uid) {
    auto range = accounts.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == uid) return true;
    }
    return false;
}

class UserObject : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, which would otherwise call through a
    // null object.
    void SetUp() override { ASSERT_TRUE(m_user); }

    Accounts Enumerate() {
        UserRecorder recorder;
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(m_user->EnumUsers(&recorder));
        return recorder.accounts;
    }

    Object<IUserObject> m_user{HvBase::ComponentId::kUser};
};

TEST_F(UserObject, CurrentUserIsListed) {
    const std::string name = HvBaseTest::AccountName(getuid());
    // A name equal to the digits of the uid, such as "1000" for uid 1000, is taken to mean that no
    // account exists.
    if (name == std::to_string(getuid())) GTEST_SKIP() << "uid " << getuid() << " has no account";
    EXPECT_TRUE(HasAccount(Enumerate(), name, getuid())) << name << " " << getuid();
}

// Read straight from the file: every account it holds is listed with its uid.
TEST_F(UserObject, EveryAccountOfThePasswordFileIsListed) {
    std::ifstream passwd("/etc/passwd");
    if (!passwd) GTEST_SKIP() << "no /etc/passwd";
    const Accounts listed = Enumerate();
    int accounts = 0;
    for (std::string line; std::getline(passwd, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '+' || line[0] == '-') continue;  // NIS markers
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
        // "daemon:x:1:1:..." gives "daemon" as fields[0] and the uid "1" as fields[2]; shorter or
        // non-numeric lines are passed over before stoul can throw.
        if (fields.size() < 3 || !HvBaseTest::IsNumber(fields[2])) continue;
        ++accounts;
        EXPECT_TRUE(HasAccount(listed, fields[0], static_cast<uint32_t>(std::stoul(fields[2])))) << line;
    }
    // Without this, a file with no usable line would pass unnoticed.
    EXPECT_GT(accounts, 0);
}

// The database has one reading position per process: enumerations on several threads at once
// must each see all of it, as must one started from within a callback.
TEST_F(UserObject, EnumerationsAtOnceEachSeeEveryAccount) {
    const Accounts alone = Enumerate();
    ASSERT_FALSE(alone.empty());

    std::vector<std::future<Accounts>> others;
    for (int thread = 0; thread < 6; ++thread) {
        others.push_back(std::async(std::launch::async, [&] {
            Accounts last;
            for (int round = 0; round < 30; ++round) {
                UserRecorder recorder;
                // A differing round ends the thread with its own list, which the comparison below
                // then prints.
                if (!m_user->EnumUsers(&recorder) || recorder.accounts != alone) return recorder.accounts;
                last = recorder.accounts;
            }
            return last;
        }));
    }
    for (auto& other : others) EXPECT_EQ(other.get(), alone);

    class Nested final : public HvBase::IEnumUsersCallback {
    public:
        explicit Nested(IUserObject* user) : m_user(user) {}
        uint32_t OnUser(const wchar_t*, uint32_t) override {
            // Only the first outer callback that finds the inner list empty starts the nested run;
            // the later ones just let the outer enumeration finish.
            if (!inner.accounts.empty()) return 1;
            innerListed = m_user->EnumUsers(&inner);
            return 1;
        }
        UserRecorder inner;
        bool innerListed = false;

    private:
        IUserObject* m_user;
    };
    // Shared with the detached thread, so that callback and promise outlive the test body if the
    // wait times out.
    auto nested = std::make_shared<Nested>(m_user.get());
    auto finished = std::make_shared<std::promise<bool>>();
    // A promise, because the future of std::async waits for its thread when destroyed and would
    // hang along with it.
    std::future<bool> outer = finished->get_future();
    IUserObject* user = m_user.get();
    // On a thread of its own: a deadlock fails the test instead of hanging it.
    std::thread([user, nested, finished] { finished->set_value(user->EnumUsers(nested.get())); }).detach();
    ASSERT_EQ(outer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the nested enumeration hangs";
    EXPECT_TRUE(outer.get());
    EXPECT_TRUE(nested->innerListed);
    EXPECT_EQ(nested->inner.accounts, alone);
}

}  // namespace
