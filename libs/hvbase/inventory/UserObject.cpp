#include "UserObject.h"

#include <pwd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FailureLog.h"
#include "HvBaseCallbacks.h"
#include "KeptForProcess.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

using Account = std::pair<std::string, uint32_t>;

// The database has one reading position per process, even for getpwent_r: two enumerations at
// once would each see part of it. They take turns, and the callbacks run after the turn so
// that a callback may enumerate again.
bool ReadAccounts(std::vector<Account>* accounts) {
    std::lock_guard<std::mutex> turn(KeptForProcess<std::mutex>());
    ::setpwent();
    std::vector<char> buffer(4096);
    bool complete = false;
    for (;;) {
        passwd entry;
        passwd* result = nullptr;
        int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);  // the same entry comes again
            continue;
        }
        if (error != 0 || result == nullptr) {
            complete = error == ENOENT || (error == 0 && result == nullptr);
            errno = error;
            break;
        }
        accounts->emplace_back(result->pw_name != nullptr ? result->pw_name : "", static_cast<uint32_t>(result->pw_uid));
    }
    ::endpwent();
    return complete;
}

}  // namespace

bool UserObject::EnumUsers(HvBase::IEnumUsersCallback* callback) {
    if (callback == nullptr) return false;
    try {
        std::vector<Account> accounts;
        if (!ReadAccounts(&accounts)) {
            LogFailure("EnumUsers: the account database", std::string(), errno);
            return false;
        }
        for (const Account& account : accounts) {
            callback->OnUser(VorText::Utf8ToWide(account.first).c_str(), account.second);
        }
        return true;
    } catch (...) {
        LogFailure("EnumUsers", std::string(), ENOMEM);
        return false;
    }
}

}  // namespace HvBaseLib
