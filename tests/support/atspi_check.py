"""What the AT-SPI checks (tests/shell/atspi_sliders.py, tests/journal/atspi_journal.py) share:
starting the program with accessibility on, walking its part of the accessibility tree, and
the exit codes (0 all holds, 1 not, 77 skipped: no accessibility bus).
"""

import os
import subprocess

SKIP = 77


def run(command, check):
    """Starts `command` with Qt's accessibility on, on the X display, and returns
    check(Atspi, program); the program is ended afterwards whatever happens."""
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as e:
        print(f"no AT-SPI bindings for Python ({e}): tools/dev installs python3-pyatspi")
        return 1
    if Atspi.init() not in (0, 1):
        print("the accessibility bus cannot start")
        return SKIP

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen(command, env=env)
    try:
        return check(Atspi, program)
    finally:
        program.terminate()
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def nodes(Atspi, pid):
    """Every node of the tree of the program with process id `pid`."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            yield node
            for j in range(node.get_child_count()):
                child = node.get_child_at_index(j)
                if child is not None:
                    stack.append(child)
