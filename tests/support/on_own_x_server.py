"""Runs a command on an X server of its own and exits with its status:

    on_own_x_server.py XVFB WIDTHxHEIGHTxDEPTH COMMAND...

Xvfb picks a free display number itself (-displayfd) and holds it from the
moment it is chosen, so servers started together, by these tests or by
anything else on the machine, never share one (as two `xvfb-run -a` may)."""

import os
import subprocess
import sys


def main():
    xvfb, screen, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    number_read, number_written = os.pipe()
    # -noreset: by default the server resets when its last client leaves,
    # and a client that connects meanwhile is refused, as a test's second
    # program started right after its first ends may be.
    server = subprocess.Popen([xvfb, "-displayfd", str(number_written), "-screen", "0", screen,
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(number_written,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(number_written)
    with os.fdopen(number_read) as numbers:
        number = numbers.readline().strip()
    if not number:
        server.wait()
        sys.exit("on_own_x_server: Xvfb did not start")
    try:
        status = subprocess.run(command, env=dict(os.environ, DISPLAY=":" + number)).returncode
    finally:
        server.terminate()
        server.wait()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
