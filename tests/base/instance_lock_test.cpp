#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "../config/test_support.h"
#include "base/instance_lock.h"

namespace movanta::base {
namespace {

TEST(InstanceLock, OneHolderPerSettingsFileAndTheSecondLearnsWho) {
    testing::TempDir dir;
    const auto path = dir.path() / "SOFTWARE" / "Movanta.lock";
    long holder = -1;
    std::string why;
    InstanceLock first;
    ASSERT_EQ(first.acquire(path, holder, why), InstanceLock::Result::Taken) << why;
    InstanceLock second;
    EXPECT_EQ(second.acquire(path, holder, why), InstanceLock::Result::Held);
    EXPECT_EQ(holder, static_cast<long>(::getpid()));
    // Another settings file is another lock.
    InstanceLock other;
    EXPECT_EQ(other.acquire(dir.path() / "SOFTWARE" / "Movanta1.lock", holder, why), InstanceLock::Result::Taken);
}

TEST(InstanceLock, ASettingsFolderThatCannotHoldTheLockStillLocks) {
    // Nothing can be created under /proc/sys, whoever runs the test: the
    // lock moves to the runtime folder, and it still keeps a second out.
    testing::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::filesystem::path path = "/proc/sys/movanta-test/Movanta.lock";
    long holder = 0;
    std::string why;
    InstanceLock first;
    ASSERT_EQ(first.acquire(path, holder, why), InstanceLock::Result::Taken) << why;
    InstanceLock second;
    EXPECT_EQ(second.acquire(path, holder, why), InstanceLock::Result::Held);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace movanta::base
