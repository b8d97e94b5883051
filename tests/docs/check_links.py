#!/usr/bin/env python3
"""Checks that every relative link in the project's Markdown pages resolves.

    check_links.py ROOT        checks ROOT/README.md, ROOT/ARCHITECTURE.md and
                               ROOT/docs/*.md
    check_links.py --self-test checks the checker on pages it writes itself

A link or image (Markdown's, or HTML's <a href> and <img src>) whose target
has no scheme must name a file or folder that exists inside ROOT, and a
`#anchor` must be a heading of the page it points at, spelt as GitHub spells
a heading's anchor. Every page of docs/ must be reached from the README by
following links. Links with a scheme (https:, mailto:) are not fetched: the
check needs no network. Fenced code blocks and code spans are not Markdown,
so brackets in them are no links.
"""

import os
import re
import sys
import tempfile

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?[ \t]*$")
HTML_ANCHOR = re.compile(r"""<a\s+(?:name|id)\s*=\s*["']([^"']+)["']""", re.IGNORECASE)
INLINE_LINK = re.compile(r"""!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*(<[^>]*>|[^)\s]*)(?:\s+(?:"[^"]*"|'[^']*'))?\s*\)""")
HTML_LINK = re.compile(r"""<(?:a|img)\s[^>]*?\b(?:href|src)\s*=\s*["']([^"']*)["']""", re.IGNORECASE)
REFERENCE_DEFINITION = re.compile(r"""^ {0,3}\[([^\]]+)\]:\s*(<[^>]*>|\S+)""", re.MULTILINE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def split_fences(text):
    """The page's lines outside fenced code blocks (those inside become empty,
    so that line numbers stay true)."""
    lines = text.split("\n")
    kept = []
    fence = None
    for line in lines:
        match = FENCE.match(line)
        if fence is None:
            if match:
                fence = match.group(1)
                kept.append("")
            else:
                kept.append(line)
        else:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence) \
                    and line.strip() == match.group(1):
                fence = None
            kept.append("")
    return kept


def without_code_spans(text):
    """The text with each code span's content blanked out, its length and
    line breaks kept; an unmatched run of backticks stays as it is."""
    out = []
    i = 0
    while i < len(text):
        if text[i] != "`":
            out.append(text[i])
            i += 1
            continue
        run = len(text[i:]) - len(text[i:].lstrip("`"))
        ticks = "`" * run
        end = i + run
        while True:
            end = text.find(ticks, end)
            if end < 0:
                break
            after = end + run
            if after < len(text) and text[after] == "`":
                end = after + len(text[after:]) - len(text[after:].lstrip("`"))
                continue
            break
        if end < 0:
            out.append(ticks)
            i += run
            continue
        body = text[i + run:end]
        out.append(" " * run + re.sub(r"[^\n]", "x", body) + " " * run)
        i = end + run
    return "".join(out)


def heading_text(raw):
    """A heading's text as it reads on the page: code spans without their
    backticks, links as their text, emphasis and HTML tags gone."""
    text = re.sub(r"[ \t]+#+$", "", raw.strip())
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "")
    text = re.sub(r"(\*+|(?<!\w)_+|_+(?!\w))", "", text)
    return text


def slug(text):
    """GitHub's anchor for a heading's text."""
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors_of(text):
    """Every anchor a page has: its headings' (repeats numbered -1, -2, ... as
    GitHub numbers them) and explicit <a name> or <a id>."""
    anchors = set()
    seen = {}
    for line in split_fences(text):
        match = HEADING.match(line)
        if match:
            base = slug(heading_text(match.group(2) or ""))
            count = seen.get(base, 0)
            seen[base] = count + 1
            anchors.add(base if count == 0 else "%s-%d" % (base, count))
        for name in HTML_ANCHOR.findall(line):
            anchors.add(name)
    return anchors


def links_of(text):
    """(line number, target) of every link, image and reference definition
    outside code."""
    prose = without_code_spans("\n".join(split_fences(text)))
    found = []
    for pattern, group in ((INLINE_LINK, 2), (REFERENCE_DEFINITION, 2), (HTML_LINK, 1)):
        for match in pattern.finditer(prose):
            target = match.group(group)
            if target.startswith("<") and target.endswith(">"):
                target = target[1:-1]
            line = prose.count("\n", 0, match.start(group)) + 1
            found.append((line, target))
    return sorted(found)


def check_page(root, page, cache, linked):
    """The problems of one page's links, as 'page:line: message'; the files
    it links to are added to linked."""
    problems = []
    with open(page, encoding="utf-8") as f:
        text = f.read()
    shown = os.path.relpath(page, root)
    for line, target in links_of(text):
        where = "%s:%d: " % (shown, line)
        if not target:
            problems.append(where + "a link with no target")
            continue
        if SCHEME.match(target) or target.startswith("//"):
            continue
        path, _, anchor = target.partition("#")
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if os.path.relpath(file, root).startswith(os.pardir):
            problems.append(where + "'%s' points outside the repository" % target)
            continue
        if not os.path.exists(file):
            problems.append(where + "'%s': no such file" % target)
            continue
        linked.add(file)
        if not anchor:
            continue
        if not file.endswith(".md") or os.path.isdir(file):
            problems.append(where + "'%s': an anchor in a file that is no Markdown page" % target)
            continue
        if file not in cache:
            with open(file, encoding="utf-8") as f:
                cache[file] = anchors_of(f.read())
        if anchor not in cache[file]:
            problems.append(where + "'%s': %s has no heading with the anchor '#%s'"
                            % (target, os.path.relpath(file, root), anchor))
    return problems


def pages_of(root):
    pages = [os.path.join(root, name) for name in ("README.md", "ARCHITECTURE.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        pages += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return [page for page in pages if os.path.isfile(page)]


def check(root):
    root = os.path.abspath(root)
    cache = {}
    problems = []
    links = {}
    pages = pages_of(root)
    for page in pages:
        links[page] = set()
        problems += check_page(root, page, cache, links[page])
    # Every page of docs/ is reached from the README, through its links and
    # those of the pages it links to.
    readme = os.path.join(root, "README.md")
    reached = {readme}
    todo = [readme] if readme in links else []
    while todo:
        for file in links[todo.pop()]:
            if file in links and file not in reached:
                reached.add(file)
                todo.append(file)
    for page in pages:
        if os.path.dirname(page) == os.path.join(root, "docs") and page not in reached:
            problems.append("%s:1: no link leads to it from README.md" % os.path.relpath(page, root))
    return problems


def self_test():
    """The checker on pages written for it: each broken link must be found,
    and nothing else."""
    pages = {
        "README.md": "\n".join([
            "# Title",
            "## Run it: `run.sh` *now*",
            "## Run it: `run.sh` *now*",
            "[ok](#title) [ok](#run-it-runsh-now) [ok](#run-it-runsh-now-1)",
            "[ok](docs/a.md) [ok](docs/a.md#a-page) ![ok](docs/pic.png) [ok](docs/)",
            "[ok](https://example.org/missing) <http://localhost:8000/>",
            "`[not a link](nowhere.md)` and ``[nor](this `one`.md)``",
            "```",
            "[not a link](fenced.md)",
            "# not a heading",
            "```",
            "[across",
            "lines](docs/a.md#second-part)",
            "[bad1](missing.md)",
            "[bad2](#no-such-heading)",
            "[bad3](docs/a.md#not-a-heading)",
            "[bad4](../outside.md)",
            "[bad5](docs/pic.png#part)",
            "[bad6]()",
            "[ref]: docs/gone.md",
            '<img src="docs/pic.png" width="300" alt="ok"> <a href="docs/a.md#second-part">ok</a>',
            '<img width="300" src="docs/lost.png" alt="bad9">',
        ]),
        "ARCHITECTURE.md": "# Architecture\n[ok](README.md#title)\n[bad7](README.md#run-it-runsh-now-2)\n",
        "docs/a.md": "# A page\n```sh\n# not-a-heading\n```\n## Second part\n[ok](../README.md) [bad8](a.md#a_page)\n",
        "docs/pic.png": "",
        "docs/orphan.md": "# Nobody links here\n[ok](a.md)\n",
    }
    expected = [
        ("README.md", 14, "missing.md"), ("README.md", 15, "#no-such-heading"),
        ("README.md", 16, "docs/a.md#not-a-heading"), ("README.md", 17, "../outside.md"),
        ("README.md", 18, "docs/pic.png#part"), ("README.md", 19, "a link with no target"),
        ("README.md", 20, "docs/gone.md"), ("README.md", 22, "docs/lost.png"),
        ("ARCHITECTURE.md", 3, "README.md#run-it-runsh-now-2"),
        ("docs/a.md", 6, "a.md#a_page"), ("docs/orphan.md", 1, "no link leads to it"),
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in pages.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        problems = check(root)
    failures = []
    for page, line, what in expected:
        prefix = "%s:%d: " % (page, line)
        if not any(p.startswith(prefix) and what in p for p in problems):
            failures.append("not found: %s%s" % (prefix, what))
    for problem in problems:
        if not any(problem.startswith("%s:%d: " % (page, line)) and what in problem
                   for page, line, what in expected):
            failures.append("found wrongly: " + problem)
    for text, anchor in [("`turtle-render --animate`: its memory", "turtle-render---animate-its-memory"),
                         ("Which command drew this pixel? `--which X,Y`", "which-command-drew-this-pixel---which-xy"),
                         ("Licence", "licence"), ("Speed × 2, für alle", "speed--2-für-alle")]:
        if slug(heading_text(text)) != anchor:
            failures.append("anchor of %r is %r, not %r" % (text, slug(heading_text(text)), anchor))
    return failures


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        failures = self_test()
        for failure in failures:
            print(failure)
        print("link checker self-test: %s" % ("failed" if failures else "passed"))
        return 1 if failures else 0
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    pages = pages_of(argv[1])
    if not pages:
        print("no Markdown pages under %s" % argv[1], file=sys.stderr)
        return 1
    problems = check(argv[1])
    for problem in problems:
        print(problem)
    print("%d pages checked, %d broken links or pages no link leads to" % (len(pages), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
