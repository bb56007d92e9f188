#!/usr/bin/env python3
"""A private CUPS scheduler for tests, with raw queues whose jobs land in files.

How to use it from a test folder (CMake):

    include(${PROJECT_SOURCE_DIR}/tests/support/private_cups.cmake)
    set_tests_properties(my_test PROPERTIES
        FIXTURES_REQUIRED private_cups
        ENVIRONMENT "${PRINTCHANNEL_PRIVATE_CUPS_ENVIRONMENT}")

The fixture's tests `private_cups_start` and `private_cups_stop` run this script. While the fixture
is up, CUPS_SERVER (set by that ENVIRONMENT) points at the daemon's Unix socket, and every queue of
PRINTCHANNEL_PRIVATE_CUPS_QUEUES exists, enabled, as a raw queue on socket://127.0.0.1:PORT. A
listener of ours takes each connection on PORT and writes its bytes, unchanged, to its own file
    <jobs folder>/<queue>/job-0001.bin, job-0002.bin, ...
A file appears under its final name only once the connection has closed, so a test can poll for it.
Give each test program its own queue so that parallel tests do not see each other's jobs. C++
tests can link `printchannel_private_cups` (private_cups.h) for queue control and job reading.

A second daemon without any queue listens on its own socket (PRINTCHANNEL_EMPTY_CUPS_SERVER).
A test that needs a daemon to itself (to kill or freeze it) starts one more under a name of its
own; it listens on <dir>/<name>.sock.

Devices of a queue (--device, default "listener"): "listener" stores each job as above;
"refuse" refuses every connection; "silent" accepts connections and never reads from them;
"abort" refuses every connection and the queue gives the job up (aborts it) after a second.

Commands (all take --dir, the harness folder; everything lives under it):
    start --queue NAME [--queue NAME ...]   stop leftovers of an earlier run, then start afresh
    add-queue NAME [--device D] [--instance I]   on the main daemon unless I is given
    enable-queue NAME | disable-queue NAME | accept-queue NAME | reject-queue NAME
    delete-queue NAME
    cancel-jobs NAME [--purge]              cancel every job of the queue, as an administrator;
                                            purged jobs (not processing) leave no trace
    start-instance I [--queue NAME --device D]   one more daemon, with that queue
    kill-instance I | freeze-instance I     SIGKILL, or SIGSTOP: it accepts and never answers
    stop                                    stop every process started here, remove the folder
Must run as root (cupsd drops to the lp user for its backends and needs to own its folders).
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

INSTANCES = ("main", "empty")
CUPSD = "/usr/sbin/cupsd"
LPADMIN = "/usr/sbin/lpadmin"
START_TIMEOUT = 10.0


def socket_path(root, instance):
    return os.path.join(root, instance + ".sock")


def pid_dir(root):
    return os.path.join(root, "pids")


def jobs_dir(root, queue):
    return os.path.join(root, "jobs", queue)


def write_instance_config(root, instance):
    base = os.path.join(root, instance)
    for sub in ("etc", "state", "cache", "spool", "tmp", "log"):
        os.makedirs(os.path.join(base, sub), exist_ok=True)
    with open(os.path.join(base, "cupsd.conf"), "w", encoding="utf-8") as conf:
        conf.write(f"""Listen {socket_path(root, instance)}
LogLevel warn
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""")
    with open(os.path.join(base, "cups-files.conf"), "w", encoding="utf-8") as conf:
        conf.write(f"""ServerRoot {base}/etc
StateDir {base}/state
CacheDir {base}/cache
RequestRoot {base}/spool
TempDir {base}/tmp
ErrorLog {base}/log/error_log
AccessLog {base}/log/access_log
PageLog {base}/log/page_log
Printcap {base}/etc/printcap
""")
    return base


def remember(root, name, pid):
    with open(os.path.join(pid_dir(root), name + ".pid"), "w", encoding="utf-8") as out:
        out.write(str(pid))


def is_ours(pid, root):
    """True when pid is still a process started for this folder (a pid may have been reused)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return root.encode() in cmdline.read()
    except OSError:
        return False


def stop_processes(root):
    folder = pid_dir(root)
    if not os.path.isdir(folder):
        return
    pids = []
    for entry in os.listdir(folder):
        try:
            with open(os.path.join(folder, entry), encoding="utf-8") as source:
                pid = int(source.read().strip())
        except (OSError, ValueError):
            continue
        if is_ours(pid, root):
            pids.append(pid)
            os.kill(pid, signal.SIGTERM)
            os.kill(pid, signal.SIGCONT)  # a frozen daemon must run to end
    deadline = time.monotonic() + 5.0
    for pid in pids:
        while is_ours(pid, root) and time.monotonic() < deadline:
            reap(pid)
            time.sleep(0.02)
        if is_ours(pid, root):
            os.kill(pid, signal.SIGKILL)


def reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def spawn(root, name, argv, log_path):
    with open(log_path, "ab") as log:
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True)
    remember(root, name, process.pid)
    return process


def wait_until(condition, what, process=None):
    deadline = time.monotonic() + START_TIMEOUT
    while not condition():
        if process is not None and process.poll() is not None:
            raise RuntimeError(f"{what}: the process exited with {process.returncode}")
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what}: timed out")
        time.sleep(0.01)


def start_instance(root, instance):
    base = write_instance_config(root, instance)
    process = spawn(root, "cupsd-" + instance,
                    [CUPSD, "-f", "-c", os.path.join(base, "cupsd.conf"),
                     "-s", os.path.join(base, "cups-files.conf")],
                    os.path.join(base, "log", "cupsd.out"))
    wait_until(lambda: os.path.exists(socket_path(root, instance)),
               f"cupsd ({instance})", process)


def cups_env(root, instance="main"):
    env = dict(os.environ)
    env["CUPS_SERVER"] = socket_path(root, instance)
    return env


def run_cups_tool(root, argv, instance="main"):
    result = subprocess.run(argv, env=cups_env(root, instance), stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, check=False)
    # lpadmin warns that raw queues are deprecated; only a failure matters here.
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {result.stderr.strip()}")


def add_queue(root, queue, device="listener", instance="main"):
    folder = jobs_dir(root, queue)
    os.makedirs(folder, exist_ok=True)
    port_file = os.path.join(folder, ".port")
    if os.path.exists(port_file):
        os.remove(port_file)
    process = spawn(root, "listener-" + queue.encode().hex(),
                    [sys.executable, os.path.abspath(__file__), "listen", "--dir", root,
                     "--jobs", folder, "--port-file", port_file, "--device", device],
                    os.path.join(root, "listeners.log"))
    wait_until(lambda: os.path.exists(port_file), f"listener of {queue}", process)
    with open(port_file, encoding="utf-8") as source:
        port = int(source.read())
    uri = f"socket://127.0.0.1:{port}"
    options = []
    if device == "abort":
        # The socket backend gives up after its connect time-out; the queue then aborts the job
        # (Debian's default policy retries it).
        uri += "/?contimeout=1"
        options = ["-o", "printer-error-policy=abort-job"]
    run_cups_tool(root, [LPADMIN, "-p", queue, "-E", "-v", uri, "-m", "raw"] + options, instance)


def signal_instance(root, instance, signum):
    try:
        with open(os.path.join(pid_dir(root), "cupsd-" + instance + ".pid"),
                  encoding="utf-8") as source:
            pid = int(source.read().strip())
    except (OSError, ValueError) as error:
        raise RuntimeError(f"no daemon {instance}: {error}") from error
    if not is_ours(pid, root):
        if signum == signal.SIGKILL:
            return  # already gone
        raise RuntimeError(f"the daemon {instance} is not running")
    os.kill(pid, signum)
    if signum == signal.SIGKILL:  # gone once its command line is (a zombie has none)
        deadline = time.monotonic() + START_TIMEOUT
        while is_ours(pid, root) and time.monotonic() < deadline:
            time.sleep(0.01)


def start(root, queues):
    stop(root)
    os.makedirs(pid_dir(root))
    os.chmod(root, 0o755)  # the lp user runs the backends and must reach the spool folders
    try:
        for instance in INSTANCES:
            start_instance(root, instance)
        for queue in queues:
            add_queue(root, queue)
    except Exception:
        for instance in INSTANCES:
            log = os.path.join(root, instance, "log", "error_log")
            if os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as source:
                    sys.stderr.write(source.read())
        stop(root)
        raise


def stop(root):
    stop_processes(root)
    shutil.rmtree(root, ignore_errors=True)


def listen(jobs, port_file, device):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    refusing = device in ("refuse", "abort")
    if not refusing:  # bound but not listening: every connection is refused
        server.listen(16)
    with open(port_file + ".tmp", "w", encoding="utf-8") as out:
        out.write(str(server.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    if refusing:
        signal.pause()
    if device == "silent":
        held = []
        while True:
            held.append(server.accept()[0])
    # A queue added again under the same name keeps its earlier files; number on after them.
    count = max([int(name[4:8]) for name in os.listdir(jobs)
                 if name.startswith("job-") and name.endswith(".bin")] + [0])
    while True:
        connection, _ = server.accept()
        count += 1
        partial = os.path.join(jobs, f".job-{count:04d}.part")
        with connection, open(partial, "wb") as out:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                out.write(chunk)
        os.rename(partial, os.path.join(jobs, f"job-{count:04d}.bin"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["start", "stop", "add-queue", "enable-queue",
                                            "disable-queue", "accept-queue", "reject-queue",
                                            "delete-queue", "cancel-jobs", "start-instance",
                                            "kill-instance",
                                            "freeze-instance", "listen"])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--dir", required=True)
    parser.add_argument("--queue", action="append", default=[])
    parser.add_argument("--jobs")
    parser.add_argument("--port-file")
    parser.add_argument("--device", choices=["listener", "refuse", "silent", "abort"],
                        default="listener")
    parser.add_argument("--purge", action="store_true")
    parser.add_argument("--instance", default="main")
    args = parser.parse_args()
    root = os.path.abspath(args.dir)

    try:
        if args.command == "start":
            if os.geteuid() != 0:
                raise RuntimeError("the private CUPS daemon must be started as root")
            start(root, args.queue)
        elif args.command == "stop":
            stop(root)
        elif args.command == "listen":
            listen(args.jobs, args.port_file, args.device)
        elif not args.name:
            raise RuntimeError(f"{args.command} needs a name")
        elif args.command == "add-queue":
            add_queue(root, args.name, args.device, args.instance)
        elif args.command == "start-instance":
            start_instance(root, args.name)
            for queue in args.queue:
                add_queue(root, queue, args.device, args.name)
        elif args.command == "kill-instance":
            signal_instance(root, args.name, signal.SIGKILL)
        elif args.command == "freeze-instance":
            signal_instance(root, args.name, signal.SIGSTOP)
        elif args.command == "enable-queue":
            run_cups_tool(root, ["/usr/sbin/cupsenable", args.name])
        elif args.command == "disable-queue":
            run_cups_tool(root, ["/usr/sbin/cupsdisable", args.name])
        elif args.command == "accept-queue":
            run_cups_tool(root, ["/usr/sbin/cupsaccept", args.name])
        elif args.command == "reject-queue":
            run_cups_tool(root, ["/usr/sbin/cupsreject", args.name])
        elif args.command == "delete-queue":
            run_cups_tool(root, [LPADMIN, "-x", args.name])
        elif args.command == "cancel-jobs":
            run_cups_tool(root, ["/usr/bin/cancel", "-a"] + (["-x"] if args.purge else [])
                          + [args.name])
    except RuntimeError as error:
        sys.stderr.write(f"private_cups.py {args.command}: {error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
