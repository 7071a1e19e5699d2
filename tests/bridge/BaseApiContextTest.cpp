// The context against the double: its objects, the calls of its set-up and the two paths, for
// the forms logpath.dat takes. The host folder is this test program's own folder.

#include "ContextFixture.h"

TEST_F(BaseApiContextTest, WithoutLogPathFileTheDefaultsUnderTheHostFolder) {
    std::unique_ptr<CBaseApiContext> context;
    EXPECT_EQ(Build(context), "Initialized.\n");
    EXPECT_EQ(Narrow(context->GetResultPath()), m_folder + "log/results.txt");
    EXPECT_EQ(Narrow(context->GetLogPath()), m_folder + "local_log/log.dat");
    // Objects first, in member order (the cloud registry's lock last), then the set-up: folders
    // and the lock; the frame scenario expects the same lines of the context it builds.
    Calls expected = ExpectedLines("context_built.txt");
    Calls calls;
    for (const std::string& line : m_fake.Calls()) {
        if (line.rfind("id.hv.string.convert", 0) != 0 && line.rfind("CreateObject id.hv.string", 0) != 0) {
            calls.push_back(line);
        }
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(context->GetLock() != nullptr, true);
}

TEST_F(BaseApiContextTest, LogPathFileNamesTheResultsFolder) {
    struct Case {
        std::string content;
        std::string folder;   // the folder created and printed
        std::string results;  // the results path
    };
    const std::string longText(3000, 'a');
    const Case cases[] = {
        {"/out/", "/out/", "/out/results.txt"},
        {"/out", "/out", "/out/results.txt"},
        {"D:\\out\\", "D:\\out\\", "D:\\out\\/results.txt"},       // only '/' counts as final
        {"/out\r\n", "/out\r\n", "/out\r\n/results.txt"},          // nothing is trimmed
        {std::string("/out\0/rest", 10), "/out", "/out/results.txt"},  // text ends at a zero byte
        {longText, longText.substr(0, 2055), longText.substr(0, 2055) + "/results.txt"},
        {"rel/dir", "rel/dir", "rel/dir/results.txt"},             // relative stays relative
    };
    for (const Case& c : cases) {
        m_fake.Reset();
        WriteLogPath(c.content);
        std::unique_ptr<CBaseApiContext> context;
        EXPECT_EQ(Build(context), "Read log path : " + c.folder + "\nInitialized.\n");
        EXPECT_EQ(Narrow(context->GetResultPath()), c.results);
        EXPECT_EQ(Narrow(context->GetLogPath()), m_folder + "local_log/log.dat");
        Calls created = m_fake.Calls("id.hv.directory.info.001#1");
        EXPECT_EQ(created, (Calls{"id.hv.directory.info.001#1 " + m_folder + "local_log",
                                  "id.hv.directory.info.001#1 " + c.folder}));
    }
}

TEST_F(BaseApiContextTest, EmptyLogPathFileFallsBackAfterPrintingIt) {
    for (const std::string& content : {std::string(), std::string("\0/out", 5)}) {
        m_fake.Reset();
        WriteLogPath(content);
        std::unique_ptr<CBaseApiContext> context;
        EXPECT_EQ(Build(context), "Read log path : \nInitialized.\n");
        EXPECT_EQ(Narrow(context->GetResultPath()), m_folder + "log/results.txt");
        EXPECT_EQ(m_fake.Calls("id.hv.directory.info.001#1").back(), "id.hv.directory.info.001#1 " + m_folder + "log");
    }
}

TEST_F(BaseApiContextTest, UnconvertibleLogPathNameCountsAsAbsent) {
    WriteLogPath("/out/");
    // The name of the file converts to an empty text, so it is never opened.
    m_fake.Set("fill:id.hv.string.convert.001#0", "");
    std::unique_ptr<CBaseApiContext> context;
    EXPECT_EQ(Build(context), "Initialized.\n");
    EXPECT_EQ(Narrow(context->GetResultPath()), m_folder + "log/results.txt");
}

TEST_F(BaseApiContextTest, GetInstanceBuildsOnceAndPrintsOnce) {
    CBaseApiContext* first = nullptr;
    CBaseApiContext* second = nullptr;
    EXPECT_EQ(Printed([&] {
                  first = CBaseApiContext::GetInstance();
                  second = CBaseApiContext::GetInstance();
              }),
              "Initialized.\n");
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_fake.Calls("CreateObject id.hv.file.info.001").size(), 1u);
}

