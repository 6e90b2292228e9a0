// Construction and registration: the seek threshold from "fm.rx.seek.rssi",
// the state of a fresh service, and FMRadioServiceInstantiate().
#include <linux/videodev2.h>

#include <binder/IServiceManager.h>
#include <cutils/properties.h>

#include "ServiceTestSupport.h"

namespace fmtest {
namespace {

// One property value and what the constructor must make of it. `threshold` is what later reaches
// the tuner, and `wrong` marks the values that are logged as an error.
struct ThresholdCase {
    const char* name;
    const char* property;  // null: unset
    int threshold;
    bool wrong;
};

// An unset property gives 15 without a log line. Text that starts with digits keeps them, so
// "12dB" gives 12, while "strong" has none and ends as 0. A literal "0" is reported as wrong too,
// just like text and negative numbers.
const ThresholdCase kThresholds[] = {
    {"Unset", nullptr, 15, false}, {"Twenty", "20", 20, false}, {"Zero", "0", 0, true},
    {"Negative", "-5", 0, true},   {"Text", "strong", 0, true}, {"LeadingDigits", "12dB", 12, false},
};

class ThresholdTest : public ServiceTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, IsReadOnceAtConstructionAndSentWhenOpening) {
    const ThresholdCase& c = GetParam();
    if (c.property != nullptr) {
        ASSERT_EQ(property_set("fm.rx.seek.rssi", c.property), 0);
    }
    // Drops what was recorded so far, so that the check after construction sees the constructor's
    // own log lines alone.
    timeline.clear();

    sp<FMRadioService> fresh = new FMRadioService();

    EXPECT_EQ(timeline.logs(),
              c.wrong ? Records{Error(std::string("wrong rssi value: ") + c.property)} : Records{});
    // Changing the property now shows when it is read: a service that looked it up again while
    // opening would send 40 instead of the threshold of the case.
    ASSERT_EQ(property_set("fm.rx.seek.rssi", "40"), 0);
    useService(fresh);
    proxy->powerOnChip();
    proxy->openFMRadio();
    const auto sets = requests(VIDIOC_S_TUNER);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].as<v4l2_tuner>().signal, c.threshold);
    EXPECT_EQ(state()["seekRssiThreshold"], std::to_string(c.threshold));
    // Opening logs "openFMRadio" first, which puts the threshold at index 1. This counts on the
    // constructor's error line being gone from the timeline by now.
    EXPECT_EQ(timeline.logs()[1], Debug("v4l2tuner.signal= " + std::to_string(c.threshold)));
}

INSTANTIATE_TEST_SUITE_P(PropertyValues, ThresholdTest, ::testing::ValuesIn(kThresholds),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                             return std::string(info.param.name);
                         });

using ConstructionTest = ServiceTest;

TEST_F(ConstructionTest, FreshServiceIsClosedAndStartsNothing) {
    sp<FMRadioService> fresh = new FMRadioService();

    // The whole map is compared, so a key added to the report has to be added here as well. The
    // unit stays 0 until a device has been opened and asked, and the threshold of 15 needs the
    // property to be unset.
    EXPECT_EQ(dumpState(*fresh), (ServiceState{{"device", "closed"},
                                               {"poweredOn", "false"},
                                               {"radioOpen", "false"},
                                               {"freqUnitsPerMHz", "0"},
                                               {"audioMode", "1"},
                                               {"seekRssiThreshold", "15"},
                                               {"seeking", "false"},
                                               {"rdsThread", "none"},
                                               {"client", "none"}}));
    EXPECT_FALSE(fresh->isRunning());
    EXPECT_TRUE(requestNames().empty());
    EXPECT_EQ(sim().openFiles(), 0u);
}

TEST_F(ConstructionTest, InstantiateRegistersTheServiceByName) {
    FMRadioServiceInstantiate();

    sp<IBinder> binder = defaultServiceManager()->checkService(String16("fmradioservice"));
    ASSERT_NE(binder, nullptr);
    sp<IFMRadioService> registered = IFMRadioService::asInterface(binder);
    // The lookup happens in the process that registered the service, so binder hands back the
    // local object. For a remote proxy this cast would give null.
    auto* registeredService = dynamic_cast<FMRadioService*>(registered.get());
    ASSERT_NE(registeredService, nullptr);
    EXPECT_EQ(dumpState(*registeredService)["device"], "closed");
    EXPECT_FALSE(registeredService->isRunning());
}

}  // namespace
}  // namespace fmtest
