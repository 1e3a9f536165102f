import subprocess
import sys
import textwrap


def run_python(code, *options):
    """Runs `code` in a fresh interpreter started with `options` (such as "-O"); returns (returncode,
    stdout, stderr)."""
    done = subprocess.run([sys.executable, *options, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=120)
    return done.returncode, done.stdout, done.stderr
