"""Reads the playbook's tasks and checks that what runs as SYSTEM stays out
of others' reach: the folder that holds pysetup.exe, its requirements file,
its CA certificates and its log lies under Program Files, is made with an access list of its own
(owner the administrators, inheritance off, full control for SYSTEM and the
administrators and nobody else) before anything is copied into it, and is
checked after the copies and before anything runs as SYSTEM.

    python3 check_playbook.py deploy/pysetup.yml
"""
import re
import sys

import yaml

SYSTEM = "S-1-5-18"
ADMINISTRATORS = "S-1-5-32-544"
SDDL_NAMES = {"SY": SYSTEM, "BA": ADMINISTRATORS}


def module(task):
    for name in task:
        if name.startswith("ansible."):
            return name, task[name]
    return None, None


def parse_sddl(sddl):
    """Owner, DACL flags and (type, flags, rights, trustee) of each entry."""
    match = re.fullmatch(r"O:(\w+)D:([A-Z]*)((?:\([^)]*\))+)", sddl)
    if not match:
        raise AssertionError("cannot read the SDDL %r" % sddl)
    entries = [tuple(entry.split(";")[i] for i in (0, 1, 2, 5)) for entry in re.findall(r"\(([^)]*)\)", match.group(3))]
    return match.group(1), match.group(2), entries


def main(path):
    with open(path, encoding="utf-8") as text:
        play = yaml.safe_load(text)[0]
    faults = []

    def expect(condition, fault):
        if not condition:
            faults.append(fault)

    variables = play["vars"]
    folder = variables["pysetup_dir"]
    expect(folder.lower().startswith("c:\\program files\\"), "pysetup_dir %r is not under Program Files" % folder)
    for name in ("pysetup_log", "pysetup_requirements_copy", "pysetup_cert_copy", "pysetup_python_installer_copy"):
        expect(variables[name].startswith("{{ pysetup_dir }}\\"), "%s %r is not in pysetup_dir" % (name, variables[name]))

    tasks = play["tasks"]
    kinds = [module(task)[0] for task in tasks]
    copies = [i for i, kind in enumerate(kinds) if kind == "ansible.windows.win_copy"]
    as_system = [i for i, task in enumerate(tasks) if task.get("become")]
    expect(copies and as_system, "no copy or no task that runs as SYSTEM")
    scripts = [(i, args) for i, (kind, args) in enumerate(map(module, tasks)) if kind == "ansible.windows.win_powershell"]

    made = [(i, args) for i, args in scripts if "SetSecurityDescriptorSddlForm" in args["script"]]
    expect(len(made) == 1, "no single task that makes the folder with an access list")
    if made:
        i, args = made[0]
        expect(args["parameters"]["Path"] == "{{ pysetup_dir }}", "the folder task does not make pysetup_dir")
        expect(i < min(copies), "the folder is made after a copy into it")
        sddl = re.search(r"SetSecurityDescriptorSddlForm\('([^']*)'\)", args["script"]).group(1)
        owner, flags, entries = parse_sddl(sddl)
        expect(SDDL_NAMES.get(owner) == ADMINISTRATORS, "the folder's owner is %s, not the administrators" % owner)
        expect("P" in flags, "the folder's access list inherits (no P in %r)" % flags)
        expect(sorted(entries) == [("A", "OICI", "FA", "BA"), ("A", "OICI", "FA", "SY")],
               "the folder's entries are %r, not full control for SYSTEM and the administrators alone" % entries)
        expect("CreateDirectory($Path, $wanted)" in args["script"] and "SetAccessControl($wanted)" in args["script"],
               "the folder task does not give the folder that access list")
        expect("throw" in args["script"] and "Get-ChildItem" in args["script"],
               "a folder that others may change and that holds files is not refused")

    checked = [(i, args) for i, args in scripts if "AreAccessRulesProtected" in args["script"] and i > min(copies, default=0)
               and "SetAccessControl" not in args["script"]]
    expect(len(checked) == 1, "no single task that reads the folder's access list after the copies")
    if checked:
        i, args = checked[0]
        script = args["script"]
        expect(args["parameters"]["Path"] == "{{ pysetup_dir }}", "the check does not read pysetup_dir")
        expect(i > max(copies), "the check comes before a copy")
        expect(set(re.findall(r"S-1-5-[0-9-]+", script)) == {SYSTEM, ADMINISTRATORS},
               "the check lets in others than SYSTEM and the administrators")
        expect("-Recurse" in script, "the check does not read what the folder holds")
        asserted = [j for j, task in enumerate(tasks) if module(task)[0] == "ansible.builtin.assert"
                    and "pysetup_folder_access.result.faults" in str(module(task)[1]["that"])]
        expect(asserted and i < asserted[0] < min(as_system), "no refusal of the faults before anything runs as SYSTEM")
        expect(tasks[i].get("check_mode") is False, "the check does not run in check mode")

    for i in as_system:
        task = tasks[i]
        expect(task.get("become_method") == "runas" and task.get("become_user") == "SYSTEM",
               "%r: not become_method runas as SYSTEM" % task["name"])
        argv = module(task)[1]["argv"]
        expect(argv.lstrip("{ [").startswith("pysetup_dir ~ '\\pysetup.exe'"), "%r runs another program" % task["name"])
        if "'/log'" in argv:
            expect("'/log', pysetup_log" in argv, "%r logs elsewhere" % task["name"])

    for fault in faults:
        print(fault)
    print("%d tasks read, %d faults" % (len(tasks), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
