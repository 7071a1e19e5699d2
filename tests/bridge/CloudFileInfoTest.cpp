// File information of a cloud scan against the double: the size in full, the 100 MiB rule
// with its notice, the hash counts, the lock span and the path form.
#include "CloudFixture.h"
#include "CloudScanHelper.h"

class CloudFileInfoTest : public CloudTest {};

TEST_F(CloudFileInfoTest, SizesAbove100MiBAreHashedInPartWithOneNotice) {
    const std::string notice = "File is greater than 100M, use PMD5 and PSHA1.\n";
    struct Case {
        int64_t size;
        bool partial;
    };
    // The limit itself still counts as small: 100 * 1024 * 1024 is 104857600, which is hashed
    // whole, and one byte more switches to the partial hash. The large sizes do not fit in 32
    // bits. The last one is 4 GiB plus 200 MiB, whose low 32 bits alone (209715200) would also lie
    // above the limit, so there the size comparison is what tells a cut value from a full one.
    const Case cases[] = {
        {0, false},
        {1, false},
        {104857600, false},
        {104857601, true},
        {(int64_t{3} << 30), true},                     // 3 GiB: no longer taken as negative
        {(int64_t{4} << 30), true},                     // 4 GiB: no longer taken as empty
        {(int64_t{4} << 30) + 200 * (int64_t{1} << 20), true},
    };
    CloudScanHelper helper;
    for (const Case& c : cases) {
        m_fake.Reset();
        m_fake.Set("size:/f", std::to_string(c.size));
        CloudFileInfo info;
        bool ok = false;
        std::string printed = Printed([&] { ok = helper.GetFileInfo(L"/f", &info); });
        EXPECT_TRUE(ok) << c.size;
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(printed, c.partial ? notice : "") << c.size;
        // Both hash operations must get the same pair of numbers. 10485760 is 10 * 1024 * 1024,
        // and the zero pair goes with files up to the limit.
        std::string counts = c.partial ? " 10485760 10485760" : " 0 0";
        EXPECT_EQ(m_fake.Calls("id.calc.0001#"), (Calls{"id.calc.0001#1 /f" + counts, "id.calc.0001#3 /f" + counts}))
            << c.size;
        EXPECT_EQ(m_fake.Calls("id.hv.file.info.001#6"), (Calls{"id.hv.file.info.001#6 /f 0"}));
    }
}

TEST_F(CloudFileInfoTest, ObjectsOfTheCallLiveInsideTheSharedLock) {
    CloudScanHelper helper;
    // Clearing after the helper is built keeps anything its construction recorded out of the
    // sequence compared below.
    m_fake.Reset();
    m_fake.Set("size:/f", "5");
    CloudFileInfo info;
    ASSERT_TRUE(helper.GetFileInfo(L"/f", &info));
    Calls order;
    for (const std::string& line : m_fake.Calls()) {
        // Releases are taken whatever their id, while creations are taken for the file and hash
        // objects, so the release of another object would show up and break the comparison.
        if (line.find("CloudScanHelperLock") != std::string::npos || line.rfind("CreateObject id.hv.file", 0) == 0 ||
            line.rfind("CreateObject id.calc", 0) == 0 || line.rfind("ReleaseObject", 0) == 0 ||
            line.rfind("id.calc", 0) == 0 || line.rfind("id.hv.file", 0) == 0) {
            // Cuts the object number from a release line. The space in " #" matters: operation
            // names such as "id.calc.0001#1" keep their number, and a line without " #" is kept
            // whole because find answers npos.
            order.push_back(line.substr(0, line.find(" #")));
        }
    }
    // The objects go in the reverse order of their creation, and both are gone before the shared
    // lock is given back.
    EXPECT_EQ(order, (Calls{"id.rw.lock.0001#1 CloudScanHelperLock", "CreateObject id.hv.file.info.001 extra",
                            "CreateObject id.calc.0001 extra", "id.hv.file.info.001#6 /f 0", "id.calc.0001#1 /f 0 0",
                            "id.calc.0001#3 /f 0 0", "ReleaseObject id.calc.0001", "ReleaseObject id.hv.file.info.001",
                            "id.rw.lock.0001#3 CloudScanHelperLock"}));
}

TEST_F(CloudFileInfoTest, TextsAndPathComeFromTheHashAndConversionObjects) {
    CloudScanHelper helper;
    m_fake.Set("size:/f", "5");
    // Each byte becomes two hex digits, so 16 bytes of 0x11 read as 32 times '1' and 20 bytes of
    // 0x22 as 40 times '2'.
    m_fake.Set("fill:id.calc.0001#1", std::string(16, '\x11'));
    m_fake.Set("fill:id.calc.0001#3", std::string(20, '\x22'));
    m_fake.Set("fill:id.hv.string.convert.001#5", "external form");
    CloudFileInfo info;
    ASSERT_TRUE(helper.GetFileInfo(L"/f", &info));
    EXPECT_EQ(info.md5, std::string(32, '1'));
    EXPECT_EQ(info.sha1, std::string(40, '2'));
    EXPECT_EQ(info.path, "external form");
    EXPECT_EQ(m_fake.Calls("id.hv.string.convert.001#"),
              (Calls{"id.hv.string.convert.001#0 /f", "id.hv.string.convert.001#5 /f"}));
}

TEST_F(CloudFileInfoTest, AFailedHashEndsTheCallWithWhatWasSetSoFar) {
    CloudScanHelper helper;
    m_fake.Set("size:/f", "5");
    m_fake.Set("fill:id.calc.0001#1", std::string(16, '\x33'));
    // The first hash succeeds and the second fails, which shows the order in which the fields are
    // filled: size, md5, sha1, then path.
    m_fake.Fail("op:id.calc.0001#3");
    CloudFileInfo info;
    EXPECT_FALSE(helper.GetFileInfo(L"/f", &info));
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.md5, std::string(32, '3'));
    EXPECT_EQ(info.sha1, "");
    EXPECT_EQ(info.path, "");
    EXPECT_EQ(m_fake.Calls("id.rw.lock.0001#3 CloudScanHelperLock").size(), 1u) << "the lock is given back";

    m_fake.Reset();
    m_fake.Fail("create:id.calc.0001");
    // A fresh structure, so that the size seen below cannot be left from the first half. The size
    // is read even though no hash object can be created.
    CloudFileInfo without;
    m_fake.Set("size:/g", "9");
    EXPECT_FALSE(helper.GetFileInfo(L"/g", &without));
    EXPECT_EQ(without.size, 9);
    EXPECT_TRUE(m_fake.Calls("id.calc.0001#").empty());
}
