#!/usr/bin/env python3
"""Opens a page from disk in a fresh headless Chromium, driven through its
DevTools protocol on a pipe, and prints the page's own timings in
milliseconds once it has loaded: first contentful paint (the first screen),
the document parsed (DOMContentLoaded), the load event (lazy pictures below
the window are not waited for), and how many of its pictures had loaded by
then, of how many.

Usage: page_load.py CHROMIUM PROFILE_DIR FILE
"""
import json
import os
import subprocess
import sys
import time

# Headless Chromium loads every lazy picture at once unless told to behave
# as the desktop browser does.
FLAGS = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--blink-settings=lazyLoadEnabled=true",
         "--window-size=1000,800", "--remote-debugging-pipe"]
TIMINGS = """(() => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  const navigation = performance.getEntriesByType('navigation')[0];
  const images = [...document.images];
  return JSON.stringify(paint ? [paint.startTime, navigation.domContentLoadedEventEnd,
    navigation.loadEventEnd, images.filter(i => i.complete && i.naturalWidth).length,
    images.length] : null);
})()"""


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
                    sys.exit("page_load: %s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                sys.exit("page_load: the browser went away")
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
    chromium, profile, path = sys.argv[1:4]
    browser = Browser(chromium, profile)
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.send("Page.enable", session=session)
        browser.send("Page.navigate", {"url": "file://" + os.path.abspath(path)}, session=session)
        browser.wait_for("Page.loadEventFired")
        for _ in range(300):  # the first paint may come after the load event
            result = browser.send("Runtime.evaluate", {"expression": TIMINGS}, session=session)
            values = json.loads(result["result"]["value"])
            if values:
                print("%.0f %.0f %.0f %d %d" % tuple(values))
                return
            time.sleep(0.01)
        sys.exit("page_load: no first contentful paint")
    finally:
        browser.close()


if __name__ == "__main__":
    main()
