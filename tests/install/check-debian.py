#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks debian/ against the project.

  check-debian.py build-depends <source dir>
      debian/control's Build-Depends name every package of packages.txt's "# build"
      section, so that dpkg-buildpackage on a fresh machine has what scripts/run uses.
  check-debian.py run-depends <source dir>
      the package's Depends or Recommends name every package of the "# run" section:
      what the program loads at run time and shlibs cannot see.
  check-debian.py version <source dir> <project version>
      debian/changelog's newest entry packages the version set in project().
"""
import email.utils
import re
import sys
from pathlib import Path

# Implied by every Debian build (the build-essential package); naming them in
# Build-Depends is what lintian warns about.
BUILD_ESSENTIAL = {"libc6-dev", "gcc", "g++", "make", "dpkg-dev"}


def section_packages(packages_txt, section):
    """Packages under the comment line that starts with "# <section>", up to the next one."""
    needs, inside = [], False
    for line in packages_txt.splitlines():
        stripped = line.strip()
        if stripped.startswith("#"):
            inside = re.match(r"#\s*" + section + r"\b", stripped) is not None
            continue
        name = stripped.split("#", 1)[0].strip()
        if inside and name:
            needs.append(name)
    return needs


def control_field(control, field, paragraph=0):
    """A field of a paragraph (0: the source, 1: the first package), comments dropped."""
    lines = [l for l in control.splitlines() if not l.startswith("#")]
    value, taking, index = [], False, 0
    for line in lines:
        if not line.strip():
            index += 1
            taking = False
            continue
        if index != paragraph:
            continue
        if line[0] in " \t":
            if taking:
                value.append(line.strip())
            continue
        key, _, rest = line.partition(":")
        taking = key.strip().lower() == field.lower()
        if taking:
            value.append(rest.strip())
    return " ".join(value)


def sure_packages(depends):
    """Packages a relation list always brings: alternatives ("a | b") promise neither."""
    names = set()
    for relation in depends.split(","):
        relation = relation.strip()
        if not relation or "|" in relation:
            continue
        names.add(re.split(r"[\s(\[<:]", relation, maxsplit=1)[0])
    return names


def check_build_depends(source):
    needs = section_packages((source / "packages.txt").read_text(encoding="utf-8"), "build")
    if not needs:
        return ["packages.txt has no package under a '# build' line"]
    depends = control_field((source / "debian/control").read_text(encoding="utf-8"),
                            "Build-Depends")
    if not depends:
        return ["debian/control has no Build-Depends"]
    have = sure_packages(depends) | BUILD_ESSENTIAL
    return [f"debian/control's Build-Depends lack {name} (packages.txt, build)"
            for name in needs if name not in have]


def check_run_depends(source):
    needs = section_packages((source / "packages.txt").read_text(encoding="utf-8"), "run")
    if not needs:
        return ["packages.txt has no package under a '# run' line"]
    control = (source / "debian/control").read_text(encoding="utf-8")
    if control_field(control, "Package", 1) != "zoraki-j":
        return ["debian/control's first package is not zoraki-j"]
    have = set()
    for field in ("Depends", "Recommends"):
        have |= sure_packages(control_field(control, field, 1))
    return [f"debian/control's zoraki-j neither depends on nor recommends {name} "
            "(packages.txt, run)" for name in needs if name not in have]


def check_version(source, project_version):
    first = (source / "debian/changelog").read_text(encoding="utf-8").splitlines()[:1]
    match = re.match(r"^(\S+) \(([^)\s]+)\)", first[0]) if first else None
    if not match:
        return ["debian/changelog does not start with 'name (version)'"]
    name, version = match.groups()
    errors = []
    source_name = control_field((source / "debian/control").read_text(encoding="utf-8"),
                                "Source")
    if name != source_name:
        errors.append(f"debian/changelog names {name}, debian/control's Source is {source_name}")
    upstream = version.split(":", 1)[-1].rsplit("-", 1)[0]
    if upstream != project_version:
        errors.append(f"debian/changelog packages {upstream} ({version}), "
                      f"project() sets {project_version}")
    # The AppStream release of this version is dated as the changelog's entry.
    lines = (source / "debian/changelog").read_text(encoding="utf-8").splitlines()
    trailer = next((line for line in lines if line.startswith(" -- ")), "")
    stamp = re.search(r">  (.+)$", trailer)
    metainfo = next((source / "resources").glob("*.metainfo.xml.in"), None)
    if not stamp or metainfo is None:
        errors.append("no dated changelog entry or no metainfo file")
        return errors
    day = email.utils.parsedate_to_datetime(stamp.group(1)).date().isoformat()
    release = re.search(r'<release version="@PROJECT_VERSION@" date="([^"]+)"',
                        metainfo.read_text(encoding="utf-8"))
    if not release or release.group(1) != day:
        errors.append(f"{metainfo.name} dates the release "
                      f"{release.group(1) if release else 'nowhere'}, debian/changelog {day}")
    return errors


def main(argv):
    if len(argv) == 3 and argv[1] == "build-depends":
        errors = check_build_depends(Path(argv[2]))
    elif len(argv) == 3 and argv[1] == "run-depends":
        errors = check_run_depends(Path(argv[2]))
    elif len(argv) == 4 and argv[1] == "version":
        errors = check_version(Path(argv[2]), argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for error in errors:
        print("check-debian:", error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
