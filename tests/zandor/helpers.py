import subprocess
import sys
import textwrap


def run_python(code):
    """Runs `code` in a fresh interpreter; returns (returncode, stdout, stderr)."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=120)
    return done.returncode, done.stdout, done.stderr
