// The context with a logpath.dat that is a pipe, a device or a folder (POSIX only: Windows
// has no such files in a folder). The host folder is this test program's own folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "ContextFixture.h"

// A logpath.dat that is no regular file counts as one that cannot be opened: nothing is read or
// printed, the results go to the default place, and a pipe without a writer holds nothing up.
TEST_F(BaseApiContextTest, LogPathFileThatIsNoRegularFileIsNotRead) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
    };
    const Case cases[] = {
        {"a pipe without a writer", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }},
        {"a link to a device", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }},
    };
    for (const Case& c : cases) {
        m_fake.Reset();
        ASSERT_TRUE(c.make(LogPathFile())) << c.what;
        std::unique_ptr<CBaseApiContext> context;
        std::string printed;
        // A build that waits on the pipe is let go by a writer after a while, and fails.
        std::atomic<bool> built{false};
        std::thread build([&] {
            printed = Build(context);
            built = true;
        });
        bool waited = false;
        for (int i = 0; i < 500 && !built; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!built && std::string(c.what).find("pipe") != std::string::npos) {
            const int writer = ::open(LogPathFile().c_str(), O_WRONLY | O_NONBLOCK);
            waited = writer >= 0;
            if (writer >= 0) ::close(writer);
        }
        build.join();
        EXPECT_FALSE(waited) << c.what;
        EXPECT_EQ(printed, "Initialized.\n") << c.what;
        EXPECT_EQ(Narrow(context->GetResultPath()), m_folder + "log/results.txt") << c.what;
        std::remove(LogPathFile().c_str());  // a file, a link or an empty folder alike
    }
}
