#!/usr/bin/env python3
"""Fails when a settings key is spelled outside its declaration: a string
literal equal to a declared key (a `Setting<T>` or `SettingKey`) anywhere in
Source/ or Tools/ but the files that declare keys, user defaults read or
written with a string literal for a key (one nobody declared), or a
declaration's name taken out of it: handed to user defaults
(`defaults.boolValue(DockSettings::autoHide.name)`) or kept as a second
spelling (`const char* autoHideKey = DockSettings::autoHide.name;`), or handed
to a helper as a name (`toggle(defaults, "Codex", WidgetSettings::showCodexUsage.name, true)`)
outside the files that list declarations as data. Readers and writers go
through the declaration (`DockSettings::autoHide.get(defaults)`), helpers take it
whole (`const Setting<bool>&`).

    scripts/check-settings-keys.py [--root DIR]
"""
import argparse
import os
import re
import sys

CODE = ('.h', '.cpp')
FOLDERS = ('Source', 'Tools')
# `inline constexpr Setting<double> iconSize{"iconSize", ...}` and `SettingKey lastRunBuild{"lastRunBuild"}`.
DECLARATION = re.compile(r'\b(?:Setting\s*<[^;{}]*?>|SettingKey)\s+\w+\s*[{(]\s*"([^"\\]+)"')
# The same, for the declaration's own name in the code.
DECLARED_NAME = re.compile(r'\b(?:Setting\s*<[^;{}]*?>|SettingKey)\s+(\w+)\s*[{(]\s*"')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A user-defaults getter or setter handed a literal: on `defaults`, `userDefaults`,
# `fooDefaults()`, `UserDefaults::standard()` and the like.
DEFAULTS_CALL = re.compile(
    r'(?:\b\w*[dD]efaults\b(?:\(\))?|UserDefaults::\w+\([^()]*\))\s*(?:->|\.)\s*'
    r'(boolValue|integer|doubleValue|string|stringArray|object|data|array|dictionary|date|set|remove|contains|declareRange)'
    r'\(\s*"')
# The same calls handed a declaration's name: `defaults->set(DockSettings::iconSize.name, …)`.
DEFAULTS_CALL_BY_NAME = re.compile(DEFAULTS_CALL.pattern[:-len(r'\(\s*"')] + r'\(\s*((?:\w+::)+(\w+))\.name\b')
# A declaration's name kept under another name: `constexpr const char* iconSizeKey = DockSettings::iconSize.name;`.
ALIAS = re.compile(r'\b(?:const\s+char\s*\*|std::string(?:_view)?|auto)\s*(?:const\s+)?&?\s*(\w+)\s*=\s*((?:\w+::)+(\w+))\.name\s*;')
# A declaration's name taken out of it anywhere: `WidgetSettings::showCodexUsage.name`. Helpers
# take the declaration itself (`const Setting<bool>&`) and read its name inside.
NAME_TAKEN = re.compile(r'((?:\w+::)+(\w+))\.name\b')
VALUE_MARK = '// a value, not a settings key'
# What the Foundation layer itself may say: its own notification and domain names.
OWN = ('Source/Foundation/UserDefaults.h', 'Source/Foundation/UserDefaults.cpp', 'Source/Foundation/Setting.h')
# Files that may take a declaration's name out of it, each for its reason.
NAMES_AS_DATA = {
    'Source/Settings/Window/SettingsTransfer.cpp': 'the exported file keeps each key under its own name',
    'Source/Dock/Profiles/DockLayoutState.cpp': "a profile's saved layout is a table of keys",
    'Source/Feedback/FeedbackDiagnostics.cpp': 'the diagnostics report names each setting it lists',
    'Source/Feedback/FeedbackNotifications.cpp': "a notification's user info carries the thread under its key",
    'Source/Dock/Layout/DockMaterial.cpp': "a look's table of the keys it sets",
    'Source/Settings/Profiles/WidgetsPage.cpp': "the card look sliders' table of keys",
}
# Helpers that still take a key's name and a default at the caller; each goes
# once it takes the declaration, and no file joins this list.
NAMES_NOT_YET_MOVED = {}


def without_comments(text):
    """The code with comments blanked out, string literals and line numbers kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            if c == '"' and i > 0 and text[i - 1] == 'R':  # a raw string R"tag( ... )tag"
                open_paren = text.index('(', i)
                tag = text[i + 1:open_paren]
                end = text.index(')' + tag + '"', open_paren) + len(tag) + 2
                out.append(text[i:end])
                i = end
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def code_files(root):
    for top in FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(CODE):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, '/'), path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    code = {}
    values_only = {}
    declared = {}  # key -> the file declaring it
    names = set()  # the declarations' own names in the code
    failures = []
    for file, path in code_files(root):
        original = open(path, encoding='utf-8', errors='replace').read()
        text = without_comments(original)
        code[file] = text
        # A value that happens to read like a key (a mode's name equal to an
        # old key) says so on its line.
        values_only[file] = {number for number, line in enumerate(original.split('\n'), 1) if VALUE_MARK in line}
        names.update(DECLARED_NAME.findall(text))
        for key in DECLARATION.findall(text):
            if key in declared and declared[key] != file:
                failures.append(f'"{key}" is declared twice: {declared[key]} and {file}')
            declared.setdefault(key, file)
    declaring = set(declared.values())

    for file, text in code.items():
        if file in OWN:
            continue
        if file in declaring:
            # Its declarations may spell their keys; nothing else in it may.
            text = DECLARATION.sub(lambda m: m.group(0).replace('"', "'"), text)
        for number, line in enumerate(text.split('\n'), 1):
            for literal in ([] if number in values_only[file] else LITERAL.findall(line)):
                if literal in declared:
                    failures.append(f'{file}:{number}: "{literal}" is spelled here; use its declaration in {declared[literal]}')
            for call in DEFAULTS_CALL.finditer(line):
                literal = LITERAL.match(line, call.end() - 1)
                key = literal.group(1) if literal else ''
                if key not in declared:
                    failures.append(f'{file}:{number}: user defaults {call.group(1)}("{key}") with an undeclared key')
            for call in DEFAULTS_CALL_BY_NAME.finditer(line):
                if call.group(3) in names:
                    failures.append(f'{file}:{number}: user defaults {call.group(1)}({call.group(2)}.name) by name; '
                                    f'use {call.group(2)}.{"set" if call.group(1) == "set" else "get"}(…)')
            aliased = set()
            for alias in ALIAS.finditer(line):
                if alias.group(3) in names:
                    aliased.add(alias.start(2))
                    failures.append(f'{file}:{number}: "{alias.group(1)}" spells {alias.group(2)}\'s name again; '
                                    f'use the declaration')
            if file in NAMES_AS_DATA or file in NAMES_NOT_YET_MOVED:
                continue
            by_name = {call.start(2) for call in DEFAULTS_CALL_BY_NAME.finditer(line) if call.group(3) in names}
            for taken in NAME_TAKEN.finditer(line):
                if taken.group(2) in names and taken.start(1) not in by_name | aliased:
                    failures.append(f'{file}:{number}: {taken.group(1)}.name takes the name out of its declaration; '
                                    f'hand the declaration itself')

    for file in sorted(NAMES_NOT_YET_MOVED):
        if file in code and not any(taken.group(2) in names for taken in NAME_TAKEN.finditer(code[file])):
            failures.append(f'{file} no longer takes a declaration\'s name; drop it from NAMES_NOT_YET_MOVED')

    for failure in failures:
        print(f'settings keys: {failure}', file=sys.stderr)
    if failures:
        print(f'settings keys: {len(failures)} spelled outside their declarations', file=sys.stderr)
        return 1
    print(f'settings keys: {len(declared)} declared, none spelled elsewhere')
    return 0


if __name__ == '__main__':
    sys.exit(main())
