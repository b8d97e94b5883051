#!/usr/bin/python3
"""The syntax colouring an install gives editors, checked on one sample:
Vim (its syntax and file-type files, loaded by vim itself) and GtkSourceView
(the language file, loaded and run by GtkSourceView 4 through its Python
binding, with a style scheme that gives each of its styles a colour of its
own). Every word of the sample must get the class the table says.

    editor_files_check.py PREFIX SCRATCH
"""
import os
import subprocess
import sys

SAMPLE = [
    ("macro square = repeat 4 forward 60 right 90",
     ["command", "macro-name", "command", "number", "command", "number", "command", "number"]),
    ("square left 45 up forward 10 down corner", ["macro-name", "command", "number", "command", "command", "number",
                                                   "command", "macro-name"]),
    ("macro:corner:repeat 2 right 90", ["command", "macro-name", "command", "number", "command", "number"]),
    ("help", ["line-command"]),
    ("list", ["line-command"]),
    ("nomacro", ["line-command"]),
    ("clear", ["line-command"]),
    ("load wheel.trt", ["line-command", "file-name"]),
    ("exit", ["line-command"]),
]
SEPARATORS = " \t:="


def words(line):
    """(first column, word) of each word of the line, columns from 0."""
    found, start = [], None
    for column, char in enumerate(line + " "):
        if char in SEPARATORS:
            if start is not None:
                found.append((start, line[start:column]))
            start = None
        elif start is None:
            start = column
    return found


def expectations():
    for number, (line, classes) in enumerate(SAMPLE):
        found = words(line)
        assert len(found) == len(classes), line
        for (column, word), wanted in zip(found, classes):
            yield number, column, word, wanted


VIM_CLASSES = {
    "turtlescriptCommand": "command", "turtlescriptMacro": "command",
    "turtlescriptMacroName": "macro-name", "turtlescriptDefinedName": "macro-name",
    "turtlescriptNumber": "number", "turtlescriptLineCommand": "line-command", "turtlescriptLoad": "line-command",
    "turtlescriptFileName": "file-name",
}


def check_vim(prefix, scratch):
    sample = os.path.join(scratch, "sample.trt")
    with open(sample, "w") as file:
        file.write("\n".join(line for line, _ in SAMPLE) + "\n")
    out = os.path.join(scratch, "vim-groups.txt")
    # The group at the last character of each word too: a word is one colour.
    script = ["let s:seen = [&filetype]"]
    for number, column, word, _ in expectations():
        for at in (column, column + len(word) - 1):
            script.append(f"call add(s:seen, synIDattr(synID({number + 1}, {at + 1}, 1), 'name'))")
    script += [f"call writefile(s:seen, '{out}')", "qa!"]
    check = os.path.join(scratch, "check.vim")
    with open(check, "w") as file:
        file.write("\n".join(script) + "\n")
    vimfiles = os.path.join(prefix, "share", "vim", "vimfiles")
    subprocess.run(["vim", "-Nes", "-u", "NONE", "-i", "NONE", "--cmd", f"set runtimepath^={vimfiles}",
                    "--cmd", "filetype on", "--cmd", "syntax on", "-S", check, sample],
                   check=False, timeout=60, stdin=subprocess.DEVNULL)
    with open(out) as file:
        seen = file.read().split("\n")
    problems = [] if seen[0] == "turtlescript" else [f"vim: the file type of a .trt file is '{seen[0]}'"]
    groups = iter(seen[1:])
    for number, column, word, wanted in expectations():
        for group in (next(groups), next(groups)):
            if VIM_CLASSES.get(group) != wanted:
                problems.append(f"vim: '{word}' in line {number + 1} is {group or 'not coloured'}, not {wanted}")
    return problems


STYLES = ["command", "macro-name", "number", "line-command", "file-name"]


def check_gtksourceview(prefix, scratch):
    import gi
    gi.require_version("GtkSource", "4")
    from gi.repository import GtkSource
    # A scheme giving each style its own colour, #000001 to #000005.
    colours = {style: f"#00000{index + 1}" for index, style in enumerate(STYLES)}
    schemes = os.path.join(scratch, "schemes")
    os.makedirs(schemes, exist_ok=True)
    with open(os.path.join(schemes, "check.xml"), "w") as file:
        file.write('<?xml version="1.0"?>\n<style-scheme id="check" name="check" version="1.0">\n')
        for style, colour in colours.items():
            file.write(f'  <style name="turtlescript:{style}" foreground="{colour}"/>\n')
        file.write("</style-scheme>\n")
    problems = []
    for version in ("4", "5"):
        specs = os.path.join(prefix, "share", f"gtksourceview-{version}", "language-specs")
        manager = GtkSource.LanguageManager()
        manager.set_search_path([specs] + manager.get_search_path())
        language = manager.get_language("turtlescript")
        # The system's folders come after it only for the schema and the default styles.
        if language is None:
            problems.append(f"gtksourceview: {specs}/turtlescript.lang is not loaded")
            continue
        if language.get_mime_types() != ["text/x-turtle-script"] or language.get_globs() != ["*.trt"]:
            problems.append(f"gtksourceview: the language's types are {language.get_mime_types()} {language.get_globs()}")
        scheme_manager = GtkSource.StyleSchemeManager()
        scheme_manager.set_search_path([schemes])
        buffer = GtkSource.Buffer.new_with_language(language)
        buffer.set_style_scheme(scheme_manager.get_scheme("check"))
        buffer.set_text("\n".join(line for line, _ in SAMPLE) + "\n")
        buffer.ensure_highlight(buffer.get_start_iter(), buffer.get_end_iter())
        by_colour = {f"rgb(0,0,{index + 1})": style for index, style in enumerate(STYLES)}
        for number, column, word, wanted in expectations():
            for at in range(column, column + len(word)):
                place = buffer.get_iter_at_line_offset(number, at)
                styles = [by_colour.get(tag.props.foreground_rgba.to_string(), "?")
                          for tag in place.get_tags() if tag.props.foreground_set]
                if styles != [wanted]:
                    problems.append(f"gtksourceview {version}: '{word}' in line {number + 1} is {styles}, not {wanted}")
                    break
    return problems


def main():
    prefix, scratch = sys.argv[1], sys.argv[2]
    problems = check_vim(prefix, scratch) + check_gtksourceview(prefix, scratch)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
