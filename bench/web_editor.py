"""What the editor costs the page, against a baseline page (by default the
page before the editor came), measured in the same run with loads in turns,
so a busy machine slows both alike:

  - the time from the start of the page's loading to its first prompt;
  - in the editor, each key typed in a 1,000-line script, from the key to
    the frame after it (the editor page only);
  - the bytes of each file of the page as served, and of the baseline's
    script.

Run through bench/web_editor.sh:

  web_editor.py PAGE_DIR BASELINE_DIR SHIPPED_DIR BASELINE_SHIPPED_JS ROUNDS
"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_driver import Browser, PageServer  # noqa: E402

KEY_TIMES_JS = """
const view = TurtlePage.editor.view;
view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: arguments[0]}});
view.focus();
view.dispatch({selection: {anchor: view.state.doc.line(500).from}, scrollIntoView: true});
window.keyTimes = [];
document.addEventListener('keydown', () => {
  const start = performance.now();
  requestAnimationFrame(() => setTimeout(() => keyTimes.push(performance.now() - start), 0));
}, true);
"""


def first_prompt(browser, url):
    browser.driver.get("about:blank")
    browser.open(url)
    return browser.state()["firstPromptMs"]


def main():
    page, baseline, shipped, baseline_js, rounds = sys.argv[1:6]
    rounds = int(rounds)
    with tempfile.TemporaryDirectory(prefix="turtle-web-editor-") as scratch:
        servers = {"editor": PageServer(page), "before": PageServer(baseline)}
        browser = Browser(scratch)
        try:
            times = {"editor": [], "before": []}
            for _ in range(rounds):
                for name in ("before", "editor"):
                    times[name].append(first_prompt(browser, servers[name].url))
            browser.open(servers["editor"].url)
            script = "".join("repeat %d forward %d right 91\n" % (i % 7 + 1, i % 50 + 5) for i in range(1000))
            browser.js(KEY_TIMES_JS, script)
            typed = "forward 10 right 45 " * 3
            for character in typed:
                browser.typed(character)
            browser.wait_until("keyTimes.length === %d" % len(typed), what="the keys")
            keys = sorted(browser.js("return keyTimes"))
        finally:
            browser.close()
            for server in servers.values():
                server.close()
    for name in ("before", "editor"):
        print("first prompt, %-6s %s ms: median %.0f, best %.0f" % (
            name, " ".join("%.0f" % t for t in times[name]), statistics.median(times[name]), min(times[name])))
    print("keys in a 1,000-line script: median %.1f ms, 90th percentile %.1f ms, slowest %.1f ms (%d keys)" % (
        statistics.median(keys), keys[int(len(keys) * 0.9)], keys[-1], len(keys)))
    sizes = {name: os.path.getsize(os.path.join(shipped, name)) for name in sorted(os.listdir(shipped))}
    print("page as served: %d bytes in all: %s" % (sum(sizes.values()),
                                                    ", ".join("%s %d" % item for item in sizes.items())))
    print("the baseline's page.js: %d bytes" % os.path.getsize(baseline_js))


if __name__ == "__main__":
    main()
