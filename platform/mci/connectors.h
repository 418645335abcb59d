// The mixer's connectors as the device shows them, worked out from the server's default source and sink: inputs
// from the source's ports, outputs from the sink's. Pure logic over the records of pulse.h; any thread.
#pragma once

#include "platform/mci/pulse.h"

namespace vtx::mci {

// How many connectors of an MCI connector type the defaults offer. A device without ports counts as one plain
// connector: a source as one line input, a sink as one speaker connector.
ULONG CountConnectors(const DefaultsRecord& rec, ULONG ulConnectorType);

// The source port that enabling an input connector switches to: nullptr when the active port already is of that
// type or the source has no ports (nothing to switch).
const PortRecord* InputPortToEnable(const EndpointRecord& source, ULONG ulConnectorType);

}  // namespace vtx::mci
