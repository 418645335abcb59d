// The program as a native Wayland client (QT_QPA_PLATFORM=wayland, or "wayland;xcb" with an X display present as
// well), under headless compositors: weston as root, and sway as an ordinary user, since it runs headless only
// as one. Sway takes a virtual keyboard (wtype), so there the keys are pressed as a person presses them; weston's
// headless backend takes no input, so there only the start and the drawing are seen.
//
// The compositor places the windows: the saved place in Voltrix.INI stays the one stored before.
//
// At an output scale of 2, from the start or set while the program runs, the frame's buffers are twice its pels
// each way and its picture is the one X11 gives at QT_SCALE_FACTOR 2 (the high-density tests' checks); after a
// change while it runs the frame still takes the keys.
#include "Desktop.h"
#include "ProgramView.h"
#include "ScaledPicture.h"
#include "tests/support/Reaper.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace e2e;

constexpr uid_t kUser = 65534;  // nobody

struct Compositor {
    const char* name;
    bool fOrdinaryUser;  // runs headless only as an ordinary user, and the program with it
};

// The compositor, in a process group of its own, with its sockets in the test's runtime folder.
class Session {
public:
    // At the compositor's output scale, on an output of 1024 x 768 pels either way.
    Session(const Compositor& c, const std::string& folder, int scale = 1) : c_(c), folder_(folder)
    {
        const std::string strScale = std::to_string(scale);
        // A short path: a socket's name has room for about a hundred characters.
        run_ = vtx::test::PrivateFolder(vtx::test::ShortTmpName("wl"));
        std::string command;
        if (std::string(c.name) == "sway") {
            WriteText(folder + "/sway.conf",
                      "output HEADLESS-1 resolution " + std::to_string(1024 * scale) + "x" +
                          std::to_string(768 * scale) + " scale " + strScale +
                          "\n"
                          "for_window [app_id=\"voltrix\"] floating enable\n");
            command = "unset WAYLAND_DISPLAY; WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman exec "
                      "sway -c sway.conf";
        } else {
            command =
                "exec weston --backend=headless-backend.so --use-pixman --debug --width=1024 --height=768 --scale=" +
                strScale + " --socket=" + std::string(kSocket);
        }
        if (c.fOrdinaryUser) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                (void)!lchown(entry.path().c_str(), kUser, kUser);
            }
            (void)!chown(folder.c_str(), kUser, kUser);
            (void)!chown(run_.c_str(), kUser, kUser);
        }
        pid_ = vtx::test::ForkEndingWithTest(true);
        if (pid_ == 0) {
            const std::string log = folder + "/compositor.txt";
            (void)!freopen(log.c_str(), "w", stdout);
            dup2(1, 2);
            execl("/bin/sh", "sh", "-c", Wrapped(command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Session()
    {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        vtx::test::EndedByTest(-pid_);
        std::filesystem::remove_all(run_);
    }

    bool Ready()
    {
        // Sway names its socket itself, the first free wayland-N.
        return WaitUntil(10000, [&] {
            for (const auto& entry : std::filesystem::directory_iterator(run_)) {
                const std::string name = entry.path().filename();
                if (name.starts_with("wayland-") && entry.is_socket()) {
                    socket_ = name;
                    return true;
                }
            }
            return false;
        });
    }
    // What a program of the session needs to find the compositor.
    std::map<std::string, std::string> Env() const
    {
        return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", run_}};
    }
    // A command run in the session as its user, in the test's folder; its output.
    std::string Shell(const std::string& command) const
    {
        std::string out;
        if (FILE* p = popen(Wrapped(command).c_str(), "r")) {
            char buf[4096];
            size_t cb = 0;
            while ((cb = fread(buf, 1, sizeof buf, p)) > 0) {
                out.append(buf, cb);
            }
            pclose(p);
        }
        return out;
    }
    // The screen as the compositor shows it.
    QImage Screenshot() const
    {
        const std::string path = folder_ + "/screen.png";
        std::filesystem::remove(path);
        if (std::string(c_.name) == "sway") {
            Shell("grim screen.png");
        } else {
            // The screenshooter names its file by the time: the newest is this one.
            Shell("rm -f wayland-screenshot-*.png; weston-screenshooter && mv wayland-screenshot-*.png screen.png");
        }
        return QImage(QString::fromStdString(path));
    }
    // A key pressed as a person presses it: the virtual keyboard stays a moment before and after, so that the
    // program has it as its keyboard before the key comes.
    void Key(const std::string& key) const
    {
        Shell("wtype -s 400 -k " + key + " -s 200");
    }
    // The program's windows as sway has them: each one's title and place.
    std::vector<QJsonObject> Windows() const
    {
        std::vector<QJsonObject> windows;
        const std::string tree = Shell("swaymsg -t get_tree");
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("app_id").toString() == "voltrix") {
                windows.push_back(node);
            }
            for (const char* kind : {"nodes", "floating_nodes"}) {
                for (const QJsonValue& child : node.value(kind).toArray()) {
                    walk(child.toObject());
                }
            }
        };
        walk(QJsonDocument::fromJson(QByteArray::fromStdString(tree)).object());
        return windows;
    }

private:
    static constexpr const char* kSocket = "wayland-vtx";

    std::string Wrapped(const std::string& command) const
    {
        const std::string env = "cd '" + folder_ + "' && export XDG_RUNTIME_DIR='" + run_ +
            "' WAYLAND_DISPLAY=" + socket_ + " SWAYSOCK='" + run_ + "/sway.sock' HOME='" + folder_ + "'; ";
        if (c_.fOrdinaryUser) {
            return "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                " --clear-groups -- sh -c \"" + env + command + "\"";
        }
        return "sh -c \"" + env + command + "\"";
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        FILE* p = fopen(path.c_str(), "w");
        fputs(text.c_str(), p);
        fclose(p);
    }

    Compositor c_;
    std::string folder_;
    std::string run_;
    std::string socket_ = kSocket;
    pid_t pid_ = -1;
};

// The display as drawn: its scope area black inside the pale grey border, at the window's place on the screen.
bool DisplayDrawn(const QImage& shot, int x, int y, int cx, int cy)
{
    if (shot.isNull() || x + cx > shot.width() || y + cy > shot.height() || cx < 100 || cy < 100) {
        return false;
    }
    const QRgb border = shot.pixel(x + 1, y + cy / 2);
    const QRgb scope = shot.pixel(x + 20, y + 20);
    return qGray(border) > 150 && qRed(scope) < 40 && qGreen(scope) < 40 && qBlue(scope) < 40;
}

// The scope anywhere on the screen: its red grid and the yellow trace of the input's tone.
bool ShowsTheScope(const QImage& shot)
{
    bool fGrid = false;
    bool fTrace = false;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb rgb = shot.pixel(x, y);
            fGrid = fGrid || (qRed(rgb) > 180 && qGreen(rgb) < 60 && qBlue(rgb) < 60);
            fTrace = fTrace || (qRed(rgb) > 180 && qGreen(rgb) > 180 && qBlue(rgb) < 60);
        }
    }
    return fGrid && fTrace;
}

// The display frame on a compositor's screenshot at a pixel ratio: the ring of dark grey its outline draws, one pel
// wide, around its pale grey border, 512 x 384 pels; an empty geometry when there is none. Whether the frame was
// drawn at that ratio or drawn at 1 and scaled up by the compositor, the ring is the same: the pictures tell.
Geometry FindFrame(const QImage& shot, int ratio)
{
    const int cx = 512 * ratio;
    const int cy = 384 * ratio;
    const auto is = [&shot](int x, int y, QRgb rgb) { return (shot.pixel(x, y) | 0xFF000000) == rgb; };
    for (int y = 0; y + cy <= shot.height(); ++y) {
        for (int x = 0; x + cx <= shot.width(); ++x) {
            if (!is(x, y, kDarkGray) || !is(x + cx - 1, y, kDarkGray) || !is(x, y + cy - 1, kDarkGray) ||
                !is(x + cx - 1, y + cy - 1, kDarkGray) || !is(x + cx / 2, y, kDarkGray) ||
                !is(x, y + cy / 2, kDarkGray) || !is(x + ratio, y + ratio, kPaleGray) ||
                (x > 0 && is(x - 1, y + cy / 2, kDarkGray))) {
                continue;
            }
            return Geometry{x, y, cx, cy};
        }
    }
    return {};
}

// What the program last gave the compositor for its windows, as the protocol log of WAYLAND_DEBUG=client on its
// standard error has it: the size of the last buffer of a window (a pointer's image is smaller) and the last scale
// it declared for a surface's buffers.
struct Buffers {
    int cx = 0;
    int cy = 0;
    int scale = 0;
};

Buffers LastBuffers(const std::string& log)
{
    Buffers buffers;
    static const std::regex reBuffer(R"(create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),)");
    static const std::regex reScale(R"(set_buffer_scale\((\d+)\))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), reBuffer); it != std::sregex_iterator(); ++it) {
        if (const int cx = std::stoi((*it)[1]); cx >= 200) {
            buffers.cx = cx;
            buffers.cy = std::stoi((*it)[2]);
        }
    }
    for (auto it = std::sregex_iterator(log.begin(), log.end(), reScale); it != std::sregex_iterator(); ++it) {
        buffers.scale = std::stoi((*it)[1]);
    }
    return buffers;
}

// A compositor, the scale of its output when the program starts, and the scale it is set to while the program
// runs (sway: `swaymsg output ... scale`; weston cannot change it).
struct ScaleCase {
    const char* name;
    Compositor compositor;
    int scaleAtStart;
    int scale;
};

// The program as a compositor's client at its output's scale of 2 (from the start, or set while it runs) against
// the program on X11 at QT_SCALE_FACTOR 1 and 2: the frame's buffers are 1024 x 768 device pixels at scale 2, and
// the picture is the one at 1 drawn at full resolution, as X11 draws it at 2.
class CompositorScale : public testing::TestWithParam<ScaleCase> {
protected:
    // The pictures on X11, taken once for every case.
    static const ScaledClient& X11At(int ratio)
    {
        static const ScaledClient one = RunAt(1, "");
        static const ScaledClient two = RunAt(2, "");
        return ratio == 1 ? one : two;
    }
};

TEST_P(CompositorScale, FrameDrawnAtTheCompositorsScaleAsX11DrawsIt)
{
    const ScaleCase& c = GetParam();
    if (c.compositor.fOrdinaryUser && geteuid() != 0) {
        GTEST_SKIP() << "sway runs headless only as an ordinary user, which only root can start here";
    }
    const ScaledClient& one = X11At(1);
    const ScaledClient& x11 = X11At(2);
    ASSERT_FALSE(one.shot.isNull());
    ASSERT_FALSE(x11.shot.isNull());

    const std::string folder = TestFolder();
    WindowData settings = DefaultSettings();
    settings.fEqualizer = 1;
    WriteProfile(folder, settings);
    Session session(c.compositor, folder, c.scaleAtStart);
    ASSERT_TRUE(session.Ready()) << ReadFile(folder + "/compositor.txt");
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto env = session.Env();
    env["QT_QPA_PLATFORM"] = "wayland";
    env["WAYLAND_DEBUG"] = "client";
    if (c.compositor.fOrdinaryUser) {
        env["VTX_TEST_USER"] = std::to_string(kUser);
        setenv("VTX_TEST_USER", std::to_string(kUser).c_str(), 1);
    }
    Program program(display, folder, env);
    const auto buffersAt = [&](int scale) {
        const Buffers b = LastBuffers(ReadFile(folder + "/stderr.txt"));
        return b.cx == 512 * scale && b.cy == 384 * scale && b.scale == scale;
    };
    if (c.scaleAtStart != c.scale) {
        ASSERT_TRUE(WaitUntil(
            10000, [&] { return buffersAt(c.scaleAtStart) && FindFrame(session.Screenshot(), c.scaleAtStart).cx > 0; }))
            << "no frame at scale " << c.scaleAtStart;
        session.Shell("swaymsg output HEADLESS-1 scale " + std::to_string(c.scale));
    }

    EXPECT_TRUE(WaitUntil(10000, [&] { return buffersAt(c.scale); }))
        << "the frame's last buffer is not " << 512 * c.scale << " x " << 384 * c.scale << " at scale " << c.scale
        << " (" << LastBuffers(ReadFile(folder + "/stderr.txt")).cx << " x "
        << LastBuffers(ReadFile(folder + "/stderr.txt")).cy << " at "
        << LastBuffers(ReadFile(folder + "/stderr.txt")).scale << ")";
    ScaledClient wl;
    wl.ratio = c.scale;
    WaitUntil(10000, [&] {
        wl.shot = session.Screenshot();
        wl.frame = FindFrame(wl.shot, c.scale);
        return wl.frame.cx > 0 && Complete(wl);
    });
    ASSERT_GT(wl.frame.cx, 0) << "no frame of " << 512 * c.scale << " x " << 384 * c.scale
                              << " device pixels on the screen";
    EXPECT_TRUE(Complete(wl)) << "no grid, trace and labels";
    ExpectTwiceThePixels(one, wl);

    // And the picture X11 gives at 2, device pixel by device pixel, outside the scope area, where the trace moves.
    int cCompared = 0;
    int cSame = 0;
    for (int x = 0; x < one.Cx(); ++x) {
        for (int y = 0; y < one.Cy(); ++y) {
            if (x >= 8 && x < one.Cx() - 168 && y >= 8 && y < one.Cy() - 8) {
                continue;
            }
            for (int d = 0; d < 4; ++d) {
                ++cCompared;
                cSame += Near(wl.Device(x, y, d % 2, d / 2), x11.Device(x, y, d % 2, d / 2), 48) ? 1 : 0;
            }
        }
    }
    EXPECT_GE(cSame, cCompared * 97 / 100)
        << cSame << " of " << cCompared << " device pixels outside the scope as on X11 at QT_SCALE_FACTOR 2";
    // A frame that got its window anew at the new scale still takes the keys: F6 brings up the control panel.
    if (c.scaleAtStart != c.scale) {
        session.Key("F6");
        EXPECT_TRUE(WaitUntil(5000, [&] {
            for (const QJsonObject& w : session.Windows()) {
                const QJsonObject r = w.value("rect").toObject();
                if (r.value("width").toInt() == 230 && r.value("height").toInt() == 370) {
                    return true;
                }
            }
            return false;
        })) << "F6 after the change of scale showed no control panel";
    }
    if (HasFailure()) {
        wl.shot.save(QString::fromStdString(folder + "/last-screen.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(NativeWayland, CompositorScale,
                         testing::Values(ScaleCase{"WestonAt2", {"weston", false}, 2, 2},
                                         ScaleCase{"SwayAt2", {"sway", true}, 2, 2},
                                         ScaleCase{"SwayFrom1To2", {"sway", true}, 1, 2}),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// Weston: "wayland;xcb" with an X display as well picks Wayland, and the display window draws there.
TEST(NativeWaylandWeston, StartsAsAWaylandClientAndDraws)
{
    const std::string folder = TestFolder();
    Session session({"weston", false}, folder);
    ASSERT_TRUE(session.Ready()) << ReadFile(folder + "/compositor.txt");
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto env = session.Env();
    env["QT_QPA_PLATFORM"] = "wayland;xcb";
    Program program(display, folder, env);
    QImage shot;
    const bool fDrawn = WaitUntil(10000, [&] {
        // Weston places a new window where it likes.
        return ShowsTheScope(shot = session.Screenshot());
    });
    EXPECT_TRUE(fDrawn) << "the display did not show on the compositor's screen";
    EXPECT_TRUE(WindowsOfPid(display, program.Pid(), 0).empty()) << "a window of the program on the X display";
    if (!fDrawn) {
        shot.save(QString::fromStdString(folder + "/last-screen.png"));
    }
}

// Sway: the keys, the panel, the About box, the band display and F3, which keeps the stored place.
TEST(NativeWaylandSway, KeysPanelAboutAndF3KeepTheStoredPlace)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "sway runs headless only as an ordinary user, which only root can start here";
    }
    const std::string folder = TestFolder();
    WindowData stored = DefaultSettings();
    stored.swp.x = 1500;  // on the second screen of an X11 desktop: off this one
    stored.swp.y = 53;
    stored.fEqualizer = 0;
    WriteProfile(folder, stored);
    Session session({"sway", true}, folder);
    ASSERT_TRUE(session.Ready()) << ReadFile(folder + "/compositor.txt");
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto env = session.Env();
    env["QT_QPA_PLATFORM"] = "wayland";
    env["VTX_TEST_USER"] = std::to_string(kUser);
    setenv("VTX_TEST_USER", std::to_string(kUser).c_str(), 1);
    Program program(display, folder, env);

    auto titled = [&](const std::string& title) {
        for (const QJsonObject& w : session.Windows()) {
            if (w.value("name").toString().toStdString().find(title) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    std::vector<QJsonObject> windows;
    ASSERT_TRUE(WaitUntil(10000, [&] { return !(windows = session.Windows()).empty(); }))
        << ReadFile(folder + "/stderr.txt");
    const QJsonObject rect = windows.front().value("rect").toObject();
    const int x = rect.value("x").toInt(), y = rect.value("y").toInt();
    const int cx = rect.value("width").toInt(), cy = rect.value("height").toInt();
    QImage shot;
    EXPECT_TRUE(WaitUntil(10000, [&] { return DisplayDrawn(shot = session.Screenshot(), x, y, cx, cy); }))
        << "the display did not draw at " << x << "," << y;

    session.Key("F8");
    session.Key("F1");
    EXPECT_TRUE(WaitUntil(5000, [&] { return titled("About"); })) << "F1 showed no About box";
    session.Key("Return");
    EXPECT_TRUE(WaitUntil(5000, [&] { return !titled("About"); })) << "the About box did not close";
    session.Key("F6");
    EXPECT_TRUE(WaitUntil(5000, [&] {
        for (const QJsonObject& w : session.Windows()) {
            const QJsonObject r = w.value("rect").toObject();
            if (r.value("width").toInt() == 230 && r.value("height").toInt() == 370) {
                return true;
            }
        }
        return false;
    })) << "F6 showed no control panel";
    session.Key("F5");
    session.Key("F3");
    EXPECT_EQ(program.WaitExit(10000), 1);

    const auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->swp.x, stored.swp.x) << "the stored place was replaced";
    EXPECT_EQ(saved->swp.y, stored.swp.y) << "the stored place was replaced";
    EXPECT_NE(saved->fEqualizer, 0U) << "F8 before F3 was not saved";
    if (HasFailure()) {
        shot.save(QString::fromStdString(folder + "/last-screen.png"));
    }
}

}  // namespace
