#!/usr/bin/env python3
"""The Debian package depends on every package whose files the program loads at run time for an
interface language: Qt's translations of its own dialogs and buttons, one file per language as
app/Language.cpp names them, and the fonts the shipped quick-start guides name (the guides'
font families in app/templates/make_templates.cpp). A recommended package is left out by
--no-install-recommends: the standard buttons would then stay English, and a guide would open
with a note that its font is missing.

  package_depends_check.py CPackConfig.cmake app/Language.cpp [make_templates.cpp] [translations folder]

The owner of each translation and font file is asked from dpkg (dpkg -S), the files of a font
family from fontconfig (fc-list); exit status 1 on any fault.
"""
import re
import subprocess
import sys


def cpack_value(config, name):
    m = re.search(r'set\(' + name + r' "([^"]*)"\)', config)
    return m.group(1) if m else ""


def alternatives(field):
    """Every package name that a Depends field accepts, in any clause."""
    names = set()
    for clause in field.split(","):
        for alt in clause.split("|"):
            alt = re.sub(r"\(.*?\)|\[.*?\]", "", alt).strip()
            if alt:
                names.add(alt.split(":")[0])
    return names


def qt_locales(source):
    m = re.search(r"kQtLocales\[\]\s*=\s*\{(.*?)\};", source, re.S)
    if not m:
        return []
    return [s for s in re.findall(r'"([^"]*)"', m.group(1)) if s]


def guide_fonts(source):
    """The font family of each guide: the string after the guide's file name."""
    return re.findall(r'\{"quick_start_guide_\w+\.zdk",\s*"([^"]+)"', source)


def font_files(family):
    result = subprocess.run(["fc-list", ":family=" + family, "file"], capture_output=True, text=True)
    return [line.strip().rstrip(":") for line in result.stdout.splitlines() if line.strip()]


def owner(path):
    result = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return result.stdout.split(":")[0].strip()


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    config = open(argv[1], encoding="utf-8").read()
    source = open(argv[2], encoding="utf-8").read()
    rest = argv[3:]
    templates = rest.pop(0) if rest and rest[0].endswith(".cpp") else None
    folder = rest[0] if rest else "/usr/share/qt6/translations"
    depends = alternatives(cpack_value(config, "CPACK_DEBIAN_PACKAGE_DEPENDS"))
    locales = qt_locales(source)
    faults = []
    if len(locales) != 6:
        faults.append(f"app/Language.cpp names {len(locales)} Qt translation languages, not six")
    for locale in locales:
        path = f"{folder}/qtbase_{locale}.qm"
        package = owner(path)
        if package is None:
            faults.append(f"{path}: no installed package holds it")
        elif package not in depends:
            faults.append(f"{path} comes from {package}, which the package does not depend on "
                          f"(Depends: {', '.join(sorted(depends))})")
    families = guide_fonts(open(templates, encoding="utf-8").read()) if templates else []
    if templates and len(families) < 2:
        faults.append(f"{templates} names {len(families)} guide fonts, not one a guide")
    for family in families:
        owners = {owner(f) for f in font_files(family)} - {None}
        if not owners:
            faults.append(f"guide font {family!r}: no installed package holds it")
        elif not owners & depends:
            faults.append(f"guide font {family!r} comes from {', '.join(sorted(owners))}, which the package does "
                          f"not depend on (Depends: {', '.join(sorted(depends))})")
    for f in faults:
        print(f)
    print(f"{len(locales)} translation files, {len(families)} guide fonts, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
