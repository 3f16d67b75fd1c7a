"""Where the Wine end-to-end tests find exitwatch.exe, the runner and the build's Wine prefix, and
how they end every process of that prefix."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

EXITWATCH_EXE = os.environ.get("EXITWATCH_EXE", os.path.join(ROOT, "build", "windows", "platform", "win32",
                                                            "exitwatch.exe"))
RUN_SH = os.path.join(ROOT, "scripts", "wine", "run.sh")
WINEPREFIX = os.environ.get("EXITWATCH_WINEPREFIX", os.path.join(ROOT, "build", "windows", "wineprefix"))
WINESERVER = os.environ.get("WINESERVER", "/usr/lib/wine/wineserver")


def end_wine():
    """Ends every process of the prefix: Wine's own (the desktop and tray host, services) outlive
    the program's process group."""
    subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=WINEPREFIX), capture_output=True, timeout=60)
