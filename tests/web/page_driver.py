"""Drives the page in headless Chromium: a local web server for the built
page, the browser through chromedriver, keys typed on the canvas, the screen
read back as palette indices, and small PNG reading and writing.

Used by the browser tests (tests/web/browser_test.py) and the browser speed
measurement (bench/web_speed.py). Runs with Debian's /usr/bin/python3, which
has python3-selenium.
"""

import functools
import http.server
import os
import shutil
import struct
import tempfile
import threading
import time
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.common.exceptions import TimeoutException

WIDTH, HEIGHT = 640, 480

# The EGA palette, as the program draws it.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# The browser and its driver: named by TURTLE_CHROMIUM and TURTLE_CHROMEDRIVER,
# or found on PATH (Debian puts them in /usr/bin).
CHROMIUM = os.environ.get("TURTLE_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = os.environ.get("TURTLE_CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"
CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-features=Translate,MediaRouter", "--window-size=1024,768",
]
# Chromium will not start as root without giving up its sandbox; as anyone
# else it keeps it.
if hasattr(os, "geteuid") and os.geteuid() == 0:
    CHROMIUM_FLAGS.append("--no-sandbox")

# The canvas's pixels as palette indices, one hex digit each ("x" for a
# colour that is not in the palette).
READ_SCREEN_JS = """
const canvas = TurtlePage.canvas;
const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
const palette = arguments[0];
const index = new Map(palette.map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i.toString(16)]));
const out = new Array(data.length / 4);
for (let i = 0, p = 0; p < data.length; ++i, p += 4) {
  const digit = data[p + 3] === 255 ? index.get((data[p] << 16) | (data[p + 1] << 8) | data[p + 2]) : undefined;
  out[i] = digit === undefined ? "x" : digit;
}
return out.join("");
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageServer:
    """A static web server for the built page on a free local port."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/index.html" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """Headless Chromium with its own profile, home and download folders
    under scratch."""

    def __init__(self, scratch, block_storage=False):
        self.downloads = os.path.join(scratch, "downloads")
        home = os.path.join(scratch, "home")
        for folder in (self.downloads, home):
            os.makedirs(folder, exist_ok=True)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS:
            options.add_argument(flag)
        options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=scratch))
        prefs = {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
        }
        if block_storage:
            # Site data refused: the page's localStorage throws when touched.
            prefs["profile.default_content_setting_values.cookies"] = 2
        options.add_experimental_option("prefs", prefs)
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, ".local/state"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        log = os.path.join(scratch, "chromedriver.log")
        try:
            service = Service(CHROMEDRIVER, env=env, log_output=log)  # selenium 4.11 and later
        except TypeError:
            service = Service(CHROMEDRIVER, env=env, log_path=log)
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def close(self):
        self.driver.quit()

    # -- the page

    def open(self, url, timeout=20):
        if "#" in url:  # a new fragment alone would not load the page again
            self.driver.get("about:blank")
        self.driver.get(url)
        self.wait_idle(timeout)
        self.canvas = self.driver.find_element(By.ID, "screen")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def state(self):
        return self.js("return TurtlePage.state")

    def wait_until(self, condition_js, timeout=20, what="the page"):
        deadline = time.monotonic() + timeout
        while not self.js("return " + condition_js):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s (%s); state %r" % (what, condition_js, self.state()))
            time.sleep(0.005)

    def wait_idle(self, timeout=20):
        """Until the program waits for a key with every event taken: one
        call that the page answers when it gets there, so the waiting costs
        the page nothing."""
        self.wait_until("typeof TurtlePage !== 'undefined'", timeout, "the page's script")
        self.driver.set_script_timeout(timeout)
        try:
            self.driver.execute_async_script("TurtlePage.whenIdle().then(arguments[arguments.length - 1]);")
        except TimeoutException:
            raise AssertionError("timed out waiting for the prompt; state %r" % self.state()) from None

    def type(self, text):
        self.canvas.send_keys(text)

    def press(self, *keys):
        """Keys pressed together, e.g. press(Keys.CONTROL, "c")."""
        chain = ActionChains(self.driver)
        for key in keys[:-1]:
            chain.key_down(key)
        chain.send_keys(keys[-1])
        for key in reversed(keys[:-1]):
            chain.key_up(key)
        chain.perform()

    def line(self, text):
        self.type(text + Keys.ENTER)
        self.wait_idle()

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def tap(self, element_id):
        """A finger's tap in the middle of the element (touch emulation on)."""
        x, y = self.js("""const r = document.getElementById(arguments[0]).getBoundingClientRect();
                          return [r.left + r.width / 2, r.top + r.height / 2];""", element_id)
        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def emulate(self, width, height, ratio, mobile=False):
        """The page as a display of this size and device pixel ratio shows it."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 5})

    def stop_emulating(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})

    def typed(self, text):
        """Keys typed wherever the focus is, as a person at the keyboard would."""
        ActionChains(self.driver).send_keys(text).perform()

    def screen(self):
        """The canvas as 640 x 480 hex digits of palette indices."""
        return self.js(READ_SCREEN_JS, PALETTE)


# -- PNG files, enough for the program's pictures and the browser's

def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit or paletted,
    non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if interlace:
        raise ValueError("interlaced PNG")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        pixels = []
        for x in range(width):
            if colour == 3:
                bit = x * depth
                value = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                pixels.append(palette[value])
            elif colour in (2, 6):
                pixels.append(tuple(line[x * channels:x * channels + 3]))
            else:
                grey = line[x * channels]
                pixels.append((grey, grey, grey))
        rows.append(pixels)
    return width, height, rows


def png_to_indices(path):
    """A PNG of the screen as hex digits of palette indices, like Browser.screen()."""
    width, height, rows = read_png(path)
    if (width, height) != (WIDTH, HEIGHT):
        raise ValueError("%s is %dx%d, not the screen's size" % (path, width, height))
    lookup = {c: "%x" % i for i, c in enumerate(PALETTE)}
    return "".join(lookup.get(p, "x") for row in rows for p in row)


def idx_to_indices(path):
    """A key_screens checkpoint (.idx) as hex digits of palette indices."""
    with open(path, "rb") as f:
        data = f.read()
    return "".join("%x" % (b & 15) for b in data)


def write_png(path, indices, highlight=None):
    """The screen (hex digits) as an RGB PNG; pixels in highlight are red."""
    raw = bytearray()
    for y in range(HEIGHT):
        raw.append(0)
        for x in range(WIDTH):
            i = y * WIDTH + x
            if highlight is not None and i in highlight:
                raw += b"\xff\x00\x00"
            else:
                digit = indices[i]
                raw += bytes(PALETTE[int(digit, 16)]) if digit != "x" else b"\xff\x00\xff"

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


__all__ = ["ActionBuilder", "Browser", "Keys", "PageServer", "PALETTE", "READ_SCREEN_JS", "WIDTH", "HEIGHT",
           "read_png", "png_to_indices", "idx_to_indices", "write_png"]
