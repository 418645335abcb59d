// Connector counts and the input port to switch to, from records of what a server might report: the server of the
// test rig has no ports, so the port types are exercised here. No server.
#include "platform/mci/connectors.h"
#include "platform/mci/mci.h"

#include <gtest/gtest.h>

using namespace vtx::mci;

namespace {

EndpointRecord Endpoint(std::vector<PortRecord> aPorts, std::string strActive = "")
{
    EndpointRecord rec;
    rec.fPresent = true;
    rec.strName = "dev";
    rec.aPorts = std::move(aPorts);
    rec.strActivePort = std::move(strActive);
    return rec;
}

}  // namespace

TEST(MciConnectors, CountsPortsByTypeAndPortlessDevicesAsOne)
{
    struct Case {
        const char* pszName;
        DefaultsRecord rec;
        ULONG aulCount[4];  // microphone, line in, line out, speakers
    };
    DefaultsRecord laptop;
    laptop.source = Endpoint({{"mic", PA_DEVICE_PORT_TYPE_MIC},
                              {"headset-mic", PA_DEVICE_PORT_TYPE_HEADSET},
                              {"line", PA_DEVICE_PORT_TYPE_LINE}});
    laptop.sink = Endpoint({{"speaker", PA_DEVICE_PORT_TYPE_SPEAKER},
                            {"headphones", PA_DEVICE_PORT_TYPE_HEADPHONES},
                            {"hdmi", PA_DEVICE_PORT_TYPE_HDMI},
                            {"unknown", PA_DEVICE_PORT_TYPE_UNKNOWN}});
    DefaultsRecord portless;
    portless.source = Endpoint({});
    portless.sink = Endpoint({});
    DefaultsRecord sinkOnly;
    sinkOnly.sink = Endpoint({});
    const Case aCases[] = {
        {"laptop", laptop, {2, 1, 2, 2}},
        {"port-less source and sink", portless, {0, 1, 0, 1}},
        {"no source", sinkOnly, {0, 0, 0, 1}},
        {"nothing", DefaultsRecord{}, {0, 0, 0, 0}},
    };
    const ULONG aulTypes[] = {MCI_MICROPHONE_CONNECTOR, MCI_LINE_IN_CONNECTOR, MCI_LINE_OUT_CONNECTOR,
                              MCI_SPEAKERS_CONNECTOR};
    for (const Case& c : aCases) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(CountConnectors(c.rec, aulTypes[i]), c.aulCount[i]) << c.pszName << " type " << aulTypes[i];
        }
    }
}

TEST(MciConnectors, SwitchesOnlyToAnInputOfTheAskedType)
{
    const EndpointRecord source = Endpoint(
        {{"line", PA_DEVICE_PORT_TYPE_LINE}, {"mic", PA_DEVICE_PORT_TYPE_MIC}, {"mic2", PA_DEVICE_PORT_TYPE_MIC}},
        "line");
    ASSERT_NE(InputPortToEnable(source, MCI_MICROPHONE_CONNECTOR), nullptr);
    EXPECT_EQ(InputPortToEnable(source, MCI_MICROPHONE_CONNECTOR)->strName, "mic");
    EXPECT_EQ(InputPortToEnable(source, MCI_LINE_IN_CONNECTOR), nullptr) << "already active";
    const EndpointRecord onMic2 = Endpoint(source.aPorts, "mic2");
    EXPECT_EQ(InputPortToEnable(onMic2, MCI_MICROPHONE_CONNECTOR), nullptr) << "a microphone is active";
    EXPECT_EQ(InputPortToEnable(onMic2, MCI_LINE_IN_CONNECTOR)->strName, "line");
    EXPECT_EQ(InputPortToEnable(Endpoint({}), MCI_LINE_IN_CONNECTOR), nullptr);
}
