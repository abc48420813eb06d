/*
 * Takes writer locks on files in a temporary folder and checks the returned status, the message
 * and the lock file beside the target. Contention is made within one process: a second attempt
 * with a short wait runs while the first lock object is alive. Letting go is done by assigning an
 * empty lock or leaving the scope, after which the lock file must be gone.
 */
#include "posix/file_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Status = posix::LockAttempt::Status;

class FileLock : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return folder.path() / name; }
    test_support::TempFolder folder;
};

TEST_F(FileLock, ASecondWriterIsRefusedUntilTheFirstLetsGo) {
    std::ofstream(at("X.HEX")) << "x";
    auto first = posix::lock_for_writing(at("X.HEX"));
    ASSERT_EQ(first.status, Status::held) << first.message;
    EXPECT_TRUE(fs::exists(at(".X.HEX.lock")));

    auto second = posix::lock_for_writing(at("X.HEX"), 100ms);
    EXPECT_EQ(second.status, Status::in_use);
    EXPECT_EQ(second.message, at("X.HEX").string() + ": in use by another program");

    // Assigning an empty lock over the held one releases it at a chosen moment, while `first`
    // itself stays in scope.
    first.lock = posix::FileLock();
    EXPECT_FALSE(fs::exists(at(".X.HEX.lock")));
    EXPECT_EQ(posix::lock_for_writing(at("X.HEX"), 100ms).status, Status::held);
}

TEST_F(FileLock, AWaiterGetsTheLockWhenTheHolderLetsGoInTime) {
    auto first = posix::lock_for_writing(at("NEW.HEX"));
    ASSERT_EQ(first.status, Status::held);
    // The lock moves into the thread, so the thread alone decides when it ends: after 200 ms, well
    // within the 5 s the second attempt may wait.
    std::thread holder([lock = std::move(first.lock)]() mutable {
        std::this_thread::sleep_for(200ms);
        lock = posix::FileLock();
    });
    const auto second = posix::lock_for_writing(at("NEW.HEX"), 5s);
    holder.join();
    EXPECT_EQ(second.status, Status::held) << second.message;
    EXPECT_TRUE(fs::exists(at(".NEW.HEX.lock")));
}

TEST_F(FileLock, AStaleLockFileOfAKilledWriterIsTakenOverAndRemoved) {
    // The file exists but nobody holds a lock on it, so its mere presence must not count as in
    // use.
    std::ofstream(at(".X.HEX.lock")) << "";
    {
        // The inner block ends the lock before the check that its file is removed.
        const auto taken = posix::lock_for_writing(at("X.HEX"), 100ms);
        EXPECT_EQ(taken.status, Status::held) << taken.message;
    }
    EXPECT_FALSE(fs::exists(at(".X.HEX.lock")));
}

TEST_F(FileLock, TwoNamesOfOneFileShareTheLockBesideItsTarget) {
    fs::create_directory(at("real"));
    std::ofstream(at("real/X.HEX")) << "x";
    fs::create_symlink("real/X.HEX", at("link.hex"));
    // Locking through the link must name the real file, or the two names would get separate locks
    // and both writers would go ahead.
    const auto first = posix::lock_for_writing(at("link.hex"));
    ASSERT_EQ(first.status, Status::held);
    EXPECT_EQ(first.lock.target(), at("real/X.HEX"));
    EXPECT_TRUE(fs::exists(at("real/.X.HEX.lock")));
    EXPECT_EQ(posix::lock_for_writing(at("real/X.HEX"), 50ms).status, Status::in_use);
}

TEST_F(FileLock, AFolderThatIsNotThereIsAFailureNotAWait) {
    const auto attempt = posix::lock_for_writing(at("missing/X.HEX"), 5s);
    EXPECT_EQ(attempt.status, Status::failed);
    EXPECT_EQ(attempt.message, at("missing/.X.HEX.lock").string() + ": No such file or directory");
}

}  // namespace
