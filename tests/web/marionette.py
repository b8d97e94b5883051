"""Drives Firefox ESR over its own remote protocol, Marionette, which Debian's
firefox-esr package speaks with no driver program of its own: enough of the
protocol for the page's smoke test (open a page, run a script, type keys).

Each message is its JSON's length in bytes, a colon and the JSON; a command
is [0, id, name, parameters] and its answer [1, id, error, result].
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

FIREFOX = os.environ.get("TURTLE_FIREFOX") or shutil.which("firefox-esr") or "/usr/bin/firefox-esr"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.aboutwelcome.enabled": False,
}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Firefox:
    """Headless Firefox ESR with its own profile under scratch."""

    def __init__(self, scratch, timeout=60):
        os.makedirs(scratch, exist_ok=True)
        profile = tempfile.mkdtemp(prefix="firefox-", dir=scratch)
        port = free_port()
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in dict(PREFERENCES, **{"marionette.port": port}).items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        home = os.path.join(scratch, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, MOZ_HEADLESS="1")
        self.log = open(os.path.join(scratch, "firefox.log"), "w")
        self.process = subprocess.Popen([FIREFOX, "--headless", "--marionette", "--no-remote", "-profile", profile],
                                        env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
                    raise AssertionError("Firefox's Marionette did not answer on port %d" % port)
                time.sleep(0.2)
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the server's greeting
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def close(self):
        try:
            if getattr(self, "socket", None):
                self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.read()
        length, _, rest = self.buffer.partition(b":")
        while len(rest) < int(length):
            rest += self.read()
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def read(self):
        data = self.socket.recv(65536)
        if not data:
            raise AssertionError("Firefox closed its Marionette connection")
        return data

    def command(self, name, parameters=None):
        self.next_id += 1
        message = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.socket.sendall(b"%d:%s" % (len(message), message))
        while True:
            answer = self.receive()
            if answer[0] == 1 and answer[1] == self.next_id:
                break
        if answer[2]:
            raise AssertionError("%s: %s" % (name, answer[2]))
        return answer[3]

    # -- what the tests use

    def open(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def js(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)}).get("value")

    def js_async(self, script, *args, timeout=30):
        self.command("WebDriver:SetTimeouts", {"script": int(timeout * 1000)})
        return self.command("WebDriver:ExecuteAsyncScript", {"script": script, "args": list(args)}).get("value")

    def wait_idle(self, timeout=30):
        deadline = time.monotonic() + timeout
        while not self.js("return typeof TurtlePage !== 'undefined' && typeof TurtlePage.whenIdle === 'function'"):
            if time.monotonic() > deadline:
                raise AssertionError("the page's script did not start in Firefox")
            time.sleep(0.05)
        self.js_async("TurtlePage.whenIdle().then(arguments[arguments.length - 1]);", timeout=timeout)

    def type(self, element_id, text):
        element = self.command("WebDriver:FindElement", {"using": "css selector", "value": "#" + element_id})
        self.command("WebDriver:ElementSendKeys", {"id": element["value"][ELEMENT], "text": text})
