#!/usr/bin/env python3
"""Tells whether every test that failed in the last ctest run died inside wine as it started.

Usage: windows-wine-died.py BUILD_DIR

Wine prints "wine client error:0: ..." when a program's first talk with the wineserver fails:
thread id 0 means the program had no thread of its own yet, so none of the test's code ran. Exit
status 0 (and the names, one per line) when there were failures and each of them is such a
death; 1 otherwise, also when the logs are missing.
"""

import pathlib
import re
import sys

WINE_DIED = "wine client error:0:"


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
        failed = (temporary / "LastTestsFailed.log").read_text(errors="replace").split()
        log = (temporary / "LastTest.log").read_text(errors="replace")
    except OSError:
        return 1
    names = [line.partition(":")[2] for line in failed]
    outputs = failed_outputs(log)
    if not names or any(WINE_DIED not in outputs.get(name, "") for name in names):
        return 1
    print("\n".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
