"""Browser tests: the page in headless Chromium, typed at like a person
would, its canvas read back pixel by pixel and compared with the screen the
native build shows for the same keys (tests/web/key_screens on the headless
back end, and turtle-render for a loaded script).

Run by tests/web/run.sh, which builds the page, the native tool and
turtle-render first and passes their places in the environment:

  TURTLE_WEB_PAGE      the built page (index.html at its top)
  TURTLE_KEY_SCREENS   the native key_screens tool
  TURTLE_RENDER        the native turtle-render
  TURTLE_SOURCE        the source tree (for examples/)
  TURTLE_WEB_SCRATCH   a scratch folder for this run (made if missing)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import (Browser, Keys, PageServer, WIDTH, HEIGHT, idx_to_indices,  # noqa: E402
                         png_to_indices, write_png)

PAGE = os.environ.get("TURTLE_WEB_PAGE", "")
KEY_SCREENS = os.environ.get("TURTLE_KEY_SCREENS", "")
RENDER = os.environ.get("TURTLE_RENDER", "")
SOURCE = os.environ.get("TURTLE_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SCRATCH = os.environ.get("TURTLE_WEB_SCRATCH") or tempfile.mkdtemp(prefix="turtle-web-test-")
os.makedirs(SCRATCH, exist_ok=True)

EXAMPLES = ["wheel.trt", "dravik.trt", "star.trt", "spiral.trt", "snowflake.trt", "flower.trt"]
BREAK_LINE = "repeat 2000000000 forward 1 right 1"

# Steps of a scenario, run in the browser and, as the window would have
# queued them, by key_screens:
#   ("type", text)                  typed on the canvas; natively its PC codes
#   ("line", text)                  the same and Enter, then the page settles
#   ("press", keys, codes)          keys pressed together in the browser; the
#                                   key codes the window queues for them
#   ("snap", name)                  a checkpoint: the page settles, the screens are compared
SCENARIOS = {
    "start screen": [("snap", "start")],
    "typing and Backspace": [
        ("type", "forward 100 rihgt"), ("snap", "typed"),
        ("press", (Keys.BACKSPACE,), [8]), ("press", (Keys.BACKSPACE,), [8]),
        ("press", (Keys.BACKSPACE,), [8]), ("press", (Keys.BACKSPACE,), [8]), ("snap", "rubbed out"),
        ("type", "ght 45"), ("snap", "corrected"),
        ("line", ""), ("snap", "ran"),
        ("press", (Keys.BACKSPACE,), [8]), ("type", "left 90 forward 50"), ("line", ""), ("snap", "second line"),
    ],
    "an error and its caret": [
        ("line", "forward 50 jump 10 right 90"), ("snap", "error"),
        ("line", "macro sq = repeat 4 forward 30 right 90"), ("line", "repeat 3 sq sqq"), ("snap", "error in a repeat"),
    ],
    "help, closed with a key": [
        ("line", "forward 80 right 30"), ("line", "help"), ("snap", "help"),
        ("type", "x"), ("snap", "help closed"),
        ("line", "forward 20"), ("snap", "after help"),
    ],
    "list, closed with a key": [
        ("line", "macro sq = repeat 4 forward 30 right 90"), ("line", "macro tri = repeat 3 forward 40 left 120"),
        ("line", "sq tri"), ("line", "list"), ("snap", "list"),
        ("press", (Keys.ENTER,), [13]), ("snap", "list closed"),
    ],
    "line history": [
        ("line", "forward 30"), ("line", "right 90"), ("line", "forward 20"),
        ("press", (Keys.ARROW_UP,), [0, 72]), ("snap", "up once"),
        ("press", (Keys.ARROW_UP,), [0, 72]), ("snap", "up twice"),
        ("press", (Keys.ARROW_DOWN,), [0, 80]), ("snap", "down again"),
        ("press", (Keys.ENTER,), [13]), ("snap", "ran"),
    ],
    "load with no name": [("line", "forward 40"), ("line", "load"), ("snap", "after")],
    "PC characters": [
        # The window's codes for them: the PC character set, ß drawn as the
        # beta it shares a glyph with, and no code for the euro sign.
        ("press", ("é",), [130]), ("press", ("£",), [156]), ("press", ("ñ",), [164]),
        ("press", ("°",), [248]), ("press", ("±",), [241]), ("press", ("ß",), [225]),
        ("press", ("€",), []), ("press", ("Ü",), [154]), ("snap", "typed"),
    ],
}

# Keys that type nothing at the prompt, with the codes the window queues for
# them: extended keys as 0 and the PC scan code (the line editor takes both,
# so a missing 0 would type the scan code's character), control keys as
# codes below 32.
SILENT_KEYS = [
    ((Keys.ARROW_UP,), [0, 72]), ((Keys.ARROW_DOWN,), [0, 80]),
    ((Keys.ARROW_LEFT,), [0, 75]), ((Keys.ARROW_RIGHT,), [0, 77]),
    ((Keys.HOME,), [0, 71]), ((Keys.END,), [0, 79]),
    ((Keys.PAGE_UP,), [0, 73]), ((Keys.PAGE_DOWN,), [0, 81]),
    ((Keys.INSERT,), [0, 82]), ((Keys.DELETE,), [0, 83]),
    ((Keys.F1,), [0, 59]), ((Keys.F2,), [0, 60]), ((Keys.F5,), [0, 63]), ((Keys.F10,), [0, 68]),
    ((Keys.TAB,), [9]), ((Keys.ESCAPE,), [27]),
    ((Keys.CONTROL, "a"), [1]), ((Keys.CONTROL, "c"), [3]), ((Keys.CONTROL, "z"), [26]),
]
SCENARIOS["keys that type nothing"] = [step for i, (keys, codes) in enumerate(SILENT_KEYS)
                                       for step in (("press", keys, codes), ("type", "%x" % (i % 16)),
                                                    ("snap", "after %s" % "+".join(map(repr, keys))))]


def pc_codes(text):
    """The PC codes of plain ASCII text."""
    assert all(32 <= ord(c) < 127 for c in text), text
    return [ord(c) for c in text]


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name, value in (("TURTLE_WEB_PAGE", PAGE), ("TURTLE_KEY_SCREENS", KEY_SCREENS), ("TURTLE_RENDER", RENDER)):
            if not value:
                raise unittest.SkipTest("%s is not set; run tests/web/run.sh" % name)
        cls.server = PageServer(PAGE)
        cls.browser = Browser(os.path.join(SCRATCH, "browser"))
        # The native program runs in a copy of the examples, as the page does.
        cls.folder = os.path.join(SCRATCH, "scripts")
        os.makedirs(cls.folder, exist_ok=True)
        for name in EXAMPLES:
            shutil.copy(os.path.join(SOURCE, "examples", name), cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def setUp(self):
        self.browser.open(self.server.url)

    # -- running steps

    def run_in_browser(self, steps):
        """Runs the steps on the page; returns the screens at the checkpoints."""
        screens = {}
        for step in steps:
            kind = step[0]
            if kind == "type":
                self.browser.type(step[1])
            elif kind == "line":
                self.browser.line(step[1])
            elif kind == "press":
                self.browser.press(*step[1])
            elif kind == "snap":
                self.browser.wait_idle()
                screens[step[1]] = self.browser.screen()
        return screens

    def native_screens(self, name, steps):
        """Runs the steps through key_screens; returns its checkpoint screens."""
        folder = os.path.join(SCRATCH, "native", name.replace(" ", "-").replace(",", ""))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        lines, snaps = [], []
        for step in steps:
            kind = step[0]
            if kind == "type":
                lines.append("type " + step[1])
            elif kind == "line":
                lines.append("line " + step[1])
            elif kind == "press":
                lines += ["key %d" % code for code in step[2]]
            elif kind == "limit":
                lines.append("limit %d" % step[1])
            elif kind == "snap":
                snaps.append(step[1])
                lines.append("snap %d" % (len(snaps) - 1))
        scenario = os.path.join(folder, "scenario.txt")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        home = os.path.join(SCRATCH, "home")
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, ".local/state"))
        subprocess.run([KEY_SCREENS, scenario, folder], cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                       check=True, timeout=120)
        return {snap: idx_to_indices(os.path.join(folder, "%d.idx" % i)) for i, snap in enumerate(snaps)}

    def assertSameScreen(self, browser, native, what):
        if browser == native:
            return
        different = [i for i in range(WIDTH * HEIGHT) if browser[i] != native[i]]
        stem = os.path.join(SCRATCH, "differs-" + "".join(c if c.isalnum() else "-" for c in what))
        write_png(stem + "-browser.png", browser)
        write_png(stem + "-native.png", native)
        write_png(stem + "-diff.png", native, highlight=set(different))
        first = different[0]
        self.fail("%s: %d pixels differ, the first at (%d, %d): browser %s, native %s; pictures in %s-*.png"
                  % (what, len(different), first % WIDTH, first // WIDTH, browser[first], native[first], stem))

    def compare(self, name, browser_steps, native_steps=None):
        screens = self.run_in_browser(browser_steps)
        natives = self.native_screens(name, native_steps or browser_steps)
        self.assertEqual(sorted(screens), sorted(natives))
        for snap in screens:
            self.assertSameScreen(screens[snap], natives[snap], "%s, at '%s'" % (name, snap))
        return screens

    # -- the tests

    def test_same_screens_as_the_native_program(self):
        for name, steps in SCENARIOS.items():
            with self.subTest(name):
                self.browser.open(self.server.url)
                self.compare(name, steps)

    def test_screen_drawn_right_after_the_memory_grows(self):
        # The page reads the screen straight from the program's memory; when
        # that memory grows it moves, and the page must follow it.
        steps = [("line", "repeat 9 forward 50 right 40"), ("snap", "before"), ("grow",),
                 ("line", "right 20 forward 70"), ("type", "left"), ("snap", "after")]
        screens = {}
        for step in steps:
            if step[0] == "grow":
                size = self.browser.js("return HEAPU8.length")
                self.browser.js("Module._malloc(64 << 20)")
                self.assertGreater(self.browser.js("return HEAPU8.length"), size)
            else:
                screens.update(self.run_in_browser([step]))
        natives = self.native_screens("memory grows", [step for step in steps if step[0] != "grow"])
        for snap in natives:
            self.assertSameScreen(screens[snap], natives[snap], "memory grows, at '%s'" % snap)

    def test_loaded_examples_match_turtle_render(self):
        for example in EXAMPLES:
            with self.subTest(example):
                self.browser.open(self.server.url)
                self.browser.line("load " + example)
                picture = os.path.join(SCRATCH, "render-" + example + ".png")
                subprocess.run([RENDER, os.path.join(self.folder, example), "-o", picture],
                               cwd=SCRATCH, stdin=subprocess.DEVNULL, check=True, timeout=120)
                self.assertSameScreen(self.browser.screen(), png_to_indices(picture), "load " + example)

    def test_break_stops_a_long_run(self):
        # Ctrl+C on the canvas, and the Stop button; each run is stopped where
        # it happens to be, and the native program is stopped after the same
        # number of commands through its command limit.
        for how in ("Ctrl+C", "Stop button"):
            with self.subTest(how):
                self.browser.open(self.server.url)
                self.browser.type(BREAK_LINE)
                self.browser.wait_idle()
                presents = self.browser.state()["presents"]
                self.browser.type(Keys.ENTER)
                # The screen is shown again and again while the line runs.
                self.browser.wait_until("TurtlePage.state.running && TurtlePage.state.presents >= %d" % (presents + 3),
                                        what="the run to show its screen")
                time.sleep(0.2)
                self.assertTrue(self.browser.state()["running"])
                self.assertFalse(self.browser.js("return document.getElementById('stop').disabled"))
                if how == "Ctrl+C":
                    self.browser.press(Keys.CONTROL, "c")
                else:
                    self.browser.click("stop")
                self.browser.wait_idle(timeout=10)
                state = self.browser.state()
                self.assertLess(state["lastWaitMs"] - state["lastInputMs"], 1000, "the prompt is back within a second")
                self.assertTrue(self.browser.js("return document.getElementById('stop').disabled"))
                stopped = int(state["stoppedAfter"])
                self.assertGreater(stopped, 1000)
                stopped_screen = self.browser.screen()
                self.browser.line("right 90 forward 60")
                next_screen = self.browser.screen()
                natives = self.native_screens("break " + how, [
                    ("limit", stopped), ("line", BREAK_LINE), ("snap", "stopped"),
                    ("limit", 0), ("line", "right 90 forward 60"), ("snap", "next line")])
                self.assertSameScreen(stopped_screen, natives["stopped"], how + ", stopped")
                self.assertSameScreen(next_screen, natives["next line"], how + ", the next line")

    def test_opened_script_is_loaded_and_run(self):
        # The file picker and a file dropped on the page; a half-typed line at
        # the prompt is rubbed out first. The name becomes one that can be
        # typed after load.
        script = "repeat 12 forward 60 right 150\nright 15\nrepeat 6 forward 30 wobble\n"
        for how in ("picker", "drop"):
            with self.subTest(how):
                self.browser.open(self.server.url)
                self.browser.type("forw")
                self.browser.wait_idle()
                waits = self.browser.state()["waits"]
                if how == "picker":
                    path = os.path.join(SCRATCH, "my script.trt")
                    with open(path, "w") as f:
                        f.write(script)
                    self.browser.js("document.getElementById('file').style.display = 'block'")
                    self.browser.driver.find_element("id", "file").send_keys(path)
                else:
                    self.browser.js("""
                        const transfer = new DataTransfer();
                        transfer.items.add(new File([arguments[0]], "my script.trt", {type: "text/plain"}));
                        document.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true}));
                    """, script)
                self.browser.wait_until("TurtlePage.state.waits > %d && TurtlePage.idle()" % waits,
                                        what="the script to run")
                with open(os.path.join(self.folder, "my_script.trt"), "w") as f:
                    f.write(script)
                screen = self.browser.screen()
                native = self.native_screens("open " + how, [("line", "load my_script.trt"), ("snap", "loaded")])
                self.assertSameScreen(screen, native["loaded"], "opened by " + how)
                self.assertEqual(self.browser.js("return document.activeElement.id"), "screen")

    def test_save_picture_downloads_the_screen(self):
        self.browser.line("repeat 36 forward 40 right 170")
        for name in os.listdir(self.browser.downloads):
            os.remove(os.path.join(self.browser.downloads, name))
        self.browser.click("save")
        path = os.path.join(self.browser.downloads, "turtle.png")
        deadline = time.monotonic() + 10
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(path), "turtle.png was downloaded")
        self.assertSameScreen(png_to_indices(path), self.browser.screen(), "the saved picture")

    def test_exit_ends_and_a_key_starts_again(self):
        self.browser.line("forward 70")
        self.browser.type("exit" + Keys.ENTER)
        self.browser.wait_until("TurtlePage.state.ended", what="the program to end")
        self.assertIn("ended", self.browser.js("return document.getElementById('message').textContent"))
        self.browser.type("x")
        self.browser.wait_idle()
        self.assertFalse(self.browser.state()["ended"])
        natives = self.native_screens("restart", [("snap", "start")])
        self.assertSameScreen(self.browser.screen(), natives["start"], "started again")

    def test_page_layout_and_focus(self):
        self.assertEqual(self.browser.js("return document.activeElement.id"), "screen", "the canvas has the focus")
        self.assertEqual(self.browser.js("return getComputedStyle(TurtlePage.canvas).imageRendering"), "pixelated")
        for width, height in ((700, 500), (1000, 800), (1500, 1250), (2100, 1750)):
            with self.subTest(size=(width, height)):
                self.browser.driver.set_window_size(width, height)
                self.browser.wait_until("TurtlePage.fitted === innerWidth + 'x' + innerHeight", what="the page to fit")
                box = self.browser.js("""
                    const r = TurtlePage.canvas.getBoundingClientRect();
                    const bar = document.getElementById('bar').getBoundingClientRect();
                    return [r.left, r.top, r.width, r.height, innerWidth, innerHeight, bar.height,
                            devicePixelRatio, document.documentElement.clientWidth];""")
                left, top, w, h, inner_w, inner_h, bar_h, ratio, client_w = box
                factor = w * ratio / 640
                self.assertEqual(factor, int(factor), "a whole factor")
                self.assertGreaterEqual(factor, 1)
                self.assertAlmostEqual(h * ratio, 480 * factor, places=3)
                if factor > 1:  # one is the least, even in a window smaller than the screen
                    self.assertLessEqual(w, inner_w)
                    self.assertLessEqual(h + bar_h, inner_h)
                self.assertTrue(640 * (factor + 1) / ratio > inner_w - 16 or
                                480 * (factor + 1) / ratio > inner_h - bar_h - 16, "the largest factor that fits")
                self.assertAlmostEqual(left + w / 2, client_w / 2, delta=1, msg="centred")
        self.browser.driver.set_window_size(1024, 768)

    def test_loads_quickly_small_and_only_its_own_files(self):
        # The time from the start of the page's loading to the prompt shown,
        # the best of three loads so that a moment's load on the machine does
        # not decide it.
        times = [self.browser.state()["firstPromptMs"]]
        for _ in range(2):
            self.browser.open(self.server.url)
            times.append(self.browser.state()["firstPromptMs"])
        first = min(times)
        self.assertLess(first, 1000, "the prompt within a second of loading")
        total = sum(os.path.getsize(os.path.join(PAGE, name)) for name in os.listdir(PAGE))
        self.assertLess(total, 1000000, "the whole page under 1 MB")
        # Nothing is fetched from anywhere else, and nothing fails to load.
        origin = self.server.url.rsplit("/", 1)[0] + "/"
        fetched = self.browser.js("return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertEqual([url for url in fetched if not url.startswith(origin)], [])
        self.assertEqual(sorted(url[len(origin):] for url in fetched), ["page.js", "turtle.js", "turtle.wasm"])
        errors = [entry for entry in self.browser.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        print("\nfirst prompt %s ms after the page began to load; the page is %d bytes"
              % (", ".join("%.0f" % t for t in times), total), file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
