"""Runs tools/demo.sh as a developer would, with the programs of this
build, and checks what it prints: /check /json on the machine its first run
set up is one JSON object saying the machine is ready, with exit code 0;
with the index's current scrapy requirements it is not ready (2); /json
alone is refused (87). The exit code is read from the script's own line.
The demo's launcher keeps an exit code above 255 (3010), which the Linux
shell gets cut to its low byte; it is run in the tests' prefix (WINEPREFIX).

    python3 check_demo.py SOURCE_DIR BUILD_DIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile

faults = []


def expect(condition, fault):
    if not condition:
        faults.append(fault)


def demo(source, build, arguments, **settings):
    environment = dict(os.environ, PYSETUP_BUILD=build, PYSETUP_DEMO_NO_BUILD="1", **settings)
    run = subprocess.run(["bash", os.path.join(source, "tools", "demo.sh"), *arguments], env=environment,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
    said = re.findall(r"^==> exit code: (\S+)$", run.stderr.decode("utf-8", "replace"), re.M)
    return run, said


def main(source, build):
    run, said = demo(source, build, ["/check", "/json"])
    expect(said == ["0"] and run.returncode == 0, "/check /json: exit code %r, %d; %r" % (said, run.returncode, run.stderr))
    try:
        report = json.loads(run.stdout)
        expect(report["ready"] is True and report["exit_code"] == 0 and report["dependencies"] == []
               and [each["state"] for each in report["packages"]] == ["installed"] * 4,
               "/check /json on the set-up machine: %r" % report)
    except ValueError as failure:
        faults.append("/check /json printed no JSON object (%s): %r" % (failure, run.stdout[:300]))

    run, said = demo(source, build, ["/check", "/json"],
                     PYSETUP_DEMO_REQUIRES="scrapy:cryptography>=36.0.0 scrapy:pyOpenSSL>=21.0.0")
    expect(said == ["2"] and run.returncode == 2, "with the requirements: exit code %r, %d" % (said, run.returncode))
    try:
        report = json.loads(run.stdout)
        expect(report["ready"] is False and
               [(each["requirement"], each["state"], each["version"]) for each in report["dependencies"]] ==
               [("cryptography>=36.0.0", "version_mismatch", "3.3.2"), ("pyOpenSSL>=21.0.0", "version_mismatch", "20.0.1")],
               "with the requirements: %r" % report)
    except ValueError as failure:
        faults.append("with the requirements, no JSON object (%s): %r" % (failure, run.stdout[:300]))

    run, said = demo(source, build, ["/json"], PYSETUP_DEMO_SETUP="0")
    expect(said == ["87"] and run.returncode == 87 and run.stdout == b"",
           "/json alone: exit code %r, %d, output %r" % (said, run.returncode, run.stdout[:100]))

    with tempfile.TemporaryDirectory() as folder:
        written = os.path.join(folder, "exit code.txt")
        launched = subprocess.run(["wine", os.path.join(build, "bin", "standin", "exit_code.exe"),
                                   "C:\\windows\\system32\\cmd.exe", "/c", "exit", "3010"],
                                  env=dict(os.environ, PYSETUP_EXIT_CODE_FILE="Z:" + written.replace("/", "\\")),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        kept = open(written, newline="").read() if os.path.exists(written) else None
        expect(kept == "3010\r\n" and launched.returncode == 3010 % 256,
               "the launcher kept %r, ended with %d" % (kept, launched.returncode))

    for fault in faults:
        print("FAULT:", fault)
    print("check_demo: %d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
