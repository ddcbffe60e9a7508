#!/usr/bin/env python3
"""Opens a page in a fresh headless Chromium, driven through its DevTools
protocol on a pipe, waits for its load event, then evaluates EXPRESSION in
it (awaiting it when it is a promise) and prints the value, a string. The
check report's browser tests and bench/report/page-load.sh share it: the
value comes when the page says so, not after a guessed time.

Usage: chromium_page.py CHROMIUM PROFILE_DIR URL EXPRESSION
"""
import json
import os
import subprocess
import sys

# Headless Chromium loads every lazy picture at once unless told to behave
# as the desktop browser does. A page from disk may read a frame from disk.
FLAGS = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--blink-settings=lazyLoadEnabled=true",
         "--disable-quic", "--window-size=1000,800", "--allow-file-access-from-files",
         "--remote-debugging-pipe"]


class Browser:
    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        os.set_inheritable(to_browser_r, True)
        os.set_inheritable(from_browser_w, True)
        flags = FLAGS + ["--user-data-dir=" + profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses root

        def fds():  # the protocol's pipe is the child's descriptors 3 and 4
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        self.process = subprocess.Popen([chromium] + flags, preexec_fn=fds, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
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
                    sys.exit("chromium_page: %s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                sys.exit("chromium_page: the browser went away")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def wait_for(self, method):
        while True:
            event = self.events.pop(0) if self.events else self.receive()
            if event.get("method") == method:
                return event

    def close(self):
        self.process.kill()
        self.process.wait()


def main():
    chromium, profile, url, expression = sys.argv[1:5]
    browser = Browser(chromium, profile)
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.send("Page.enable", session=session)
        browser.send("Page.navigate", {"url": url}, session=session)
        browser.wait_for("Page.loadEventFired")
        result = browser.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                   "returnByValue": True}, session=session)
        if "exceptionDetails" in result:
            sys.exit("chromium_page: " + json.dumps(result["exceptionDetails"]))
        print(result["result"].get("value"))
    finally:
        browser.close()


if __name__ == "__main__":
    main()
