// The mixer's connectors as the device shows them, worked out from the server's default source and sink: inputs
// from the source's ports, outputs from the sink's. Pure logic over the records of pulse.h; any thread.
#pragma once

#include "platform/mci/pulse.h"

namespace vtx::mci {

// How many connectors of an MCI connector type the defaults offer. A device without ports counts as one plain
// connector: a source as one line input, a sink as one speaker connector.
ULONG CountConnectors(const DefaultsRecord& rec, ULONG ulConnectorType);

// The source port that enabling an input connector switches to: one of that type that is plugged in (or cannot
// tell), a plugged one first. nullptr when the active port already is of that type, when every port of the type
// is unplugged (switching there would silence the source for every program), or the source has no ports.
const PortRecord* InputPortToEnable(const EndpointRecord& source, ULONG ulConnectorType);

// The input connector the source records from: the type of its active port (MCI_MICROPHONE_CONNECTOR or
// MCI_LINE_IN_CONNECTOR), a port-less source being its one line input. 0 when there is no source, or when it has
// ports but none of them is named active: then nobody can tell.
ULONG InputConnectorInUse(const EndpointRecord& source);

// The input switches of one opening of the device, and the port to put back when it closes. The first input
// enabled after the opening is the stored choice of the program's start-up: the port it replaced is the person's
// own and is put back at the close. Any later enabling is the person's choice of input, which stays: it forgets
// the port to put back.
struct InputRestore {
    bool fChosen = false;  // an input was enabled since the opening
    std::string strSource;  // the source and port to put back, or empty
    std::string strPort;
};

// Notes an input enabling on source that switched to pSwitched (nullptr: no switch was made).
void NoteInputEnabled(InputRestore& restore, const EndpointRecord& source, const PortRecord* pSwitched);

}  // namespace vtx::mci
