#!/usr/bin/env python3
"""Opens asmgrade-compare's report.html in headless Chromium and checks it.

    reportInBrowser.py COMPARE_BIN SOURCE_DIR BUILD_DIR

Runs the command on the example reads against three assemblies (the example
contigs, a copy with 1% of its bases substituted, a copy with a junk contig),
checks that summary.json parses, loads the report through the DevTools
protocol on a pipe, and fails on a
console error, an exception, any request beyond the page itself, a ranking
table without a row per assembly, or a plot without its marks. Saves a
screenshot of the whole page to BUILD_DIR/report-screenshot.png. Exits with
77 (skipped) when Chromium is not installed.
"""
import base64
import fcntl
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
PAGE_WIDTH = 1280


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def make_assemblies(source_dir, folder):
    contigs = open(os.path.join(source_dir, "examples", "contigs.fa")).read()
    rng = random.Random(7)
    swap = {"A": "T", "C": "G", "G": "C", "T": "A"}
    lines = []
    for line in contigs.splitlines():
        if not line.startswith(">"):
            line = "".join(swap[b] if rng.random() < 0.01 else b for b in line)
        lines.append(line)
    junk = "".join(rng.choice("ACGT") for _ in range(3000))
    files = {
        "minia.fa": contigs,
        "substituted.fa": "\n".join(lines) + "\n",
        "junk.fa": contigs + ">junk random bases\n" + junk + "\n",
    }
    paths = []
    for name, text in files.items():
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            out.write(text)
        paths.append(path)
    return paths


class DevTools:
    """The DevTools protocol over --remote-debugging-pipe: JSON messages
    ended by a NUL byte, commands on the browser's fd 3, replies on fd 4."""

    def __init__(self, browser, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # Moved above 4 first, so that placing them at 3 and 4 overwrites neither.
        child_read = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
        child_write = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
        os.close(to_browser_read)
        os.close(from_browser_write)

        def pipes_as_3_and_4():
            os.dup2(child_read, 3)
            os.dup2(child_write, 4)

        self.process = subprocess.Popen(
            [browser, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--no-default-browser-check", "--hide-scrollbars", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "about:blank"],
            close_fds=False, preexec_fn=pipes_as_3_and_4,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(child_read)
        os.close(child_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                fail("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def wait_for(self, method):
        for event in self.events:
            if event.get("method") == method:
                return
        while True:
            event = self.receive()
            self.events.append(event)
            if event.get("method") == method:
                return

    def close(self):
        if self.process.poll() is None:
            self.send("Browser.close")
        self.process.wait(timeout=30)


# Counted in the page: rows of the ranking, and the marks of each plot.
PAGE_CHECK = """(() => {
  const count = (root, selector) => root.querySelectorAll(selector).length;
  const drawn = svg => { const r = svg.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
  return JSON.stringify({
    rows: [...document.querySelectorAll('#ranking tbody tr.assembly')].map(
      tr => tr.children[1].textContent),
    intervals: [...document.querySelectorAll('svg.interval')].map(s => count(s, '.mark')),
    contigPlots: [...document.querySelectorAll('svg.contig-plot')].map(
      s => ({label: s.parentElement.querySelector('figcaption').textContent,
             marks: count(s, 'circle.mark'), drawn: drawn(s)})),
    tracks: [...document.querySelectorAll('svg.track')].map(
      s => ({marks: count(s, 'path.mark'), path: s.querySelector('path.mark').getAttribute('d').length,
             drawn: drawn(s)})),
    flaggedRows: count(document, '#flagged tbody tr'),
    negativeRows: count(document, '#negative tbody tr'),
    height: document.documentElement.scrollHeight,
  });
})()"""


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    compare_bin, source_dir, build_dir = sys.argv[1:]
    browser = shutil.which("chromium")
    if browser is None:
        print("chromium is not installed: skipped")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="asmgrade-report-")
    try:
        assemblies = make_assemblies(source_dir, work)
        out = os.path.join(work, "out")
        reads = os.path.join(source_dir, "examples", "reads.fa")
        run = subprocess.run([compare_bin, "--bootstrap", "200", "-o", out, reads] + assemblies,
                             capture_output=True, text=True)
        if run.returncode != 0:
            fail("asmgrade-compare: " + run.stderr)
        labels = [os.path.basename(a).split(".")[0] for a in assemblies]
        # The summary beside the page is valid JSON with a record per assembly.
        with open(os.path.join(out, "summary.json")) as summary:
            listed = [a["assembly"] for a in json.load(summary)["assemblies"]]
        if sorted(listed) != sorted(labels):
            fail("summary.json lists " + json.dumps(listed))
        contig_counts = {}
        for label in labels:
            with open(os.path.join(out, label, "contigs.tsv")) as table:
                contig_counts[label] = len(table.read().splitlines()) - 1
        page = "file://" + os.path.join(out, "report.html")

        tools = DevTools(browser, os.path.join(work, "profile"))
        try:
            target = tools.send("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = tools.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Page", "Runtime", "Log", "Network"):
                tools.send(domain + ".enable", session=session)
            tools.send("Emulation.setDeviceMetricsOverride",
                       {"width": PAGE_WIDTH, "height": 900, "deviceScaleFactor": 1, "mobile": False},
                       session=session)
            tools.send("Page.navigate", {"url": page}, session=session)
            tools.wait_for("Page.loadEventFired")
            found = json.loads(tools.send("Runtime.evaluate", {"expression": PAGE_CHECK, "returnByValue": True},
                                          session=session)["result"]["value"])
            tools.send("Emulation.setDeviceMetricsOverride",
                       {"width": PAGE_WIDTH, "height": found["height"], "deviceScaleFactor": 1, "mobile": False},
                       session=session)
            shot = tools.send("Page.captureScreenshot", {"format": "png"}, session=session)
            screenshot = os.path.join(build_dir, "report-screenshot.png")
            with open(screenshot, "wb") as png:
                png.write(base64.b64decode(shot["data"]))
        finally:
            tools.close()

        problems = []
        for event in tools.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert", "warning"):
                problems.append("console " + params["type"] + ": " + json.dumps(params.get("args")))
            elif method == "Runtime.exceptionThrown":
                problems.append("exception: " + json.dumps(params.get("exceptionDetails")))
            elif method == "Log.entryAdded" and params["entry"].get("level") in ("error", "warning"):
                problems.append("log: " + params["entry"].get("text", ""))
            elif method == "Network.requestWillBeSent" and params["request"]["url"] != page:
                problems.append("request: " + params["request"]["url"])
        if sorted(found["rows"]) != sorted(labels):
            problems.append("ranking rows " + json.dumps(found["rows"]) + ", expected " + json.dumps(labels))
        if len(found["intervals"]) != len(labels) or min(found["intervals"]) < 2:
            problems.append("interval marks " + json.dumps(found["intervals"]))
        plots = {p["label"]: p for p in found["contigPlots"]}
        for label in labels:
            plot = plots.get(label)
            if plot is None or plot["marks"] != contig_counts[label] or not plot["drawn"]:
                problems.append("contig plot of " + label + ": " + json.dumps(plot))
        if not found["tracks"] or any(t["marks"] != 2 or t["path"] < 10 or not t["drawn"] for t in found["tracks"]):
            problems.append("tracks " + json.dumps(found["tracks"]))
        if found["flaggedRows"] == 0 or found["negativeRows"] == 0:
            problems.append("lists: %d flagged, %d negative" % (found["flaggedRows"], found["negativeRows"]))
        if problems:
            fail("\n  ".join(problems))
        print("report renders: %d assemblies, %d tracks; screenshot %s" % (len(labels), len(found["tracks"]),
                                                                          screenshot))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
