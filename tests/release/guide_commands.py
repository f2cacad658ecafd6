#!/usr/bin/python3
"""The Japanese guides (docs/ja/guide-admin.md, docs/ja/guide-user.md) against the English pages
(README.md and docs/*.md) and the program, so that a guide never tells an administrator something
the tool does not do:

- the guide's table of arguments names the same arguments, in both spellings, as the table of the
  administrators' page (docs/administrators.md) and the program's usage (what --help prints);
- the guide's table of exit codes has the codes of the administrators' page's table and of the
  usage;
- every command in the guides' code blocks is one of the English pages', every command of the
  administrators' page is in the administrators' guide, and every argument a command hands the
  tool is one the tool takes;
- every message the users' guide quotes is one the program shows (its fixed parts).

Usage: guide_commands.py SOURCE_DIR PROGRAM
"""
import os
import re
import subprocess
import sys
from pathlib import Path

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def section(text, heading):
    """The text from the line `heading` to the next heading of its level or above."""
    level = len(heading) - len(heading.lstrip("#"))
    start = text.index(heading + "\n")
    end = re.search(r"^#{1,%d} " % level, text[start + len(heading):], re.M)
    return text[start:start + len(heading) + end.start()] if end else text[start:]


def argument_table(text):
    """{(Windows spelling, Linux spelling)} of the table rows that begin with two `arguments`."""
    return {(w.split()[0], l.split()[0])
            for w, l in re.findall(r"^\|\s*`([^`]+)`\s*\|\s*`([^`]+)`\s*\|", text, re.M)}


def exit_codes(text):
    return {int(c) for c in re.findall(r"^\|\s*(\d+)\s*\|", text, re.M)}


def commands(text):
    """The command lines of the bat, PowerShell and shell code blocks, comments left out."""
    lines = []
    for language, body in re.findall(r"^```(\w*)\n(.*?)^```", text, re.M | re.S):
        if language not in ("bat", "powershell", "sh"):
            continue
        for line in body.splitlines():
            line = line.strip()
            if line and not line.startswith(("#", "REM ", "::")):
                lines.append(line)
    return lines


def tool_arguments(line):
    """The arguments a command line hands the tool: the words after the program's name (or after
    PowerShell's -ArgumentList) that begin with / or -- and are no path."""
    found = [m.end() for m in re.finditer(r"DR4Recovery(\.exe)?'?|-ArgumentList", line)]
    if not found:
        return []
    words = [w.strip("',\"") for w in line[found[-1]:].split()]
    return [w for w in words if re.fullmatch(r"/[a-z?]+|--[a-z]+", w)]


def program_texts(source_dir):
    """Every UTF-16 literal of the program's sources, adjacent literals joined, line breaks out."""
    texts = []
    for path in sorted(Path(source_dir, "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        source = path.read_text(encoding="utf-8")
        for run in re.finditer(r'u"(?:[^"\\]|\\.)*"(?:\s*u?"(?:[^"\\]|\\.)*")*', source):
            parts = re.findall(r'"((?:[^"\\]|\\.)*)"', run.group(0))
            texts.append(re.sub(r"\\[rn]", "", "".join(parts)))
    return texts


def english_pages(source_dir):
    """The front page and the English pages under docs/ (the Japanese guides live in docs/ja/)."""
    pages = [Path(source_dir, "README.md")] + sorted(Path(source_dir, "docs").glob("*.md"))
    return "\n".join(page.read_text(encoding="utf-8") for page in pages)


def main(source_dir, program):
    english = english_pages(source_dir)
    admin = Path(source_dir, "docs/ja/guide-admin.md").read_text(encoding="utf-8")
    user = Path(source_dir, "docs/ja/guide-user.md").read_text(encoding="utf-8")
    admin_page = Path(source_dir, "docs/administrators.md").read_text(encoding="utf-8")

    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([program, "--help"], capture_output=True, env=env, timeout=60,
                         stdin=subprocess.DEVNULL)
    usage = (run.stdout + run.stderr).decode("utf-8")
    check(run.returncode == 0, f"{program} --help exited {run.returncode}")
    usage_arguments = set(re.findall(r"(?<![\w/-])(/[a-z?]+|--[a-z]+)", usage))
    usage_codes = {int(c) for c in re.findall(r"^\s+(\d)\s", usage.split("Exit codes")[-1], re.M)}

    page_table = argument_table(admin_page)
    guide_table = argument_table(admin)
    check(page_table, "the administrators' page has no table of arguments")
    check(guide_table == page_table,
          f"the guide's arguments {sorted(guide_table)} are not the administrators' page's "
          f"{sorted(page_table)}")
    known = {a for pair in page_table for a in pair}
    check(usage_arguments == known,
          f"the usage names {sorted(usage_arguments)}, the administrators' page's table "
          f"{sorted(known)}")

    page_codes = exit_codes(admin_page)
    guide_codes = exit_codes(section(admin, "### 終了コード（`/check` と `/quiet`）"))
    check(page_codes, "the administrators' page has no table of exit codes")
    check(guide_codes == page_codes,
          f"the guide's exit codes {sorted(guide_codes)} are not the administrators' page's "
          f"{sorted(page_codes)}")
    check(usage_codes == page_codes,
          f"the usage's exit codes {sorted(usage_codes)} are not the administrators' page's "
          f"{sorted(page_codes)}")

    english_commands = commands(english)
    guide_commands = commands(admin) + commands(user)
    check(guide_commands, "the guides have no commands")
    for line in guide_commands:
        check(line in english_commands, f"the guide's command is on no English page: {line}")
    admin_commands = commands(admin)
    for line in commands(admin_page):
        check(line in admin_commands,
              f"the administrators' page's command is not in the guide: {line}")
    for line in guide_commands:
        for argument in tool_arguments(line):
            check(argument in known, f"the guide hands the tool an unknown {argument}: {line}")

    texts = program_texts(source_dir)
    messages = re.findall(r"^\| (.+?) \|", section(user, "## 表示されるメッセージと対処"), re.M)
    messages = [m for m in messages if m not in ("メッセージ", "---")]
    messages += [q.replace("\n", "") for q in re.findall(r"「([^」]+)」", user)]
    check(len(messages) >= 3, "the users' guide quotes no messages")
    for message in messages:
        for fixed in re.split(r"（[^）]*）", message):
            fixed = fixed.strip()
            if len(fixed) > 1:
                check(any(fixed in t for t in texts),
                      f"the users' guide quotes a message the program does not show: {fixed}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
