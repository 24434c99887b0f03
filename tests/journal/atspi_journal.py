"""Reads the journal's chart from the real accessibility tree (AT-SPI over D-Bus), as a screen
reader does, and walks its points with real key presses (synthesised through the X server).

    atspi_journal.py <journal_shots>

journal_shots --show opens the journal window on a sample person's 13 entries, the newest
but three chosen. The check reads the chart's description and its points' texts, clicks
the chart to give it the focus, and presses Home and Right: the panel under the chart must
then speak of the first entry and of the second one. Exits 0 when all holds, 1 when not
(or the Python bindings are missing), and 77 when the accessibility bus cannot be reached.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_check import nodes, run  # noqa: E402

DEADLINE_S = 60
# The sample's first two entries: 12.03.2025 and 08.05.2025 (journal_shots).
FIRST_POINT_START = "12.03.2025: календарный 47, должный 44,60, биологический "
AFTER_HOME = "Что изменилось с прошлой записи"
AFTER_RIGHT = "Что изменилось с прошлой записи (12.03.2025)"
KEY_HOME = 0xFF50
KEY_RIGHT = 0xFF53


def find(Atspi, pid, test):
    for node in nodes(Atspi, pid):
        try:
            if test(node):
                return node
        except Exception:  # a node may go while it is read
            continue
    return None


def wait_for(Atspi, program, test, what):
    start = time.monotonic()
    while time.monotonic() - start < DEADLINE_S:
        if program.poll() is not None:
            raise RuntimeError(f"the program ended ({program.returncode}) while waiting for {what}")
        node = find(Atspi, program.pid, test)
        if node is not None:
            return node
        time.sleep(0.2)
    raise RuntimeError(f"{what} never appeared in the accessibility tree")


def caption(Atspi, program, text):
    """Waits until the panel's caption reads `text`; returns what it read last."""
    start = time.monotonic()
    last = None
    while time.monotonic() - start < DEADLINE_S:
        label = find(
            Atspi,
            program.pid,
            lambda n: n.get_role() == Atspi.Role.LABEL
            and n.get_name().startswith("Что изменилось"),
        )
        last = label.get_name() if label is not None else None
        if last == text:
            return last
        time.sleep(0.2)
    return last


def check(Atspi, program):
    try:
        chart = wait_for(Atspi, program, lambda n: n.get_role() == Atspi.Role.CHART, "the chart")
    except RuntimeError as e:
        print(e)
        return 1
    failures = 0
    description = chart.get_description()
    if description.startswith("Биологический возраст с 12.03.2025 по 02.11.2026: с "):
        print(f"ok   the chart's description: {description!r}")
    else:
        print(f"FAIL the chart's description is {description!r}")
        failures += 1
    points = [chart.get_child_at_index(i) for i in range(chart.get_child_count())]
    names = [p.get_name() for p in points if p is not None]
    if len(names) == 13 and names[0].startswith(FIRST_POINT_START):
        print(f"ok   13 points, the first: {names[0]!r}")
    else:
        print(f"FAIL the chart's points: {names!r}")
        failures += 1

    # A click on the chart's top left corner, away from any point, gives it the focus; the
    # keys then go to it.
    extents = Atspi.Component.get_extents(chart, Atspi.CoordType.SCREEN)
    Atspi.generate_mouse_event(extents.x + 5, extents.y + 5, "b1c")
    for key, expected in ((KEY_HOME, AFTER_HOME), (KEY_RIGHT, AFTER_RIGHT)):
        time.sleep(0.3)
        Atspi.generate_keyboard_event(key, None, Atspi.KeySynthType.SYM)
        got = caption(Atspi, program, expected)
        if got == expected:
            print(f"ok   after key {key:#x} the panel reads {got!r}")
        else:
            print(f"FAIL after key {key:#x} the panel reads {got!r}, not {expected!r}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(run([sys.argv[1], "--show"], check))
