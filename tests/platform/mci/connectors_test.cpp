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

// Plugged or not, on the machines people have: an unplugged port is never switched to, since the source would go
// silent for every program; a plugged one is taken before one that cannot tell.
TEST(MciConnectors, NeverSwitchesToAnUnpluggedPort)
{
    constexpr ULONG yes = PA_PORT_AVAILABLE_YES;
    constexpr ULONG no = PA_PORT_AVAILABLE_NO;
    constexpr ULONG unknown = PA_PORT_AVAILABLE_UNKNOWN;
    const std::vector<PortRecord> desktopPorts = {{"front-mic", PA_DEVICE_PORT_TYPE_MIC, no},
                                                  {"rear-mic", PA_DEVICE_PORT_TYPE_MIC, yes},
                                                  {"line", PA_DEVICE_PORT_TYPE_LINE, no}};
    const std::vector<PortRecord> laptopPorts = {{"internal-mic", PA_DEVICE_PORT_TYPE_MIC, unknown},
                                                 {"headset-mic", PA_DEVICE_PORT_TYPE_HEADSET, yes},
                                                 {"line", PA_DEVICE_PORT_TYPE_LINE, yes}};
    struct Case {
        const char* pszName;
        EndpointRecord source;
        ULONG ulType;
        const char* pszSwitchTo;  // nullptr: no switch
    } aCases[] = {
        {"desktop on its rear mic, line in unplugged", Endpoint(desktopPorts, "rear-mic"), MCI_LINE_IN_CONNECTOR,
         nullptr},
        {"desktop on its rear mic, asked for a mic", Endpoint(desktopPorts, "rear-mic"), MCI_MICROPHONE_CONNECTOR,
         nullptr},
        {"desktop on line in, asked for a mic", Endpoint(desktopPorts, "line"), MCI_MICROPHONE_CONNECTOR, "rear-mic"},
        {"laptop on its line in, asked for a mic", Endpoint(laptopPorts, "line"), MCI_MICROPHONE_CONNECTOR,
         "headset-mic"},
        {"laptop on its internal mic, asked for line in", Endpoint(laptopPorts, "internal-mic"), MCI_LINE_IN_CONNECTOR,
         "line"},
        {"USB microphone without ports", Endpoint({}), MCI_LINE_IN_CONNECTOR, nullptr},
    };
    for (const Case& c : aCases) {
        const PortRecord* pPort = InputPortToEnable(c.source, c.ulType);
        EXPECT_EQ(pPort == nullptr ? std::string("(none)") : pPort->strName,
                  c.pszSwitchTo == nullptr ? "(none)" : c.pszSwitchTo)
            << c.pszName;
    }
}

// The port start-up switched away from is put back at the close; once the person has chosen an input, their
// choice stays.
TEST(MciConnectors, OnlyStartUpsSwitchIsPutBack)
{
    const EndpointRecord onMic = Endpoint({{"mic", PA_DEVICE_PORT_TYPE_MIC}, {"line", PA_DEVICE_PORT_TYPE_LINE}},
                                          "mic");
    const EndpointRecord onLine = Endpoint(onMic.aPorts, "line");
    struct Case {
        const char* pszName;
        std::vector<std::pair<const EndpointRecord*, bool>> aEnablings;  // the source then, and whether it switched
        const char* pszPutBack;
    } aCases[] = {
        {"start-up switched", {{&onMic, true}}, "mic"},
        {"start-up had nothing to switch", {{&onLine, false}}, ""},
        {"start-up switched, then the person chose", {{&onMic, true}, {&onLine, true}}, ""},
        {"start-up switched, then the person chose the same", {{&onMic, true}, {&onLine, false}}, ""},
        {"the person's switch after start-up's none", {{&onLine, false}, {&onLine, true}}, ""},
    };
    for (const Case& c : aCases) {
        InputRestore restore;
        for (const auto& [pSource, fSwitched] : c.aEnablings) {
            NoteInputEnabled(restore, *pSource, fSwitched ? &pSource->aPorts[1] : nullptr);
        }
        EXPECT_EQ(restore.strPort, c.pszPutBack) << c.pszName;
        EXPECT_EQ(restore.strSource, *c.pszPutBack != '\0' ? "dev" : "") << c.pszName;
    }
}

// The input that records is the type of the source's active port, on the machines people have; a port-less source
// is its one line input. A source whose active port is none of its ports cannot tell.
TEST(MciConnectors, TheInputInUseIsTheActivePortsType)
{
    constexpr ULONG mic = MCI_MICROPHONE_CONNECTOR;
    constexpr ULONG line = MCI_LINE_IN_CONNECTOR;
    const std::vector<PortRecord> laptopPorts = {{"internal-mic", PA_DEVICE_PORT_TYPE_MIC},
                                                 {"headset-mic", PA_DEVICE_PORT_TYPE_HEADSET},
                                                 {"line", PA_DEVICE_PORT_TYPE_LINE}};
    const std::vector<PortRecord> desktopPorts = {{"front-mic", PA_DEVICE_PORT_TYPE_MIC, PA_PORT_AVAILABLE_NO},
                                                  {"rear-mic", PA_DEVICE_PORT_TYPE_MIC, PA_PORT_AVAILABLE_YES},
                                                  {"line", PA_DEVICE_PORT_TYPE_LINE, PA_PORT_AVAILABLE_NO},
                                                  {"analog-input", PA_DEVICE_PORT_TYPE_UNKNOWN, PA_PORT_AVAILABLE_NO}};
    const struct Case {
        const char* pszName;
        EndpointRecord source;
        ULONG ulInUse;
    } aCases[] = {
        {"laptop on its internal mic", Endpoint(laptopPorts, "internal-mic"), mic},
        {"laptop on its headset", Endpoint(laptopPorts, "headset-mic"), mic},
        {"laptop on its line in", Endpoint(laptopPorts, "line"), line},
        {"desktop on its rear mic", Endpoint(desktopPorts, "rear-mic"), mic},
        {"desktop on its unplugged line in", Endpoint(desktopPorts, "line"), line},
        {"desktop on a port of unknown type", Endpoint(desktopPorts, "analog-input"), line},
        {"desktop naming no active port", Endpoint(desktopPorts, ""), 0},
        {"desktop naming a port it does not list", Endpoint(desktopPorts, "spdif"), 0},
        {"USB microphone without ports", Endpoint({}), line},
        {"no source", EndpointRecord{}, 0},
    };
    for (const Case& c : aCases) {
        EXPECT_EQ(InputConnectorInUse(c.source), c.ulInUse) << c.pszName;
    }
    // Start-up asked for line in on the desktop on its rear mic: no switch, and the microphone goes on recording.
    const EndpointRecord desktop = Endpoint(desktopPorts, "rear-mic");
    EXPECT_EQ(InputPortToEnable(desktop, line), nullptr);
    EXPECT_EQ(InputConnectorInUse(desktop), mic);
}
