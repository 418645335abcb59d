// Without a sound server, and with a server that accepts the connection but never answers: every command that
// needs the server fails with an MCI error code that has a text, within its time bound; the beep stays silent
// and returns at once.
#include "platform/mci/beep.h"
#include "platform/mci/mci.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Outcome {
    ULONG ulRc;
    std::chrono::milliseconds ms;
};

Outcome Timed(const std::function<ULONG()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    const ULONG ulRc = fn();
    return {ulRc, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)};
}

void ExpectRefusedInTime(const char* pszWhat, const Outcome& outcome, std::chrono::milliseconds msBound)
{
    EXPECT_GE(outcome.ulRc & 0xFFFF, MCIERR_BASE) << pszWhat;
    char szText[128] = {};
    EXPECT_EQ(mciGetErrorString(outcome.ulRc, szText, sizeof szText), MCIERR_SUCCESS) << pszWhat << " " << outcome.ulRc;
    EXPECT_LT(outcome.ms, msBound) << pszWhat;
}

ULONG QueryDefault()
{
    MCI_SYSINFO_DEFAULTDEVICE def{};
    def.usDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
    MCI_SYSINFO_PARMS sys{};
    sys.ulItem = MCI_SYSINFO_QUERY_DEFAULT;
    sys.pSysInfoParm = &def;
    return mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_ITEM, &sys, 0);
}

ULONG Open()
{
    static ULONG_PTR s_aulList[4] = {EXIT_OPERATION, 0, 0, 0};
    MCI_OPEN_PARMS open{};
    open.pszDeviceType = reinterpret_cast<PSZ>(static_cast<ULONG_PTR>(MCI_DEVTYPE_WAVEFORM_AUDIO | (1u << 16)));
    open.pszElementName = reinterpret_cast<PSZ>(s_aulList);
    return mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_PLAYLIST | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE, &open, 0);
}

ULONG CountLineIn()
{
    MCI_CONNECTORINFO_PARMS info{};
    info.ulDeviceTypeID = MCI_DEVTYPE_AUDIO_AMPMIX;
    info.ulConnectorType = MCI_LINE_IN_CONNECTOR;
    return mciSendCommand(0, MCI_CONNECTORINFO, MCI_WAIT | MCI_CONNECTOR_TYPE | MCI_ENUMERATE_CONNECTORS, &info, 0);
}

}  // namespace

TEST(MciNoServer, EveryServerCommandFailsAtOnce)
{
    using namespace std::chrono_literals;
    ExpectRefusedInTime("sysinfo", Timed(QueryDefault), 1000ms);
    ExpectRefusedInTime("open", Timed(Open), 1000ms);
    ExpectRefusedInTime("connector info", Timed(CountLineIn), 1000ms);
    // A command to a device that never opened names no device.
    ExpectRefusedInTime("stop", Timed([] { return mciSendCommand(1, MCI_STOP, MCI_WAIT, nullptr, 0); }), 1000ms);
    const auto t0 = std::chrono::steady_clock::now();
    vtx::mci::StartBeep(2000, 64);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
}

// A server that takes the connection and then says nothing: the wait ends at its bound with a time-out.
TEST(MciNoServer, ServerThatNeverAnswersTimesOut)
{
    using namespace std::chrono_literals;
    const std::string strPath = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/silent.sock";
    unlink(strPath.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", strPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + strPath).c_str(), 1);

    const Outcome outcome = Timed(QueryDefault);
    EXPECT_EQ(outcome.ulRc, MCIERR_TIMEOUT);
    ExpectRefusedInTime("sysinfo", outcome, 6000ms);
    close(fd);
    unlink(strPath.c_str());
}
