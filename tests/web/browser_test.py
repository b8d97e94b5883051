"""Browser tests: the page in headless Chromium, typed at like a person
would, its canvas read back pixel by pixel and compared with the screen the
native build shows for the same keys (tests/web/key_screens on the headless
back end, and turtle-render for a loaded script).

Run by tests/web/run.sh, which builds the page, the native tool and
turtle-render first and passes their places in the environment:

  TURTLE_WEB_PAGE      the built page with the tests' hooks (index.html at its top)
  TURTLE_WEB_SHIPPED   the built page as shipped, for its size
  TURTLE_KEY_SCREENS   the native key_screens tool
  TURTLE_RENDER        the native turtle-render
  TURTLE_SOURCE        the source tree (for examples/)
  TURTLE_WEB_SCRATCH   a scratch folder for this run (made if missing)
  TURTLE_WEB_SHOTS     where the screenshots of the page go (the scratch folder if unset)
  TURTLE_CHROMIUM, TURTLE_CHROMEDRIVER, TURTLE_FIREFOX
                       the browsers and the driver (found on PATH if unset)
"""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium.webdriver.support.select import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import (ActionBuilder, Browser, Keys, PageServer, PALETTE, READ_SCREEN_JS, WIDTH, HEIGHT,  # noqa: E402
                         idx_to_indices, png_to_indices, write_png)
import marionette  # noqa: E402

PAGE = os.environ.get("TURTLE_WEB_PAGE", "")
SHIPPED = os.environ.get("TURTLE_WEB_SHIPPED") or PAGE
KEY_SCREENS = os.environ.get("TURTLE_KEY_SCREENS", "")
RENDER = os.environ.get("TURTLE_RENDER", "")
SOURCE = os.environ.get("TURTLE_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SCRATCH = os.environ.get("TURTLE_WEB_SCRATCH") or tempfile.mkdtemp(prefix="turtle-web-test-")
os.makedirs(SCRATCH, exist_ok=True)
# Where the screenshots of the page go (the scratch folder unless given).
SHOTS = os.environ.get("TURTLE_WEB_SHOTS") or SCRATCH
os.makedirs(SHOTS, exist_ok=True)

EXAMPLES = ["wheel.trt", "dravik.trt", "star.trt", "spiral.trt", "snowflake.trt", "flower.trt"]
BREAK_LINE = "repeat 2000000000 forward 1 right 1"

# Steps of a scenario, run in the browser and, as the window would have
# queued them, by key_screens:
#   ("type", text)                  typed on the canvas; natively its PC codes
#   ("line", text)                  the same and Enter, then the page settles
#   ("press", keys, codes)          keys pressed together in the browser; the
#                                   key codes the window queues for them
#   ("snap", name)                  a checkpoint: the page settles, the screens are compared
#   ("point", x, y)                 natively only: a click on the screen's pixel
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
    # (F10 is not one: at the prompt it runs the line, paused before its first command.)
    ((Keys.F1,), [0, 59]), ((Keys.F2,), [0, 60]), ((Keys.F4,), [0, 62]), ((Keys.F5,), [0, 63]),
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


class PageTestBase(unittest.TestCase):
    """The page's server, a browser and the native side; every test begins
    on a freshly opened page with nothing kept from earlier tests."""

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
        self.fresh_page()

    def fresh_page(self, browser=None):
        """The page opened with nothing kept from before."""
        browser = browser or self.browser
        browser.open(self.server.url)
        if browser.js("try { return localStorage.length; } catch (e) { return 0; }"):
            browser.js("localStorage.clear()")
            browser.open(self.server.url)

    def text(self, element_id, browser=None):
        return (browser or self.browser).js("return document.getElementById(arguments[0]).textContent", element_id)

    def drop_script(self, name, text, browser=None):
        (browser or self.browser).js("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([arguments[1]], arguments[0], {type: "text/plain"}));
            document.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true}));
        """, name, text)

    def wait_lines(self, count, browser=None):
        (browser or self.browser).wait_until("TurtlePage.state.linesRun >= %d && TurtlePage.idle()" % count,
                                             what="%d lines to run" % count)

    def write_native_script(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def second_browser(self, name, **options):
        browser = Browser(os.path.join(SCRATCH, name), **options)
        self.addCleanup(browser.close)
        return browser

    def forget_work(self, browser=None):
        """Forget my work, and the dialog's answer given after a moment."""
        browser = browser or self.browser
        browser.click("forget")
        browser.wait_until("document.getElementById('forget-dialog').open", what="the dialog")
        time.sleep(0.6)
        browser.click("forget-yes")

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
            elif kind == "point":
                lines.append("point %d %d" % step[1:])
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

    def check_fit(self, whole):
        box = self.browser.js("""
            const r = TurtlePage.canvas.getBoundingClientRect();
            let others = 0;
            for (const e of document.querySelectorAll("#message, #timeline, #touch, #bar, #share-box, #watch, #mirror"))
              others += e.offsetHeight;
            const editor = document.getElementById("editor").getBoundingClientRect();
            return [r.left, r.top, r.width, r.height, innerHeight - others - 8, devicePixelRatio,
                    document.documentElement.clientWidth,
                    document.body.classList.contains("editor-beside") ? editor.width + 16 : 0];""")
        left, top, w, h, room_h, ratio, client_w, beside = box
        # The editor beside the screen takes its width and a gap from the
        # room, and only where the screen keeps 640 CSS pixels.
        self.assertEqual(bool(beside), client_w - min(560, max(300, round(client_w * 0.32))) - 16 >= 640)
        factor = w * ratio / 640
        room = min((client_w - beside) * ratio / 640, room_h * ratio / 480 if room_h >= 200 else 1e9)
        self.assertAlmostEqual(h / w, 0.75, delta=0.01)
        self.assertGreaterEqual(left, 0, "the left edge in view")
        self.assertLessEqual(left + w + beside, client_w + 0.5, "the right edge in view")
        self.assertAlmostEqual(left + (w + beside) / 2, client_w / 2, delta=1, msg="centred with the editor")
        if whole:
            self.assertGreaterEqual(room, ratio, "whole factors only where the room is 640 CSS pixels wide")
            self.assertEqual(factor, int(room), "the largest whole factor")
            self.assertGreaterEqual((factor / room) ** 2, 2 / 3)
        else:
            self.assertAlmostEqual(factor, room, delta=2 / 640, msg="filling the room")
            self.assertTrue(room < ratio or (int(room) / room) ** 2 < 2 / 3)
        return factor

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



class PageTest(PageTestBase):
    def test_same_screens_as_the_native_program(self):
        for name, steps in SCENARIOS.items():
            with self.subTest(name):
                self.fresh_page()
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
                self.fresh_page()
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
                self.fresh_page()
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
                self.fresh_page()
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
        # The largest whole factor (device pixels per screen pixel) that
        # fits, unless it leaves more than a third of the room unused; then
        # the screen fills the room. Always wholly in view, and centred.
        # From 1000 pixels on, the editor stands beside the screen.
        for width, height, whole in ((560, 700, False), (700, 500, False), (1000, 800, True),
                                     (1100, 1000, True), (1500, 1250, False), (2100, 1750, True)):
            with self.subTest(size=(width, height)):
                self.browser.driver.set_window_size(width, height)
                self.browser.wait_until("TurtlePage.fitted === innerWidth + 'x' + innerHeight", what="the page to fit")
                self.check_fit(whole)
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
        # The page as shipped: the one tested has the tests' hooks in its script.
        total = sum(os.path.getsize(os.path.join(SHIPPED, name)) for name in os.listdir(SHIPPED))
        self.assertLess(total, 1000000, "the whole page under 1 MB")
        # Nothing is fetched from anywhere else, and nothing fails to load.
        origin = self.server.url.rsplit("/", 1)[0] + "/"
        fetched = self.browser.js("return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertEqual([url for url in fetched if not url.startswith(origin)], [])
        names = set(url[len(origin):] for url in fetched)
        self.assertTrue({"page.js", "turtle.js", "turtle.wasm"} <= names, names)
        self.assertTrue(names <= set(os.listdir(PAGE)), names)
        errors = [entry for entry in self.browser.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        print("\nfirst prompt %s ms after the page began to load; the page is %d bytes"
              % (", ".join("%.0f" % t for t in times), total), file=sys.stderr)


def link_code(program):
    """A program as the page's share links carry it: JSON, deflated (zlib),
    base64url."""
    data = program if isinstance(program, bytes) else json.dumps(program).encode("utf-8")
    return base64.urlsafe_b64encode(zlib.compress(data)).decode("ascii").rstrip("=")


MY_SCRIPT = "repeat 12 forward 60 right 150\nright 15\nrepeat 6 forward 30 left 20\n"


class LearnerPageTest(PageTestBase):
    """Share links, kept work, the offline page, phones, screen readers and
    the faults a new user met."""

    # -- share by link

    def test_share_link_replays_the_program(self):
        b = self.browser
        b.line("forward 50 right 45")
        # A run stopped by Stop replays as far as it went.
        b.type(BREAK_LINE + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 3", what="the run")
        time.sleep(0.2)
        b.click("stop")
        b.wait_idle()
        b.line("help")
        b.type("x")
        b.wait_idle()
        b.line("forwad 10")
        self.drop_script("my script.trt", MY_SCRIPT)
        self.wait_lines(5)
        b.line("left 30 forward 20 jump")
        final = b.screen()
        b.click("share")
        b.wait_until("document.getElementById('share-link').value !== ''", what="the share link")
        url = b.js("return document.getElementById('share-link').value")
        self.assertIn("#program=", url)
        self.assertIn(url + "&view", b.js("return document.getElementById('embed-code').value"))
        b.press(Keys.ARROW_UP)
        b.wait_idle()
        recalled = b.screen()

        other = self.second_browser("share")
        other.open(url)
        self.assertSameScreen(other.screen(), final, "the shared program's screen")
        # Shared again, it is the same program, the stopped line's count included.
        program = b.js("return TurtlePage.programToShare()")
        self.assertTrue(any(isinstance(line, list) and line[1] > 1000 for line in program["lines"]), program["lines"])
        self.assertEqual(other.js("return TurtlePage.programToShare()"), program)
        other.press(Keys.ARROW_UP)
        other.wait_idle()
        self.assertSameScreen(other.screen(), recalled, "Up after opening the link")
        self.assertEqual(self.text("input-row", other), "left 30 forward 20 jump")

        # View only: the screen alone, filling its frame.
        other.open(url + "&view")
        self.assertSameScreen(other.screen(), final, "the view-only screen")
        shown = other.js("""return [...document.body.children].filter(e => e.tagName !== 'SCRIPT' &&
                                       getComputedStyle(e).display !== 'none' && e.offsetHeight > 1).map(e => e.id)""")
        self.assertEqual(shown, ["stage"])
        w, h, inner_w, inner_h = other.js("""const r = TurtlePage.canvas.getBoundingClientRect();
                                             return [r.width, r.height, innerWidth, innerHeight];""")
        self.assertTrue(abs(w - inner_w) <= 1 or abs(h - inner_h) <= 1, (w, h, inner_w, inner_h))

    def shared_url(self):
        b = self.browser
        b.js("document.getElementById('share-link').value = ''")
        b.click("share")
        b.wait_until("document.getElementById('share-link').value !== ''", what="the share link")
        return b.js("return document.getElementById('share-link').value")

    def test_link_after_help_or_list_shows_the_sharers_screen(self):
        # Help and the list, the last closed just before sharing: the link
        # replays them as they ran, so the screen and the line numbers the
        # reports give are the sharer's, in a page and in an embed.
        b = self.browser
        b.line("forward 50")
        b.line("list")
        b.press(Keys.ENTER)
        b.wait_idle()
        b.line("right 90 jump")
        b.line("help")
        b.type("x")
        b.wait_idle()
        final = b.screen()
        url = self.shared_url()
        other = self.second_browser("overlay-link")
        for address in (url, url + "&view"):
            with self.subTest(address[-5:]):
                other.open(address)
                self.assertSameScreen(other.screen(), final, "the shared screen after help")
        other.open(url)
        other.line("forward 10 jump")
        b.line("forward 10 jump")
        self.assertSameScreen(other.screen(), b.screen(), "the next report's line number")

    def test_link_keeps_each_load_of_an_edited_script(self):
        b = self.browser
        self.drop_script("my.trt", "repeat 4 forward 40 right 90\n")
        self.wait_lines(1)
        b.line("right 45")
        self.drop_script("my.trt", "repeat 3 forward 60 right 120\n")
        self.wait_lines(3)
        b.line("load my.trt")
        final = b.screen()
        other = self.second_browser("edited-script")
        other.open(self.shared_url())
        self.assertSameScreen(other.screen(), final, "a link after the script changed")

    def test_link_after_a_stop_replays_the_stopped_screen(self):
        # Lines stopped while the turtle is seen moving (speed 2 and 9): the
        # link, replayed at speed 0, stops each at the same command, with
        # the same report, in a page and in an embed.
        b = self.browser
        for speed in (2, 9):
            WatchingPageTest.set_speed(self, speed)
            b.type("repeat 1000 forward 30 right %d" % (18 + speed) + Keys.ENTER)
            b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 20", what="the run")
            b.click("stop")
            b.wait_idle()
            self.assertIn("Stopped by the break key", self.text("spoken"))
            b.line("left 90 forward 20")
        final = b.screen()
        url = self.shared_url()
        other = self.second_browser("stopped-link")
        for address in (url, url + "&view"):
            with self.subTest(address[-5:]):
                other.open(address)
                self.assertSameScreen(other.screen(), final, "the shared screen after a stop")

    def test_link_after_a_break_between_two_lines_of_a_script(self):
        # Stop while the script's first line, a single move, is seen under
        # way: the move ends and the run stops as the next line is read. The
        # link stops at the same place, its report naming the same line.
        b = self.browser
        WatchingPageTest.set_speed(self, 1)
        self.drop_script("two.trt", "forward 200\nright 90 forward 60\nleft 45 forward 30\n")
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 3", what="the first line's move")
        b.click("stop")
        b.wait_idle()
        self.assertIn("Stopped by the break key", self.text("spoken"))
        rows = b.js("return [document.getElementById('mirror-report').textContent,"
                    "        document.getElementById('mirror-status').textContent]")
        self.assertEqual(rows[1], "X 520, Y 240, heading 0", "the move ended, the next line not begun")
        print("\nstopped between two lines: %r, after %s commands" % (rows, b.state()["stoppedAfter"]),
              file=sys.stderr)
        final = b.screen()
        url = self.shared_url()
        other = self.second_browser("between-lines-link")
        for address in (url, url + "&view"):
            with self.subTest(address[-5:]):
                other.open(address)
                self.assertSameScreen(other.screen(), final, "the shared screen after a break between two lines")
        other.open(url)
        self.assertEqual(other.js("return document.getElementById('mirror-report').textContent"), rows[0])

    def test_links_of_the_first_format_open_as_before(self):
        # An empty line where help was, and one text for each script.
        self.write_native_script("old.trt", "right 90 forward 20\n")
        code = link_code({"lines": ["forward 10", "", ["load old.trt", 0], "forward 5"],
                          "scripts": {"old.trt": "right 90 forward 20\n"}})
        self.browser.open(self.server.url + "#program=" + code)
        native = self.native_screens("a link of the first format", [
            ("line", "forward 10"), ("line", ""), ("line", "load old.trt"), ("line", "forward 5"), ("snap", "end")])
        self.assertSameScreen(self.browser.screen(), native["end"], "an old link")

    def test_broken_links_give_a_notice_and_a_working_page(self):
        good = link_code({"lines": ["forward 10"]})
        cases = {
            "truncated": good[:len(good) // 2],
            "not base64": "not*base64!",
            "not deflate": base64.urlsafe_b64encode(b'{"lines": ["forward 10"]}').decode().rstrip("="),
            "5 MB": link_code({"lines": ["forward 1"] * 500000}),
            "a script named ../x": link_code({"lines": ["load ../x"], "scripts": {"../x": "forward 99"}}),
            "a line loading ../x": link_code({"lines": ["load ../x"]}),
            "not JSON": link_code(b"forward 10"),
            "a control character": link_code({"lines": ["forward 10\rexit"]}),
            "a limit of a quarter": link_code({"lines": [["forward 10", 1.25]]}),
        }
        native = self.native_screens("after a broken link", [("line", "right 90 forward 30"), ("snap", "line")])
        for what, code in cases.items():
            with self.subTest(what):
                self.browser.open(self.server.url + "#program=" + code)
                self.assertEqual(self.text("message"), "This link could not be read")
                self.assertEqual(self.browser.state()["linesRun"], 0)
                self.browser.line("right 90 forward 30")
                self.assertSameScreen(self.browser.screen(), native["line"], "a line after a link " + what)

    # -- kept work

    def test_history_and_scripts_survive_a_reload_until_forgotten(self):
        b = self.browser
        b.line("forward 30")
        b.line("right 120 forward 40")
        self.drop_script("kept.trt", MY_SCRIPT)
        self.wait_lines(3)
        b.open(self.server.url)
        b.press(Keys.ARROW_UP)
        b.wait_idle()
        self.assertEqual(self.text("input-row"), "load kept.trt")
        b.press(Keys.ARROW_UP)
        b.wait_idle()
        self.assertEqual(self.text("input-row"), "right 120 forward 40")
        b.press(Keys.ENTER)
        b.wait_idle()
        b.line("load kept.trt")
        self.write_native_script("kept.trt", MY_SCRIPT)
        native = self.native_screens("kept", [("line", "right 120 forward 40"), ("line", "load kept.trt"),
                                              ("snap", "loaded")])
        self.assertSameScreen(b.screen(), native["loaded"], "the kept line and script")

        b.js("window.before = true")
        self.forget_work()
        b.wait_until("window.before === undefined && typeof TurtlePage !== 'undefined'", what="the page to open afresh")
        b.wait_idle()
        b.canvas = b.driver.find_element("id", "screen")
        b.press(Keys.ARROW_UP)
        b.wait_idle()
        self.assertEqual(self.text("input-row"), "")
        b.line("load kept.trt")
        self.assertIn("File not found!", self.text("spoken"))

    def test_page_works_when_storage_is_refused(self):
        other = self.second_browser("no-storage", block_storage=True)
        other.open(self.server.url)
        self.assertTrue(other.js("try { localStorage.length; return false; } catch (e) { return true; }"))
        self.assertIn("keeps nothing", self.text("message", other))
        other.line("forward 70 right 90 forward 20")
        self.drop_script("mine.trt", MY_SCRIPT, other)
        self.wait_lines(2, other)
        self.write_native_script("mine.trt", MY_SCRIPT)
        native = self.native_screens("no storage", [("line", "forward 70 right 90 forward 20"),
                                                    ("line", "load mine.trt"), ("snap", "end")])
        self.assertSameScreen(other.screen(), native["end"], "without storage")
        errors = [e for e in other.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_page_storage_full_or_corrupt_gives_a_notice(self):
        b = self.browser
        b.js("localStorage.setItem('turtle.scripts', '{not json')")
        b.open(self.server.url)
        self.assertIn("could not be read", self.text("message"))
        # Every write refused, as by a full storage.
        b.js("Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); }")
        b.line("forward 25")
        self.assertIn("full", self.text("message"))
        b.line("right 90 forward 25")
        native = self.native_screens("storage full", [("line", "forward 25"), ("line", "right 90 forward 25"),
                                                      ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "with storage full")

    # -- offline

    def test_page_runs_offline_after_one_visit(self):
        server = PageServer(PAGE)
        try:
            other = self.second_browser("offline")
            other.open(server.url)
            other.driver.set_script_timeout(20)
            other.driver.execute_async_script(
                "navigator.serviceWorker.ready.then(() => arguments[arguments.length - 1]())")
            other.wait_until("navigator.serviceWorker.controller !== null", what="the worker to take the page")
            self.assertTrue(other.js("return caches.keys().then(k => k.some(n => /^turtle-[0-9a-f]{16}$/.test(n)))"))
            # Chromium would offer to install it.
            errors = other.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
            self.assertEqual(errors, [])
        finally:
            server.close()
        other.open(server.url)
        other.line("load wheel.trt")
        picture = os.path.join(SCRATCH, "offline-wheel.png")
        subprocess.run([RENDER, os.path.join(self.folder, "wheel.trt"), "-o", picture],
                       cwd=SCRATCH, stdin=subprocess.DEVNULL, check=True, timeout=120)
        self.assertSameScreen(other.screen(), png_to_indices(picture), "load wheel.trt offline")

    def test_a_new_deployment_reaches_the_next_visit(self):
        # Served as plain "python3 -m http.server" serves: no Cache-Control,
        # the files' old modification times as Last-Modified, which lets the
        # browser keep them for weeks without asking.
        folder = os.path.join(SCRATCH, "deployment")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(PAGE, folder)

        def deploy(years_ago):
            moment = time.time() - years_ago * 365 * 86400
            for name in os.listdir(folder):
                os.utime(os.path.join(folder, name), (moment, moment))

        def worker_caches(browser):
            return browser.js("return caches.keys().then(names => names.filter(n => n.startsWith('turtle-')))")

        deploy(3)
        server = PageServer(folder)
        self.addCleanup(server.close)
        other = self.second_browser("deployment")
        other.open(server.url)
        other.driver.set_script_timeout(20)
        other.driver.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[arguments.length - 1]())")
        first = worker_caches(other)
        self.assertEqual(len(first), 1)

        # The next build: another script, so another name for the worker's cache.
        with open(os.path.join(folder, "page.js"), "a") as f:
            f.write("\nwindow.turtleDeployment = 2;\n")
        sw = os.path.join(folder, "sw.js")
        with open(sw) as f:
            text = f.read()
        with open(sw, "w") as f:
            f.write(text.replace(first[0], "turtle-" + "2" * 16))
        deploy(2)
        other.open(server.url)  # the old page, while the new worker installs
        deadline = time.monotonic() + 30
        while worker_caches(other) != ["turtle-" + "2" * 16]:
            self.assertLess(time.monotonic(), deadline, "the new worker took over")
            time.sleep(0.1)
        other.open(server.url)
        self.assertEqual(other.js("return window.turtleDeployment || 1"), 2, "the new page runs")

    # -- phones

    def test_phone_tap_types_and_on_screen_keys(self):
        b = self.browser
        b.emulate(390, 844, 3, mobile=True)
        self.addCleanup(b.stop_emulating)
        b.open(self.server.url)
        b.tap("screen")
        self.assertEqual(b.js("return document.activeElement.id"), "keys")
        b.typed("forward 40" + Keys.ENTER)
        b.wait_idle()
        # The on-screen keyboard's text as a phone's keyboard gives it.
        b.js("""const field = document.getElementById('keys');
                field.value += 'right 90 forward 30';
                field.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: 'x'}));""")
        b.typed(Keys.ENTER)
        b.wait_idle()
        b.typed("left 5")
        b.wait_idle()
        b.js("""const field = document.getElementById('keys');
                field.value = field.value.slice(0, -1) + '45';
                field.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: '45'}));""")
        b.click("up")
        b.wait_idle()
        native = self.native_screens("phone", [("line", "forward 40"), ("line", "right 90 forward 30"),
                                               ("type", "left 45"), ("press", (), [0, 72]), ("snap", "up")])
        self.assertSameScreen(b.screen(), native["up"], "typed on a phone")
        w, inner_w = b.js("return [TurtlePage.canvas.getBoundingClientRect().width, innerWidth]")
        self.assertAlmostEqual(w, inner_w, delta=1, msg="the screen fills the width")
        small = b.js("""return [...document.querySelectorAll('button, select')]
                           .filter(e => e.offsetHeight > 0 && e.offsetHeight < 44).map(e => e.id)""")
        self.assertEqual(small, [])
        b.typed(Keys.ENTER)
        b.wait_idle()
        b.typed(BREAK_LINE + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && !document.getElementById('stop-touch').disabled",
                     what="the run")
        b.click("stop-touch")
        b.wait_idle(timeout=10)
        self.assertGreater(int(b.state()["stoppedAfter"]), 0)
        self.assertEqual(b.js("return document.activeElement.id"), "keys", "the keyboard stays open")

    # -- screen readers

    def test_screen_reader_text(self):
        b = self.browser
        self.assertTrue(b.js("return document.getElementById('screen').getAttribute('aria-label')"))
        b.line("forward 50 jump 10 right 90")
        spoken = self.text("spoken")
        for row in ("Error happened at user command number 1", "forward 50 jump 10 right 90",
                    '^Unknown command "jump"'):
            self.assertIn(row, spoken)
        b.line("forward 10")
        self.assertEqual(self.text("status"), "X 380, Y 240, heading 0")
        self.assertIn("X 380, Y 240, heading 0", self.text("spoken"))
        b.line("right 45 forward 10")
        self.assertEqual(self.text("status"), "X 387.07, Y 247.07, heading 45")
        b.type("hel")
        b.wait_idle()
        self.assertEqual(self.text("input-row"), "hel")
        b.line("p")
        spoken = self.text("spoken")
        for row in ("STANDART TURTLE LANGUAGE COMMANDS:", "Press any key to return to program.",
                    "Share makes a link"):
            self.assertIn(row, spoken)
        self.assertNotIn("README", spoken)

    # -- the faults a new user met

    def test_keys_belong_to_the_program_after_buttons(self):
        b = self.browser
        b.driver.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
        self.addCleanup(b.driver.execute_cdp_cmd, "Page.setInterceptFileChooserDialog", {"enabled": False})
        b.js("""const file = document.getElementById('file');
                window.pickerOpened = 0;
                file.addEventListener('click', () => ++window.pickerOpened);""")
        b.click("open")
        b.typed("forward 20" + Keys.ENTER)
        b.wait_idle()
        # A button with the focus (by Tab, say) does not take typed letters.
        b.js("document.getElementById('open').focus()")
        b.typed("right 90" + Keys.ENTER)
        b.wait_idle()
        # The examples menu with the focus, closed.
        b.js("document.getElementById('examples').focus()")
        b.typed("left 45" + Keys.ENTER)
        b.wait_idle()
        # A click on the page's background.
        self.assertEqual(b.js("return document.elementFromPoint(3, 3).tagName"), "BODY")
        action = ActionBuilder(b.driver)
        action.pointer_action.move_to_location(3, 3).click()
        action.perform()
        b.typed("forward 30" + Keys.ENTER)
        b.wait_idle()
        self.assertEqual(b.js("return window.pickerOpened"), 1)
        native = self.native_screens("keys after buttons", [("line", "forward 20"), ("line", "right 90"),
                                                            ("line", "left 45"), ("line", "forward 30"),
                                                            ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "keys after buttons")

    def test_script_opened_during_help_or_after_exit_loads(self):
        self.write_native_script("late.trt", MY_SCRIPT)
        for overlay in ("help", "list", "exit"):
            with self.subTest(overlay):
                self.fresh_page()
                b = self.browser
                b.line("forward 15")
                b.type(overlay + Keys.ENTER)
                if overlay == "exit":
                    b.wait_until("TurtlePage.state.ended", what="the end")
                else:
                    b.wait_until("TurtlePage.state.overlay && TurtlePage.idle()", what="the overlay")
                self.drop_script("late.trt", MY_SCRIPT)
                if overlay != "exit":
                    time.sleep(0.3)
                    self.assertTrue(b.state()["overlay"], "the screen waits for its key")
                    b.type("x")
                b.wait_until("TurtlePage.state.linesRun >= 3 && TurtlePage.idle()", what="the script")
                steps = [("line", "load late.trt"), ("snap", "end")]
                if overlay != "exit":
                    steps = [("line", "forward 15"), ("line", overlay), ("type", "x"), ("snap", "closed")] + steps
                native = self.native_screens("late " + overlay, steps)
                self.assertSameScreen(b.screen(), native["end"], "opened during " + overlay)

    def test_readable_at_a_display_scale_of_150_percent(self):
        b = self.browser
        b.emulate(853, 533, 1.5)
        self.addCleanup(b.stop_emulating)
        b.open(self.server.url)
        factor = self.check_fit(whole=False)
        self.assertGreater(factor, 1.25, "each screen pixel over a device pixel and a quarter")

    def test_nothing_moves_when_a_message_comes(self):
        b = self.browser
        before = b.js("return TurtlePage.canvas.getBoundingClientRect().top")
        b.js("TurtlePage.message('A message that is rather long, long enough to need a second row, or so one would think')")
        self.assertEqual(b.js("return TurtlePage.canvas.getBoundingClientRect().top"), before)

    def test_screenshots_at_desktop_and_phone_size(self):
        b = self.browser
        for name, size, ratio, mobile in (("desktop", (1280, 800), 1, False), ("phone", (390, 844), 2, True)):
            with self.subTest(name):
                b.emulate(size[0], size[1], ratio, mobile)
                b.open(self.server.url)
                # The examples menu types the line that loads one, and runs it.
                Select(b.driver.find_element("id", "examples")).select_by_value("wheel.trt")
                self.wait_lines(1)
                b.press(Keys.ARROW_UP)
                b.wait_idle()
                self.assertEqual(self.text("input-row"), "load wheel.trt")
                b.press(Keys.ENTER)
                b.wait_idle()
                b.click("share")
                b.wait_until("!document.getElementById('share-box').hidden", what="the share box")
                b.js("window.scrollTo(0, 0)")
                b.driver.save_screenshot(os.path.join(SHOTS, "page-%s.png" % name))
                # Nothing overlaps: the page's visible blocks stand one below the other.
                boxes = b.js("""return [...document.querySelectorAll('header, #message, #stage, .bar, #share-box, #note')]
                                  .filter(e => e.offsetHeight > 0)
                                  .map(e => { const r = e.getBoundingClientRect(); return [e.id || e.tagName, r.top, r.bottom]; })
                                  .sort((a, b) => a[1] - b[1])""")
                for above, below in zip(boxes, boxes[1:]):
                    self.assertLessEqual(above[2], below[1] + 0.5, (above, below))
        b.stop_emulating()


# The drawing area inside its double frame, and the message area below it.
AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM = 3, 3, 636, 397
MESSAGE_TOP, MESSAGE_BOTTOM = 420, 459

# The pixels of the drawing area inside its frame that are not black, and
# whether a line is running, read in the page itself so that a run can be
# sampled often while it draws.
COUNT_DRAWN_JS = """
const d = TurtlePage.canvas.getContext("2d").getImageData(%d, %d, %d, %d).data;
let n = 0;
for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) ++n;
return [n, TurtlePage.state.running];
""" % (AREA_LEFT, AREA_TOP, AREA_RIGHT - AREA_LEFT + 1, AREA_BOTTOM - AREA_TOP + 1)

SVG_NS = "{http://www.w3.org/2000/svg}"
F10_CODES = [0, 68]


def message_area(screen):
    return screen[MESSAGE_TOP * WIDTH:(MESSAGE_BOTTOM + 1) * WIDTH]


def polylines(svg_text):
    """The polylines of an SVG picture, each as its list of (x, y) points."""
    import xml.etree.ElementTree as ElementTree
    root = ElementTree.fromstring(svg_text)
    assert root.tag == SVG_NS + "svg", root.tag
    lines = []
    for element in root.iter(SVG_NS + "polyline"):
        lines.append([tuple(int(v) for v in point.split(",")) for point in element.get("points").split()])
    return lines


class WatchingPageTest(PageTestBase):
    """Save SVG, the speed slider, Pause and Step, and Save animation."""

    def text(self, element_id):
        return self.browser.js("return document.getElementById(arguments[0]).textContent", element_id)

    def set_speed(self, speed):
        """The speed slider moved to speed, as a drag or its arrow keys move it."""
        self.browser.js("""const slider = document.getElementById('speed');
                           slider.value = arguments[0];
                           slider.dispatchEvent(new Event('input'));
                           slider.dispatchEvent(new Event('change'));""", str(speed))
        self.browser.wait_idle()

    def slider(self):
        return self.browser.js("return document.getElementById('speed').value")

    def download(self, button, name, timeout=20):
        """Clicks the button and returns the bytes of the file it downloads."""
        folder = self.browser.downloads
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
        self.browser.click(button)
        path = os.path.join(folder, name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(path), "%s was downloaded; the folder holds %r" % (name, os.listdir(folder)))
        with open(path, "rb") as f:
            return f.read()

    def render_svg(self, name, script_text):
        script = os.path.join(SCRATCH, name + ".trt")
        with open(script, "w") as f:
            f.write(script_text)
        svg = os.path.join(SCRATCH, name + ".svg")
        subprocess.run([RENDER, script, "-o", svg], cwd=SCRATCH, stdin=subprocess.DEVNULL, check=True, timeout=120)
        with open(svg, "rb") as f:
            return f.read()

    # -- Save SVG

    def test_save_svg_gives_the_lines_on_the_screen(self):
        # The lines typed, and the polylines of the SVG (None: only as
        # turtle-render writes them for the same lines as a script).
        cases = [
            (["forward 50 right 90 forward 50"], [[(320, 240), (370, 240), (370, 290)]]),
            (["forward 50 right 90 forward 50", "clear"], []),
            (["forward 50", "clear", "right 90 forward 30"], [[(370, 240), (370, 270)]]),
            (["repeat 8 forward 40 right 90"], [[(320, 240), (360, 240), (360, 280), (320, 280), (320, 240)]]),
            # The way back is the same line, kept once, so the next starts a new polyline.
            (["forward 30", "right 180 forward 30 right 90 forward 20"], [[(320, 240), (350, 240)],
                                                                         [(320, 240), (320, 220)]]),
            (["repeat 36 forward 120 right 170", "right 5 repeat 12 forward 70 right 150"], None),
        ]
        for lines, expected in cases:
            with self.subTest(" / ".join(lines)):
                self.fresh_page()
                for line in lines:
                    self.browser.line(line)
                data = self.download("svg", "turtle.svg")
                self.assertTrue(data.startswith(b"<?xml"), data[:40])
                drawn = polylines(data)
                if expected is not None:
                    self.assertEqual(drawn, expected)
                else:
                    self.assertGreater(len(drawn), 0)
                if "clear" not in lines:
                    # The same core code as turtle-render's SVG, byte for byte.
                    self.assertEqual(data, self.render_svg("svg-%d" % len(lines), "\n".join(lines) + "\n"))
                # The screen and the run are untouched.
                self.assertTrue(self.browser.js("return TurtlePage.idle()"))
                self.assertEqual(self.browser.js("return document.activeElement.id"), "screen")

    def test_save_svg_of_a_loaded_example_matches_turtle_render(self):
        self.browser.line("load star.trt")
        data = self.download("svg", "turtle.svg")
        svg = os.path.join(SCRATCH, "render-star.svg")
        subprocess.run([RENDER, os.path.join(self.folder, "star.trt"), "-o", svg],
                       cwd=SCRATCH, stdin=subprocess.DEVNULL, check=True, timeout=120)
        with open(svg, "rb") as f:
            self.assertEqual(data, f.read())
        self.assertGreater(len(polylines(data)), 0)

    # -- the speed

    def test_speed_slider_sets_the_speed_and_is_kept(self):
        # The program's own speed shows through PageUp and PageDown, which
        # change it by one while a line runs and move the slider with it.
        b = self.browser
        self.set_speed(3)
        self.assertEqual((self.slider(), self.text("speed-value")), ("3", "3"))
        for reload, key, after in ((False, Keys.PAGE_UP, "4"), (True, Keys.PAGE_DOWN, "3")):
            with self.subTest(reload=reload):
                if reload:
                    b.open(self.server.url)
                    self.assertEqual((self.slider(), self.text("speed-value")), ("4", "4"), "kept across a reload")
                b.type(BREAK_LINE + Keys.ENTER)
                b.wait_until("TurtlePage.state.running", what="the run")
                b.press(key)
                b.wait_until("document.getElementById('speed').value === '%s'" % after, what="the speed " + after)
                self.assertEqual(self.text("speed-value"), after)
                b.press(Keys.CONTROL, "c")
                b.wait_idle(timeout=10)
        self.assertEqual(b.js("return localStorage.getItem('turtle.speed')"), "3")

    def test_slow_run_is_seen_drawing_and_ends_as_at_speed_0(self):
        b = self.browser
        for speed, line in ((1, "repeat 8 forward 150 right 90"), (6, "repeat 36 forward 100 right 170")):
            with self.subTest(speed=speed):
                self.fresh_page()
                self.set_speed(speed)
                before = b.js(COUNT_DRAWN_JS)[0]
                b.type(line + Keys.ENTER)
                samples = []
                deadline = time.monotonic() + 60
                while not b.js("return TurtlePage.idle()"):
                    self.assertLess(time.monotonic(), deadline, "the run ends")
                    count, running = b.js(COUNT_DRAWN_JS)
                    if running:
                        samples.append(count)
                b.wait_idle()
                final = b.js(COUNT_DRAWN_JS)[0]
                partial = [count for count in samples if before < count < final]
                self.assertTrue(partial, "a partial picture while running: %d before, %d at the end, seen %r"
                                % (before, final, samples))
                native = self.native_screens("speed %d" % speed, [("line", line), ("snap", "end")])
                self.assertSameScreen(b.screen(), native["end"], "speed %d, at the end" % speed)

    # -- Pause and Step

    def test_step_runs_one_command_at_a_time(self):
        # F10 or the Step button at the prompt runs the typed line paused
        # before its first command; each one more runs one command, with
        # the caret under the one that comes next.
        b = self.browser
        line = "forward 40 right 90 forward 30"
        for how in ("the Step button", "F10"):
            with self.subTest(how):
                self.fresh_page()
                b.type(line)
                b.wait_idle()
                screens, stop_enabled = [], []
                for _ in range(4):
                    if how == "F10":
                        b.press(Keys.F10)
                    else:
                        b.click("step")
                    b.wait_idle()
                    screens.append(b.screen())
                    stop_enabled.append(not b.js("return document.getElementById('stop').disabled"))
                steps = [("type", line)]
                for i in range(4):
                    steps += [("press", (), F10_CODES), ("snap", "step %d" % i)]
                native = self.native_screens("step " + how, steps)
                for i, screen in enumerate(screens):
                    self.assertSameScreen(screen, native["step %d" % i], "%s, step %d" % (how, i))
                paused = [message_area(screen) for screen in screens[:3]]
                self.assertTrue(all(area.strip("0") for area in paused), "the pause shows where the run stands")
                self.assertTrue(paused[0] != paused[1] != paused[2], "the caret moves on")
                self.assertFalse(message_area(screens[3]).strip("0"), "gone when the line has run")
                self.assertEqual(stop_enabled, [True, True, True, False])

    def test_pause_a_slow_run_step_and_go_on(self):
        b = self.browser
        line = "repeat 8 forward 150 right 90"
        self.set_speed(1)
        presents = b.state()["presents"]
        b.type(line + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents >= %d" % (presents + 3),
                     what="the run to show its frames")
        b.click("pause")
        b.wait_idle()
        paused = b.screen()
        self.assertTrue(b.state()["running"], "paused, not ended")
        self.assertTrue(message_area(paused).strip("0"), "the pause shows where the run stands")
        # Save SVG while paused: the lines of the commands run so far.
        square = [(320, 240), (470, 240), (470, 390), (320, 390), (320, 240)]
        so_far = polylines(self.download("svg", "turtle.svg"))
        self.assertTrue(so_far == [] or (len(so_far) == 1 and so_far[0] == square[:len(so_far[0])]), so_far)
        self.assertTrue(b.js("return TurtlePage.idle()"), "still paused")
        b.click("step")
        b.wait_idle()
        stepped = b.screen()
        self.assertTrue(b.state()["running"])
        self.assertNotEqual(stepped, paused, "one command ran")
        b.click("pause")
        b.wait_idle(timeout=30)
        self.assertFalse(b.state()["running"])
        native = self.native_screens("paused and went on", [("line", line), ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "paused, stepped and gone on")
        self.assertEqual(polylines(self.download("svg", "turtle.svg")), [square])

    # -- Save animation

    def gif_frames(self, data, last_only=False):
        """The GIF's frames as the screen would show them (palette indices
        as hex digits), or only its last."""
        from PIL import Image
        self.assertEqual(data[:6], b"GIF89a")
        path = os.path.join(SCRATCH, "saved.gif")
        with open(path, "wb") as f:
            f.write(data)
        lookup = {c: "%x" % i for i, c in enumerate(PALETTE)}
        frames = []
        with Image.open(path) as gif:
            self.assertEqual(gif.size, (WIDTH, HEIGHT))
            for i in range(gif.n_frames - 1 if last_only else 0, gif.n_frames):
                gif.seek(i)
                frames.append("".join(lookup.get(p, "x") for p in gif.convert("RGB").getdata()))
            self.frame_count = gif.n_frames
        return frames

    def test_save_animation_gives_a_gif_ending_on_the_screen(self):
        b = self.browser
        b.line("repeat 4 forward 60 right 90")
        b.line("right 45 forward 80")
        screen = b.screen()
        last = self.gif_frames(self.download("animation", "turtle.gif", timeout=60), last_only=True)[0]
        self.assertGreater(self.frame_count, 2, "the turtle seen moving")
        self.assertSameScreen(last, screen, "the animation's last frame")
        # The page's own run comes back untouched.
        b.wait_idle()
        b.line("left 90 forward 30")
        native = self.native_screens("after an animation", [("line", "repeat 4 forward 60 right 90"),
                                                            ("line", "right 45 forward 80"),
                                                            ("line", "left 90 forward 30"), ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "a line after Save animation")

    def test_animation_of_a_stopped_line_ends_where_it_stopped(self):
        # A line stopped at speed 2 (during a move or a turn, or between
        # them), help opened and closed, and the lines after it: the run made
        # again stops at the same command and ends on the screen.
        b = self.browser
        self.set_speed(2)
        b.line("forward 50")
        b.type("repeat 1000 forward 30 right 18" + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 20", what="the run")
        b.click("stop")
        b.wait_idle()
        b.line("help")
        b.type("x")
        b.wait_idle()
        b.line("left 90 forward 20")
        screen = b.screen()
        started = time.monotonic()
        last = self.gif_frames(self.download("animation", "turtle.gif", timeout=120), last_only=True)[0]
        self.assertSameScreen(last, screen, "the last frame of a stopped line's animation")
        # Made again only as far as it ran: a second or so of frames, not
        # the thousand turns the line would have made.
        self.assertLess(time.monotonic() - started, 60)

    def test_animation_is_seen_by_nothing_but_the_gif(self):
        b = self.browser
        b.line("forward 50")
        b.line("right 90 forward 20")
        b.line("help")
        b.type("x")
        b.wait_idle()
        before = b.js("""return [TurtlePage.programToShare(), TurtlePage.state.linesRun,
                                 document.getElementById('spoken').textContent,
                                 document.getElementById('status').textContent]""")
        self.download("animation", "turtle.gif", timeout=60)
        b.wait_idle()
        after = b.js("""return [TurtlePage.programToShare(), TurtlePage.state.linesRun,
                                document.getElementById('spoken').textContent,
                                document.getElementById('status').textContent]""")
        self.assertEqual(after, before)

    def test_animation_of_a_large_drawing_shows_progress_and_cancels(self):
        # A drawing of 300,000 long lines would take hours at speed 6: the
        # page answers meanwhile, tells how far it got, and Cancel ends it
        # with the page's own run untouched and its memory small.
        b = self.browser
        for folder in [b.downloads]:
            for old in os.listdir(folder):
                os.remove(os.path.join(folder, old))
        b.line("repeat 150000 forward 300 right 91")
        screen = b.screen()
        b.click("animation")
        b.wait_until("/Making the animation… [0-9]+ %/.test(document.getElementById('message').textContent)",
                     timeout=60, what="the progress")
        self.assertEqual(b.js("return document.getElementById('animation').textContent"), "Cancel animation")
        b.click("animation")
        b.wait_idle(timeout=60)
        self.assertEqual(b.js("return document.getElementById('message').textContent"),
                         "The animation was cancelled.")
        self.assertEqual(b.js("return document.getElementById('animation').textContent"), "Save animation")
        self.assertEqual(os.listdir(b.downloads), [])
        self.assertSameScreen(b.screen(), screen, "the screen after a cancelled animation")
        self.assertLess(b.js("return Module.HEAPU8.length"), 256 << 20)


# The controls a keyboard reaches with Tab on a desktop page, in order.
TAB_ORDER = ["examples", "open", "save", "share", "forget", "speed", "pause", "step", "animation", "svg",
             "editor-content", "editor-scripts", "run", "editor-new", "editor-rename", "editor-delete", "editor-download"]

# Each key the program has no use for, and the browser's own: zoom, reload,
# find, the address bar, print, help, paste.
BROWSER_KEYS = [(Keys.CONTROL, "="), (Keys.CONTROL, "-"), (Keys.CONTROL, "0"), (Keys.CONTROL, "r"), (Keys.F5,),
                (Keys.CONTROL, "f"), (Keys.CONTROL, "l"), (Keys.F6,), (Keys.CONTROL, "p"), (Keys.F1,),
                (Keys.CONTROL, "v")]

# Records whether the page cancelled each key, and then cancels it itself,
# so that the browser neither reloads nor prints during the test.
RECORD_CANCELLED_KEYS_JS = """
window.cancelled = [];
window.addEventListener("keydown", (event) => {
  if (["Control", "Shift", "Alt"].includes(event.key)) return;
  window.cancelled.push([event.key, event.defaultPrevented]);
  event.preventDefault();
});
"""


def relative_luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_on_black(css_colour):
    """The contrast ratio of an rgb() colour against black."""
    rgb = [int(float(v)) for v in css_colour[css_colour.index("(") + 1:css_colour.index(")")].split(",")[:3]]
    return (relative_luminance(rgb) + 0.05) / 0.05


class KeyboardPageTest(PageTestBase):
    """A learner with a keyboard alone reaches every control and leaves the
    screen, and the browser keeps its own shortcuts."""

    def focused(self):
        return self.browser.js("return document.activeElement.id || document.activeElement.tagName")

    def tab(self, shift=False):
        if shift:
            self.browser.press(Keys.SHIFT, Keys.TAB)
        else:
            self.browser.typed(Keys.TAB)

    def test_tab_walks_every_control_and_back_to_the_screen(self):
        b = self.browser
        self.assertEqual(self.focused(), "screen")
        walk, rings = [], {}
        for _ in range(len(TAB_ORDER) + 4):
            self.tab()
            walk.append(self.focused())
            # The editor shows its ring once it has noticed the focus, a
            # moment after it came.
            if walk[-1] == "editor-content":
                b.wait_until("document.querySelector('.cm-editor').classList.contains('cm-focused')",
                             what="the editor to show it has the focus")
            rings[walk[-1]] = b.js("""const style = getComputedStyle(document.activeElement);
                                      return [style.outlineStyle, parseFloat(style.outlineWidth), style.outlineColor];""")
            if walk[-1] == "screen":
                break
        self.assertEqual([step for step in walk if step not in ("BODY", "screen")], TAB_ORDER, walk)
        self.assertEqual(walk[-1], "screen", "Tab comes back to the screen")
        # The focus can be seen on each: a ring at least 2 px wide, at least
        # 3:1 against the black around it.
        for element, (style, width, colour) in rings.items():
            if element == "BODY":
                continue
            with self.subTest(element):
                self.assertEqual(style, "solid")
                self.assertGreaterEqual(width, 2)
                self.assertGreaterEqual(contrast_on_black(colour), 3, colour)
        # Shift+Tab goes back the same way.
        self.tab(shift=True)
        if self.focused() == "BODY":
            self.tab(shift=True)
        self.assertEqual(self.focused(), TAB_ORDER[-1])
        self.tab(shift=True)
        self.assertEqual(self.focused(), TAB_ORDER[-2])

    def test_tab_is_the_programs_while_a_line_is_typed_until_escape(self):
        b = self.browser
        b.type("forward 40")
        b.wait_idle()
        self.tab()
        b.wait_idle()
        self.assertEqual(self.focused(), "screen", "Tab on a typed line stays on the screen")
        self.assertEqual(self.text("input-row"), "forward 40")
        b.typed(Keys.ESCAPE)
        b.wait_idle()
        self.tab()
        self.assertEqual(self.focused(), TAB_ORDER[0], "Escape then Tab leaves the screen")
        # Typed letters on a control still go to the program, at the screen.
        b.typed("right 90" + Keys.ENTER)
        b.wait_idle()
        self.assertEqual(self.focused(), "screen")
        natives = self.native_screens("tab and escape", [("type", "forward 40"), ("press", (), [9]),
                                                         ("press", (), [27]), ("line", "right 90"), ("snap", "end")])
        self.assertSameScreen(b.screen(), natives["end"], "the line after Escape and Tab")

    def test_enter_and_space_work_the_focused_control(self):
        b = self.browser
        b.type("forward 10")
        b.wait_idle()
        # Enter on Share makes the link; the typed line waits.
        b.js("document.getElementById('share').focus()")
        b.typed(Keys.ENTER)
        b.wait_until("!document.getElementById('share-box').hidden", what="the share box")
        # Space on Forget my work asks; Escape keeps the work.
        b.js("document.getElementById('forget').focus()")
        b.typed(" ")
        b.wait_until("document.getElementById('forget-dialog').open", what="the dialog")
        b.typed(Keys.ESCAPE)
        b.wait_until("!document.getElementById('forget-dialog').open", what="the dialog to close")
        b.wait_idle()
        self.assertEqual(b.state()["linesRun"], 0)
        self.assertEqual(self.text("input-row"), "forward 10")
        # The examples menu: Down moves the choice, Enter loads it.
        b.js("document.getElementById('examples').focus()")
        b.typed(Keys.ARROW_DOWN)
        self.assertEqual(b.js("return document.getElementById('examples').value"), "dravik.trt")
        time.sleep(0.2)
        b.wait_idle()
        self.assertEqual(b.state()["linesRun"], 0, "Down only moves the choice")
        b.typed(Keys.ENTER)
        self.wait_lines(1)
        self.assertIn("load dravik.trt", b.js("return TurtlePage.programToShare().lines.join('|')"))
        self.assertEqual(self.focused(), "screen")

    def test_browser_shortcuts_stay_the_browsers(self):
        b = self.browser
        b.js("window.before = true")
        b.js(RECORD_CANCELLED_KEYS_JS)
        for keys in BROWSER_KEYS + [(Keys.CONTROL, "c"), ("x",)]:
            b.press(*keys)
        cancelled = dict((key.lower(), done) for key, done in b.js("return window.cancelled"))
        self.assertTrue(b.js("return window.before === true"), "the page was not reloaded")
        for key, done in cancelled.items():
            with self.subTest(key):
                self.assertEqual(done, key in ("c", "x"), "cancelled by the page" if done else "left to the browser")
        self.assertEqual(len(cancelled), len(BROWSER_KEYS) + 2, cancelled)



# Counts the page's writes of each key to storage, from before its first
# script runs.
COUNT_STORAGE_WRITES_JS = """
window.storageWrites = {};
const setItem = Storage.prototype.setItem;
Storage.prototype.setItem = function (key, value) {
  window.storageWrites[key] = (window.storageWrites[key] || 0) + 1;
  return setItem.call(this, key, value);
};
"""

SQUARE = "repeat 4 forward 60 right 90\n"
TRIANGLE = "repeat 3 forward 80 right 120\n"


# The controls shown on the page that lie (partly) out of the window's view.
CONTROLS_OUT_OF_VIEW_JS = """return [...document.querySelectorAll('button, select, input, canvas')]
    .filter(e => e.offsetHeight > 0 && getComputedStyle(e).visibility !== 'hidden' && e.id !== 'keys')
    .filter(e => { const r = e.getBoundingClientRect();
                   return r.top < 0 || r.bottom > innerHeight || r.right > innerWidth; })
    .map(e => e.id)"""


class KeptWordPageTest(PageTestBase):
    """Two tabs, links pasted into an open tab, long links, lines running at
    a reload, embeds, and the page's smaller promises."""

    def kept_scripts(self, browser=None):
        return json.loads((browser or self.browser).js("return localStorage.getItem('turtle.scripts') || '{}'"))

    def kept_history(self, browser=None):
        return ((browser or self.browser).js("return localStorage.getItem('turtle.history') || ''")).split("\n")[:-1]

    def wait_dropped(self, count, browser=None):
        self.wait_lines(count, browser)

    # -- two tabs

    def test_two_tabs_keep_each_others_work(self):
        b = self.browser
        first = b.driver.current_window_handle
        b.driver.switch_to.new_window("tab")
        second = b.driver.current_window_handle
        b.open(self.server.url)
        b.driver.switch_to.window(first)
        b.canvas = b.driver.find_element("id", "screen")
        for line in ("forward 10", "right 90", "forward 20"):
            b.line(line)
        self.drop_script("one.trt", SQUARE)
        self.wait_lines(4)
        b.driver.switch_to.window(second)
        b.canvas = b.driver.find_element("id", "screen")
        for line in ("left 45", "forward 30"):
            b.line(line)
        self.drop_script("two.trt", TRIANGLE)
        self.wait_lines(3)
        self.assertEqual(sorted(self.kept_scripts()), ["one.trt", "two.trt"])
        history = self.kept_history()
        for line in ("forward 10", "right 90", "forward 20", "load one.trt", "left 45", "forward 30", "load two.trt"):
            self.assertIn(line, history)
        # The first tab's script loads in the second.
        b.line("load one.trt")
        self.assertNotIn("File not found", self.text("spoken"))
        # Forget my work in the first tab holds when the second types on.
        b.driver.switch_to.window(first)
        b.js("window.before = true")
        self.forget_work()
        b.wait_until("window.before === undefined && typeof TurtlePage !== 'undefined'", what="the page afresh")
        b.wait_idle()
        b.driver.switch_to.window(second)
        b.line("right 10")
        self.drop_script("three.trt", SQUARE)
        self.wait_lines(6)
        self.assertEqual(self.kept_history(), ["right 10", "load three.trt"])
        self.assertEqual(list(self.kept_scripts()), ["three.trt"])
        b.driver.close()
        b.driver.switch_to.window(first)
        b.canvas = b.driver.find_element("id", "screen")

    # -- links

    def test_a_links_script_never_replaces_a_kept_one(self):
        b = self.browser
        self.drop_script("mine.trt", SQUARE)
        self.wait_lines(1)
        b.open(self.server.url + "#program=" + link_code({"lines": ["load mine.trt"],
                                                          "scripts": {"mine.trt": TRIANGLE}}))
        self.drop_script("other.trt", SQUARE)
        self.wait_lines(2)
        self.assertEqual(self.kept_scripts(), {"mine.trt": SQUARE, "other.trt": SQUARE})
        b.open(self.server.url)
        b.line("load mine.trt")
        self.write_native_script("mine.trt", SQUARE)
        native = self.native_screens("kept mine", [("line", "load mine.trt"), ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "the learner's own script after a link's")

    def test_a_link_pasted_into_the_open_tab_opens(self):
        b = self.browser
        b.line("forward 30")
        b.js("location.hash = arguments[0]", "#program=" + link_code({"lines": ["right 90", "forward 70"]}))
        b.wait_until("typeof TurtlePage !== 'undefined' && TurtlePage.state.linesRun >= 2 && TurtlePage.idle()",
                     what="the pasted link's lines")
        native = self.native_screens("pasted link", [("line", "right 90"), ("line", "forward 70"), ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "the pasted link's picture")

    def test_a_long_link_keeps_the_history_once(self):
        # The link's lines are kept together once they have all run: after
        # the lines kept before, the last 1,000 in all; Up recalls the last.
        b = self.browser
        b.line("forward 1")
        b.line("right 2")
        for count in (999, 2000):
            with self.subTest(lines=count):
                lines = ["forward %d right %d" % (i % 50, count % 7) for i in range(count)]
                before = self.kept_history()
                added = b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                                 {"source": COUNT_STORAGE_WRITES_JS})
                try:
                    b.open(self.server.url + "#program=" + link_code({"lines": lines}), timeout=120)
                    self.assertEqual(b.state()["linesRun"], len(lines))
                    self.assertLessEqual(b.js("return window.storageWrites['turtle.history'] || 0"), 1)
                    self.assertEqual(self.kept_history(), (before + lines)[-1000:])
                finally:
                    b.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", added)
                b.press(Keys.ARROW_UP)
                b.wait_idle()
                self.assertEqual(self.text("input-row"), lines[-1])

    def test_a_line_running_at_a_reload_is_kept(self):
        b = self.browser
        b.line("forward 5")
        b.type(BREAK_LINE + Keys.ENTER)
        b.wait_until("TurtlePage.state.running", what="the run")
        self.assertEqual(self.kept_history()[-1], BREAK_LINE)
        b.open(self.server.url)
        b.press(Keys.ARROW_UP)
        b.wait_idle()
        self.assertEqual(self.text("input-row"), BREAK_LINE)

    # -- embeds

    def open_without_waiting(self, url, browser=None):
        browser = browser or self.browser
        browser.driver.get("about:blank")
        browser.driver.get(url)
        browser.wait_until("typeof TurtlePage !== 'undefined'", what="the page's script")

    def test_an_endless_embed_stops_when_hidden_or_asked(self):
        b = self.browser
        url = self.server.url + "#program=" + link_code({"lines": [BREAK_LINE]}) + "&view"
        for how in ("the Stop button", "hidden"):
            with self.subTest(how):
                self.open_without_waiting(url)
                b.wait_until("TurtlePage.state.running && !document.getElementById('view-stop').hidden",
                             what="the run and its Stop")
                if how == "hidden":
                    b.js("""Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
                            document.dispatchEvent(new Event('visibilitychange'));""")
                else:
                    b.click("view-stop")
                b.wait_until("!TurtlePage.state.running && TurtlePage.idle()", timeout=10, what="the run to stop")
                self.assertTrue(b.js("return document.getElementById('view-stop').hidden"))
                self.assertGreater(int(b.state()["stoppedAfter"]), 0)

    def test_a_broken_link_in_an_embed_shows_no_scroll_bars(self):
        b = self.browser
        b.emulate(640, 480, 1)
        self.addCleanup(b.stop_emulating)
        b.open(self.server.url + "#program=broken!&view")
        self.assertEqual(self.text("message"), "This link could not be read")
        sizes = b.js("""const e = document.documentElement, r = TurtlePage.canvas.getBoundingClientRect();
                        return [e.scrollWidth, e.scrollHeight, innerWidth, innerHeight, r.bottom];""")
        self.assertLessEqual(sizes[0], sizes[2], sizes)
        self.assertLessEqual(sizes[1], sizes[3], sizes)
        self.assertLessEqual(sizes[4], sizes[3] + 0.5, "the whole screen in view")

    def test_an_embed_keeps_no_speed(self):
        b = self.browser
        b.js("localStorage.clear()")
        b.open(self.server.url + "#program=" + link_code({"lines": ["forward 10"]}) + "&view")
        self.assertIsNone(b.js("return localStorage.getItem('turtle.speed')"))

    # -- every control in view

    def test_every_control_in_view_without_scrolling(self):
        b = self.browser
        for width, height in ((1280, 800), (1920, 1080), (1536, 730)):
            for shared in (False, True):
                with self.subTest(size=(width, height), shared=shared):
                    b.emulate(width, height, 1)
                    b.open(self.server.url)
                    if shared:
                        b.click("share")
                        b.wait_until("!document.getElementById('share-box').hidden", what="the share box")
                    outside = b.js(CONTROLS_OUT_OF_VIEW_JS)
                    self.assertEqual(outside, [])
        b.stop_emulating()

    # -- phones

    def test_phone_text_is_readable_and_sideways_uses_the_room(self):
        b = self.browser
        self.addCleanup(b.stop_emulating)
        for name, size, shown in (("upright", (390, 844), True), ("sideways", (844, 390), True),
                                  ("desktop", (1280, 800), False)):
            with self.subTest(name):
                b.emulate(size[0], size[1], 1 if name == "desktop" else 3, mobile=name != "desktop")
                b.open(self.server.url)
                b.line("forward 50 jump 10")
                b.type("right 9")
                b.wait_idle()
                canvas, mirror, font = b.js("""
                    const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                                          return [r.left, r.top, r.right, r.bottom]; };
                    return [box('canvas'), document.getElementById('mirror').hidden ? null : box('mirror'),
                            parseFloat(getComputedStyle(document.getElementById('mirror')).fontSize)];""")
                if not shown:
                    self.assertIsNone(mirror)
                    continue
                self.assertLess((canvas[3] - canvas[1]) / 60, 8, "the screen's text is small")
                self.assertIsNotNone(mirror, "the readable rows are shown")
                self.assertGreaterEqual(font, 12)
                self.assertEqual(self.text("mirror-input"), ">>right 9_")
                self.assertIn('Unknown command "jump"', self.text("mirror-report"))
                self.assertEqual(self.text("mirror-status"), "X 370, Y 240, heading 0")
                if name == "upright":
                    self.assertGreaterEqual(mirror[1], canvas[3] - 0.5, "under the screen")
                else:
                    self.assertGreaterEqual(mirror[0], canvas[2] - 0.5, "beside the screen")
                    self.assertGreaterEqual(canvas[3] - canvas[1], size[1] - 40, "the screen takes the height")
                    self.assertLessEqual(mirror[2], size[0] + 0.5)
                # The report goes when a line runs without one.
                b.line("")
                self.assertEqual(self.text("mirror-report"), "")

    # -- smaller promises

    def test_paste_types_the_text(self):
        b = self.browser
        b.js("""const data = new DataTransfer();
                data.setData('text/plain', arguments[0]);
                TurtlePage.canvas.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true}));""",
             "forward 30\nright 90 forward 20")
        b.wait_idle()
        native = self.native_screens("paste", [("line", "forward 30"), ("type", "right 90 forward 20"),
                                               ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "the pasted text")

    def test_forget_asks_in_a_step_of_its_own(self):
        b = self.browser
        b.line("forward 20")
        # A quick double tap on the button answers nothing.
        b.press_twice = ActionBuilder(b.driver)
        x, y = b.js("""const r = document.getElementById('forget').getBoundingClientRect();
                       return [r.left + r.width / 2, r.top + r.height / 2];""")
        action = ActionBuilder(b.driver)
        action.pointer_action.move_to_location(int(x), int(y)).click().click()
        action.perform()
        time.sleep(0.3)
        self.assertTrue(b.js("return document.getElementById('forget-dialog').open"))
        self.assertIn("forward 20", self.kept_history())
        b.click("forget-no")
        self.assertFalse(b.js("return document.getElementById('forget-dialog').open"))
        self.assertEqual(b.js("return document.activeElement.id"), "screen")
        self.assertIn("forward 20", self.kept_history())

    def test_an_opened_script_leaves_the_examples_as_they_are(self):
        b = self.browser
        self.drop_script("wheel.trt", SQUARE)
        self.wait_lines(1)
        self.assertIn("my_wheel.trt", self.text("message"))
        self.assertEqual(list(self.kept_scripts()), ["my_wheel.trt"])
        self.fresh_page()
        Select(b.driver.find_element("id", "examples")).select_by_value("wheel.trt")
        self.wait_lines(1)
        picture = os.path.join(SCRATCH, "render-wheel-menu.png")
        subprocess.run([RENDER, os.path.join(self.folder, "wheel.trt"), "-o", picture],
                       cwd=SCRATCH, stdin=subprocess.DEVNULL, check=True, timeout=120)
        self.assertSameScreen(b.screen(), png_to_indices(picture), "the menu's wheel.trt")

    def test_success_is_told_apart_and_goes(self):
        b = self.browser
        b.line("forward 20")
        b.click("share")
        b.wait_until("document.getElementById('message').textContent.includes('link')", what="the message")
        colour = b.js("return getComputedStyle(document.getElementById('message')).color")
        self.assertNotEqual(colour, "rgb(255, 85, 85)", "not in the red of errors")
        b.wait_until("document.getElementById('message').textContent === ''", timeout=10, what="the message to go")

    def test_an_example_chosen_during_help_gives_a_hint(self):
        b = self.browser
        b.line("help")
        Select(b.driver.find_element("id", "examples")).select_by_value("star.trt")
        self.assertIn("Press a key", self.text("message"))
        self.assertIn("star.trt", self.text("message"))

    def test_save_svg_of_an_empty_drawing_says_so(self):
        b = self.browser
        b.line("forward 50")
        b.line("clear")
        b.click("svg")
        b.wait_until("document.getElementById('message').textContent !== ''", what="the message")
        self.assertIn("empty", self.text("message"))

    def test_large_or_binary_files_are_refused(self):
        b = self.browser
        for name, text, why in (("big.trt", "forward 1\n" * 30000, "larger"),
                                ("picture.trt", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "not a text file")):
            with self.subTest(name):
                self.drop_script(name, text)
                b.wait_until("document.getElementById('message').textContent !== ''", what="the notice")
                self.assertIn(why, self.text("message"))
                b.wait_idle()
                self.assertEqual(b.state()["linesRun"], 0)
                self.assertEqual(self.kept_scripts(), {})

    def test_the_screens_textbox_has_the_input_row_as_its_value(self):
        b = self.browser
        b.type("forward 12")
        b.wait_idle()
        node = b.driver.execute_cdp_cmd("DOM.getDocument", {})
        found = b.driver.execute_cdp_cmd("DOM.querySelector", {"nodeId": node["root"]["nodeId"], "selector": "#screen"})
        tree = b.driver.execute_cdp_cmd("Accessibility.getPartialAXTree", {"nodeId": found["nodeId"],
                                                                           "fetchRelatives": False})
        screen = tree["nodes"][0]
        self.assertEqual(screen["role"]["value"], "textbox")
        self.assertEqual(screen.get("value", {}).get("value"), "forward 12")


class FirefoxSmokeTest(PageTestBase):
    """The page in headless Firefox ESR, driven over Marionette: a link's
    lines and a typed line draw what the native program draws."""

    def setUp(self):
        if not os.path.exists(marionette.FIREFOX):
            self.skipTest("firefox-esr is not installed")

    def test_firefox_replays_a_link_and_takes_typed_lines(self):
        firefox = marionette.Firefox(os.path.join(SCRATCH, "firefox"))
        self.addCleanup(firefox.close)
        lines = ["repeat 4 forward 60 right 90", "right 45"]
        firefox.open(self.server.url + "#program=" + link_code({"lines": lines}))
        firefox.wait_idle()
        firefox.type("screen", "forward 80" + Keys.ENTER)
        firefox.wait_idle()
        self.assertEqual(firefox.js("return document.activeElement.id"), "screen")
        screen = firefox.js(READ_SCREEN_JS, PALETTE)
        native = self.native_screens("firefox", [("line", lines[0]), ("line", lines[1]), ("line", "forward 80"),
                                                 ("snap", "end")])
        self.assertSameScreen(screen, native["end"], "Firefox, a link and a typed line")


# The editor's view, read in the page.
EDITOR_MARK_JS = "return TurtlePage.editor.marked()"
EDITOR_SCRIPTS_JS = """return [...TurtlePage.editorScripts].map(([name, e]) => [name, e.bytes, e.kept || e.keepOnEdit])
                                                   .sort((a, b) => a[0] < b[0] ? -1 : 1)"""


class EditorPageTest(PageTestBase):
    """The editor beside the screen: Run, the marks of a report and a step,
    the scripts kept, share links, phones, the keyboard alone, bad input."""

    def editor_text(self, browser=None):
        return (browser or self.browser).js("return TurtlePage.editor.text()")

    def set_editor_text(self, text, browser=None):
        """The whole text replaced, as a paste would (for long texts)."""
        (browser or self.browser).js("""const view = TurtlePage.editor.view;
            view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: arguments[0]}});""", text)

    def type_in_editor(self, text):
        """Keys typed in the editor, as a person would: the text ends each
        line with Enter, so each newline is typed as Enter."""
        b = self.browser
        b.js("TurtlePage.editor.focus()")
        b.typed(text.replace("\n", Keys.ENTER))

    def run_editor(self, browser=None):
        b = browser or self.browser
        runs = b.state()["linesRun"]
        b.click("run")
        b.wait_until("TurtlePage.state.linesRun > %d && TurtlePage.idle()" % runs, what="the editor's run")

    def render_png(self, name, text):
        path = os.path.join(SCRATCH, name + ".trt")
        with open(path, "w") as f:
            f.write(text)
        picture = os.path.join(SCRATCH, name + ".png")
        subprocess.run([RENDER, path, "-o", picture], cwd=SCRATCH, stdin=subprocess.DEVNULL, check=True, timeout=120)
        return png_to_indices(picture)

    def spoken(self):
        return self.browser.js("return document.getElementById('spoken').textContent")

    def test_program_written_in_the_editor_runs_as_turtle_render_draws_it(self):
        # Typed key by key into the editor and run with the button (and
        # Ctrl+Enter); a line half typed at the prompt comes back after the run.
        b = self.browser
        program = ("macro sq = repeat 4 forward 40 right 90\n"
                   "repeat 9 sq right 40\n"
                   "up forward 100 down\n"
                   "repeat 36 forward 10 right 10\n")
        for how in ("Run button", "Ctrl+Enter"):
            with self.subTest(how):
                self.fresh_page()
                b.type("forw")
                b.wait_idle()
                self.type_in_editor(program)
                self.assertEqual(self.editor_text(), program)
                if how == "Run button":
                    self.run_editor()
                else:
                    runs = b.state()["linesRun"]
                    b.press(Keys.CONTROL, Keys.ENTER)
                    b.wait_until("TurtlePage.state.linesRun > %d && TurtlePage.idle()" % runs, what="the run")
                self.assertEqual(b.js("return document.getElementById('input-row').textContent"), "forw")
                b.canvas.click()
                for _ in range(4):
                    b.press(Keys.BACKSPACE)
                b.wait_idle()
                self.assertSameScreen(b.screen(), self.render_png("editor-program", program), "run from the editor, " + how)

    def test_run_while_a_line_runs_stops_it_first(self):
        b = self.browser
        b.type(BREAK_LINE + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 3", what="the long run")
        self.set_editor_text("forward 50 jump\n")
        b.click("run")
        b.wait_until("TurtlePage.state.linesRun >= 2 && TurtlePage.idle()", what="the editor's run")
        self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "error", "line": 1, "text": "jump"})

    def test_a_failing_line_is_marked_and_read_out(self):
        # (lines typed at the prompt first, the script, the line marked and its command)
        long_script = "forward 1\n" * 299 + "right 5 wobble 3\n" + "forward 1\n" * 100
        cases = [
            ([], "forward 10\nright 90\nforward 20 jump 5 right 10\nforward 5\n", 3, "jump"),
            (["forward 5", "left 30 forward 5"], "repeat 3 forward 10 bogus\n", 1, "bogus"),
            (["help"], "forward 10\nright 1\nmacro z = left 1\nz z zz\n", 4, "zz"),
            ([], long_script, 300, "wobble"),
        ]
        b = self.browser
        for prior, script, line, command in cases:
            with self.subTest(line=line, command=command):
                self.fresh_page()
                for typed in prior:
                    b.line(typed)
                    if typed == "help":
                        b.type("x")
                        b.wait_idle()
                self.set_editor_text(script)
                self.run_editor()
                self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "error", "line": line, "text": command})
                self.assertIn("line %d: Unknown command" % line, self.spoken())
                # Scrolled to it: the marked command is in the editor's view.
                inside = b.js("""const mark = document.querySelector('.cm-turtle-error-command');
                    const box = TurtlePage.editor.view.scrollDOM.getBoundingClientRect();
                    const r = mark.getBoundingClientRect();
                    return r.top >= box.top && r.bottom <= box.bottom;""")
                self.assertTrue(inside, "the marked command is in view")
                # An edit takes the mark away.
                b.js("TurtlePage.editor.view.dispatch({changes: {from: 0, insert: ' '}})")
                self.assertIsNone(b.js(EDITOR_MARK_JS))

    def test_a_stepped_command_is_marked(self):
        # F10 in the editor runs the script paused before its first command;
        # each F10 (or the Step button) goes one command on.
        b = self.browser
        script = "forward 40 right 90\nmacro t = left 45\nrepeat 2 forward 10\nt\n"
        expected = [(1, "forward 40"), (1, "right 90"), (2, "macro"), (3, "repeat 2"), (3, "forward 10"),
                    (3, "forward 10"), (4, "t"), (4, "")]
        for how in ("F10", "Step button"):
            with self.subTest(how):
                self.fresh_page()
                self.set_editor_text(script)
                b.js("TurtlePage.editor.focus()")
                seen = []
                for i in range(len(expected) + 1):
                    if how == "F10" or i == 0:
                        b.press(Keys.F10)
                    else:
                        b.click("step")
                        b.js("TurtlePage.editor.focus()")
                    b.wait_idle()
                    mark = b.js(EDITOR_MARK_JS)
                    seen.append((mark["line"], mark["text"]) if mark else None)
                self.assertEqual(seen, expected + [None])
                self.assertFalse(b.state()["running"])
                self.assertSameScreen(b.screen(), self.render_png("stepped", script), "stepped to the end, " + how)

    def answer_prompt(self, text):
        alert = self.browser.driver.switch_to.alert
        alert.send_keys(text)
        alert.accept()

    def test_scripts_are_kept_across_a_reload_and_forgotten(self):
        b = self.browser
        self.type_in_editor("forward 10\n")
        b.click("editor-new")
        self.answer_prompt("second one")
        self.type_in_editor("right 90 forward 20\n")
        b.click("editor-new")
        self.answer_prompt("../third/")   # a name with / and .. becomes a name load can take
        self.assertIn("third.trt", self.text_of("message"))
        self.type_in_editor("left 5\n")
        b.click("editor-rename")
        self.answer_prompt("fourth")
        b.js("window.dispatchEvent(new Event('pagehide'))")
        scripts = [["drawing.trt", "forward 10\n", True], ["fourth.trt", "left 5\n", True],
                   ["second_one.trt", "right 90 forward 20\n", True]]
        self.assertEqual(b.js(EDITOR_SCRIPTS_JS), scripts)
        b.open(self.server.url)
        self.assertEqual(b.js(EDITOR_SCRIPTS_JS), scripts)
        self.assertEqual(b.js("return TurtlePage.editor.name"), "fourth.trt", "the script shown last")
        self.assertEqual(self.editor_text(), "left 5\n")
        # The kept scripts load at the prompt too.
        b.line("load second_one.trt")
        self.assertSameScreen(b.screen(), self.render_png("second", "right 90 forward 20\n"), "a kept script loaded")
        # Delete, then Forget my work.
        b.driver.execute_script("window.confirm = () => true")
        b.click("editor-delete")
        self.assertEqual([s[0] for s in b.js(EDITOR_SCRIPTS_JS)], ["drawing.trt", "second_one.trt"])
        b.click("forget")
        b.wait_until("document.getElementById('forget-dialog').open", what="the dialog")
        time.sleep(0.6)
        b.click("forget-yes")
        b.wait_until("localStorage.getItem('turtle.scripts') === null", what="the work forgotten")
        b.open(self.server.url)
        self.assertEqual(self.editor_text(), "")
        self.assertEqual(b.js(EDITOR_SCRIPTS_JS), [["drawing.trt", "", True]])

    def text_of(self, element_id):
        return self.browser.js("return document.getElementById(arguments[0]).textContent", element_id)

    def test_a_share_link_opens_its_scripts_in_the_editor(self):
        b = self.browser
        star = "repeat 5 forward 80 right 144\n"
        url = self.server.url + "#program=" + link_code({"lines": ["load star5.trt"], "scripts": {"star5.trt": star}})
        b.open(url)
        self.assertEqual(b.js("return TurtlePage.editor.name"), "star5.trt")
        self.assertEqual(self.editor_text(), star)
        self.assertIn("star5.trt (not kept)", self.text_of("editor-scripts"))
        self.assertFalse(b.js("return document.getElementById('editor-keep').hidden"))
        # Not kept unless saved: a reload shows the learner's own scripts only.
        b.open(self.server.url)
        self.assertEqual([s[0] for s in b.js(EDITOR_SCRIPTS_JS)], ["drawing.trt"])
        # A kept script of that name stays; the link's copy gets a new name when kept.
        b.click("editor-rename")
        self.answer_prompt("star5")
        self.set_editor_text("forward 1\n")
        b.js("window.dispatchEvent(new Event('pagehide'))")
        b.open(url)
        self.assertSameScreen(b.screen(), self.render_png("star5", star), "the link's program replayed")
        self.assertEqual(b.js("return TurtlePage.editor.name"), "star5_2.trt")
        self.assertEqual(self.editor_text(), star)
        b.click("editor-keep")
        b.open(self.server.url)
        self.assertEqual(b.js(EDITOR_SCRIPTS_JS), [["star5.trt", "forward 1\n", True], ["star5_2.trt", star, True]])

    def test_animation_and_link_draw_each_run_with_the_text_it_ran(self):
        # A script run, changed and run again, then stepped and changed while
        # its run waits: the animation and the link draw each run with the
        # text it ran, not with the editor's newer text.
        b = self.browser
        for text in ("repeat 4 forward 60 right 90\n", "right 45 forward 80\n"):
            self.set_editor_text(text)
            self.run_editor()
        self.set_editor_text("repeat 3 forward 40 left 120\n")
        b.js("TurtlePage.editor.focus()")
        b.press(Keys.F10)
        b.wait_idle()
        self.assertTrue(b.state()["running"], "paused before its first command")
        changed = "left 90 forward 100\n"
        self.set_editor_text(changed)
        b.wait_until("TurtlePage.editorScripts.get(TurtlePage.editor.name).bytes === arguments[0]".replace(
            "arguments[0]", json.dumps(changed)), what="the changed text saved")
        b.click("pause")
        b.wait_idle()
        self.assertFalse(b.state()["running"])
        screen = b.screen()
        url = self.shared_url()
        gif = WatchingPageTest.download(self, "animation", "turtle.gif", timeout=60)
        last = WatchingPageTest.gif_frames(self, gif, last_only=True)[0]
        self.assertSameScreen(last, screen, "the animation's last frame")
        other = self.second_browser("ran-text")
        other.open(url)
        self.assertSameScreen(other.screen(), screen, "the link's screen")

    def shared_url(self):
        return LearnerPageTest.shared_url(self)

    def test_phone_sizes_show_readable_editor_text_and_nothing_cut(self):
        b = self.browser
        script = "".join("forward %d right 30\n" % (i + 10) for i in range(40))
        for name, (width, height) in (("phone-upright", (390, 844)), ("phone-landscape", (844, 390)),
                                      ("phone-narrow", (360, 740)), ("phone-small", (360, 640)),
                                      ("phone-large", (430, 932))):
            with self.subTest(name):
                b.emulate(width, height, 3, mobile=True)
                b.open(self.server.url)
                self.set_editor_text(script)
                self.run_editor()
                font = b.js("return parseFloat(getComputedStyle(TurtlePage.editor.view.contentDOM).fontSize)")
                self.assertGreaterEqual(font, 16, "no zoom on focus, readable")
                self.assertLessEqual(b.js("return document.documentElement.scrollWidth"),
                                     b.js("return document.documentElement.clientWidth"), "nothing wider than the phone")
                self.assertGreater(b.js("return document.getElementById('run').offsetWidth"), 0, "Run shown")
                boxes = b.js("""return [...document.querySelectorAll('#editor-tools > *, #editor, #screen')]
                                  .filter(e => e.offsetWidth > 0)
                                  .map(e => { const r = e.getBoundingClientRect(); return [e.id, r.left, r.right, r.top, r.bottom]; })""")
                for box in boxes:
                    self.assertGreaterEqual(box[1], 0, box)
                    self.assertLessEqual(box[2], width + 0.5, box)
                screen = [box for box in boxes if box[0] == "screen"][0]
                editor = [box for box in boxes if box[0] == "editor"][0]
                self.assertLessEqual(screen[4], editor[3] + 0.5, "the drawing above the editor")
                if name in ("phone-upright", "phone-landscape"):
                    b.js("window.scrollTo(0, 0)")
                    b.driver.save_screenshot(os.path.join(SHOTS, "editor-%s.png" % name))
        # The keyboard open: the room left above it is low, the caret at the
        # script's end; Run is still in view.
        for width, height in ((390, 400), (360, 380), (844, 200)):
            with self.subTest(keyboard=(width, height)):
                b.emulate(width, height, 3, mobile=True)
                b.open(self.server.url)
                self.set_editor_text(script)
                b.js("""const view = TurtlePage.editor.view;
                        view.focus();
                        view.dispatch({selection: {anchor: view.state.doc.length}, scrollIntoView: true});""")
                b.js("document.querySelector('.cm-activeLine').scrollIntoView({block: 'nearest'})")
                run = b.js("const r = document.getElementById('run').getBoundingClientRect(); return [r.top, r.bottom];")
                self.assertGreaterEqual(run[0], 0, "Run in view with the keyboard open")
                self.assertLessEqual(run[1], height)
        b.stop_emulating()
        b.emulate(1280, 800, 1)
        b.open(self.server.url)
        self.set_editor_text(script)
        self.run_editor()
        b.driver.save_screenshot(os.path.join(SHOTS, "editor-desktop.png"))
        beside = b.js("""const s = document.getElementById('screen').getBoundingClientRect();
                         const e = document.getElementById('editor').getBoundingClientRect();
                         return [s.right <= e.left, s.width, s.height, document.body.classList.contains('editor-beside'),
                                 e.height, s.top, e.top]""")
        self.assertTrue(beside[0] and beside[3], beside)
        self.assertGreaterEqual(beside[1], 640, "the screen keeps its 640 pixels beside the editor")
        self.assertAlmostEqual(beside[4], beside[2], delta=1, msg="the editor as high as the screen, however long its text")
        self.assertAlmostEqual(beside[5], beside[6], delta=1, msg="side by side")
        b.stop_emulating()

    def focused(self):
        return self.browser.js("return document.activeElement.id || document.activeElement.tagName")

    def test_keyboard_alone(self):
        # Tab from the screen reaches the editor after the page's buttons;
        # Ctrl+Enter runs; Tab (or Escape then Tab) leaves the editor, and
        # Tab comes round to the screen, where the prompt works as before.
        b = self.browser
        self.assertEqual(self.focused(), "screen")
        for _ in range(len(TAB_ORDER)):
            b.typed(Keys.TAB)
            if self.focused() == "editor-content":
                break
        self.assertEqual(self.focused(), "editor-content")
        label = b.js("return document.activeElement.getAttribute('aria-label')")
        self.assertIn("drawing.trt", label)
        b.typed("forward 30 right 90" + Keys.ENTER + "forward 30" + Keys.ENTER)
        runs = b.state()["linesRun"]
        b.press(Keys.CONTROL, Keys.ENTER)
        b.wait_until("TurtlePage.state.linesRun > %d && TurtlePage.idle()" % runs, what="the run")
        self.assertEqual(self.focused(), "editor-content", "Run leaves the keys in the editor")
        b.typed(Keys.ESCAPE + Keys.TAB)
        self.assertEqual(self.focused(), "editor-scripts", "Escape then Tab leaves the editor")
        b.press(Keys.SHIFT, Keys.TAB)
        self.assertEqual(self.focused(), "editor-content")
        b.typed(Keys.TAB)
        self.assertEqual(self.focused(), "editor-scripts", "Tab leaves the editor")
        for _ in range(10):
            b.typed(Keys.TAB)
            if self.focused() == "screen":
                break
        self.assertEqual(self.focused(), "screen")
        b.typed("left 90 forward 10" + Keys.ENTER)
        b.wait_idle()
        self.assertEqual(self.editor_text(), "forward 30 right 90\nforward 30\n")
        self.write_native_script("drawing.trt", "forward 30 right 90\nforward 30\n")
        native = self.native_screens("keyboard alone", [("line", "load drawing.trt"), ("line", "left 90 forward 10"),
                                                        ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "keyboard alone")

    def write_native_script(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def test_bad_input_is_told_and_nothing_is_lost(self):
        b = self.browser
        # A megabyte pasted: the editor holds it and runs it.
        big = "forward 1 right 1\n" * ((1 << 20) // 18 + 1)
        b.js("""const transfer = new DataTransfer();
                transfer.setData('text/plain', arguments[0]);
                TurtlePage.editor.view.focus();
                TurtlePage.editor.view.contentDOM.dispatchEvent(new ClipboardEvent('paste', {clipboardData: transfer, bubbles: true, cancelable: true}));""",
             big)
        self.assertEqual(len(self.editor_text()), len(big))
        b.js("window.dispatchEvent(new Event('pagehide'))")
        stored = b.js("return JSON.parse(localStorage.getItem('turtle.scripts'))['drawing.trt'].length")
        self.assertEqual(stored, len(big))
        # Every byte a file can hold comes back byte for byte in a download.
        data = bytes(b for b in range(256) if b in (9, 10, 13, 26) or b >= 32)
        data = data.replace(b"\x1a", b"") + b"\x1a"
        self.browser.js("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], "bytes.trt", {type: "text/plain"}));
            document.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true}));""", list(data))
        b.wait_until("TurtlePage.editor.name === 'bytes.trt'", what="the dropped file in the editor")
        b.wait_idle()
        for old in os.listdir(b.downloads):
            os.remove(os.path.join(b.downloads, old))
        b.click("editor-download")
        path = os.path.join(b.downloads, "bytes.trt")
        deadline = time.monotonic() + 10
        while not (os.path.exists(path) and os.path.getsize(path) == len(data)) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)
        # Storage full: told, and the text stays; kept once there is room again.
        b.js("""window.realSetItem = Storage.prototype.setItem;
                Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };""")
        self.set_editor_text("forward 77\n")
        b.js("window.dispatchEvent(new Event('pagehide'))")
        self.assertIn("could not be kept", self.text_of("message"))
        self.assertEqual(self.editor_text(), "forward 77\n")
        b.js("Storage.prototype.setItem = window.realSetItem")
        self.set_editor_text("forward 78\n")
        b.js("window.dispatchEvent(new Event('pagehide'))")
        self.assertEqual(b.js("return JSON.parse(localStorage.getItem('turtle.scripts'))['bytes.trt']"), "forward 78\n")
        # Another tab saved the same script meanwhile: its text stays, this
        # tab's is kept beside it under a new name.
        b.js("""const view = TurtlePage.editor.view;
                view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: 'left 1\\n'}});
                const kept = JSON.parse(localStorage.getItem('turtle.scripts'));
                kept['bytes.trt'] = 'right 2\\n';
                localStorage.setItem('turtle.scripts', JSON.stringify(kept));
                window.dispatchEvent(new Event('pagehide'));""")
        kept = b.js("return JSON.parse(localStorage.getItem('turtle.scripts'))")
        self.assertEqual((kept["bytes.trt"], kept["bytes_2.trt"]), ("right 2\n", "left 1\n"))
        self.assertEqual(b.js("return TurtlePage.editor.name"), "bytes_2.trt")
        self.assertIn("changed in another tab", self.text_of("message"))

    def test_two_tabs_see_each_others_scripts(self):
        b = self.browser
        first = b.driver.current_window_handle
        self.set_editor_text("forward 5\n")
        b.js("window.dispatchEvent(new Event('pagehide'))")
        b.driver.switch_to.new_window("tab")
        b.open(self.server.url)
        self.assertEqual(self.editor_text(), "forward 5\n")
        self.set_editor_text("forward 6\n")
        b.js("window.dispatchEvent(new Event('pagehide'))")
        second = b.driver.current_window_handle
        b.driver.switch_to.window(first)
        b.wait_until("TurtlePage.editor.text() === 'forward 6\\n'", what="the other tab's text")
        b.driver.switch_to.window(second)
        b.driver.close()
        b.driver.switch_to.window(first)
        b.canvas = b.driver.find_element("id", "screen")

    def test_keys_in_a_long_script_show_quickly(self):
        # Each key typed in a 1,000-line script, from the key to the frame
        # that shows it (reported; the machine is shared, so not a limit).
        b = self.browser
        self.set_editor_text("".join("repeat %d forward %d right 91\n" % (i % 7 + 1, i % 50 + 5) for i in range(1000)))
        b.js("""const view = TurtlePage.editor.view;
                view.focus();
                view.dispatch({selection: {anchor: view.state.doc.line(500).from}, scrollIntoView: true});
                window.keyTimes = [];
                document.addEventListener('keydown', () => {
                  const start = performance.now();
                  requestAnimationFrame(() => setTimeout(() => keyTimes.push(performance.now() - start), 0));
                }, true);""")
        for c in "forward 10 ":
            b.typed(c)
        b.wait_until("keyTimes.length === 11", what="the keys")
        times = sorted(b.js("return keyTimes"))
        self.assertIn("forward 10 repeat", self.editor_text())
        print("\nkeys in a 1,000-line script shown in %.1f ms (median), %.1f ms (slowest)" % (times[5], times[-1]),
              file=sys.stderr)


# Going back through the last line, read in the page: the slider's length
# and value text, the place shown (null: the end), the readable rows.
TIMELINE_JS = """const s = document.getElementById('timeline-slider');
return {disabled: s.disabled, max: Number(s.max), value: Number(s.value), text: s.getAttribute('aria-valuetext'),
        shown: TurtlePage.timelineShown(), report: document.getElementById('mirror-report').textContent,
        status: document.getElementById('mirror-status').textContent,
        input: document.getElementById('input-row').textContent}"""
F10 = [0, 68]


class TimelinePageTest(PageTestBase):
    """After a run, the timeline under the screen goes back and forth through
    its commands, each screen the one F10 stepping shows there; a click on
    the screen tells which command drew the pixel."""

    def timeline(self, browser=None):
        return (browser or self.browser).js(TIMELINE_JS)

    def wait_shown(self, place, browser=None):
        (browser or self.browser).wait_until("TurtlePage.timelineShown() === %s && TurtlePage.idle()"
                                             % ("null" if place is None else place), what="place %s" % place)

    def slide_to(self, place):
        """The slider moved to place, as a drag's steps end there."""
        self.browser.js("""const s = document.getElementById('timeline-slider');
            s.dispatchEvent(new PointerEvent('pointerdown'));
            s.value = String(arguments[0]);
            s.dispatchEvent(new Event('input', {bubbles: true}));""", place)

    def stepped_screens(self, name, before, typed, places):
        """The native screens of the line stepped with F10 from its start:
        paused before each command, then at the prompt once it is over."""
        steps = [step for line in before for step in (("line", line),)]
        steps += [("type", typed), ("press", (), F10), ("snap", "0")]
        for place in range(1, places):
            steps += [("press", (), F10), ("snap", str(place))]
        steps += [("press", (), F10), ("snap", "end")]
        return self.native_screens(name, steps)

    # -- the screens

    def test_each_place_is_the_screen_stepping_shows(self):
        script = ("forward 20 right 90\n"
                  "macro tri = repeat 3 forward 30 right 120\n"
                  "tri up forward 15 down tri\n"
                  "left 45 bogus forward 5\n")
        cases = [
            ("a macro", ["macro sq = repeat 4 forward 20 right 90"], "sq right 45 up forward 30 down sq"),
            ("nested repeats", [], "repeat 3 forward 10 repeat 2 right 45 forward 5"),
            ("pen up", ["right 30"], "up forward 40 down right 90 forward 40 up left 90 forward 10"),
            ("an error", [], "forward 30 right 90 jump 5 forward 30"),
            ("a script from the editor", ["forward 5"], None),
            ("a script loaded at the prompt", [], "load steps.trt"),
        ]
        b = self.browser
        for name, before, line in cases:
            with self.subTest(name):
                self.fresh_page()
                for typed in before:
                    b.line(typed)
                if line is None:
                    EditorPageTest.set_editor_text(self, script)
                    EditorPageTest.run_editor(self)
                    line = "load drawing.trt"
                    self.write_native_script("drawing.trt", script)
                elif line.startswith("load"):
                    self.drop_script("steps.trt", script)
                    b.wait_until("TurtlePage.state.linesRun >= %d && TurtlePage.idle()" % (len(before) + 1),
                                 what="the dropped script's run")
                    self.write_native_script("steps.trt", script)
                else:
                    b.line(line)
                end = b.screen()
                self.slide_to(0)
                self.wait_shown(0)
                places = self.timeline()["max"]
                self.assertGreater(places, 1)
                native = self.stepped_screens(name, before, line, places)
                self.assertSameScreen(end, native["end"], name + ", the end")
                # Forward with the button, one command at a time, to the end.
                for place in range(places + 1):
                    if place > 0:
                        b.click("timeline-forward")
                    self.wait_shown(place if place < places else None)
                    shown = self.timeline()
                    self.assertEqual(shown["value"], place)
                    self.assertEqual(shown["text"], "command %d of %d%s" % (
                        place, places, ", the start" if place == 0 else ", the end" if place == places else ""))
                    self.assertSameScreen(b.screen(), native[str(place) if place < places else "end"],
                                          "%s, after %d commands" % (name, place))
                # Back by the slider, as a drag would end, in any order.
                for place in (places - 1, 1, places // 2, 0):
                    self.slide_to(place)
                    self.wait_shown(place)
                    self.assertSameScreen(b.screen(), native[str(place)], "%s, back at %d" % (name, place))
                # The back button, then the end: the final screen exactly.
                b.click("timeline-end")
                self.wait_shown(None)
                self.assertSameScreen(b.screen(), end, name + ", back at the end")
        # A real drag of the slider's thumb lands on some place: its screen.
        rect = b.js("const r = document.getElementById('timeline-slider').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height];")
        action = ActionBuilder(b.driver)
        action.pointer_action.move_to_location(int(rect[0] + rect[2] - 3), int(rect[1] + rect[3] / 2)).pointer_down()
        action.pointer_action.move_to_location(int(rect[0] + rect[2] * 0.4), int(rect[1] + rect[3] / 2)).pointer_up()
        action.perform()
        b.wait_until("TurtlePage.timelineShown() !== null && TurtlePage.idle()", what="the dragged place")
        dragged = b.js("return TurtlePage.timelineShown()")
        self.assertLess(dragged, places)
        self.assertSameScreen(b.screen(), native[str(dragged)], "dragged to %d" % dragged)

    def test_the_editor_marks_the_command_of_each_place(self):
        # The script of the stepping test: the mark at each place is the one
        # F10 gives there, and at the end the mark as the run left it.
        b = self.browser
        script = "forward 40 right 90\nmacro t = left 45\nrepeat 2 forward 10\nt\n"
        expected = [(1, "forward 40"), (1, "right 90"), (2, "macro"), (3, "repeat 2"), (3, "forward 10"),
                    (3, "forward 10"), (4, "t"), (4, "")]
        EditorPageTest.set_editor_text(self, script + "oops\n")
        EditorPageTest.run_editor(self)
        self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "error", "line": 5, "text": "oops"})
        self.slide_to(0)
        for place in range(len(expected) + 1):
            if place > 0:
                b.click("timeline-forward")
            self.wait_shown(place)
            mark = b.js(EDITOR_MARK_JS)
            self.assertEqual((mark["kind"], mark["line"], mark["text"]), ("step",) + (expected + [(5, "oops")])[place])
            self.assertTrue(self.timeline()["report"].startswith("Paused at user command number"))
        b.click("timeline-end")
        self.wait_shown(None)
        self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "error", "line": 5, "text": "oops"}, "the report's mark again")
        self.assertIn('Unknown command "oops"', self.timeline()["report"])
        # Once the script is edited, its old places are not marked in it.
        b.js("TurtlePage.editor.view.dispatch({changes: {from: 0, insert: ' '}})")
        b.click("timeline-start")
        self.wait_shown(0)
        self.assertIsNone(b.js(EDITOR_MARK_JS))

    # -- keys, and leaving

    def test_keyboard_only_through_the_timeline_and_out(self):
        b = self.browser
        self.assertTrue(self.timeline()["disabled"], "nothing to go back through yet")
        b.line("forward 40 right 90 forward 20")
        end = b.screen()
        native = self.stepped_screens("timeline keys", [], "forward 40 right 90 forward 20", 3)
        b.type("left 3")
        b.wait_idle()
        typed = b.screen()
        # Escape, then Tab: the slider; its keys move it.
        b.typed(Keys.ESCAPE)
        b.wait_idle()
        b.typed(Keys.TAB)
        self.assertEqual(b.js("return document.activeElement.id"), "timeline-slider")
        for key, place, text in ((Keys.HOME, 0, "command 0 of 3, the start"), (Keys.ARROW_RIGHT, 1, "command 1 of 3"),
                                 (Keys.ARROW_RIGHT, 2, "command 2 of 3"), (Keys.END, None, "command 3 of 3, the end"),
                                 (Keys.ARROW_LEFT, 2, "command 2 of 3")):
            b.typed(key)
            self.wait_shown(place)
            self.assertEqual(self.timeline()["text"], text)
            # The end is the screen the line left, with the half-typed line.
            self.assertSameScreen(b.screen(), typed if place is None else native[str(place)], text)
        self.assertEqual(self.timeline()["status"], "X 360, Y 240, heading 90", "the turtle at that place")
        # Escape: back at the end, the keys at the screen, the line untouched.
        b.typed(Keys.ESCAPE)
        self.wait_shown(None)
        self.assertEqual(b.js("return document.activeElement.id"), "screen")
        self.assertSameScreen(b.screen(), typed, "Escape: the final screen and the half-typed line")
        self.assertEqual(self.timeline()["status"], "X 360, Y 260, heading 90")
        # No trap: Tab leaves the slider for the next control, Shift+Tab comes back.
        b.typed(Keys.ESCAPE)
        b.typed(Keys.TAB)
        b.typed(Keys.TAB)
        self.assertEqual(b.js("return document.activeElement.id"), TAB_ORDER[0])
        b.press(Keys.SHIFT, Keys.TAB)
        self.assertEqual(b.js("return document.activeElement.id"), "timeline-slider")
        b.press(Keys.SHIFT, Keys.TAB)
        self.assertEqual(b.js("return document.activeElement.id"), "screen")
        # At the screen, Ctrl with Left, Home and Right, as in the window.
        for keys, place in (((Keys.CONTROL, Keys.ARROW_LEFT), 2), ((Keys.CONTROL, Keys.HOME), 0),
                            ((Keys.CONTROL, Keys.ARROW_RIGHT), 1)):
            b.press(*keys)
            self.wait_shown(place)
            self.assertSameScreen(b.screen(), native[str(place)], repr(keys))
        # A letter typed leaves, and is typed; Enter runs the line.
        b.typed("0" + Keys.ENTER)
        b.wait_idle()
        self.wait_shown(None)
        after = self.native_screens("timeline typed", [("line", "forward 40 right 90 forward 20"),
                                                       ("line", "left 30"), ("snap", "end")])
        self.assertSameScreen(b.screen(), after["end"], "the typed line after going back")
        self.assertEqual(self.timeline()["max"], 1, "the timeline is the new line's")

    # -- while a run is paused

    def test_a_paused_run_is_gone_back_through_and_goes_on(self):
        # Paused inside a macro: every place so far is the screen F10 showed
        # there; F10 and F8 then go on from where the run really stands.
        b = self.browser
        before = ["macro sq = repeat 4 forward 20 right 90"]
        line = "right 30 sq up forward 25 down sq"
        paused_at = 7
        native = self.stepped_screens("paused review", before, line, paused_at + 2)
        unreviewed = self.native_screens("paused review, unreviewed", [("line", before[0]), ("line", line),
                                                                      ("snap", "end")])
        for typed in before:
            b.line(typed)
        b.type(line)
        b.wait_idle()
        for _ in range(paused_at + 1):
            b.press(Keys.F10)
            b.wait_idle()
        self.assertTrue(b.state()["running"], "paused, not ended")
        paused = b.screen()
        self.assertSameScreen(paused, native[str(paused_at)], "paused")
        at_pause = self.timeline()
        self.assertFalse(at_pause["disabled"], "the timeline is there while paused")
        self.assertEqual((at_pause["max"], at_pause["value"]), (paused_at, paused_at))
        self.assertTrue(at_pause["report"].startswith("Paused at user command number 2\n"), at_pause["report"])
        # Back to the start with the button, then on to where the run stands.
        for place in list(range(paused_at - 1, -1, -1)) + list(range(1, paused_at + 1)):
            b.click("timeline-back" if place < paused_at and self.timeline()["value"] > place else "timeline-forward")
            self.wait_shown(place if place < paused_at else None)
            shown = self.timeline()
            self.assertEqual(shown["text"], "command %d of %d%s" % (
                place, paused_at, ", the start" if place == 0 else ", the end" if place == paused_at else ""))
            self.assertSameScreen(b.screen(), native[str(place)], "paused, back at %d" % place)
            self.assertTrue(shown["report"].startswith("Paused at user command number 2\n"), shown["report"])
            self.assertTrue(b.state()["running"])
        self.assertEqual((self.timeline()["report"], self.timeline()["status"]),
                         (at_pause["report"], at_pause["status"]), "the pause's rows again")
        # F10 from a place gone back to: one command on from the real pause.
        self.slide_to(2)
        self.wait_shown(2)
        b.press(Keys.F10)
        b.wait_idle()
        self.assertSameScreen(b.screen(), native[str(paused_at + 1)], "F10 after going back")
        self.assertEqual(self.timeline()["max"], paused_at + 1, "one place more")
        # F8 (the Pause button) from a place gone back to: the line runs to its end.
        self.slide_to(0)
        self.wait_shown(0)
        b.click("pause")
        b.wait_idle()
        self.assertFalse(b.state()["running"])
        self.assertSameScreen(b.screen(), unreviewed["end"], "gone on to the end as if never gone back")
        self.assertFalse(self.timeline()["disabled"])
        self.assertGreater(self.timeline()["max"], paused_at + 1, "the whole line's places")

    def test_keyboard_only_through_a_paused_run(self):
        b = self.browser
        line = "forward 40 right 90 forward 20 left 90 forward 10"
        native = self.stepped_screens("paused keys", [], line, 5)
        b.type(line)
        b.wait_idle()
        for _ in range(3):
            b.press(Keys.F10)
            b.wait_idle()
        # Tab from the screen reaches the slider; its keys move it.
        b.typed(Keys.TAB)
        self.assertEqual(b.js("return document.activeElement.id"), "timeline-slider")
        for key, place in ((Keys.ARROW_LEFT, 1), (Keys.HOME, 0), (Keys.ARROW_RIGHT, 1), (Keys.END, None),
                           (Keys.ARROW_LEFT, 1)):
            b.typed(key)
            self.wait_shown(place)
            self.assertSameScreen(b.screen(), native["2" if place is None else str(place)], repr(key))
        # Escape: the paused screen, the keys at the screen, still paused.
        b.typed(Keys.ESCAPE)
        self.wait_shown(None)
        self.assertEqual(b.js("return document.activeElement.id"), "screen")
        self.assertSameScreen(b.screen(), native["2"], "Escape: the paused screen")
        self.assertTrue(b.state()["running"])
        # At the screen, Ctrl with Left and Home, then F10 goes on.
        for keys, place in (((Keys.CONTROL, Keys.ARROW_LEFT), 1), ((Keys.CONTROL, Keys.HOME), 0)):
            b.press(*keys)
            self.wait_shown(place)
            self.assertSameScreen(b.screen(), native[str(place)], repr(keys))
        b.press(Keys.F10)
        b.wait_idle()
        self.assertSameScreen(b.screen(), native["3"], "F10 after going back")
        # From the slider too, F10 goes on and gives the keys to the screen.
        b.typed(Keys.TAB)
        self.assertEqual(b.js("return document.activeElement.id"), "timeline-slider")
        b.typed(Keys.HOME)
        self.wait_shown(0)
        b.typed(Keys.F10)
        b.wait_idle()
        self.assertSameScreen(b.screen(), native["4"], "F10 at the slider")
        self.assertEqual(b.js("return document.activeElement.id"), "screen")
        b.press(Keys.F10)
        b.wait_idle()
        self.assertFalse(b.state()["running"])
        self.assertSameScreen(b.screen(), native["end"], "the line's end")

    def test_a_paused_scripts_places_are_marked_in_the_editor(self):
        b = self.browser
        script = "forward 40 right 90\nmacro t = left 45\nrepeat 2 forward 10\nt\n"
        expected = [(1, "forward 40"), (1, "right 90"), (2, "macro"), (3, "repeat 2"), (3, "forward 10"),
                    (3, "forward 10"), (4, "t"), (4, "")]
        paused_at = 5
        EditorPageTest.set_editor_text(self, script)
        b.js("TurtlePage.editor.focus()")
        for _ in range(paused_at + 1):
            b.press(Keys.F10)
            b.wait_idle()
        mark = b.js(EDITOR_MARK_JS)
        self.assertEqual((mark["kind"], mark["line"], mark["text"]), ("step",) + expected[paused_at])
        b.click("timeline-start")
        for place in range(paused_at + 1):
            if place > 0:
                b.click("timeline-forward")
            self.wait_shown(place if place < paused_at else None)
            mark = b.js(EDITOR_MARK_JS)
            self.assertEqual((mark["kind"], mark["line"], mark["text"]), ("step",) + expected[place], place)
        b.click("timeline-back")
        self.wait_shown(paused_at - 1)
        b.click("step")
        b.wait_idle()
        mark = b.js(EDITOR_MARK_JS)
        self.assertEqual((mark["kind"], mark["line"], mark["text"]), ("step",) + expected[paused_at + 1])

    def test_the_timeline_waits_during_a_run_and_over_help(self):
        b = self.browser
        b.line("forward 10")
        self.assertFalse(self.timeline()["disabled"])
        b.type(BREAK_LINE + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 3", what="the long run")
        self.assertTrue(self.timeline()["disabled"], "disabled during a run")
        b.press(Keys.CONTROL, Keys.ARROW_LEFT)
        self.assertIsNone(b.js("return TurtlePage.timelineShown()"))
        b.click("stop")
        b.wait_idle()
        # A stopped line is gone back through up to where it stopped.
        self.assertFalse(self.timeline()["disabled"])
        stopped = int(b.state()["stoppedAfter"])
        self.assertGreaterEqual(self.timeline()["max"], 1)
        self.assertLessEqual(self.timeline()["max"], stopped + 1)
        b.line("help")
        self.assertTrue(self.timeline()["disabled"], "disabled over help")
        b.typed("x")
        b.wait_idle()
        self.assertTrue(self.timeline()["disabled"], "help's line has nothing to go back through")
        self.assertEqual(self.timeline()["text"], "no line to go back through")

    # -- pointing

    def canvas_point(self, x, y):
        """Where the screen's pixel (x, y) is on the page: its middle, and a
        point in whole CSS pixels inside it when there is one."""
        left, top, width, height = self.browser.js("const r = TurtlePage.canvas.getBoundingClientRect();"
                                                   "return [r.left, r.top, r.width, r.height];")
        middle = (left + (x + 0.5) * width / WIDTH, top + (y + 0.5) * height / HEIGHT)
        whole = [None, None]
        for axis, (start, size, pixel, count) in enumerate(((left, width, x, WIDTH), (top, height, y, HEIGHT))):
            for point in range(int(start + pixel * size / count) - 1, int(start + (pixel + 1) * size / count) + 2):
                if int((point - start) * count / size) == pixel:
                    whole[axis] = point
                    break
        return middle, None if None in whole else tuple(whole)

    def click_pixel(self, x, y):
        """A mouse's click on the screen's pixel (x, y)."""
        _, whole = self.canvas_point(x, y)
        self.assertIsNotNone(whole, "a whole CSS pixel inside the screen's pixel")
        action = ActionBuilder(self.browser.driver)
        action.pointer_action.move_to_location(*whole).click()
        action.perform()

    def tap_pixel(self, x, y):
        """A finger's tap on the middle of the screen's pixel (x, y)."""
        (cx, cy), _ = self.canvas_point(x, y)
        for kind, points in (("touchStart", [{"x": cx, "y": cy}]), ("touchEnd", [])):
            self.browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def test_phone_rows_show_the_caret_under_its_command(self):
        # Under a phone's screen the readable rows keep the screen's columns:
        # the caret stands under the first character of its command, and a
        # long row scrolls inside the rows, never the page.
        b = self.browser
        self.addCleanup(b.stop_emulating)
        cases = (
            ("an error in a typed line", [("line", "forward 10 frob 5")], "Unknown", "frob 5"),
            ("a pause inside a macro", [("line", "macro zz = forward 10 right 90 forward 10"), ("type", "zz"),
                                        ("press", Keys.F10), ("press", Keys.F10), ("press", Keys.F10)],
             "Paused", "right 90"),
            ("a click's answer", [("line", "macro sq = repeat 4 forward 30 right 90"), ("line", "left 90 sq"),
                                  ("tap", (320, 225))], "Drawn by", "forward 30"),
            ("an error far along a long line", [("line", "forward 1 " * 5 + "frob")], "Unknown", "frob"),
        )
        for name, steps, told, command in cases:
            with self.subTest(name):
                self.fresh_page()
                b.emulate(390, 844, 3, mobile=True)
                b.wait_idle()
                for kind, what in steps:
                    if kind == "line":
                        b.line(what)
                    elif kind == "type":
                        b.type(what)
                    elif kind == "press":
                        b.press(what)
                    else:
                        self.tap_pixel(*what)
                    b.wait_idle()
                b.wait_until("document.getElementById('mirror-report').textContent.includes(%r)" % told,
                             what="the rows")
                rows = b.js("return document.getElementById('mirror-report').textContent").split("\n")
                self.assertGreaterEqual(len(rows), 2, rows)
                column = rows[-2].find(command)
                self.assertGreaterEqual(column, 0, rows)
                caret, under = b.js("""const node = document.getElementById('mirror-report').firstChild;
                    const text = node.textContent, last = text.lastIndexOf('\\n') + 1;
                    const above = text.lastIndexOf('\\n', last - 2) + 1;
                    const x = (i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1);
                                       return r.getBoundingClientRect().left; };
                    return [x(last + text.slice(last).indexOf('^')), x(above + arguments[0])];""", column)
                self.assertAlmostEqual(caret, under, delta=0.5, msg="%s: %r" % (name, rows))
                # A row longer than the width scrolls sideways inside the rows.
                wide, room, overflow, text = b.js("""const e = document.getElementById('mirror-report');
                    const r = document.createRange(); r.selectNodeContents(e);
                    return [e.scrollWidth, e.clientWidth, getComputedStyle(e).overflowX, r.getBoundingClientRect().width];""")
                self.assertEqual(overflow, "auto")
                self.assertGreaterEqual(wide + 1, text, "every row can be scrolled to its end")
                if name == "an error far along a long line":
                    self.assertGreater(wide, room, "the long row scrolls")
                b.driver.save_screenshot(os.path.join(SHOTS, "caret-rows-phone-%s.png" % re.sub("[^a-z]+", "-", name)))
                self.assertEqual(b.js("return document.getElementById('mirror').hidden"), False)
                self.assertLessEqual(b.js("return document.documentElement.scrollWidth"),
                                     b.js("return document.documentElement.clientWidth"), "the page scrolls sideways")
                b.stop_emulating()

    def test_a_click_tells_which_command_drew_the_pixel(self):
        b = self.browser
        before = [("line", "macro sq = repeat 4 forward 30 right 90"), ("line", "left 90 sq"), ("type", "rig")]
        for step in before:
            b.line(step[1]) if step[0] == "line" else b.type(step[1])
        b.wait_idle()
        # sq drew a square up from (320, 240): its left side is at x 320.
        self.click_pixel(320, 225)
        b.wait_until("document.getElementById('spoken').textContent.includes('Drawn by')", what="the answer")
        answer = b.screen()
        self.assertEqual(self.timeline()["report"], "Drawn by user command number 2\n"
                         "macro sq = repeat 4 forward 30 right 90\n" + " " * 20 + "^forward 30 in macro sq")
        # Empty black: nothing drew it.
        self.click_pixel(100, 100)
        b.wait_until("document.getElementById('spoken').textContent.includes('Nothing drew')", what="the answer")
        nothing = b.screen()
        # The next key takes the answer away and is typed as usual.
        b.type("ht 45")
        b.wait_idle()
        typed = b.screen()
        self.assertEqual(self.timeline()["input"], "right 45")
        self.assertEqual(self.timeline()["report"], "", "the readable rows as before")
        native = self.native_screens("pointing", before + [
            ("point", 320, 225), ("snap", "answer"), ("point", 100, 100), ("snap", "nothing"),
            ("press", (), [27]), ("type", "ht 45"), ("snap", "typed")])
        self.assertSameScreen(answer, native["answer"], "the answer for the macro's line")
        self.assertSameScreen(nothing, native["nothing"], "the answer for black")
        self.assertSameScreen(typed, native["typed"], "typed after the answer")

    def test_a_click_on_a_scripts_line_marks_it_in_the_editor(self):
        b = self.browser
        script = "forward 10\nright 90 forward 40 jump\n"
        EditorPageTest.set_editor_text(self, script)
        EditorPageTest.run_editor(self)
        self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "error", "line": 2, "text": "jump"})
        # The script went right 10, then down 40 from (330, 240).
        self.click_pixel(330, 260)
        b.wait_until("document.getElementById('spoken').textContent.includes('Drawn by')", what="the answer")
        self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "drew", "line": 2, "text": "forward 40"})
        self.assertIn("drawing.trt line 2", self.timeline()["report"])
        b.typed(Keys.ESCAPE)
        b.wait_idle()
        self.assertEqual(b.js(EDITOR_MARK_JS), {"kind": "error", "line": 2, "text": "jump"}, "the report's mark again")

    def test_a_click_during_a_run_or_over_help_does_nothing(self):
        b = self.browser
        b.line("forward 30")
        b.type(BREAK_LINE + Keys.ENTER)
        b.wait_until("TurtlePage.state.running && TurtlePage.state.presents > 3", what="the long run")
        self.click_pixel(330, 240)
        # Even a click the page gave the program: the back end drops it.
        b.js("TurtlePage.push({kind: 9, text: '330,240'})")
        b.click("stop")
        b.wait_idle()
        stopped = int(b.state()["stoppedAfter"])
        self.assertNotIn("drew", b.js("return document.getElementById('spoken').textContent"))
        b.line("help")
        self.click_pixel(330, 240)
        b.js("TurtlePage.push({kind: 9, text: '330,240'})")
        b.wait_idle()
        self.assertTrue(b.state()["overlay"], "help is still open")
        b.typed("x")
        b.wait_idle()
        native = self.native_screens("click during a run", [
            ("line", "forward 30"), ("limit", stopped), ("line", BREAK_LINE), ("limit", 0), ("line", "help"),
            ("type", "x"), ("snap", "end")])
        self.assertSameScreen(b.screen(), native["end"], "after the clicks")

    # -- phones

    def test_phones_both_ways_show_and_work_the_timeline(self):
        b = self.browser
        self.addCleanup(b.stop_emulating)
        for name, (width, height) in (("upright", (390, 844)), ("sideways", (844, 390))):
            with self.subTest(name):
                b.emulate(width, height, 3, mobile=True)
                b.open(self.server.url)
                b.line("repeat 4 forward 40 right 90")
                boxes = b.js("""const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                                                      return [r.left, r.top, r.right, r.bottom]; };
                    return Object.fromEntries(['canvas', 'timeline', 'timeline-slider', 'timeline-back', 'mirror']
                                              .map(id => [id, box(id)]));""")
                timeline, canvas = boxes["timeline"], boxes["canvas"]
                self.assertGreaterEqual(timeline[0], 0)
                self.assertLessEqual(timeline[2], width + 0.5, "nothing cut sideways")
                self.assertLessEqual(timeline[3], height + 0.5, "in view without scrolling")
                if name == "upright":
                    self.assertGreaterEqual(timeline[1], canvas[3] - 0.5, "under the screen")
                else:
                    self.assertGreaterEqual(timeline[0], canvas[2] - 0.5, "beside the screen")
                back = boxes["timeline-back"]
                self.assertGreaterEqual(back[3] - back[1], 44, "a finger's room")
                self.assertGreaterEqual(back[2] - back[0], 40)
                # A finger's taps: one back, the readable rows follow; the end.
                b.tap("timeline-back")
                self.wait_shown(8)
                shown = self.timeline()
                self.assertTrue(shown["report"].startswith("Paused at user command number 1"), shown["report"])
                self.assertEqual(shown["status"], "X 320, Y 240, heading 270")
                b.driver.save_screenshot(os.path.join(SHOTS, "timeline-phone-%s.png" % name))
                b.tap("timeline-end")
                self.wait_shown(None)
                self.assertEqual(self.timeline()["status"], "X 320, Y 240, heading 0")
                # A tap on the screen still opens the keyboard, and answers.
                self.tap_pixel(340, 240)
                b.wait_until("document.getElementById('spoken').textContent.includes('Drawn by')", what="the answer")
                self.assertEqual(b.js("return document.activeElement.id"), "keys", "the keyboard opens")
                self.assertEqual(self.timeline()["report"], "Drawn by user command number 1\n"
                                 "repeat 4 forward 40 right 90\n" + " " * 9 + "^forward 40")
                # Stepped with the Step button, the readable rows follow the
                # pauses too, and the report's row is cleared when the line has run.
                b.typed("x")
                b.wait_idle()
                b.js("document.getElementById('keys').value = 'right 90 forward 20';"
                     "document.getElementById('keys').dispatchEvent(new InputEvent('input'));"
                     "document.getElementById('step').scrollIntoView({block: 'nearest'});")
                b.wait_idle()
                for report, status in (("^F8", "X 320, Y 240, heading 0"), (" " * 9 + "^F8", "X 320, Y 240, heading 90"),
                                       (None, "X 320, Y 260, heading 90")):
                    b.click("step")
                    b.wait_idle()
                    shown = self.timeline()
                    if report is None:
                        self.assertEqual(shown["report"], "")
                    else:
                        self.assertTrue(shown["report"].startswith("Paused at user command number 2\n"
                                                                   "right 90 forward 20\n" + report), shown["report"])
                    self.assertEqual(shown["status"], status)
                b.js("window.scrollTo(0, 0)")
                b.driver.save_screenshot(os.path.join(SHOTS, "answer-phone-%s.png" % name))

    def test_screenshots_of_a_paused_run_gone_back_through(self):
        b = self.browser
        self.addCleanup(b.stop_emulating)
        for name, (width, height, ratio, mobile) in (("desktop", (1280, 800, 1, False)),
                                                      ("phone", (390, 844, 3, True))):
            with self.subTest(name):
                b.emulate(width, height, ratio, mobile=mobile)
                b.open(self.server.url)
                b.line("macro petal = repeat 2 repeat 9 forward 12 right 10 right 90")
                b.type("repeat 6 petal right 60")
                b.wait_idle()
                for _ in range(30):
                    b.press(Keys.F10)
                    b.wait_idle()
                for _ in range(8):
                    b.click("timeline-back")
                self.wait_shown(self.timeline()["max"] - 8)
                shown = self.timeline()
                self.assertFalse(shown["disabled"])
                self.assertTrue(shown["report"].startswith("Paused at user command number 2"), shown["report"])
                b.driver.save_screenshot(os.path.join(SHOTS, "paused-timeline-%s.png" % name))
                b.press(Keys.F8)
                b.wait_idle()

    def test_screenshots_of_the_timeline_at_desktop_size(self):
        b = self.browser
        self.addCleanup(b.stop_emulating)
        b.emulate(1280, 800, 1)
        b.open(self.server.url)
        script = "".join("repeat 6 forward %d right 60\nright 20\n" % (20 + 6 * i) for i in range(9))
        EditorPageTest.set_editor_text(self, script)
        EditorPageTest.run_editor(self)
        places = self.timeline()["max"]
        self.slide_to(places // 2)
        self.wait_shown(places // 2)
        outside = b.js(CONTROLS_OUT_OF_VIEW_JS)
        self.assertEqual(outside, [])
        b.driver.save_screenshot(os.path.join(SHOTS, "timeline-desktop.png"))
        self.click_pixel(330, 240)
        b.wait_until("document.getElementById('spoken').textContent.includes('Drawn by')", what="the answer")
        b.driver.save_screenshot(os.path.join(SHOTS, "answer-desktop.png"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
