"""The fleet status scripts of docs/deployment.md run against real /check
/json objects: the PowerShell scripts of the Intune and ConfigMgr
recipes by a small reader of the few statements they are made of (this
machine has no PowerShell; a statement it does not know is a fault), and
the Ansible play's facts by Ansible's own templating."""
import json
import re

import yaml

FENCE = re.compile(r"^```\s*$")


def section(path, heading):
    """The fenced blocks under `heading` (up to the next heading of its level), in order."""
    blocks, inside, current, within = [], False, [], False
    level = heading.split(" ")[0]
    with open(path, encoding="utf-8") as text:
        for line in text.read().split("\n"):
            if not inside and line.startswith("#"):
                marks = line.split(" ")[0]
                if line == heading:
                    within = True
                    continue
                if within and len(marks) <= len(level):
                    break
            if not within:
                continue
            if FENCE.match(line):
                if inside:
                    blocks.append(current)
                inside, current = not inside, []
            elif inside:
                current.append(line)
    return blocks


def prop(value, name):
    """A property as PowerShell reads it from ConvertFrom-Json: letter case aside."""
    if not isinstance(value, dict):
        raise AssertionError("property %s of %r" % (name, value))
    for key in value:
        if key.lower() == name.lower():
            return value[key]
    return None


def term(text, item):
    text = text.strip()
    if re.fullmatch(r"'[^']*'", text):
        return text[1:-1]
    match = re.fullmatch(r"\$_\.(\w+)", text)
    if match:
        return str(prop(item, match.group(1)))
    raise AssertionError("cannot read the term %r" % text)


def condition(text, item):
    text = text.strip()
    match = re.fullmatch(r"-not \$_\.(\w+)", text)
    if match:
        return not prop(item, match.group(1))
    match = re.fullmatch(r"\$_\.(\w+) -(ne|eq) '([^']*)'", text)
    if match:
        equal = str(prop(item, match.group(1))).lower() == match.group(3).lower()
        return equal if match.group(2) == "eq" else not equal
    raise AssertionError("cannot read the condition %r" % text)


def pysetup_line(function, answer, code):
    """What the function Get-PysetupLine returns when pysetup.exe prints `answer`
    and ends with `code`."""
    state, why = None, None
    for statement in (line.strip() for line in function[1:-1]):
        if re.fullmatch(r"\$(tool|course) = \"[^\"]*\"", statement) or statement.startswith("if (-not (Test-Path"):
            continue
        if statement == "$answer = & $tool /check /json /requirements $course | Out-String":
            continue
        if statement.startswith("if (-not $answer.Trim())"):
            if not answer.strip():
                return re.search(r"return \"([^\"]*)\"", statement).group(1).replace("$LASTEXITCODE", str(code))
            continue
        if statement == "$state = $answer | ConvertFrom-Json":
            state = json.loads(answer)
            continue
        match = re.fullmatch(r"if \(\$state\.(\w+)\) \{ return '([^']*)' \}", statement)
        if match:
            if prop(state, match.group(1)):
                return match.group(2)
            continue
        if statement == "$why = @()":
            why = []
            continue
        match = re.fullmatch(r"if \(\$null -eq \$state\.(\w+)\) \{ \$why \+= '([^']*)' \}", statement)
        if match:
            if prop(state, match.group(1)) is None:
                why.append(match.group(2))
            continue
        match = re.fullmatch(r"\$why \+= @\(\$state\.(\w+)(?: \| Where-Object \{ (.*?) \})? \| ForEach-Object \{ (.*) \}\)",
                             statement)
        if match:
            for item in prop(state, match.group(1)) or []:
                if match.group(2) is None or condition(match.group(2), item):
                    why.append("".join(term(part, item) for part in match.group(3).split(" + ")))
            continue
        match = re.fullmatch(r"return '([^']*)' \+ \(\(\$why \| Select-Object -First (\d+)\) -join '([^']*)'\)", statement)
        if match:
            return match.group(1) + match.group(3).join(why[:int(match.group(2))])
        raise AssertionError("a statement the test cannot read: %r" % statement)
    raise AssertionError("Get-PysetupLine returns nothing")


def run_script(block, answer, code):
    """(lines written, exit code) of a script made of Get-PysetupLine and a few statements."""
    end = block.index("}") if "}" in block else -1
    function, rest = block[:end + 1], block[end + 1:]
    if not function or function[0] != "function Get-PysetupLine {":
        raise AssertionError("the script does not start with Get-PysetupLine: %r" % block[:1])
    written, variables = [], {}
    for statement in (line.strip() for line in rest if line.strip()):
        if statement == "$line = Get-PysetupLine":
            variables["line"] = pysetup_line(function, answer, code)
        elif statement == "$line":
            written.append(variables["line"])
        elif statement == "Get-PysetupLine":
            written.append(pysetup_line(function, answer, code))
        elif re.fullmatch(r"exit (\d+)", statement):
            return written, int(statement.split()[1])
        else:
            match = re.fullmatch(r"if \(\$line -eq '([^']*)'\) \{ exit (\d+) \}", statement)
            if match:
                if variables["line"] == match.group(1):
                    return written, int(match.group(2))
                continue
            match = re.fullmatch(r"if \(\(Get-PysetupLine\) -eq '([^']*)'\) \{ '([^']*)' \}", statement)
            if match:
                if pysetup_line(function, answer, code) == match.group(1):
                    written.append(match.group(2))
                continue
            raise AssertionError("a statement the test cannot read: %r" % statement)
    return written, 0


def ansible_line(playbook, answer, code):
    """The facts pysetup_state and pysetup_line of the status play for one
    host; None when its first task fails the host."""
    from ansible.parsing.dataloader import DataLoader
    from ansible.template import Templar

    with open(playbook, encoding="utf-8") as text:
        play = yaml.safe_load(text)[0]
    variables = dict(play["vars"], pysetup_status={"stdout": answer, "rc": code})
    asked = play["tasks"][0]
    failed = Templar(loader=DataLoader(), variables=variables).template("{{ %s }}" % asked["failed_when"])
    if failed:
        return None
    for task in play["tasks"]:
        facts = task.get("ansible.builtin.set_fact")
        if not facts:
            continue
        for name, expression in facts.items():
            templar = Templar(loader=DataLoader(), variables=dict(variables, **task.get("vars", {})))
            variables[name] = templar.template(expression)
    return variables


def ansible_listing(playbook, lines):
    """The message of the play's last task for hosts whose pysetup_line are `lines`."""
    from ansible.parsing.dataloader import DataLoader
    from ansible.template import Templar

    with open(playbook, encoding="utf-8") as text:
        task = yaml.safe_load(text)[0]["tasks"][-1]
    hostvars = {host: {"pysetup_line": line} for host, line in lines.items()}
    variables = dict(ansible_play_hosts=list(lines), hostvars=hostvars)
    templar = Templar(loader=DataLoader(), variables=dict(variables, **task.get("vars", {})))
    return templar.template(task["ansible.builtin.debug"]["msg"])


def check(deployment, playbook, machines, expect):
    """machines: label -> (stdout bytes of /check /json, exit code, the line every script must say)."""
    blocks = {name: section(deployment, "### " + name) for name in
              ("Intune Remediations", "ConfigMgr: detection and a compliance setting")}
    intune = blocks["Intune Remediations"][0]
    detection, discovery = blocks["ConfigMgr: detection and a compliance setting"][:2]
    functions = {"\n".join(block[:block.index("}") + 1]) for block in (intune, detection, discovery) if "}" in block}
    expect(len(functions) == 1, "the scripts' Get-PysetupLine differ: %d forms" % len(functions))
    listing = {}
    for label, (out, code, line) in machines.items():
        answer = out.decode("ascii")
        for name, block, wanted in (("Intune detection", intune, ([line], 0 if line == "ready" else 1)),
                                    ("ConfigMgr detection", detection, (["ready"] if line == "ready" else [], 0)),
                                    ("compliance discovery", discovery, ([line], 0))):
            try:
                said = run_script(block, answer, code)
            except (AssertionError, ValueError, KeyError) as failure:
                said = "fails: %s" % failure
            expect(said == wanted, "%s on %s: %r, not %r" % (name, label, said, wanted))
        facts = ansible_line(playbook, answer, code)
        expect((facts is None) == (code not in (0, 2)), "Ansible on %s: the host %s with exit code %d" % (
            label, "fails" if facts is None else "does not fail", code))
        if facts is None:
            continue
        expect(facts["pysetup_state"] == json.loads(answer), "Ansible on %s: pysetup_state %r" % (label, facts["pysetup_state"]))
        expect(facts["pysetup_line"] == line, "Ansible on %s: %r, not %r" % (label, facts["pysetup_line"], line))
        listing[label.replace(" ", "-")] = facts["pysetup_line"]
    shown = ansible_listing(playbook, listing)
    wanted = {host: line for host, line in listing.items() if line != "ready"}
    expect(shown == wanted, "Ansible's list of hosts: %r, not %r" % (shown, wanted))
