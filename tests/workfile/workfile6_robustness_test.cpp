#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>

#include "tests/support/TestDoubles.h"
#include "tests/workfile/WorkfileFixtures.h"
#include "workfile/Lock.h"
#include "workfile/ZdkWriter.h"

namespace {

// A locked cube (so that the lock record is exercised too); the scripted prompt has no
// passwords, so a lock that asks is cancelled.
std::vector<std::uint8_t> sampleFile()
{
    auto doc = makeCubeDocument();
    doc->lockState = kLockFull;
    doc->lockHasPassword = false;
    return saveToBytes(*doc);
}

} // namespace

TEST(Workfile6Robustness, EveryTruncationIsRefused)
{
    std::setlocale(LC_ALL, "C");
    RecordingCoreUi ui;
    const auto bytes = sampleFile();
    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        const int result = loadFromBytes(cut, read);
        ASSERT_TRUE(result == 1 || result == 3) << "length " << length << " gave " << result;
    }
}

TEST(Workfile6Robustness, RandomByteChangesNeverCrash)
{
    std::setlocale(LC_ALL, "C");
    RecordingCoreUi ui;
    const auto bytes = sampleFile();
    std::mt19937 random(20261213);
    std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> changes(1, 8);
    int refused = 0;
    for (int round = 0; round < 1000; ++round) {
        auto changed = bytes;
        for (int k = changes(random); k > 0; --k)
            changed[position(random)] = std::uint8_t(value(random));
        std::unique_ptr<GFdoc> read;
        const int result = loadFromBytes(changed, read);
        // A change inside a number or a name can leave a file that still reads.
        ASSERT_TRUE(result == 0 || result == 1 || result == 3) << "round " << round;
        refused += result != 0;
    }
    EXPECT_GT(refused, 0);
}

// Found by fuzzing: a string shift far outside 1..255 overflowed while strings were unshifted.
TEST(Workfile6Robustness, AnyStringShiftIsTakenModulo256)
{
    std::setlocale(LC_ALL, "C");
    RecordingCoreUi ui;
    auto bytes = saveToBytes(*makeEmptyDocument());
    for (std::int32_t shift : {-2147483594, 2147483646, 257}) {
        std::memcpy(bytes.data() + 64, &shift, 4);
        std::unique_ptr<GFdoc> read;
        const int result = loadFromBytes(bytes, read);
        EXPECT_TRUE(result == 0 || result == 1 || result == 3) << shift;
    }
    // 257 is the shift 1 that the file was written with.
    std::unique_ptr<GFdoc> read;
    EXPECT_EQ(loadFromBytes(bytes, read), 0);
    EXPECT_EQ(read->codePage, 1252);
}
