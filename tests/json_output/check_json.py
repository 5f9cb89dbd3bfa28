"""Runs the real pysetup.exe under Wine with /check /json and /list /json on
machines set up in the test prefix's registry and files (ready, not ready,
nothing registered, a directory outside ASCII), parses what it wrote with
Python's json and compares every value with the plain lines of the same
run and of a run without /json.

    python3 check_json.py PYSETUP_EXE STANDIN_PYTHON_EXE SOURCE_DIR

The objects of those machines are then handed to the fleet status scripts
of docs/deployment.md and deploy/pysetup-status.yml (fleet_scripts.py).

WINEPREFIX names the prefix; for a directory outside ASCII the Chinese
locale (LOCPATH, LC_ALL=zh_CN.UTF-8) must be in the environment.
"""
import json
import os
import re
import shutil
import subprocess
import sys

import fleet_scripts

ENVIRONMENT = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
PYTHON_KEYS = [(r"HKLM\SOFTWARE\Python", "/reg:64"), (r"HKLM\SOFTWARE\Python", "/reg:32"),
               (r"HKCU\Software\Python", "/reg:64")]
BUILT_IN_SET = ["scrapy", "cryptography==3.3.2", "pyOpenSSL==20.0.1", "twisted==21.2.0"]
# The stand-in python.exe carries the file version of CPython 3.11.4.
STANDIN_VERSION = "3.11.4"
REFUSAL = "/json 须与 /check 或 /list 同时使用"

faults = []
answers = {}  # label -> (standard output, exit code) of each /check /json


def expect(condition, fault):
    if not condition:
        faults.append(fault)


def wine(*arguments, check=True):
    run = subprocess.run(["wine", *arguments], stdin=subprocess.DEVNULL, capture_output=True)
    if check and run.returncode != 0:
        raise AssertionError("wine %s: %d %r" % (" ".join(arguments), run.returncode, run.stderr))
    return run


def reg_add(key, value, data, kind="REG_SZ", view="/reg:64"):
    arguments = ["reg", "add", key] + (["/v", value] if value else ["/ve"]) + ["/t", kind, "/d", data, "/f", view]
    wine(*arguments)


def forget_pythons():
    for key, view in PYTHON_KEYS:
        wine("reg", "delete", key, "/f", view, check=False)


def machine_path():
    text = wine("reg", "query", ENVIRONMENT, "/v", "Path").stdout.decode("utf-8", "replace")
    return re.search(r"Path\s+REG_\w+\s+(.*?)\r?$", text, re.M).group(1)


class Machine:
    """Files of the prefix under C:\\pysetup-json-test."""

    def __init__(self, prefix):
        self.root = os.path.join(prefix, "drive_c", "pysetup-json-test")
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)

    def windows(self, relative):
        return "C:\\pysetup-json-test\\" + relative

    def install(self, relative, standin, distributions):
        """A Python in C:\\pysetup-json-test\\RELATIVE holding `distributions`
        ((entry, name, version, [Requires-Dist])) in its site-packages."""
        directory = os.path.join(self.root, relative)
        os.makedirs(os.path.join(directory, "Scripts"))
        shutil.copy(standin, os.path.join(directory, "python.exe"))
        for entry, name, version, requires in distributions:
            info = os.path.join(directory, "Lib", "site-packages", entry + ".dist-info")
            os.makedirs(info)
            fields = ["Metadata-Version: 2.1", "Name: " + name, "Version: " + version]
            fields += ["Requires-Dist: " + each for each in requires]
            with open(os.path.join(info, "METADATA"), "w", encoding="utf-8", newline="") as out:
                out.write("\r\n".join(fields) + "\r\n\r\n")
        return self.windows(relative)

    def read(self, relative):
        with open(os.path.join(self.root, relative), "rb") as data:
            return data.read()


def run(exe, *arguments):
    done = wine(exe, *arguments, check=False)
    return done.returncode, done.stdout, done.stderr


def gbk_lines(data):
    text = data.decode("gbk")
    expect(text.endswith("\r\n") or not text, "plain output does not end with CR LF: %r" % text[-20:])
    return text.split("\r\n")[:-1] if text else []


def parse_object(label, data):
    """The one JSON object of standard output, its bytes ASCII."""
    expect(all(byte < 0x80 for byte in data), "%s: a byte outside ASCII in %r" % (label, data[:200]))
    try:
        return json.loads(data.decode("ascii", "replace"))
    except ValueError as failure:
        faults.append("%s: not one JSON text (%s): %r" % (label, failure, data[:300]))
        return None


def from_check_lines(lines):
    """What the plain lines of a check say, in the shape of the object."""
    said = {"python": None, "path": [], "packages": [], "dependencies": []}
    states = {"已安装": "installed", "未安装": "missing", "版本不符": "version_mismatch", "重复安装": "duplicate"}
    for line in lines:
        label, _, rest = line.partition(": ")
        if label == "Python 安装目录" and rest:
            said["python"] = rest
        elif label in ("已在PATH中", "不在PATH中"):
            said["path"].append({"dir": rest, "entry": label == "已在PATH中"})
        elif label == "未安装":
            said["packages"].append({"name": rest, "version": None, "state": "missing"})
        elif label in states:
            name, _, version = re.sub(r"（要求 .*）$", "", rest).partition(" ")
            said["packages"].append({"name": name, "version": version, "state": states[label]})
        elif label in ("依赖缺失", "依赖版本不符"):
            match = re.fullmatch(r"(\S+ \S+) 需要 (.*?)(?:（已安装 (.*)）)?", rest)
            said["dependencies"].append({"of": match.group(1), "requirement": match.group(2),
                                         "state": "missing" if label == "依赖缺失" else "version_mismatch",
                                         "version": match.group(3)})
    return said


def as_console_shows(line):
    """A line in GBK as the console gets it: "?" for each UTF-16 unit outside it."""
    shown = ""
    for character in line:
        try:
            character.encode("gbk")
            shown += character
        except UnicodeEncodeError:
            shown += "?" * (2 if ord(character) > 0xFFFF else 1)
    return shown


def check_case(exe, machine, label, arguments, expected_exit, expected_lines):
    """/check with /json (and /log) against /check alone on the same machine."""
    log = machine.windows(label.replace(" ", "-") + ".log")
    code, out, err = run(exe, "/check", "/json", "/log", log, *arguments)
    plain_code, plain_out, _ = run(exe, "/check", "/quiet", *arguments)
    plain = gbk_lines(plain_out)
    expect(code == expected_exit, "%s: exit code %d, not %d" % (label, code, expected_exit))
    expect(plain_code == code, "%s: exit code %d with /json, %d without" % (label, code, plain_code))
    expect(err == b"", "%s: standard error %r" % (label, err))
    expect(plain == [as_console_shows(line) for line in expected_lines], "%s: the plain run said %r" % (label, plain))
    logged = machine.read(label.replace(" ", "-") + ".log").decode("utf-8").split("\r\n")[1:]
    expect(logged == expected_lines + ["退出代码: %d" % code, ""], "%s: the log holds %r" % (label, logged))
    report = parse_object(label, out)
    answers[label] = (out, code)
    if report is None:
        return None
    expect(list(report) == ["schema", "ready", "exit_code", "python", "path", "packages", "dependencies", "lines"],
           "%s: keys %r" % (label, list(report)))
    expect(report["schema"] == 1, "%s: schema %r" % (label, report["schema"]))
    expect(report["exit_code"] == code, "%s: exit_code %r, the process ended with %d" % (label, report["exit_code"], code))
    expect(report["ready"] is (code == 0), "%s: ready %r with exit code %d" % (label, report["ready"], code))
    # The lines of the same run, every character kept, as its log has them.
    expect(report["lines"] == logged[:-2], "%s: lines %r, the log %r" % (label, report["lines"], logged))
    said = from_check_lines(report["lines"])
    python = report["python"]
    expect((python and python["dir"]) == said["python"], "%s: python %r, the line %r" % (label, python, said["python"]))
    if python:
        expect(python["version"] == STANDIN_VERSION, "%s: version %r" % (label, python["version"]))
    expect(report["path"] == said["path"], "%s: path %r, the lines %r" % (label, report["path"], said["path"]))
    packages = [{key: each[key] for key in ("name", "version", "state")} for each in report["packages"]]
    expect(packages == said["packages"], "%s: packages %r, the lines %r" % (label, packages, said["packages"]))
    expect(report["dependencies"] == said["dependencies"],
           "%s: dependencies %r, the lines %r" % (label, report["dependencies"], said["dependencies"]))
    return report


def list_case(exe, machine, label, expected_rows):
    """/list with /json (and /log) against /list alone; expected_rows: (place, tag, dir, taken, remark)."""
    log = "list-" + label.replace(" ", "-") + ".log"
    code, out, err = run(exe, "/list", "/json", "/log", machine.windows(log))
    plain_code, plain_out, _ = run(exe, "/list")
    plain = gbk_lines(plain_out)
    expect(code == 0 and plain_code == 0 and err == b"", "%s: exit codes %d, %d; %r" % (label, code, plain_code, err))
    logged = machine.read(log).decode("utf-8").split("\r\n")[1:]
    expect([as_console_shows(line) for line in logged[:-2]] == plain and logged[-2:] == ["退出代码: 0", ""],
           "%s: the log holds %r" % (label, logged))
    listing = parse_object(label, out)
    if listing is None:
        return
    expect(list(listing) == ["schema", "registrations"] and listing["schema"] == 1, "%s: %r" % (label, listing))
    rows = [tuple(row[key] for key in ("place", "tag", "dir", "taken", "remark")) for row in listing["registrations"]]
    expect(rows == expected_rows, "%s: registrations %r, not %r" % (label, rows, expected_rows))
    if not rows:
        expect(plain == ["未找到已注册的 Python 安装"], "%s: the plain list %r" % (label, plain))
        return
    expect(len(plain) == len(rows), "%s: %d lines for %d registrations: %r" % (label, len(plain), len(rows), plain))
    places = {"HKLM-64": "HKLM", "HKCU": "HKCU", "HKLM-32": "HKLM 32 位"}
    tag_width = max(len(row[1].encode("gbk")) for row in rows)
    place_width = max(len(places[row[0]].encode("gbk")) for row in rows)
    for line, (place, tag, directory, taken, remark) in zip(plain, rows):
        marker, rest = line[:2], line[2:].encode("gbk")
        shown_tag = rest[:tag_width].decode("gbk").rstrip(" ")
        shown_place = rest[tag_width + 2:tag_width + 2 + place_width].decode("gbk").rstrip(" ")
        tail = rest[tag_width + 2 + place_width + 2:].decode("gbk")
        expect(marker == ("* " if taken else "  "), "%s: %r marked %r, taken %r" % (label, line, marker, taken))
        expect(shown_tag == tag, "%s: %r shows tag %r, the object %r" % (label, line, shown_tag, tag))
        expect(shown_place == places[place], "%s: %r shows place %r, the object %r" % (label, line, shown_place, place))
        expect(tail == " ".join(part for part in (directory, remark) if part),
               "%s: %r ends %r, the object dir %r remark %r" % (label, line, tail, directory, remark))


def main(exe, standin, source):
    prefix = os.environ["WINEPREFIX"]
    saved_path = machine_path()
    forget_pythons()
    machine = Machine(prefix)
    try:
        # Nothing registered.
        check_case(exe, machine, "nothing registered", [], 2,
                   ["Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改"])
        list_case(exe, machine, "nothing registered", [])

        # Ready, in a directory outside ASCII.
        set_consistent = [
            ("Scrapy-2.5.1", "Scrapy", "2.5.1", ["cryptography>=2.0", "pyOpenSSL>=16.2.0", "Twisted[http2]>=17.9.0"]),
            ("cryptography-3.3.2", "cryptography", "3.3.2", []),
            ("pyOpenSSL-20.0.1", "pyOpenSSL", "20.0.1", ["cryptography>=3.2"]),
            ("Twisted-21.2.0", "Twisted", "21.2.0", ['h2>=3.0; extra == "http2"']),
            ("h2-4.1.0", "h2", "4.1.0", []),
        ]
        ready = machine.install("数据 Python é", standin, set_consistent)
        reg_add(r"HKLM\SOFTWARE\Python\PythonCore\3.9\InstallPath", None, ready + "\\")
        reg_add(ENVIRONMENT, "Path", saved_path + ";" + ready + ";" + ready + "\\Scripts", "REG_EXPAND_SZ")
        report = check_case(exe, machine, "ready outside ASCII", [], 0, [
            "Python 安装目录: " + ready, "已在PATH中: " + ready, "已在PATH中: " + ready + "\\Scripts",
            "已安装: Scrapy 2.5.1", "已安装: cryptography 3.3.2", "已安装: pyOpenSSL 20.0.1", "已安装: Twisted 21.2.0"])
        if report:
            expect([each["requested"] for each in report["packages"]] == BUILT_IN_SET,
                   "requested %r" % [each["requested"] for each in report["packages"]])

        # Not ready: Scripts not on Path, a package missing, one in a version
        # no clause can read (outside the BMP), one installed twice, a
        # dependency missing and one in the wrong version.
        unready_set = [
            ("scrapy-2.11.0", "scrapy", "2.11.0", ["cryptography>=36.0.0", "w3lib>=1.17.0"]),
            ("cryptography-3.3.2", "cryptography", "3.3.2", []),
            ("cryptography-41.0.7", "cryptography", "41.0.7", []),
            ("twisted-21.2.0", "twisted", "21.2.0\U0001F600", []),
        ]
        unready = machine.install("Py39 (x86)", standin, unready_set)
        forget_pythons()
        reg_add(r"HKLM\SOFTWARE\Python\PythonCore\3.9\InstallPath", None, unready + "\\")
        reg_add(ENVIRONMENT, "Path", saved_path + ";" + unready, "REG_EXPAND_SZ")
        check_case(exe, machine, "not ready", [], 2, [
            "Python 安装目录: " + unready, "已在PATH中: " + unready, "不在PATH中: " + unready + "\\Scripts",
            "已安装: scrapy 2.11.0", "重复安装: cryptography 3.3.2, 41.0.7", "未安装: pyOpenSSL",
            "版本不符: twisted 21.2.0\U0001F600（要求 21.2.0）",
            "依赖版本不符: scrapy 2.11.0 需要 cryptography>=36.0.0（已安装 3.3.2, 41.0.7）",
            "依赖缺失: scrapy 2.11.0 需要 w3lib>=1.17.0"])
        raw = run(exe, "/check", "/json")[1]
        expect(b"\\ud83d\\ude00" in raw, "a character outside the BMP is not two escaped surrogates: %r" % raw)

        # Three places, one passed over; a tag with a quote and a tab.
        reg_add(r"HKCU\Software\Python\PythonCore\3.12\InstallPath", None, ready + "\\")
        wine("reg", "add", "HKCU\\Software\\Python\\PythonCore\\te\"st\tx", "/f")
        reg_add(r"HKLM\SOFTWARE\Python\PythonCore\3.8-32\InstallPath", None, "C:\\Old\\", view="/reg:32")
        list_case(exe, machine, "three places", [
            ("HKLM-64", "3.9", unready + "\\", True, None),
            ("HKCU", "3.12", ready + "\\", False, None),
            ("HKCU", "te\"st\tx", None, False, "（无 InstallPath）"),
            ("HKLM-32", "3.8-32", "C:\\Old\\", False, "（32 位视图，用 /python 选择）（目录不存在）"),
        ])

        # A failure that ends the check early (Path not a string): no
        # object, the report on standard error, exit code 1.
        wine("reg", "add", ENVIRONMENT, "/v", "Path", "/t", "REG_DWORD", "/d", "1", "/f")
        code, out, err = run(exe, "/check", "/json")
        reg_add(ENVIRONMENT, "Path", saved_path, "REG_EXPAND_SZ")
        expect(code == 1 and out == b"" and err.startswith(b"Exception "),
               "Path not a string: exit code %d, output %r, standard error %r" % (code, out, err[:100]))
        answers["failed"] = (out, code)

        # /json with anything but /check or /list.
        for arguments in (["/json"], ["/json", "/quiet"], ["/remove", "/json"], ["/help", "/json"],
                          ["/whatif", "/json"]):
            code, out, err = run(exe, *arguments)
            expect(code == 87 and out == b"", "%r: exit code %d, output %r" % (arguments, code, out))
            expect(err.decode("gbk").startswith(REFUSAL + "\r\n"), "%r: standard error %r" % (arguments, err[:80]))
        fleet_scripts.check(os.path.join(source, "docs", "deployment.md"),
                            os.path.join(source, "deploy", "pysetup-status.yml"), {
            label: answers[label] + (line,) for label, line in (
                ("nothing registered", "not ready: no Python registered"),
                ("ready outside ASCII", "ready"),
                ("not ready", "not ready: not on Path: " + unready + "\\Scripts; cryptography: duplicate; "
                              "pyOpenSSL: missing"),
                ("failed", "not ready: pysetup.exe ended with 1"))}, expect)
    finally:
        forget_pythons()
        reg_add(ENVIRONMENT, "Path", saved_path, "REG_EXPAND_SZ")
        shutil.rmtree(machine.root, ignore_errors=True)
    for fault in faults:
        print("FAULT:", fault)
    print("check_json: %d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
