"""Reads the main window's sliders from the real accessibility tree (AT-SPI over D-Bus), as a
screen reader does, and checks what each says it sets and its value with the unit.

    atspi_sliders.py <program>

Run on an X display inside a session bus (dbus-run-session), with the program's settings in
a fresh home. Exits 0 when every slider reads right, 1 when one does not (or the Python
bindings are missing), and 77 when the accessibility bus cannot be reached (the test is then
skipped).
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_check import nodes, run  # noqa: E402

# What the labels beside the sliders show as the program starts (its defaults), and for the
# pressure pair ("110 / 80") what each slider says on its own.
EXPECTED = {
    "Возраст": "25 лет",
    "Масса тела": "65 кг",
    "Систолическое давление": "110 мм рт. ст.",
    "Диастолическое давление": "80 мм рт. ст.",
    "Задержка дыхания": "10 сек",
    "Равновесие на одной ноге": "5 сек",
}
DEADLINE_S = 60


def sliders(Atspi, pid):
    """The sliders of the program's windows, by name: (value text, current value)."""
    found = {}
    for node in nodes(Atspi, pid):
        if node.get_role() == Atspi.Role.SLIDER:
            # The node also has the Text interface, whose get_text() would be taken. Where
            # Qt's bridge passes on no value text (Qt 6.4), the description starts with it.
            text = Atspi.Value.get_text(node) or node.get_description()
            found[node.get_name()] = (text, Atspi.Value.get_current_value(node))
    return found


def check(Atspi, program):
    start = time.monotonic()
    found = {}
    problem = None
    while time.monotonic() - start < DEADLINE_S:
        if program.poll() is not None:
            print(f"the program ended ({program.returncode}) before its sliders were read")
            return 1
        try:
            found = sliders(Atspi, program.pid)
        except Exception as e:  # the tree may change while it is read
            problem = e
            found = {}
        if len(found) >= len(EXPECTED):
            break
        time.sleep(0.2)
    if not found:
        print(f"the program's sliders never appeared in the accessibility tree ({problem})")
        return 1
    failures = 0
    for name, text in EXPECTED.items():
        got = found.get(name)
        if got is None:
            print(f"FAIL no slider named {name!r}; there are {sorted(found)}")
            failures += 1
        elif got[0] != text and not got[0].startswith(text + ", "):
            print(f"FAIL {name!r} says {got[0]!r} (value {got[1]}), not {text!r}")
            failures += 1
        else:
            print(f"ok   {name!r}: {got[0]!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(run([sys.argv[1]], check))
