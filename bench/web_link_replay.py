"""How long a share link of 1 MB of program text takes to replay in headless
Chromium, from the page's loading to the prompt after its last line, on the
whole page and as an embed (&view); beside a baseline page when one is given
(a folder built the same way, with the hooks the tests use, e.g. an older
page.js beside the same turtle.wasm). Run through bench/web_link_replay.sh.

  web_link_replay.py PAGE [BASELINE]
"""

import base64
import json
import os
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "web"))
from page_driver import Browser, PageServer  # noqa: E402

LINK_BYTES = 1 << 20


def megabyte_program():
    """Lines of a program whose JSON is just under 1 MB, the most a link carries."""
    lines, size = [], len('{"lines": []}')
    while True:
        line = "forward %d right %d" % (len(lines) % 97, len(lines) % 13)
        if size + len(json.dumps(line)) + 2 > LINK_BYTES:
            return {"lines": lines}
        lines.append(line)
        size += len(json.dumps(line)) + 2


def link_code(program):
    return base64.urlsafe_b64encode(zlib.compress(json.dumps(program).encode())).decode().rstrip("=")


def replay_seconds(folder, code, scratch):
    server = PageServer(folder)
    browser = Browser(tempfile.mkdtemp(prefix="browser-", dir=scratch))
    try:
        results = {}
        for view in ("", "&view"):
            browser.open(server.url)
            start = time.monotonic()
            browser.open(server.url + "#program=" + code + view, timeout=900)
            results[view or "page"] = (time.monotonic() - start, browser.state()["linesRun"])
        return results
    finally:
        browser.close()
        server.close()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 64
    program = megabyte_program()
    code = link_code(program)
    print("link: %d lines, %d bytes of JSON, %d characters of link"
          % (len(program["lines"]), len(json.dumps(program)), len(code)))
    scratch = tempfile.mkdtemp(prefix="turtle-link-replay-")
    for name, folder in zip(("page", "baseline"), sys.argv[1:]):
        for what, (seconds, lines) in replay_seconds(folder, code, scratch).items():
            print("%-8s %-5s %6.1f s to the prompt after the last of %d lines" % (name, what, seconds, lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
