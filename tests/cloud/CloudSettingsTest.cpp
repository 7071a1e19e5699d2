// Where the cloud library looks for its service: URL forms, the configuration file and the
// environment, and what it refuses.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "CloudScanObjects.h"
#include "CloudSettings.h"
#include "ConfigText.h"
#include "../support/ScopedEnv.h"

using namespace VorCloud;

namespace {

using Env = ScopedEnv;

// A configuration file with the given text under a unique name in /tmp, there for as long as the
// object lives. The tests pass its path to LoadSettings, so the object must outlive the last such
// call.
struct ConfFile {
    explicit ConfFile(const std::string& text) {
        // mkstemp writes the name it chose over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vorcloud-conf-XXXXXX";
        int fd = mkstemp(pattern);
        close(fd);
        path = pattern;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // text is complete on disk before the constructor returns.
        std::ofstream(path) << text;
    }
    ~ConfFile() { unlink(path.c_str()); }
    std::string path;
};

}  // namespace

TEST(CloudSettings, UrlsNameSchemeHostPortAndPrefix) {
    struct Case {
        const char* text;
        const char* origin;
        const char* prefix;
    };
    // Origin() spells out the port even where the text has none: 80 for http, 443 for https. The
    // scheme comes out in lower case, and an IPv6 address keeps its brackets. Slashes at the end
    // of the path are dropped, so "/base/v1//" becomes "/base/v1" and a lone "/" becomes an empty
    // prefix.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", ""},
        {"https://www.example.test", "https://www.example.test:443", ""},
        {"HTTP://host", "http://host:80", ""},
        {"http://host:81/", "http://host:81", ""},
        {"http://host/base/v1//", "http://host:80", "/base/v1"},
        {"http://[::1]:9000/x", "http://[::1]:9000", "/x"},
        {"https://[::1]", "https://[::1]:443", ""},
    };
    for (const Case& c : cases) {
        ServiceUrl url;
        ASSERT_TRUE(ParseServiceUrl(c.text, &url)) << c.text;
        EXPECT_EQ(url.Origin(), c.origin) << c.text;
        EXPECT_EQ(url.pathPrefix, c.prefix) << c.text;
    }
    for (const char* bad : {"", "127.0.0.1:80", "ftp://host", "http://", "http://:80", "http://host:",
                            "http://host:0", "http://host:65536", "http://host:8x", "http://user:pw@host",
                            "http://host/?q=1", "http://host/#f", "http://ho st", "http://host\r\nX: y",
                            "http://[::1", "http://[::1]x", "http://[[]:4/", "http://[]:4", "http://[127.0.0.1]/",
                            "http://[::1%eth0]/", "http://a[b]:4/", "http://h^st/", "http://ho%73t/"}) {
        ServiceUrl url;
        EXPECT_FALSE(ParseServiceUrl(bad, &url)) << bad;
    }
}

TEST(CloudSettings, ConfigLinesAreKeyEqualsValue) {
    // The comment, the blank line, "nonsense" without an equals sign and the line with an empty
    // key give no entry. Keys are put in lower case, the split is at the first equals sign only,
    // so "k=with=equals" stays whole, and the later url replaces the earlier one.
    auto values = ParseConfig("# a comment\n url = http://h:1 \r\n\nAPIKEY=k=with=equals\nnonsense\n = nokey\nurl=http://h:2\n");
    // Two entries also prove that " url " was trimmed, as it would otherwise be a third key. The
    // count must come before the look-ups below, because operator[] inserts a key it does not
    // find.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values["url"], "http://h:2");
    EXPECT_EQ(values["apikey"], "k=with=equals");
}

TEST(CloudSettings, TheEnvironmentWinsOverTheFileKeyByKey) {
    ConfFile conf("url = http://file:1\napikey = file-key\n");
    struct Case {
        const char* url;
        const char* key;
        const char* origin;
        const char* apiKey;
    };
    // The first two columns are the variables, with nullptr for one that is not set, and the last
    // two are what must come out. The middle rows set one variable each: the other setting still
    // comes from the file, so the two sources are merged and not chosen between.
    const Case cases[] = {
        {nullptr, nullptr, "http://file:1", "file-key"},
        {"http://env:2", nullptr, "http://env:2", "file-key"},
        {nullptr, "env-key", "http://file:1", "env-key"},
        {"", "", "http://file:1", "file-key"},  // set but empty counts as not set
    };
    for (const Case& c : cases) {
        // VORCLOUD_CAFILE is held unset so that a value in the shell that runs the tests cannot
        // change the outcome.
        Env url("VORCLOUD_URL", c.url), key("VORCLOUD_APIKEY", c.key), ca("VORCLOUD_CAFILE", nullptr);
        Settings settings;
        ASSERT_TRUE(LoadSettings(conf.path, &settings));
        EXPECT_EQ(settings.url.Origin(), c.origin);
        EXPECT_EQ(settings.apiKey, c.apiKey);
    }
}

TEST(CloudSettings, WithoutAUsableUrlOrWithAnUnsafeKeyThereAreNoSettings) {
    Env ca("VORCLOUD_CAFILE", nullptr);
    {
        // A key without a URL is not enough. A path with no file behind it and an empty path both
        // leave only the environment, which names no service here.
        Env url("VORCLOUD_URL", nullptr), key("VORCLOUD_APIKEY", "k");
        Settings settings;
        EXPECT_FALSE(LoadSettings("/nonexistent/VorCloudScan.conf", &settings));
        EXPECT_FALSE(LoadSettings("", &settings));
    }
    {
        // The URL is good, so the refusal can only come from the key. Its line break would turn
        // one header line into two if the key were sent in a header.
        Env url("VORCLOUD_URL", "http://h:1"), key("VORCLOUD_APIKEY", "k\r\nX-Injected: 1");
        Settings settings;
        EXPECT_FALSE(LoadSettings("", &settings));
    }
    {
        Env url("VORCLOUD_URL", "not a url"), key("VORCLOUD_APIKEY", nullptr);
        Settings settings;
        EXPECT_FALSE(LoadSettings("", &settings));
    }
    // The key is optional: a URL alone gives settings with an empty key.
    Env url("VORCLOUD_URL", "http://h:1"), key("VORCLOUD_APIKEY", nullptr);
    Settings settings;
    ASSERT_TRUE(LoadSettings("", &settings));
    EXPECT_EQ(settings.apiKey, "");
}

TEST(CloudSettings, RateAndWorkersArePositiveNumbersOrThereAreNoSettings) {
    ConfFile conf("url = http://127.0.0.1:1\nrate = 4\nthreads = 2\n");
    struct Case {
        const char* rate;
        const char* threads;
        bool ok;
        double expectedRate;
        unsigned expectedThreads;
    };
    // A rate is a plain decimal above zero with digits on both sides of any point, so "0.5" passes
    // while ".5", "5." and "1e3" do not. Threads are a whole number from 1 to 64, and leading
    // zeros are read as decimal: "0008" is 8. The file holds good values throughout, so the
    // failing rows also show that a bad variable fails the set-up and does not fall back to the
    // file.
    const Case cases[] = {
        {nullptr, nullptr, true, 4, 2},  // the file's
        {"0.5", "1", true, 0.5, 1},      {"600", "64", true, 600, 64},
        {"0", nullptr, false, 0, 0},           {"-4", nullptr, false, 0, 0},         {"four", nullptr, false, 0, 0},
        {"4x", nullptr, false, 0, 0},          {".5", nullptr, false, 0, 0},         {"5.", nullptr, false, 0, 0},
        {"inf", nullptr, false, 0, 0},         {"nan", nullptr, false, 0, 0},        {"1e3", nullptr, false, 0, 0},
        {nullptr, "0", false, 0, 0},           {nullptr, "65", false, 0, 0},         {nullptr, "1.5", false, 0, 0},
        {nullptr, "-1", false, 0, 0},          {nullptr, "two", false, 0, 0},        {nullptr, "99999999999", false, 0, 0},
        {nullptr, "0008", true, 4, 8},         {nullptr, "05094454", false, 0, 0},
    };
    for (const Case& c : cases) {
        Env url("VORCLOUD_URL", nullptr), key("VORCLOUD_APIKEY", nullptr), ca("VORCLOUD_CAFILE", nullptr);
        Env rate("VORCLOUD_RATE", c.rate), threads("VORCLOUD_THREADS", c.threads);
        Settings settings;
        ASSERT_EQ(LoadSettings(conf.path, &settings), c.ok) << (c.rate ? c.rate : "-") << " " << (c.threads ? c.threads : "-");
        if (!c.ok) continue;
        // Exact comparison of doubles holds here because 4, 0.5 and 600 have exact binary forms.
        EXPECT_EQ(settings.rate, c.expectedRate);
        EXPECT_EQ(settings.threads, c.expectedThreads);
    }
    // With no file and neither variable set, what the last two settings hold are their defaults.
    Env url("VORCLOUD_URL", "http://127.0.0.1:1"), rate("VORCLOUD_RATE", nullptr), threads("VORCLOUD_THREADS", nullptr);
    Settings defaults;
    ASSERT_TRUE(LoadSettings("", &defaults));
    EXPECT_EQ(defaults.rate, 0.0) << "no pacing unless asked for";
    EXPECT_EQ(defaults.threads, 4u);
    // This replaces the good URL set just above, in the same scope, so the refusal below is due to
    // the malformed brackets alone.
    Env bad("VORCLOUD_URL", "http://[[]:4/");
    EXPECT_FALSE(LoadSettings("", &defaults)) << "a URL that names no service";
}

// The library itself, copied into a folder of its own: it reads the file beside it.
TEST(CloudSettings, TheLibraryFindsItsConfigurationFileBesideItself) {
    char pattern[] = "/tmp/vorcloud-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    {
        std::ifstream in(VORCLOUD_SO, std::ios::binary);
        std::ofstream(folder + "VorCloudScan.so", std::ios::binary) << in.rdbuf();
    }
    Env url("VORCLOUD_URL", nullptr), key("VORCLOUD_APIKEY", nullptr), ca("VORCLOUD_CAFILE", nullptr);
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and not
    // in the middle of a later call.
    void* library = dlopen((folder + "VorCloudScan.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<CloudScan::CreateObjFn>(dlsym(library, CloudScan::kCreateObjName));
    auto release = reinterpret_cast<CloudScan::ReleaseObjFn>(dlsym(library, CloudScan::kReleaseObjName));
    ASSERT_TRUE(create != nullptr && release != nullptr);
    CloudScan::ICloudService* service = nullptr;
    EXPECT_FALSE(create(&service)) << "no file, no variable: no service";
    EXPECT_EQ(service, nullptr);
    // The file is written only after the library was loaded and had refused once. That the next
    // call succeeds shows the settings are read at each creation and a failure is not remembered.
    std::ofstream(folder + "VorCloudScan.conf") << "url = http://127.0.0.1:9\napikey = from-file\n";
    ASSERT_TRUE(create(&service));
    ASSERT_NE(service, nullptr);
    // The service has to go before dlclose, since the code that destroys it lives in the library.
    release(service);
    release(nullptr);
    EXPECT_FALSE(create(nullptr));
    dlclose(library);
    std::remove((folder + "VorCloudScan.conf").c_str());
    std::remove((folder + "VorCloudScan.so").c_str());
    rmdir(pattern);
}

// The settings file is read as the host reads logpath.dat: what stands at its path and is no
// regular file of at most 64 KiB fails the set-up (even where the environment has every
// setting), and nothing there is waited on or read without end. Each case runs on a thread of
// its own, so that an open that blocks fails the test instead of hanging it.
TEST(CloudSettings, ASettingsFileThatIsNoSmallRegularFileFailsTheSetUp) {
    char pattern[] = "/tmp/vorcloud-kinds-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string line = "url = http://127.0.0.1:9\n";
    // The line is 25 bytes, so the filler is 65536 - 25 = 65511. The first file drops one filler
    // byte for the newline: 65510 + 1 + 25 = 65536, exactly the limit. The second keeps it and
    // comes to 65537. The filler begins with '#', so it parses as one long comment.
    const std::string filler(64 * 1024 - line.size(), '#');
    std::ofstream(folder + "/full.conf") << filler.substr(0, filler.size() - 1) << "\n" << line;  // 64 KiB
    std::ofstream(folder + "/over.conf") << filler << "\n" << line;                             // one byte more
    ASSERT_EQ(mkfifo((folder + "/fifo.conf").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.conf").c_str()), 0);
    // A relative target is resolved from the link's own folder, so this leads to the FIFO made
    // above.
    ASSERT_EQ(symlink("fifo.conf", (folder + "/tofifo.conf").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/folder.conf").c_str(), 0700), 0);
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"full.conf", true}, {"missing.conf", true},  // no file: the environment decides
        {"over.conf", false}, {"fifo.conf", false}, {"zero.conf", false}, {"tofifo.conf", false}, {"folder.conf", false},
    };
    // The environment alone would be enough for settings, so a refusal below can only come from
    // what stands at the path.
    Env url("VORCLOUD_URL", "http://127.0.0.1:9"), key("VORCLOUD_APIKEY", nullptr), ca("VORCLOUD_CAFILE", nullptr);
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name;
        auto done = std::async(std::launch::async, [&] {
            Settings settings;
            return LoadSettings(path, &settings);
        });
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the set-up blocked";
            // Opening a FIFO for both reading and writing does not wait for a second party on
            // Linux, and it gives a blocked reader the writer it waits for. Without it the future
            // could never finish, and its destructor would wait for the thread too.
            int fd = open((folder + "/fifo.conf").c_str(), O_RDWR | O_NONBLOCK);  // wakes the reader
            done.wait();
            close(fd);
            continue;
        }
        EXPECT_EQ(done.get(), c.ok) << c.name;
    }
    std::string text;
    std::string cause;
    // The reader tells three outcomes apart, and LoadSettings treats them differently: an absent
    // file is accepted, while one that is there but cannot be used ends the set-up.
    EXPECT_EQ(VorConfig::ReadConfigFile(folder + "/over.conf", &text, &cause), VorConfig::ConfigFile::kFailed);
    EXPECT_EQ(cause, "larger than 64 KiB");
    EXPECT_EQ(VorConfig::ReadConfigFile(folder + "/fifo.conf", &text, &cause), VorConfig::ConfigFile::kFailed);
    EXPECT_EQ(cause, "not a regular file (a FIFO)");
    EXPECT_EQ(VorConfig::ReadConfigFile(folder + "/zero.conf", &text, &cause), VorConfig::ConfigFile::kFailed);
    EXPECT_EQ(cause, "not a regular file (a character device)");
    EXPECT_EQ(VorConfig::ReadConfigFile(folder + "/full.conf", &text, &cause), VorConfig::ConfigFile::kRead);
    EXPECT_EQ(text.size(), 64u * 1024);
    EXPECT_EQ(VorConfig::ReadConfigFile(folder + "/missing.conf", &text, &cause), VorConfig::ConfigFile::kAbsent);
    std::error_code ignored;
    // remove_all deletes symbolic links themselves and does not follow them, so /dev/zero is not
    // touched.
    std::filesystem::remove_all(folder, ignored);
}
