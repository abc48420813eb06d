"""Checks a JUnit XML file against the structure CI servers read (the
Jenkins/Ant JUnit schema: element nesting and order, required and allowed
attributes, their types, and counts that agree with the cases), then prints
each suite's cases with their outcome as JSON. Exit status 1 with the
problems on stderr when the file is not such a report."""
import json
import re
import sys
import xml.etree.ElementTree as ET

DECIMAL = re.compile(r"^[0-9]+(\.[0-9]+)?$")
INTEGER = re.compile(r"^[0-9]+$")
DATETIME = re.compile(r"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?$")

SUITES_ATTRS = {"name", "time", "tests", "failures", "disabled", "errors", "skipped"}
SUITE_ATTRS = {"name", "tests", "failures", "errors", "skipped", "disabled", "time", "timestamp", "hostname",
               "id", "package", "file", "log", "url", "version", "group"}
CASE_ATTRS = {"name", "classname", "time", "assertions", "status", "file", "line", "group"}
OUTCOME_ATTRS = {"message", "type"}

problems = []


def check_attrs(element, allowed, required, types):
    for key in element.attrib:
        if key not in allowed:
            problems.append(f"<{element.tag}> has attribute {key!r} the schema does not know")
    for key in required:
        if key not in element.attrib:
            problems.append(f"<{element.tag}> lacks its required attribute {key!r}")
    for key, pattern in types.items():
        value = element.attrib.get(key)
        if value is not None and not pattern.match(value):
            problems.append(f"<{element.tag}> {key}={value!r} is not of its type")


def main(path):
    root = ET.parse(path).getroot()
    if root.tag != "testsuites":
        problems.append(f"the root is <{root.tag}>, not <testsuites>")
    check_attrs(root, SUITES_ATTRS, [], {"time": DECIMAL, "tests": INTEGER, "failures": INTEGER,
                                          "errors": INTEGER, "skipped": INTEGER})
    result = {}
    totals = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0}
    for suite in root:
        if suite.tag != "testsuite":
            problems.append(f"<testsuites> holds <{suite.tag}>")
            continue
        check_attrs(suite, SUITE_ATTRS, ["name", "tests"], {"tests": INTEGER, "failures": INTEGER,
                                                             "errors": INTEGER, "skipped": INTEGER,
                                                             "time": DECIMAL, "timestamp": DATETIME})
        order = [child.tag for child in suite]
        allowed_order = ["properties", "testcase", "system-out", "system-err"]
        ranks = [allowed_order.index(t) if t in allowed_order else -1 for t in order]
        if -1 in ranks or ranks != sorted(ranks) or order.count("properties") > 1:
            problems.append(f"suite {suite.get('name')!r}: children {order} are not properties?, testcase*, "
                            "system-out?, system-err?")
        for props in suite.findall("properties"):
            for prop in props:
                if prop.tag != "property":
                    problems.append(f"<properties> holds <{prop.tag}>")
                check_attrs(prop, {"name", "value"}, ["name", "value"], {})
        cases = {}
        counted = {"failures": 0, "errors": 0, "skipped": 0}
        for case in suite.findall("testcase"):
            check_attrs(case, CASE_ATTRS, ["name"], {"time": DECIMAL, "assertions": INTEGER})
            outcome = "pass"
            for child in case:
                if child.tag not in ("skipped", "error", "failure", "system-out", "system-err"):
                    problems.append(f"<testcase> holds <{child.tag}>")
                if child.tag in ("skipped", "error", "failure"):
                    check_attrs(child, OUTCOME_ATTRS, [], {})
                    outcome = {"skipped": "skipped", "error": "error", "failure": "fail"}[child.tag]
                    counted[{"skipped": "skipped", "error": "errors", "failure": "failures"}[child.tag]] += 1
            if [c.tag for c in case].count("skipped") > 1:
                problems.append(f"case {case.get('name')!r} is skipped twice")
            cases[case.get("name")] = outcome
        if int(suite.get("tests", -1)) != len(cases):
            problems.append(f"suite {suite.get('name')!r} says tests={suite.get('tests')} but has {len(cases)} cases")
        for key, n in counted.items():
            if int(suite.get(key, 0)) != n:
                problems.append(f"suite {suite.get('name')!r} says {key}={suite.get(key)} but has {n}")
            totals[key] += n
        totals["tests"] += len(cases)
        result[suite.get("name")] = cases
    for key, n in totals.items():
        if key in root.attrib and int(root.get(key)) != n:
            problems.append(f"<testsuites> says {key}={root.get(key)} but its suites have {n}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    print(json.dumps(result, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
