#!/usr/bin/env python3
"""Tells whether every test that failed in the last ctest run died inside wine as it started.

Usage: windows-wine-died.py BUILD_DIR

Two signs of it: wine's own "wine client error:0: ..." (the program's first talk with the
wineserver failed; thread id 0 means it had no thread of its own yet), or no output at all (a
test program always reports before and after each test, so it never got that far). Exit status
0 (and the names, one per line) when there were failures and each of them shows a sign; 1
otherwise, also when the logs are missing.
"""

import pathlib
import re
import sys

WINE_DIED = "wine client error:0:"


def died_starting(output: str) -> bool:
    text = output.partition("<end of output>")[0]
    text = text.split("Output:\n", 1)[-1].lstrip("-\n")
    return WINE_DIED in text or not text.strip()


def failed_outputs(log: str) -> dict[str, str]:
    """The output of each test that did not pass, by name, from ctest's LastTest.log."""
    outputs = {}
    blocks = re.split(r"^\d+/\d+ Test: ", log, flags=re.MULTILINE)[1:]
    for block in blocks:
        name, _, rest = block.partition("\n")
        if "\nTest Passed." not in rest:
            outputs[name.strip()] = rest
    return outputs


def main() -> int:
    temporary = pathlib.Path(sys.argv[1]) / "Testing" / "Temporary"
    try:
        failed = (temporary / "LastTestsFailed.log").read_text(errors="replace").splitlines()
        log = (temporary / "LastTest.log").read_text(errors="replace")
    except OSError:
        return 1
    # "NUMBER:NAME", where NAME may hold blanks and colons (" # GetParam() = ...").
    names = [line.partition(":")[2].strip() for line in failed if line.strip()]
    outputs = failed_outputs(log)
    if not names or any(name not in outputs or not died_starting(outputs[name]) for name in names):
        return 1
    print("\n".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
