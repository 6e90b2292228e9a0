// The two descriptors are built at load, before any initialiser of default
// priority. This file's own initialiser runs before the library's
// default-priority ones (test objects come first in the link), so it sees the
// descriptors only if they were built ahead of it.
#include <gtest/gtest.h>

#include "Recorders.h"
#include "interfaces/IFMRadioClient.h"
#include "interfaces/IFMRadioService.h"

namespace android::test {
namespace {

struct SeenAtStatic {
    String16 service = IFMRadioService::descriptor;
    String16 client = IFMRadioClient::descriptor;
};

const SeenAtStatic seenAtStatic;

TEST(Descriptors, HoldTheInterfaceNames) {
    EXPECT_EQ(IFMRadioService::descriptor, String16("olvane.IFMRadioService"));
    EXPECT_EQ(IFMRadioClient::descriptor, String16("olvane.IFMRadioClient"));
}

TEST(Descriptors, AreBuiltBeforeStaticInitialisersOfDefaultPriority) {
    EXPECT_EQ(seenAtStatic.service, String16("olvane.IFMRadioService"));
    EXPECT_EQ(seenAtStatic.client, String16("olvane.IFMRadioClient"));
}

}  // namespace
}  // namespace android::test
