#!/usr/bin/env python3
"""The dev host as benchmarks and browser tests drive it: a 1 MiB save_note
through `run` (one JSON line on stdin) against a small one, and the resident
memory of `serve` over rounds of five 1 MiB save_note requests.

    python3 bench/devhost/io.py PATH/TO/vaskel-devhost
"""
import json, os, shutil, socket, statistics, subprocess, sys, tempfile, time, urllib.request

dev = sys.argv[1]
root = tempfile.mkdtemp(prefix="vaskel-bench-devhost-")
home, vault = os.path.join(root, "home"), os.path.join(root, "vault")
os.makedirs(os.path.join(vault, "notes"))
os.makedirs(home)
env = dict(os.environ, HOME=home, VASKEL_VAULT="", DO_NOT_TRACK="1")
big = ("word " * 200 + "\n") * 1050  # about 1 MiB
print("bench devhost io: load %.1f %.1f %.1f" % os.getloadavg())


def run_saves():
    p = subprocess.Popen([dev, "run", "--vault", vault], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def call(cmd, args):
        p.stdin.write((json.dumps({"command": cmd, "args": args}) + "\n").encode())
        p.stdin.flush()
        while True:
            line = json.loads(p.stdout.readline())
            if "ok" in line:
                if not line["ok"]:
                    raise SystemExit("devhost run: %s failed: %s" % (cmd, line))
                return line

    call("create_note", {"dir": "", "title": "Run"})
    small, large = [], []
    for i in range(15):
        for text, out in ((str(i), small), (big + str(i), large)):
            t = time.perf_counter()
            call("save_note", {"rel": "Run.md", "content": text})
            out.append((time.perf_counter() - t) * 1000)
    p.stdin.close()
    p.wait()
    s, l = statistics.median(small), statistics.median(large)
    print("  run: save_note 1 MiB median %.1f ms, 1 byte %.2f ms, ratio %.1f" % (l, s, l / s))


def serve_growth():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    p = subprocess.Popen([dev, "serve", "--port", str(port), "--vault", vault], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                time.sleep(0.05)

        def invoke(cmd, args):
            req = urllib.request.Request("http://127.0.0.1:%d/invoke/%s" % (port, cmd), method="POST",
                                         data=json.dumps(args).encode(), headers={"Content-Type": "text/plain"})
            reply = json.loads(urllib.request.urlopen(req).read())
            if not reply["ok"]:
                raise SystemExit("devhost serve: %s failed: %s" % (cmd, reply))

        def rss():
            with open("/proc/%d/status" % p.pid) as f:
                for line in f:
                    if line.startswith("VmRSS"):
                        return int(line.split()[1]) / 1024

        invoke("create_note", {"dir": "", "title": "Serve"})
        seen = [rss()]
        for r in range(6):
            for i in range(5):
                invoke("save_note", {"rel": "Serve.md", "content": big + str(r * 5 + i)})
            seen.append(rss())
        print("  serve: resident MB after each five 1 MiB save_note: " + " ".join("%.1f" % x for x in seen))
        print("  serve: growth per five after the first round %.1f MB" % ((seen[-1] - seen[1]) / (len(seen) - 2)))
    finally:
        p.terminate()
        p.wait()


try:
    run_saves()
    serve_growth()
finally:
    shutil.rmtree(root, ignore_errors=True)
