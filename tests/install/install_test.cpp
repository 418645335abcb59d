// The installed program, checked twice: as make install stages it for a packager (cmake --install into a DESTDIR
// with the prefix /usr), and as the Debian package of make deb unpacks (dpkg -x into a staging root). Every file
// lands where the freedesktop conventions and the README's table put it and nothing else is installed; the menu
// entry passes desktop-file-validate and the software centres' description passes appstreamcli validate; and on
// a virtual display with the private sound server the installed launcher runs the program, which shows the
// input's trace, with its settings in $XDG_CONFIG_HOME/voltrix (created when missing), while the program started
// directly keeps its current folder.
#include "Desktop.h"
#include "Picture.h"
#include "ProgramView.h"

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Output and exit code of a shell command.
std::pair<std::string, int> Shell(const std::string& command)
{
    FILE* pPipe = popen((command + " 2>&1").c_str(), "r");
    if (pPipe == nullptr) {
        return {"popen failed", -1};
    }
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pPipe)) {
        out.append(buf, n);
    }
    const int status = pclose(pPipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Executable(const fs::path& path)
{
    return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

// Where the installed tree comes from.
enum class Source { MakeInstall, DebPackage };

void PrintTo(Source source, std::ostream* os)
{
    *os << (source == Source::DebPackage ? "DebPackage" : "MakeInstall");
}

// The package make deb builds, which the ctest fixture has just made in VOLTRIX_PACKAGE_DIR: the one voltrix_*.deb
// there (beside it lie its debug symbols, voltrix-dbgsym_*.deb, and the build's .buildinfo and .changes).
fs::path Package()
{
    std::vector<fs::path> debs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(VOLTRIX_PACKAGE_DIR, ec)) {
        if (entry.path().extension() == ".deb" && entry.path().filename().string().rfind("voltrix_", 0) == 0) {
            debs.push_back(entry.path());
        }
    }
    return debs.size() == 1 ? debs[0] : fs::path();
}

// A staging root per source, made once for the whole suite: installed with the prefix /usr, or unpacked.
class Installed : public testing::TestWithParam<Source> {
protected:
    static void TearDownTestSuite()
    {
        for (const auto& [source, stage] : stages_) {
            fs::remove_all(stage.root);
        }
        stages_.clear();
    }

    void SetUp() override
    {
        auto [it, fNew] = stages_.try_emplace(GetParam());
        Stage& stage = it->second;
        if (fNew) {
            const bool fPackage = GetParam() == Source::DebPackage;
            stage.root = fs::temp_directory_path() /
                ((fPackage ? "voltrix-unpacked-" : "voltrix-stage-") + std::to_string(getpid()));
            fs::remove_all(stage.root);
            if (fPackage) {
                const fs::path deb = Package();
                std::tie(stage.output, stage.rc) = deb.empty()
                    ? std::pair<std::string, int>("no single package in " VOLTRIX_PACKAGE_DIR, -1)
                    : Shell("dpkg -x '" + deb.string() + "' '" + stage.root.string() + "'");
            } else {
                std::tie(stage.output, stage.rc) = Shell("DESTDIR='" + stage.root.string() +
                                                         "' '" VOLTRIX_CMAKE "' --install '" VOLTRIX_BUILD_DIR
                                                         "' --prefix /usr");
            }
        }
        ASSERT_EQ(stage.rc, 0) << stage.output;
        root_ = stage.root;
    }

    fs::path Usr() const
    {
        return root_ / "usr";
    }

    // Every file of the tree, below the prefix.
    std::set<std::string> Files() const
    {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (!entry.is_directory()) {
                files.insert(fs::relative(entry.path(), Usr()).string());
            }
        }
        return files;
    }

    fs::path root_;

private:
    struct Stage {
        fs::path root;
        std::string output;
        int rc = -1;
    };
    static inline std::map<Source, Stage> stages_;
};

TEST_P(Installed, EveryFileWhereFreedesktopExpectsItAndNothingElse)
{
    enum Kind { Elf, Script, Text, Gzip, Man, Png48, Png256 };
    const struct {
        const char* path;  // below the prefix
        Kind kind;
    } files[] = {
        {"bin/voltrix", Script},
        {"libexec/voltrix", Elf},
        {"share/voltrix/Voltrix.MSG", Text},
        {"share/applications/voltrix.desktop", Text},
        {"share/icons/hicolor/48x48/apps/voltrix.png", Png48},
        {"share/icons/hicolor/256x256/apps/voltrix.png", Png256},
        {"share/metainfo/org.example.voltrix.metainfo.xml", Text},
        {"share/man/man1/voltrix.1.gz", Man},
        // What Debian's packaging adds of its own; make install leaves them to a distribution's packaging.
        {"share/doc/voltrix/copyright", Text},
        {"share/doc/voltrix/changelog.gz", Gzip},
    };
    std::set<std::string> expected;
    for (const auto& f : files) {
        if (GetParam() == Source::MakeInstall && std::string(f.path).rfind("share/doc/", 0) == 0) {
            continue;
        }
        const fs::path path = Usr() / f.path;
        expected.insert(path.string());
        ASSERT_TRUE(fs::is_regular_file(path)) << f.path << " is missing";
        switch (f.kind) {
        case Elf:
            EXPECT_TRUE(Executable(path)) << f.path;
            EXPECT_EQ(ReadText(path).substr(0, 4),
                      "\x7f"
                      "ELF")
                << f.path << " is the program itself";
            break;
        case Script:
            EXPECT_TRUE(Executable(path)) << f.path;
            EXPECT_EQ(ReadText(path).substr(0, 2), "#!") << f.path;
            EXPECT_EQ(ReadText(path).find("@VOLTRIX"), std::string::npos) << f.path << " has a placeholder left";
            break;
        case Text: EXPECT_GT(fs::file_size(path), 0u) << f.path; break;
        case Gzip: {
            // Debian's form: the package and the program's version in the first line (the committed
            // debian/changelog has no Debian revision: a native package).
            const auto [text, rc] = Shell("gzip -dc '" + path.string() + "'");
            EXPECT_EQ(rc, 0) << f.path << ": " << text;
            EXPECT_EQ(text.rfind("voltrix (" VOLTRIX_VERSION ") ", 0), 0u) << f.path << ":\n" << text;
            break;
        }
        case Man: {
            // The page man shows, with the sections a user looks for, from the program's own help.
            const auto [text, rc] = Shell("gzip -dc '" + path.string() + "'");
            EXPECT_EQ(rc, 0) << f.path << ": " << text;
            EXPECT_EQ(text.find("@VOLTRIX"), std::string::npos) << f.path << " has a placeholder left";
            for (const char* part :
                 {".TH VOLTRIX \"1\"", ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH \"KEYS\"",
                  ".SH \"WITHOUT A MOUSE\"", ".SH FILES", ".SH ENVIRONMENT", ".SH \"EXIT STATUS\"", ".SH COPYRIGHT",
                  "developers\n.br\nLicense GPLv3+", ".SH \"SEE ALSO\"", ".BR xvfb\\-run (1)", "Ctrl+L", "Voltrix.INI",
                  "PULSE_SERVER", "voltrix \\- audio measurement tool"}) {
                EXPECT_NE(text.find(part), std::string::npos) << f.path << " has no " << part << ":\n" << text;
            }
            break;
        }
        case Png48:
        case Png256: {
            const int size = f.kind == Png48 ? 48 : 256;
            const QImage icon(QString::fromStdString(path.string()), "PNG");
            EXPECT_EQ(icon.size(), QSize(size, size)) << f.path;
            break;
        }
        }
    }
    // The message file the program finds from its installed folder (libexec/../share/voltrix) is the shipped one.
    EXPECT_EQ(ReadText(Usr() / "libexec/../share/voltrix/Voltrix.MSG"),
              ReadText(VOLTRIX_SOURCE_DIR "/resources/Voltrix.MSG"));

    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        if (!entry.is_directory()) {
            EXPECT_TRUE(expected.count(entry.path().string()) == 1) << "installed but not expected: " << entry.path();
        }
    }
}

TEST_P(Installed, MenuEntryIsValidAndStartsTheLauncherByItsInstalledPath)
{
    const fs::path entry = Usr() / "share/applications/voltrix.desktop";
    const auto [out, rc] = Shell("desktop-file-validate '" + entry.string() + "'");
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "") << "desktop-file-validate has remarks";
    const std::string text = ReadText(entry);
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Voltrix\n",
                             "\nExec=/usr/bin/voltrix\n", "\nIcon=voltrix\n", "\nTerminal=false\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << "no line " << line << " in\n" << text;
    }
}

// The first column of the README's table of installed files: each path below the prefix.
std::set<std::string> ReadmeInstalledFiles()
{
    std::istringstream readme(ReadText(VOLTRIX_SOURCE_DIR "/README.md"));
    std::set<std::string> files;
    bool fInTable = false;
    std::string line;
    while (std::getline(readme, line)) {
        if (line.rfind("| Installed file |", 0) == 0) {
            fInTable = true;
        } else if (fInTable && line.rfind("|", 0) != 0) {
            break;
        } else if (fInTable) {
            static const std::regex cell(R"(^\| `([^`]+)`)");
            std::smatch m;
            if (std::regex_search(line, m, cell)) {
                files.insert(m[1]);
            }
        }
    }
    return files;
}

TEST_P(Installed, TheReadmesTableListsEveryInstalledFile)
{
    const std::set<std::string> readme = ReadmeInstalledFiles();
    ASSERT_FALSE(readme.empty()) << "no table of installed files in README.md";
    std::set<std::string> installed = Files();
    // Debian's copyright and changelog the README names beside the table, as the package's own.
    std::erase_if(installed, [](const std::string& f) { return f.rfind("share/doc/voltrix/", 0) == 0; });
    for (const auto& f : installed) {
        EXPECT_EQ(readme.count(f), 1u) << f << " is installed but not in the README's table";
    }
    for (const auto& f : readme) {
        EXPECT_EQ(installed.count(f), 1u) << f << " is in the README's table but not installed";
    }
}

// An element of an XML file: its text (its children's included, white space simplified) and its attributes.
struct XmlElement {
    std::string text;
    std::map<std::string, std::string> attributes;
};

// Every element of the file with that name, in order.
std::vector<XmlElement> XmlElements(const fs::path& path, const QString& name)
{
    std::vector<XmlElement> elements;
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return elements;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name) {
            XmlElement element;
            for (const auto& a : xml.attributes()) {
                element.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
            }
            element.text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified().toStdString();
            elements.push_back(element);
        }
    }
    return elements;
}

TEST_P(Installed, SoftwareCentreDescriptionIsValidAndNamesTheMenuEntryAndThePictures)
{
    const fs::path metainfo = Usr() / "share/metainfo/org.example.voltrix.metainfo.xml";
    ASSERT_TRUE(fs::is_regular_file(metainfo));
    // Offline (--no-net): the pictures and the homepage lie on the project's site, which this machine may not reach.
    const auto [out, rc] = Shell("appstreamcli validate --no-net --pedantic --no-color '" + metainfo.string() + "'");
    EXPECT_EQ(rc, 0) << out;
    // The developer is named as AppStream 1.0 names it; an older appstreamcli (Debian 12's 0.16) knows no such
    // element yet and says so, which is all it may say.
    const std::string remarks = std::regex_replace(out, std::regex("(^|\n)I: [^\n]*: unknown-tag developer"), "");
    EXPECT_FALSE(std::regex_search(remarks, std::regex("(^|\n)[EWIP]: "))) << "appstreamcli has remarks:\n" << out;

    const auto one = [&](const char* name) {
        const auto elements = XmlElements(metainfo, name);
        EXPECT_EQ(elements.size(), 1u) << "<" << name << "> elements";
        return elements.empty() ? XmlElement() : elements[0];
    };
    // The file is named after its id, the id a software centre knows the program by.
    EXPECT_EQ(one("id").text + ".metainfo.xml", metainfo.filename().string());
    // The program's name, then the developer's, inside <developer> with an id of its own.
    const auto names = XmlElements(metainfo, "name");
    ASSERT_EQ(names.size(), 2u) << "<name> elements";
    EXPECT_EQ(names[0].text, "Voltrix");
    auto developer = one("developer");
    EXPECT_EQ(developer.text, "The Voltrix developers");
    EXPECT_FALSE(developer.attributes["id"].empty());
    EXPECT_FALSE(one("summary").text.empty());
    EXPECT_GT(one("description").text.size(), 100u);
    auto launchable = one("launchable");
    EXPECT_EQ(launchable.attributes["type"], "desktop-id");
    EXPECT_TRUE(fs::is_regular_file(Usr() / "share/applications" / launchable.text))
        << "the launchable " << launchable.text << " is no installed menu entry";
    EXPECT_EQ(one("content_rating").attributes["type"], "oars-1.1");
    EXPECT_EQ(one("release").attributes["version"], VOLTRIX_VERSION) << "the package's version and the program's";

    // Every picture of docs/ is shown once, and each picture shown is one of docs/.
    std::set<std::string> docs;
    for (const auto& entry : fs::directory_iterator(VOLTRIX_SOURCE_DIR "/docs")) {
        if (entry.path().extension() == ".png") {
            docs.insert(entry.path().filename().string());
        }
    }
    std::multiset<std::string> shown;
    for (const auto& image : XmlElements(metainfo, "image")) {
        const std::string& url = image.text;
        const size_t slash = url.rfind("/docs/");
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        EXPECT_NE(slash, std::string::npos) << url << " is not a picture of docs/";
        shown.insert(slash == std::string::npos ? url : url.substr(slash + 6));
    }
    EXPECT_EQ(shown, std::multiset<std::string>(docs.begin(), docs.end()));
}

// Starts the executable in cwd with env, waits for the display window and the trace of the input, saves with F3;
// the exit code.
int StartAndSave(const VirtualDisplay& display, const fs::path& cwd, const std::map<std::string, std::string>& env,
                 const fs::path& executable)
{
    Program program(display, cwd.string(), env, executable.string());
    const unsigned long frame = DisplayFrame(display, program);
    EXPECT_NE(frame, 0u) << "no display window from " << executable;
    if (frame == 0) {
        return -1;
    }
    // The private sound server's 1 kHz tone drawn across the scope area, about ten crests: the installed program
    // found its libraries, its server and its input.
    constexpr int kBorder = 2;
    const Geometry geo = WindowGeometry(display, frame);
    size_t cColumns = 0;
    int cCrests = 0;
    ShotWhen(display, 5000, [&](const QImage& shot) {
        const std::vector<double> heights = TraceHeights(ClientView(shot, geo, kBorder), geo.cx - 2 * kBorder - 8);
        cColumns = heights.size();
        cCrests = Crests(heights, 10);
        return cColumns >= 400 && cCrests >= 8;
    });
    EXPECT_GE(cColumns, 400u) << "no trace of the input from " << executable;
    EXPECT_GE(cCrests, 8) << "not the input's tone from " << executable;
    PressKeys(display, frame, "F3");
    return program.WaitExit(5000);
}

TEST_P(Installed, LauncherKeepsTheSettingsInTheConfigFolderAndTheProgramInTheCurrentOne)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const fs::path root = TestFolder();
    const struct {
        const char* name;
        const char* executable;  // below the prefix
        const char* xdgConfigHome;  // below root; "" for an empty setting (HOME's .config is then used)
        const char* settingsIn;  // below root: where Voltrix.INI must appear
    } cases[] = {
        {"launcher, XDG_CONFIG_HOME set", "bin/voltrix", "config", "config/voltrix"},
        {"launcher, XDG_CONFIG_HOME empty", "bin/voltrix", "", "home/.config/voltrix"},
        {"program started directly", "libexec/voltrix", "config", "cwd"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "config");
        fs::remove_all(root / "home");
        fs::remove_all(root / "cwd");
        fs::create_directories(root / "home");
        fs::create_directories(root / "cwd");
        const std::string xdgConfigHome = *c.xdgConfigHome != '\0' ? (root / c.xdgConfigHome).string() : "";
        const int rc = StartAndSave(display, root / "cwd",
                                    {{"XDG_CONFIG_HOME", xdgConfigHome}, {"HOME", (root / "home").string()}},
                                    Usr() / c.executable);
        EXPECT_EQ(rc, 1) << c.name << ": F3 ends the program with result 1";
        EXPECT_TRUE(ReadProfile((root / c.settingsIn).string()).has_value())
            << c.name << ": no settings in " << c.settingsIn;
        for (const char* other : {"cwd", "config/voltrix", "home/.config/voltrix"}) {
            if (std::string(other) != c.settingsIn) {
                EXPECT_FALSE(fs::exists(root / other / "Voltrix.INI")) << c.name << ": settings in " << other;
            }
        }
        if (std::string(c.settingsIn) != "cwd") {
            struct stat st {};
            ASSERT_EQ(stat((root / c.settingsIn).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name << ": the settings folder is the user's own";
        }
    }
}

TEST_P(Installed, LauncherAnswersHelpVersionAndAWrongOptionWithoutMakingTheSettingsFolder)
{
    const fs::path root = TestFolder();
    const struct {
        const char* args;
        int rc;
        const char* firstLine;
    } cases[] = {
        {"--version", 0, "voltrix (Voltrix) " VOLTRIX_VERSION},
        {"--help", 0, "Usage: voltrix [--help] [--version] [Qt options]"},
        {"-h", 0, "Usage: voltrix [--help] [--version] [Qt options]"},
        {"--bogus --version", 2, ""},  // the program's own answer to a wrong option, on standard error
        {"--bogus", 2, ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "config");
        // Standard output alone: inside the subshell the errors go nowhere, whatever Shell does with its own.
        const auto [out, rc] = Shell("(cd '" + root.string() + "' && XDG_CONFIG_HOME='" + (root / "config").string() +
                                     "' '" + (Usr() / "bin/voltrix").string() + "' " + c.args + " 2>/dev/null)");
        EXPECT_EQ(rc, c.rc) << c.args;
        EXPECT_EQ(out.substr(0, out.find('\n')), c.firstLine) << c.args << ":\n" << out;
        EXPECT_FALSE(fs::exists(root / "config")) << c.args << " made the settings folder";
    }
}

#if VOLTRIX_PACKAGE_TESTS
// The package as a whole: what lintian says of it, and what apt reads from its control fields.
class DebPackage : public testing::Test {
protected:
    void SetUp() override
    {
        deb_ = Package();
        ASSERT_FALSE(deb_.empty()) << "no single package in " VOLTRIX_PACKAGE_DIR;
    }

    std::string Field(const char* name) const
    {
        auto [out, rc] = Shell("dpkg-deb -f '" + deb_.string() + "' " + name);
        EXPECT_EQ(rc, 0) << out;
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }

    fs::path deb_;
};

TEST_F(DebPackage, LintianFindsNoErrorsAndNoWarnings)
{
    // The whole build as an upload would carry it (.changes: the package, its debug symbols, the .buildinfo) and
    // the source package (.dsc), with the pedantic checks too. Notes (I:, P:) are printed for the record; an error
    // or a warning fails. lintian's own scratch files go into this test's folder, which is removed with it.
    fs::path changes = deb_;
    changes.replace_extension(".changes");
    const fs::path dsc = deb_.parent_path() / ("voltrix_" VOLTRIX_VERSION ".dsc");
    ASSERT_TRUE(fs::is_regular_file(changes)) << changes;
    ASSERT_TRUE(fs::is_regular_file(dsc)) << dsc;
    // The package follows the newest Debian policy, which Debian 12's lintian does not know yet: it would call the
    // Standards-Version newer than its own (make package-check runs sid's lintian, which knows it).
    const auto [out, rc] = Shell("TMPDIR='" + TestFolder() +
                                 "' lintian --pedantic --display-info --tag-display-limit 0"
                                 " --suppress-tags newer-standards-version '" +
                                 changes.string() + "' '" + dsc.string() + "'");
    std::cout << "lintian:\n" << out;
    EXPECT_FALSE(std::regex_search(out, std::regex("(^|\n)[EW]: "))) << out;
    EXPECT_EQ(rc, 0) << out;
}

TEST_F(DebPackage, ProgramIsBuiltWithEveryHardeningFeature)
{
    // PIE, the stack protector, fortified functions, read-only relocations and immediate binding: hardening-check
    // fails on any one missing. Not control-flow protection (CET), which the linker marks only when every object
    // has it, and Debian 12's C start files (Scrt1.o) have not: no program linked on Debian 12 has the mark.
    const fs::path root = TestFolder();
    auto [out, rc] = Shell("dpkg -x '" + deb_.string() + "' '" + root.string() + "'");
    ASSERT_EQ(rc, 0) << out;
    std::tie(out, rc) = Shell("hardening-check --nocfprotection '" + (root / "usr/libexec/voltrix").string() + "'");
    std::cout << out;
    EXPECT_EQ(rc, 0) << out;
    for (const char* feature :
         {"Position Independent Executable: yes", "Stack protected: yes", "Fortify Source functions: yes",
          "Read-only relocations: yes", "Immediate binding: yes"}) {
        EXPECT_NE(out.find(feature), std::string::npos) << "no \"" << feature << "\" in:\n" << out;
    }
}

TEST_F(DebPackage, NamedAndVersionedAsTheProgramWithTheLibrariesItLinksAndASoundServerRecommended)
{
    const std::string arch = Shell("dpkg --print-architecture").first;
    EXPECT_EQ(deb_.filename().string(), "voltrix_" VOLTRIX_VERSION "_" + arch.substr(0, arch.find('\n')) + ".deb");
    EXPECT_EQ(Field("Package"), "voltrix");
    EXPECT_EQ(Field("Version"), VOLTRIX_VERSION);
    EXPECT_EQ(Field("Recommends"), "pulseaudio | pipewire-pulse");

    // The packages named in Depends, without their versions.
    std::set<std::string> depends;
    const std::string text = Field("Depends");
    static const std::regex name(R"((^|[,|]\s*)([a-z0-9][a-z0-9+.-]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
        depends.insert((*it)[2]);
    }
    // What the program links, found from the program itself; the command-line tools of the sound server and the
    // server itself are no requirement: the program talks to whatever server runs, or runs without one.
    for (const char* library : {"libc6", "libstdc++6", "libpulse0", "libqt6core6", "libqt6gui6", "libqt6widgets6"}) {
        EXPECT_EQ(depends.count(library), 1u) << library << " missing from Depends: " << text;
    }
    for (const char* tool : {"pulseaudio-utils", "pulseaudio", "pipewire-pulse"}) {
        EXPECT_EQ(depends.count(tool), 0u) << tool << " in Depends: " << text;
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(From, Installed,
#if VOLTRIX_PACKAGE_TESTS
                         testing::Values(Source::MakeInstall, Source::DebPackage),
#else
                         testing::Values(Source::MakeInstall),
#endif
                         [](const testing::TestParamInfo<Source>& info) { return testing::PrintToString(info.param); });

}  // namespace
