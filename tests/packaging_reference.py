"""Checks the tables of version clauses and markers that the tests run
through the program against Debian's python3-packaging, the reference for
PEP 440 and PEP 508. Usage: packaging_reference.py clauses|markers TABLE"""
import sys

from packaging.markers import InvalidMarker, Marker, UndefinedComparison
from packaging.specifiers import InvalidSpecifier, SpecifierSet
from packaging.version import InvalidVersion, Version

# The installation the marker table describes, as Python reports it there.
ENVIRONMENT = {
    "os_name": "nt", "sys_platform": "win32", "platform_system": "Windows",
    "implementation_name": "cpython", "platform_python_implementation": "CPython",
    "platform_machine": "AMD64", "python_version": "3.11", "python_full_version": "3.11.4",
    "implementation_version": "3.11.4",
}
# What the program does not know: a marker naming it is not decided.
UNKNOWN = ("platform_release", "platform_version", "platform.version")


def clause_verdict(installed, clauses):
    try:
        specifiers = SpecifierSet(clauses)
    except InvalidSpecifier:
        return "refused"
    try:
        Version(installed)
    except InvalidVersion:
        # pip's own reading of an unreadable version: only === of its text.
        met = all(s.operator == "===" and s.version.lower() == installed.lower() for s in specifiers)
        return "met" if met else "unmet"
    return "met" if specifiers.contains(installed, prereleases=True) else "unmet"


def marker_verdict(marker, extras):
    """What packaging says; for a marker naming what the program cannot know,
    "undecided" when the answer changes with that value (tried as "" and as
    each text the marker holds), else the answer."""
    try:
        parsed = Marker(marker)
        values = [""] + [part for i, part in enumerate(marker.split('"')) if i % 2]
        unknowns = [name.replace(".", "_") for name in UNKNOWN if name in marker]
        answers = set()
        for value in values if unknowns else [""]:
            for extra in extras or [""]:
                context = dict(ENVIRONMENT, extra=extra, **{name: value for name in unknowns})
                answers.add(parsed.evaluate(context))
        if len(answers) > 1 and not extras:
            return "undecided"
        return "true" if True in answers else "false"
    except (InvalidMarker, UndefinedComparison, InvalidVersion, KeyError):
        return "undecided"


def main():
    kind, table = sys.argv[1], sys.argv[2]
    faults = 0
    for number, line in enumerate(open(table, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if kind == "clauses":
            expected = fields[0]
            got = clause_verdict("0", fields[1]) if expected == "refused" else clause_verdict(fields[1], fields[2])
            # Where packaging departs from PEP 440 the table holds the PEP's
            # verdict, and packaging must still give the other one.
            if len(fields) > 3 and fields[3] == "pep440":
                expected = {"met": "unmet", "unmet": "met"}[expected]
        else:
            expected, marker = fields[0], fields[1]
            extras = fields[2].split(",") if len(fields) > 2 and fields[2] else []
            got = marker_verdict(marker, extras)
        if got != expected:
            print(f"{table}:{number}: the table says {expected}, packaging says {got}: {line}")
            faults += 1
    print(f"{faults} rows differ from packaging")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
