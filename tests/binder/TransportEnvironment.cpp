/*
 * Gives the test process a fresh socket directory and a started binder pool before the first test,
 * and removes the directory after the last. The environment registers itself during static
 * initialization, but testSocketDir() has its value only once SetUp() has run.
 */
#include "TransportEnvironment.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include <binder/ProcessState.h>
#include <gtest/gtest.h>

namespace android {
namespace {

std::string gDir;

class TransportEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // An array, since mkdtemp() writes the final name into it.
        char path[] = "/tmp/binder-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(path));
        gDir = path;
        setenv("BINDER_SOCKET_DIR", path, 1);
        ProcessState::self()->setThreadPoolMaxThreadCount(kTestPoolMax);
        ProcessState::self()->startThreadPool();
    }

    void TearDown() override {
        if (DIR* dir = opendir(gDir.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (std::string(entry->d_name) == "." || std::string(entry->d_name) == "..") continue;
                unlink((gDir + "/" + entry->d_name).c_str());
            }
            closedir(dir);
        }
        // Succeeds only on an empty directory, so tests must remove their own subdirectories.
        rmdir(gDir.c_str());
    }
};

::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TransportEnvironment);

}  // namespace

const std::string& testSocketDir() {
    return gDir;
}

}  // namespace android
