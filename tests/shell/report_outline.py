#!/usr/bin/env python3
"""Prints the outline of a check report's pages, what a reader finds there
rather than their markup, one record a line, its words percent-encoded:

  page FILE TITLE
  summary FILE TEXT              the summary line
  heading FILE ID TEXT           each h2
  row FILE TABLE ID CELL...      each table row with cells; TABLE is the id
                                 of the heading above it, ID the row's
  card FILE FOLDER NAME KIND SRC HREF TEXT
                                 each card: its folder's heading, its name,
                                 "alpha", "opaque" or "failed", its picture
                                 (a failure: none), where it leads in the light view,
                                 and its text: a picture's size, a
                                 failure's "error CODE: TEXT"
  link FILE CLASS HREF TEXT      each link; CLASS "lt" for the light view's,
                                 "dk" for its dark twin
  id FILE ID CLASS               each element with an id
  toc FILE FOLDER COUNTS         each entry of the table of contents
  image FILE NAME=VALUE...       each picture's attributes, by name
  section FILE FOLDER CLASS      each folder's section
  rule FILE SELECTOR DECLARATION...
                                 each rule of the page's style sheet, one
                                 record per selector, each declaration as
                                 "name: value"

An empty word is "-". Text is the words of the element as the light view
shows them, the notes of a cell or card (note, link, warning) each after
"; " as check prints them. The report's tests read it (ReportOutline.h).

Usage: report_outline.py REPORT_FOLDER
"""
import html.parser
import os
import re
import sys
import urllib.parse

NOTES = ("link", "warning", "note")
VOID = {"meta", "img", "input", "br", "hr", "link"}


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = dict(attrs)
        self.parent = parent
        self.children = []

    def classes(self):
        return self.attrs.get("class", "").split()

    def text(self):
        words = ""
        for child in self.children:
            if isinstance(child, str):
                words += child
            elif "dk" in child.classes():
                continue  # the dark view's twin of a link
            elif set(child.classes()) & set(NOTES):
                words += "; " + child.text()
            else:
                words += child.text()
        return " ".join(words.split())

    def own_text(self):
        return " ".join("".join(c for c in self.children if isinstance(c, str)).split())

    def walk(self):
        yield self
        for child in self.children:
            if isinstance(child, Element):
                yield from child.walk()

    def find(self, test):
        return next((e for e in self.walk() if e is not self and test(e)), None)


class Tree(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Element("#root", [], None)
        self.open = self.root

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.open)
        self.open.children.append(element)
        if tag not in VOID:
            self.open = element

    def handle_endtag(self, tag):
        element = self.open
        while element is not self.root and element.tag != tag:
            element = element.parent
        if element is not self.root:
            self.open = element.parent

    def handle_data(self, data):
        self.open.children.append(data)


def emit(*words):
    # "-" stands for an empty word.
    print(" ".join(urllib.parse.quote(str(w), safe="").replace("-", "%2D") or "-" for w in words))


def outline(name, root):
    title = root.find(lambda e: e.tag == "title")
    emit("page", name, title.text() if title else "")
    table = ""
    for e in root.walk():
        classes = e.classes()
        if "id" in e.attrs:
            emit("id", name, e.attrs["id"], e.attrs.get("class", ""))
        if e.tag == "p" and "summary" in classes:
            emit("summary", name, e.text())
        elif e.tag == "h2":
            table = e.attrs.get("id", "")
            emit("heading", name, table, e.text())
        elif e.tag == "tr":
            cells = [c for c in e.children if isinstance(c, Element) and c.tag == "td"]
            if cells:
                emit("row", name, table, e.attrs.get("id", ""), *[c.text() for c in cells])
        elif e.tag == "a":
            emit("link", name, e.attrs.get("class", ""), e.attrs.get("href", ""), e.text())
        elif e.tag == "li" and "toc" in e.parent.classes():
            emit("toc", name, e.find(lambda c: "lt" in c.classes()).text(),
                 e.find(lambda c: "count" in c.classes()).text())
        elif e.tag == "figure":
            card(name, e)
        elif e.tag == "img":
            emit("image", name, *[f"{k}={v or ''}" for k, v in sorted(e.attrs.items())])
        elif e.tag == "section":
            emit("section", name, e.find(lambda c: c.tag == "h3").own_text(),
                 e.attrs.get("class", ""))
        elif e.tag == "style":
            style(name, "".join(c for c in e.children if isinstance(c, str)))


def style(name, sheet):
    for selectors, body in re.findall(r"([^{}]+)\{([^{}]*)\}", sheet):
        declarations = [" ".join(d.split()) for d in body.split(";") if d.strip()]
        for selector in selectors.split(","):
            emit("rule", name, " ".join(selector.split()), *declarations)


def card(name, figure):
    section = figure
    while section.tag != "section":
        section = section.parent
    folder = section.find(lambda e: e.tag == "h3").own_text()
    part = lambda c: figure.find(lambda e: c in e.classes())
    box = part("picture")
    if "failed" in figure.classes():
        code = box.find(lambda e: e.tag == "a" and "dk" not in e.classes())
        href, words = code.attrs["href"], [code.text() + ": " + part("text").text()]
    else:
        href, words = box.attrs["href"], [part("size").text()]
    caption = figure.find(lambda e: e.tag == "figcaption")
    words += [e.text() for e in caption.walk() if set(e.classes()) & set(NOTES)]
    image = figure.find(lambda e: e.tag == "img")
    emit("card", name, folder, part("name").text(), part("kind").text(),
         image.attrs["src"] if image else "", href, "; ".join(words))


def main():
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".html"):
            continue
        tree = Tree()
        with open(os.path.join(folder, name), encoding="utf-8") as page:
            tree.feed(page.read())
        outline(name, tree.root)


if __name__ == "__main__":
    main()
