// Connector counts and input ports from the server's defaults; see connectors.h. Any thread; no state.
#include "platform/mci/connectors.h"

#include "platform/mci/mci.h"

namespace vtx::mci {

namespace {

bool IsMicrophonePort(ULONG ulType)
{
    return ulType == PA_DEVICE_PORT_TYPE_MIC || ulType == PA_DEVICE_PORT_TYPE_HEADSET ||
        ulType == PA_DEVICE_PORT_TYPE_HANDSET || ulType == PA_DEVICE_PORT_TYPE_HANDSFREE;
}

// Headset, handset and hands-free types are in this set and in the microphone one. The two never
// compete, because callers test a source's ports only against input connectors and a sink's only
// against outputs.
bool IsSpeakerPort(ULONG ulType)
{
    return ulType == PA_DEVICE_PORT_TYPE_SPEAKER || ulType == PA_DEVICE_PORT_TYPE_HEADPHONES ||
        ulType == PA_DEVICE_PORT_TYPE_HEADSET || ulType == PA_DEVICE_PORT_TYPE_HANDSET ||
        ulType == PA_DEVICE_PORT_TYPE_EARPIECE || ulType == PA_DEVICE_PORT_TYPE_HANDSFREE ||
        ulType == PA_DEVICE_PORT_TYPE_PORTABLE || ulType == PA_DEVICE_PORT_TYPE_CAR;
}

// A source's ports are microphones or line inputs, a sink's speakers or line outputs: every port type (unknown
// ones included) falls on one side.
bool PortIs(ULONG ulConnectorType, ULONG ulPortType)
{
    switch (ulConnectorType) {
    case MCI_MICROPHONE_CONNECTOR: return IsMicrophonePort(ulPortType);
    case MCI_LINE_IN_CONNECTOR: return !IsMicrophonePort(ulPortType);
    case MCI_SPEAKERS_CONNECTOR: return IsSpeakerPort(ulPortType);
    case MCI_LINE_OUT_CONNECTOR: return !IsSpeakerPort(ulPortType);
    default: return false;
    }
}

}  // namespace

ULONG CountConnectors(const DefaultsRecord& rec, ULONG ulConnectorType)
{
    const bool fInput = ulConnectorType == MCI_MICROPHONE_CONNECTOR || ulConnectorType == MCI_LINE_IN_CONNECTOR;
    // Any type other than the two inputs looks at the sink; one that is no connector at all then
    // matches no port in PortIs and counts 0.
    const EndpointRecord& endpoint = fInput ? rec.source : rec.sink;
    if (!endpoint.fPresent) {
        return 0;
    }
    if (endpoint.aPorts.empty()) {
        return ulConnectorType == MCI_LINE_IN_CONNECTOR || ulConnectorType == MCI_SPEAKERS_CONNECTOR ? 1 : 0;
    }
    // Unplugged ports count too: a source with a microphone port marked unavailable and a line
    // port offers one connector of each type.
    ULONG c = 0;
    for (const PortRecord& port : endpoint.aPorts) {
        c += PortIs(ulConnectorType, port.ulType) ? 1 : 0;
    }
    return c;
}

// The result points into source.aPorts, so it is valid only while that record lives unchanged.
const PortRecord* InputPortToEnable(const EndpointRecord& source, ULONG ulConnectorType)
{
    const PortRecord* pPlugged = nullptr;
    const PortRecord* pUnknown = nullptr;
    for (const PortRecord& port : source.aPorts) {
        if (!PortIs(ulConnectorType, port.ulType)) {
            continue;
        }
        // Tested before availability and for the whole list: an active port of the type ends the
        // search even if it is unplugged or comes after a plugged candidate.
        if (port.strName == source.strActivePort) {
            return nullptr;
        }
        // The first port of each kind in list order is kept. With A unknown, B plugged and C
        // plugged, pUnknown is A, pPlugged is B, and B is returned.
        if (port.ulAvailable == PA_PORT_AVAILABLE_YES && pPlugged == nullptr) {
            pPlugged = &port;
        } else if (port.ulAvailable == PA_PORT_AVAILABLE_UNKNOWN && pUnknown == nullptr) {
            pUnknown = &port;
        }
    }
    return pPlugged != nullptr ? pPlugged : pUnknown;
}

ULONG InputConnectorInUse(const EndpointRecord& source)
{
    if (!source.fPresent) {
        return 0;
    }
    if (source.aPorts.empty()) {
        return MCI_LINE_IN_CONNECTOR;
    }
    for (const PortRecord& port : source.aPorts) {
        if (port.strName == source.strActivePort) {
            return PortIs(MCI_MICROPHONE_CONNECTOR, port.ulType) ? MCI_MICROPHONE_CONNECTOR : MCI_LINE_IN_CONNECTOR;
        }
    }
    return 0;
}

void NoteInputEnabled(InputRestore& restore, const EndpointRecord& source, const PortRecord* pSwitched)
{
    // Read before the flag is set, or no enabling would ever count as the first. One that switched
    // nothing uses up that place too.
    const bool fFirst = !restore.fChosen;
    restore.fChosen = true;
    if (!fFirst) {
        restore.strSource.clear();
        restore.strPort.clear();
    } else if (pSwitched != nullptr && !source.strActivePort.empty()) {
        // Going from port X to Y on the first enabling stores X; a second enabling empties both
        // strings, and Close, which tests strPort, then leaves the source alone.
        restore.strSource = source.strName;
        restore.strPort = source.strActivePort;
    }
}

}  // namespace vtx::mci
