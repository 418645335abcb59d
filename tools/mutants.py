#!/usr/bin/env python3
"""One-line mutants: does a test notice when a comparison, an operator, a constant or a call is slightly wrong?

Usage: tools/mutants.py [--max-per-file N] [--seed S] [--keep-going] [FILE ...]
       (make mutants runs it over every file of the table below)

Works on a copy of the tree (BUILD/mutants/src, built in BUILD/mutants/src/build with the compiler cache), so the
working tree is never touched. For each file, one mutation at a time: the line is changed, the file's test targets
are built, the tests of its regex run; a failing build or test kills the mutant, passing tests let it survive.
The copy's file is restored after every mutant, whatever happens. At the end: the figures per folder and the
survivors, which are also written to BUILD/mutants/survivors.txt.

Mutations: a comparison turned to its neighbour (< <=, > >=, == !=), an arithmetic operator swapped (+ -, * /),
an integer constant one more or one less, a statement that is a lone call deleted. Comments, strings, includes and
static_asserts are left alone. With --max-per-file N a file gets at most N of its mutations, picked at random with
the seed (the same seed picks the same ones).
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# File -> (test targets to build, ctest regex of the tests that cover it).
DISPLAY_TARGETS = ["test_display_notify", "test_trace_points", "test_display_menu", "test_sweep",
                   "test_function_switch"]
DISPLAY_TESTS = r"^(BuffersAndGenerators/LateCaptureMessage|TracePoints|DisplayMenuStates|SweepTest|FunctionSwitch)\."
PANEL_TARGETS = ["test_panel", "test_sweep", "test_function_switch"]
PANEL_TESTS = r"^(PanelTest|SweepTest|FunctionSwitch)\."
TABLE = {
    "dsp/Bands.cpp": (["test_dsp"], r"^BandLevels\."),
    "dsp/Fft.cpp": (["test_dsp"], r"^(Transform|BandLevels)\."),
    "dsp/Generators.cpp": (["test_dsp"], r"^(Generators|BandLevels)\."),
    "audio/Device.cpp": (["test_audio_sequence", "test_audio_noserver", "test_function_switch"],
                         r"^(AudioSequence|AudioNoServer|FunctionSwitch)\."),
    "audio/Playlist.cpp": (["test_audio_sequence", "test_audio_noserver", "test_function_switch"],
                           r"^(AudioSequence|AudioNoServer|FunctionSwitch)\."),
    # Some commands show only on a display: the keyboard when the panel hides, F8 on and off, the menu at the
    # pointer, and what F3 saves.
    "ui/display/DisplayCommands.cpp": (DISPLAY_TARGETS + ["voltrix", "test_e2e_scope", "test_e2e_generators"],
                                       DISPLAY_TESTS + r"|^(Oscilloscope\.TracesStay|Generators\.MouseButtonTwo)"
                                       r"|^WindowManagers/(PanelDesktops\.F5|Desktops\.InputKeys)[A-Za-z0-9]+/none"),
    "ui/display/DisplayNotify.cpp": (DISPLAY_TARGETS, DISPLAY_TESTS),
    # The window procedure itself, its layout and painting, runs only in the program: the oscilloscope's
    # end-to-end tests (grid, trace and band panel on the screen) cover it, and the panel's and the keyboard's
    # cases with no manager (placement, focus, the panel brought forward, the drag).
    "ui/display/DisplayWindow.cpp": (DISPLAY_TARGETS + ["voltrix", "test_e2e_scope", "test_e2e_generators"],
                                     DISPLAY_TESTS[:-3] + r"|Oscilloscope)\.|^WindowManagers/(PanelDesktops|Desktops)\."
                                     r"(F5|Click|StartsCentred|ADrag|SinePanel)[A-Za-z0-9]+/none"),
    "ui/panel/ControlCommands.cpp": (PANEL_TARGETS, PANEL_TESTS),
    "ui/panel/ControlWindow.cpp": (PANEL_TARGETS, PANEL_TESTS),
    # The sweep thread's name and priority are read from the host while the program runs.
    "ui/panel/SweepThread.cpp": (PANEL_TARGETS + ["voltrix", "test_e2e_priorities"], PANEL_TESTS[:-3] + r"|Priorities)\."),
    # The save's failure report is the reporter's test.
    "core/WindowData.cpp": (["test_core"], r"^(WindowDataTest|ReportTest)\."),
}

SWAPS = [(" <= ", " < "), (" >= ", " > "), (" < ", " <= "), (" > ", " >= "), (" == ", " != "), (" != ", " == "),
         (" + ", " - "), (" - ", " + "), (" * ", " / "), (" / ", " * ")]
INT = re.compile(r"(?<![\w.])(\d+)(u|U|ul|UL|ll|LL)?(?![\w.])")
CALL = re.compile(r"^\s*(::)?[A-Za-z_][\w:]*(\.|->)?[\w:]*\(.*\);\s*$")


def code_part(line):
    """The line without its comment and with string and character literals blanked."""
    out = []
    i = 0
    while i < len(line):
        c = line[i]
        if line.startswith("//", i):
            break
        if c in "\"'":
            q = c
            out.append(" ")
            i += 1
            while i < len(line) and line[i] != q:
                if line[i] == "\\":
                    out.append(" ")
                    i += 1
                out.append(" ")
                i += 1
            out.append(" ")
            i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def mutations(lines):
    """(line number, new line, description) for every mutation of the file."""
    found = []
    in_block_comment = False
    for n, line in enumerate(lines):
        s = line.strip()
        if in_block_comment:
            in_block_comment = "*/" not in s
            continue
        if s.startswith("/*"):
            in_block_comment = "*/" not in s
            continue
        if not s or s.startswith(("#", "//", "static_assert")):
            continue
        code = code_part(line)
        for old, new in SWAPS:
            start = 0
            while (i := code.find(old, start)) >= 0:
                # '<' and '>' that belong to '<<', '>>', '->' or templates have no spaces round them.
                found.append((n, line[:i] + new + line[i + len(old):],
                              f"col {i + 2}: '{old.strip()}' -> '{new.strip()}'"))
                start = i + 1
        for m in INT.finditer(code):
            value = int(m.group(1))
            for delta in (+1, -1):
                if value + delta < 0:
                    continue
                repl = str(value + delta) + (m.group(2) or "")
                found.append((n, line[:m.start()] + repl + line[m.end():], f"col {m.start() + 1}: {m.group(0)} -> {repl}"))
        if CALL.match(code) and not re.match(r"\s*(return|delete|case|default|else)\b", code) and \
                code.count("(") == code.count(")"):
            indent = line[:len(line) - len(line.lstrip())]
            found.append((n, indent + ";\n", "call deleted"))
    return found


def run(cmd, cwd, timeout, log):
    """Runs cmd in a process group of its own, output to the log; its exit code, -1 when it ran out of time. The
    whole group goes on a time-out or when this script is ended, so no test it started is left behind."""
    with open(log, "a") as f:
        f.write(f"\n$ {' '.join(cmd)}\n")
        f.flush()
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=f, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            f.write("(timed out)\n")
            return -1
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()


def prepare(work, jobs, log):
    """A copy of the working tree's sources and its build folder, configured once."""
    src = os.path.join(work, "src")
    os.makedirs(work, exist_ok=True)
    # The tracked and the new files of the working tree as they are now; a file already there unchanged is left
    # alone, so the copy's build stays up to date.
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                            check=True, capture_output=True).stdout.decode().split("\0")
    for rel in filter(None, listed):
        if rel.startswith("build") or not os.path.isfile(os.path.join(ROOT, rel)):
            continue
        here, there = os.path.join(ROOT, rel), os.path.join(src, rel)
        if os.path.exists(there) and open(here, "rb").read() == open(there, "rb").read():
            continue
        os.makedirs(os.path.dirname(there), exist_ok=True)
        shutil.copy(here, there)  # stamped now, so the copy's build sees the change
    # A run that was killed outright may have left a mutant's objects behind its restored file: the files that
    # are mutated are always built afresh (from the compiler cache).
    for rel in TABLE:
        os.utime(os.path.join(src, rel))
    # The build folder sits where the working tree's does, so that the compiler cache's relative paths match and
    # the copy's first build takes the working tree's objects.
    build = os.path.join(src, "build")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
        if run(["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVOLTRIX_WERROR=ON"] + launcher, work, 900, log):
            sys.exit(f"configuring the copy failed: see {log}")
    return src, build


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="*", help="files of the table (default: all of them)")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder the work goes under")
    ap.add_argument("--max-per-file", type=int, default=0, help="at most this many mutations a file (0: all)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=int, default=60,
                    help="seconds for one test (a mutant that makes a test hang, say on an error box, is killed)")
    args = ap.parse_args()
    # Ended from outside (Ctrl-C, kill, a closed terminal): unwind, so that the mutated file is restored.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda signum, frame: sys.exit(f"ended by signal {signum}; the copy is restored"))

    files = args.files or list(TABLE)
    for f in files:
        if f not in TABLE:
            sys.exit(f"{f}: not in the table of tools/mutants.py (file -> targets, tests)")
    work = os.path.join(os.path.abspath(args.build), "mutants")
    log = os.path.join(work, "mutants.log")
    os.makedirs(work, exist_ok=True)
    open(log, "w").close()
    os.environ["CCACHE_BASEDIR"] = os.path.join(work, "src")
    os.environ["CCACHE_NOHASHDIR"] = "1"
    # The tests' scratch files and runtime folder stay under the work folder, as tools/run-tests.sh keeps them.
    for name, var in (("tmp", "TMPDIR"), ("runtime", "XDG_RUNTIME_DIR")):
        os.makedirs(os.path.join(work, name), mode=0o700, exist_ok=True)
        os.environ[var] = os.path.join(work, name)
    src, build = prepare(work, args.jobs, log)

    # Every target once, unmutated: what fails here is no mutant's doing.
    targets = sorted({t for f in files for t in TABLE[f][0]})
    if run(["cmake", "--build", build, "-j", str(args.jobs), "--target"] + targets, work, 3600, log):
        sys.exit(f"the unmutated copy does not build: see {log}")
    for f in files:
        regex = TABLE[f][1]
        if run(["ctest", "--test-dir", build, "-R", regex, "-j", str(args.jobs),
                    "--timeout", str(args.timeout)], work, 3600, log):
            sys.exit(f"the unmutated tests of {f} fail ({regex}): see {log}")

    rng = random.Random(args.seed)
    figures = {}  # folder -> [tried, killed by a test, killed by the build, survived]
    survivors = []
    for f in files:
        path = os.path.join(src, f)
        with open(path) as fh:
            original = fh.read()
        lines = original.splitlines(keepends=True)
        found = mutations(lines)
        chosen = found if not args.max_per_file or len(found) <= args.max_per_file else \
            sorted(rng.sample(found, args.max_per_file))
        print(f"{f}: {len(found)} mutations, trying {len(chosen)}", flush=True)
        targets, regex = TABLE[f]
        folder = os.path.dirname(f) if not f.startswith("core/") else f
        tally = figures.setdefault(folder, [0, 0, 0, 0])
        for n, new_line, what in chosen:
            mutated = lines[:n] + [new_line] + lines[n + 1:]
            t0 = time.time()
            try:
                with open(path, "w") as fh:
                    fh.write("".join(mutated))
                built = run(["cmake", "--build", build, "-j", str(args.jobs), "--target"] + targets, work, 1800, log) == 0
                passed = built and run(["ctest", "--test-dir", build, "-R", regex, "-j", str(args.jobs),
                                        "--timeout", str(args.timeout)], work, 3600, log) == 0
            finally:
                with open(path, "w") as fh:
                    fh.write(original)
            tally[0] += 1
            if passed:
                tally[3] += 1
                survivors.append(f"{f}:{n + 1}: {what}: {new_line.strip()}")
                verdict = "SURVIVED"
            elif built:
                tally[1] += 1
                verdict = "killed"
            else:
                tally[2] += 1
                verdict = "killed (does not build)"
            print(f"  {f}:{n + 1} {what}: {verdict} ({time.time() - t0:.0f} s)", flush=True)
        # Leave the copy's objects as the original's, so the next file's mutants start from a clean build.
        run(["cmake", "--build", build, "-j", str(args.jobs), "--target"] + targets, work, 1800, log)

    print("\nfolder                      tried  killed (by a test, by the build)  survived")
    for folder, (tried, by_test, by_build, survived) in figures.items():
        print(f"{folder:<28}{tried:>5}{by_test + by_build:>8} ({by_test}, {by_build}){survived:>21}")
    with open(os.path.join(work, "survivors.txt"), "w") as fh:
        fh.write("".join(s + "\n" for s in survivors))
    print("\nsurvivors:" if survivors else "\nno survivors")
    for s in survivors:
        print("  " + s)


if __name__ == "__main__":
    main()
