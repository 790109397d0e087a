#!/usr/bin/env python3
"""Lists the broken links of a site folder, as the book check of
`pagora-build --site` should report them, so that a benchmark can compare the
two lists line for line.

What it counts: in every page (.html, .htm, .xhtml) the addresses of
a[href], area[href], link[href], img[src|srcset], source[src|srcset],
script[src], iframe[src], frame[src], embed[src], audio[src], video[src|poster],
track[src], input[src], object[data] and form[action], and the url(...) and
@import addresses of <style> elements, style="" attributes and .css files.
An address with a scheme or a host is left alone, and so is a bare #fragment.
The rest, cut at '#' and then '?', percent-decoded and resolved against the
folder of the file it stands in, must name a regular file of the book: a file
below the site folder (links followed, hidden folders left out), or the
settings file named with --settings. A name that matches only when ASCII
letter case is ignored is a case mismatch ("case"); anything else that names
no file (an absolute /path, a path above the top, a folder, a missing file) is
"broken". Fragments are not looked at here.

Why it is independent of the C++ check: it was written apart from it, from
the rules alone, on Python's own HTML tokenizer (html.parser) and a regular
expression for CSS rather than on the check's own HTML tokenizer and CSS
scanner, and it walks the folder with os.walk rather than the book's folder
scan.

    broken_links.py [--settings NAME] SITE_DIR

Prints one line per finding, "<page name>\t<address as written>\t<kind>"
(kind broken or case; tabs and line breaks in an address printed as \\t and
\\n), sorted, then a count line on standard error.
"""
import html.parser
import os
import re
import sys
import urllib.parse

PAGE_ENDINGS = (".html", ".htm", ".xhtml")

# tag -> the attributes of it that hold an address.
ADDRESS_ATTRIBUTES = {
    "a": ["href"],
    "area": ["href"],
    "link": ["href"],
    "img": ["src", "srcset"],
    "source": ["src", "srcset"],
    "script": ["src"],
    "iframe": ["src"],
    "frame": ["src"],
    "embed": ["src"],
    "audio": ["src"],
    "video": ["src", "poster"],
    "track": ["src"],
    "input": ["src"],
    "object": ["data"],
    "form": ["action"],
}

SCHEME = re.compile(r"[A-Za-z][A-Za-z0-9+.-]*:")
CSS_COMMENT = re.compile(r"/\*.*?\*/", re.S)
CSS_URL = re.compile(r"""url\(\s*(?:"([^"]*)"|'([^']*)'|([^"')\s]*))\s*\)""", re.I)
CSS_IMPORT_STRING = re.compile(r"""@import\s+(?:"([^"]*)"|'([^']*)')""", re.I)
ASCII_SPACE = " \t\n\f\r"
# Elements whose content is text to HTML, not tags (beside script and style,
# which html.parser knows). noscript too: the reader runs scripts, and with
# scripts on HTML reads a noscript's content as text, loading nothing from it.
TEXT_ONLY_ELEMENTS = ("title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript")


def ascii_lower(text):
    out = []
    for c in text:
        if "A" <= c <= "Z":
            out.append(c.lower())
        else:
            out.append(c)
    return "".join(out)


def book_files(site):
    """The names the book holds: every regular file below site, '/' between
    folders; links are followed, folders whose name starts with '.' are left out."""
    names = []
    for folder, subfolders, files in os.walk(site, followlinks=True):
        subfolders[:] = [d for d in subfolders if not d.startswith(".")]
        for f in files:
            path = os.path.join(folder, f)
            if os.path.isfile(path):
                names.append(os.path.relpath(path, site).replace(os.sep, "/"))
    return names


def read_page_text(data):
    """The text of a page: BOM, else a declared charset in the first 1024
    bytes, else UTF-8 if valid, else Windows-1252."""
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    declared = declared_charset(data[:1024])
    if declared:
        try:
            return data.decode(declared)
        except (LookupError, UnicodeDecodeError):
            pass
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", "replace")


class MetaScanner(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.charset = None

    def handle_starttag(self, tag, attrs):
        if tag != "meta" or self.charset:
            return
        values = dict(reversed(attrs))
        if values.get("charset"):
            self.charset = values["charset"].strip()
        elif (values.get("http-equiv") or "").lower() == "content-type":
            m = re.search(r"charset\s*=\s*[\"']?([^\"';\s]+)", values.get("content") or "", re.I)
            if m:
                self.charset = m.group(1)


def declared_charset(head):
    scanner = MetaScanner()
    scanner.feed(head.decode("latin-1"))
    return scanner.charset


def read_css_text(data):
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    m = re.match(rb'@charset "([^"]*)";', data)
    if m:
        try:
            return data.decode(m.group(1).decode("ascii"))
        except (LookupError, UnicodeDecodeError):
            pass
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", "replace")


def css_addresses(css):
    css = CSS_COMMENT.sub("", css)
    found = []
    for m in CSS_URL.finditer(css):
        found.append((m.start(), next(g for g in m.groups() if g is not None)))
    for m in CSS_IMPORT_STRING.finditer(css):
        found.append((m.start(), m.group(1) if m.group(1) is not None else m.group(2)))
    found.sort()
    return [address for _, address in found]


def srcset_addresses(value):
    found = []
    for candidate in value.split(","):
        parts = candidate.strip(ASCII_SPACE).split()
        if parts:
            found.append(parts[0])
    return found


class PageScanner(html.parser.HTMLParser):
    """Collects the addresses of one page, in the order they stand."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.addresses = []
        self.in_style = False
        self.style_text = []

    def handle_starttag(self, tag, attrs):
        self.take_attributes(tag, attrs)
        if tag == "style":
            self.in_style = True
            self.style_text = []
        if tag in TEXT_ONLY_ELEMENTS:
            # html.parser reads tags in these; HTML reads text up to the end tag.
            self.set_cdata_mode(tag)

    def handle_startendtag(self, tag, attrs):
        self.take_attributes(tag, attrs)

    def take_attributes(self, tag, attrs):
        # The first of two attributes of the same name counts, as in HTML.
        values = {}
        for name, value in attrs:
            if name not in values:
                values[name] = value
        for name in ADDRESS_ATTRIBUTES.get(tag, []):
            value = values.get(name)
            if value is None:
                continue
            if name == "srcset":
                self.addresses.extend(srcset_addresses(value))
            else:
                self.addresses.append(value)
        if values.get("style"):
            self.addresses.extend(css_addresses(values["style"]))

    def handle_data(self, data):
        if self.in_style:
            self.style_text.append(data)

    def handle_endtag(self, tag):
        if tag == "style" and self.in_style:
            self.addresses.extend(css_addresses("".join(self.style_text)))
            self.in_style = False


def judge(address, source, names, folded):
    """None when the address is fine or not looked at, else 'broken' or 'case'."""
    text = address.strip(ASCII_SPACE)
    if text == "" or SCHEME.match(text) or text.startswith("//") or text.startswith("#"):
        return None
    text = text.split("#", 1)[0]
    text = text.split("?", 1)[0]
    path = urllib.parse.unquote_to_bytes(text).decode("utf-8", "surrogateescape")
    if path == "":
        return None
    if path.startswith("/"):
        return "broken"
    parts = source.split("/")[:-1]
    for part in path.split("/"):
        if part == ".":
            continue
        if part == "..":
            if not parts:
                return "broken"
            parts.pop()
            continue
        parts.append(part)
    name = "/".join(parts)
    if path.endswith("/") or path.endswith("/.") or path.endswith("/.."):
        name += "/"
    if name in names:
        return None
    if ascii_lower(name) in folded:
        return "case"
    return "broken"


def shown(address):
    return address.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(argv):
    args = argv[1:]
    settings = None
    if len(args) == 3 and args[0] == "--settings":
        settings = args[1]
        args = args[2:]
    if len(args) != 1:
        sys.stderr.write("usage: broken_links.py [--settings NAME] SITE_DIR\n")
        return 2
    site = args[0]
    names = book_files(site)
    all_names = set(names)
    if settings:
        all_names.add(settings)
    folded = {ascii_lower(n) for n in all_names}

    findings = []
    for name in names:
        lower = ascii_lower(name)
        if lower.endswith(PAGE_ENDINGS):
            with open(os.path.join(site, name), "rb") as f:
                scanner = PageScanner()
                scanner.feed(read_page_text(f.read()))
                scanner.close()
                addresses = scanner.addresses
        elif lower.endswith(".css"):
            with open(os.path.join(site, name), "rb") as f:
                addresses = css_addresses(read_css_text(f.read()))
        else:
            continue
        for address in addresses:
            kind = judge(address, name, all_names, folded)
            if kind:
                findings.append("%s\t%s\t%s" % (name, shown(address), kind))

    findings.sort()
    out = sys.stdout
    out.reconfigure(errors="surrogateescape")
    for line in findings:
        out.write(line + "\n")
    broken = sum(1 for line in findings if line.endswith("\tbroken"))
    case = len(findings) - broken
    sys.stderr.write("broken_links: %d findings: %d broken, %d case mismatches, in %d files\n"
                     % (len(findings), broken, case, len(set(line.split("\t")[0] for line in findings))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
