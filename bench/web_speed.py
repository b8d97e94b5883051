"""The page's speed in headless Chromium against the native turtle-render,
measured in the same run, rounds interleaved so a busy machine slows both:

  W1  repeat 1000000 forward 1 right 1                 1,000,000 one-pixel segments
  W1L repeat 20000000 forward 1 right 1               20,000,000 of them, long
                                                      enough that neither side's
                                                      start-up or first frames count
  W2  macro sq = repeat 4 forward 100 right 90, then
      repeat 150000 sq right 10                          600,000 hundred-pixel segments

In the browser a line is timed from its Enter key to the prompt back, with
the screen shown as it runs. turtle-render is timed as a whole process, and
also net of its start-up and picture writing (a one-command script's time).
Both are timed twice: on the clock, and in processor time (the browser's:
all its processes, the page's rendering included), which a machine busy
with other work disturbs far less. Also prints the time from the start of
the page's loading to the first prompt, and the page's size. Run through
bench/web_speed.sh.

  web_speed.py PAGE_DIR TURTLE_RENDER [ROUNDS [WORKLOAD...]]

W1L is the one whose ratio must reach one half; W1 and W2 must reach ten
times a JavaScript Logo's segments per second.
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_driver import Browser, PageServer  # noqa: E402

WORKLOADS = {
    "W1": {"setup": [], "line": "repeat 1000000 forward 1 right 1", "segments": 1000000, "floor": 131000},
    "W1L": {"setup": [], "line": "repeat 20000000 forward 1 right 1", "segments": 20000000, "floor": 131000},
    "W2": {"setup": ["macro sq = repeat 4 forward 100 right 90"], "line": "repeat 150000 sq right 10",
           "segments": 600000, "floor": 118000},
}

ENTER_AND_TIME_JS = """
window.benchStart = performance.now();
document.getElementById("screen").dispatchEvent(new KeyboardEvent("keydown", {key: "Enter", bubbles: true}));
"""


TICKS = os.sysconf("SC_CLK_TCK")


def process_tree_cpu(root_pid):
    """Processor seconds of all the descendants of a process (the browser
    under chromedriver), not counting the process itself."""
    parents, times = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
        times[int(entry)] = (int(fields[11]) + int(fields[12])) / TICKS
    total, todo = 0.0, [child for child, parent in parents.items() if parent == root_pid]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0.0)
        todo += [child for child, parent in parents.items() if parent == pid]
    return total


def browser_run(browser, line):
    """(seconds, processor seconds) from Enter to the prompt back."""
    browser.type(line)
    browser.wait_idle()
    root = browser.driver.service.process.pid
    cpu = process_tree_cpu(root)
    browser.js(ENTER_AND_TIME_JS)
    browser.wait_idle(timeout=120)
    cpu = process_tree_cpu(root) - cpu
    return (browser.state()["lastWaitMs"] - browser.js("return window.benchStart")) / 1000, cpu


def native_run(render, script, scratch):
    """(seconds, processor seconds) of turtle-render on the script."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([render, script, "-o", os.path.join(scratch, "out.png"), "--max-commands", "0"],
                   check=True, timeout=300, cwd=scratch, stdin=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return seconds, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


def main():
    if len(sys.argv) < 3 or any(name not in WORKLOADS for name in sys.argv[4:]):
        print(__doc__, file=sys.stderr)
        return 64
    page, render = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) >= 4 else 5
    chosen = sys.argv[4:] or list(WORKLOADS)
    for name in list(WORKLOADS):
        if name not in chosen:
            del WORKLOADS[name]
    scratch = tempfile.mkdtemp(prefix="turtle-web-speed-")
    scripts = {}
    for name, work in WORKLOADS.items():
        scripts[name] = os.path.join(scratch, name + ".trt")
        with open(scripts[name], "w") as f:
            f.write("\n".join(work["setup"] + [work["line"]]) + "\n")
    scripts["start-up"] = os.path.join(scratch, "start-up.trt")
    with open(scripts["start-up"], "w") as f:
        f.write("right 1\n")

    server = PageServer(page)
    browser = Browser(scratch)
    try:
        browser.open(server.url)
        first_prompt = browser.state()["firstPromptMs"]
        for work in WORKLOADS.values():
            for line in work["setup"]:
                browser.line(line)
        times = {"start-up": []}
        for name in WORKLOADS:
            times[name + " native"], times[name + " browser"] = [], []
        cold = {}
        for round_number in range(rounds + 1):
            times["start-up"].append(native_run(render, scripts["start-up"], scratch))
            for name, work in WORKLOADS.items():
                times[name + " native"].append(native_run(render, scripts[name], scratch))
                measured = browser_run(browser, work["line"])
                if round_number == 0:
                    cold[name] = measured  # the first run of a fresh page, compiled code still warming up
                else:
                    times[name + " browser"].append(measured)
            browser.line("clear")
    finally:
        browser.close()
        server.close()

    def median(key, which):
        return statistics.median(sample[which] for sample in times[key])

    # The size of the page as shipped, when the one timed has the tests' hooks.
    shipped = os.environ.get("TURTLE_WEB_SHIPPED") or page
    size = sum(os.path.getsize(os.path.join(shipped, name)) for name in os.listdir(shipped))
    print("rounds: %d (medians; the browser's first run of a fresh page apart)" % rounds)
    print("turtle-render start-up and picture: %.1f ms, %.1f ms of processor time"
          % (median("start-up", 0) * 1000, median("start-up", 1) * 1000))
    ok = True
    for name, work in WORKLOADS.items():
        segments = work["segments"]
        for which, clock in ((0, "clock"), (1, "processor time")):
            native = median(name + " native", which)
            native_rate = segments / max(native - median("start-up", which), 1e-6)
            rate = segments / median(name + " browser", which)
            ratio = rate / native_rate
            print("%s by %s:" % (name, clock))
            print("    turtle-render %6.2f M segments/s net of start-up (%.2f M/s as a whole process, %.0f ms)"
                  % (native_rate / 1e6, segments / native / 1e6, native * 1000))
            print("    browser       %6.2f M segments/s (%.0f ms; a fresh page's first run %.0f ms)"
                  % (rate / 1e6, segments / rate * 1000, cold[name][which] * 1000))
            print("    browser / turtle-render %.2f; browser / the JavaScript Logo's %d: %.1f times"
                  % (ratio, work["floor"], rate / work["floor"]))
            if which == 0 and (rate < 10 * work["floor"] or (name == "W1L" and ratio < 0.5)):
                ok = False  # the targets are segments per second, on the clock
    print("first prompt: %.0f ms after the page began to load" % first_prompt)
    print("page size: %d bytes (%s)" % (size, ", ".join(sorted(os.listdir(shipped)))))
    print("targets, on the clock (W1L at least half of turtle-render, both at least 10 x the JavaScript Logo, "
          "first prompt within 1 s, under 1 MB): %s"
          % ("met" if ok and first_prompt < 1000 and size < 1000000 else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
