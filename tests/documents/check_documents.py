"""Checks the documents as a reader meets them: every relative link of
README.md and docs/*.md leads to a file of the repository and, with an
anchor, to a heading of that file as GitHub names it; and the exit codes
stand in one table only, the README's.

    python3 check_documents.py <source directory>
"""
import os
import re
import sys

FENCE = re.compile(r"^\s*```")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
# [text](target), the text without brackets inside; images alike.
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
INLINE_CODE = re.compile(r"`[^`]*`")
EXIT_CODE_TABLE = re.compile(r"^\|\s*Exit code\s*\|")


def prose_lines(path):
    """The lines of a Markdown file outside fenced code, with their numbers."""
    inside = False
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line.rstrip("\n")


def anchor(heading):
    """GitHub's anchor of a heading: lower case, the Markdown of code and
    links dropped, punctuation but - and _ removed, blanks become -."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    text = "".join(c for c in text if c.isalnum() or c in "-_ ")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    found = set()
    for _, line in prose_lines(path):
        match = HEADING.match(line)
        if not match:
            continue
        base = anchor(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def main(source):
    documents = [os.path.join(source, "README.md")]
    docs = os.path.join(source, "docs")
    documents += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    faults = []
    links = 0
    tables = []
    for document in documents:
        shown = os.path.relpath(document, source)
        for number, line in prose_lines(document):
            if EXIT_CODE_TABLE.match(line):
                tables.append("%s:%d" % (shown, number))
            for target in LINK.findall(INLINE_CODE.sub("", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # https:, mailto: and the like
                links += 1
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                where = "%s:%d: %s" % (shown, number, target)
                if not os.path.exists(resolved):
                    faults.append("%s: no file %s" % (where, os.path.relpath(resolved, source)))
                elif fragment and (not resolved.endswith(".md") or fragment not in anchors(resolved)):
                    faults.append("%s: no heading #%s in %s" % (where, fragment, os.path.relpath(resolved, source)))
    if tables != [t for t in tables if t.startswith("README.md:")] or len(tables) != 1:
        faults.append("the exit codes must stand in one table, the README's; tables at: %s" % ", ".join(tables))
    for fault in faults:
        print(fault)
    print("%d documents, %d relative links, %d faults" % (len(documents), links, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
