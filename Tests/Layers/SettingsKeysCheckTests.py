#!/usr/bin/env python3
"""The settings-key check on small trees written for each case and on a copy of
the real tree with a key spelled out: it passes code that reads and writes
settings through their declarations and fails, saying where, code that spells
a declared key, hands user defaults a literal key or a declaration's name,
keeps a declaration's name under a second name, or takes a declaration's name
out of it outside the files that list declarations as data."""
import contextlib
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(TOP, 'scripts', 'check-settings-keys.py')

SOUND = {
    'Source/Dock/Core/DockSettings.h': (
        '#include "Foundation/Setting.h"\n'
        'namespace DockSettings {\n'
        'inline constexpr Setting<double> iconSize{"iconSize", 76.0, {24, 128}};\n'
        'inline constexpr SettingKey lastRunBuild{"lastRunBuild"};\n'
        '}\n'),
    'Source/Dock/Views/Bar.cpp': (
        '#include "Dock/Core/DockSettings.h"\n'
        '// Reads "iconSize" through its declaration.\n'
        'double size() { return DockSettings::iconSize.get(*UserDefaults::standard()); }\n'
        '/* "lastRunBuild" in a block comment */\n'
        'const char* title = "Icon size";\n'
        'std::string name = json.string("name").value_or("");\n'),
    'Tools/Bridge/main.cpp': 'int main() { return DockSettings::lastRunBuild.isStored(*defaults) ? 0 : 1; }\n',
}

CASES = [
    # (name, files added or replaced, what the failure says or None)
    ('a sound tree', {}, None),
    ('a declared key spelled in a reader',
     {'Source/Dock/Views/Bar.cpp': 'double size() { return defaults->doubleValue("iconSize"); }\n'},
     'Source/Dock/Views/Bar.cpp:1: "iconSize" is spelled here'),
    ('a declared key spelled in a list of keys',
     {'Source/Settings/Export.cpp': 'const char* keys[] = {"lastRunBuild", "other"};\n'},
     'Source/Settings/Export.cpp:1: "lastRunBuild" is spelled here'),
    ('a declared key spelled in a tool',
     {'Tools/Bridge/main.cpp': 'const char* key = "iconSize";\n'}, 'Tools/Bridge/main.cpp:1: "iconSize"'),
    ('a declared key spelled again beside its declaration',
     {'Source/Dock/Core/DockSettings.h': SOUND['Source/Dock/Core/DockSettings.h'] + 'auto again = "iconSize";\n'},
     'Source/Dock/Core/DockSettings.h:6: "iconSize" is spelled here'),
    ('an undeclared key read from user defaults',
     {'Source/Widgets/Clock/Clock.cpp': 'bool on = UserDefaults::standard()->boolValue("clockSeconds");\n'},
     'boolValue("clockSeconds") with an undeclared key'),
    ('an undeclared key written to user defaults',
     {'Source/Widgets/Clock/Clock.cpp': 'void save() { defaults()->set("clockSeconds", true); }\n'},
     'set("clockSeconds") with an undeclared key'),
    ('one key declared twice',
     {'Source/Widgets/Clock/ClockSettings.h': 'inline constexpr Setting<bool> size{"iconSize", true};\n'},
     '"iconSize" is declared twice'),
    ("a declaration's name handed to a reader",
     {'Source/Dock/Views/Bar.cpp': 'double size() { return defaults.doubleValue(DockSettings::iconSize.name); }\n'},
     'Source/Dock/Views/Bar.cpp:1: user defaults doubleValue(DockSettings::iconSize.name) by name'),
    ("a declaration's name handed to a writer",
     {'Source/Dock/Views/Bar.cpp': 'void grow() { UserDefaults::standard()->set(DockSettings::iconSize.name, 80.0); }\n'},
     'Source/Dock/Views/Bar.cpp:1: user defaults set(DockSettings::iconSize.name) by name'),
    ("a declaration's name kept as a second spelling",
     {'Source/Dock/Views/Bar.h': 'static constexpr const char* sizeKey = DockSettings::iconSize.name;\n'},
     'Source/Dock/Views/Bar.h:1: "sizeKey" spells DockSettings::iconSize\'s name again'),
    ("a declaration's name handed to a helper with a default",
     {'Source/Widgets/Clock/ClockOptions.cpp':
      'View row() { return toggle(defaults, "Seconds", DockSettings::lastRunBuild.name, true); }\n'},
     'Source/Widgets/Clock/ClockOptions.cpp:1: DockSettings::lastRunBuild.name takes the name out of its declaration'),
    ("a declaration's name in a file that lists declarations as data",
     {'Source/Settings/Window/SettingsTransfer.cpp': 'auto key = std::string(DockSettings::iconSize.name) + "";\n'},
     None),
    ("a list of declarations for an export",
     {'Source/Settings/Export.cpp': 'const SettingKey* keys[] = {&DockSettings::iconSize, &DockSettings::lastRunBuild};\n'
                                    'std::string first() { return keys[0]->name; }\n'}, None),
    ('a value that reads like a key, marked so',
     {'Source/Dock/Core/Mode.h': 'auto name = "lastRunBuild"; // a value, not a settings key\n'}, None),
]


def write_tree(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as file:
            file.write(text)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)


def run_check_with_not_yet_moved(root, not_yet_moved):
    """The check with `not_yet_moved` as its list of files still taking names
    (the real list is empty now): its exit code and what it printed on stderr."""
    spec = importlib.util.spec_from_file_location('check_settings_keys', CHECK)
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    check.NAMES_NOT_YET_MOVED = not_yet_moved
    errors, arguments = io.StringIO(), sys.argv
    try:
        sys.argv = [CHECK, '--root', root]
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            code = check.main()
    finally:
        sys.argv = arguments
    return code, errors.getvalue()


class SettingsKeysCheckTests(unittest.TestCase):
    def test_cases(self):
        for name, files, failure in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**SOUND, **files})
                result = run_check(root)
                if failure is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    self.assertIn(failure, result.stderr)

    def test_a_file_that_still_takes_names_once_it_no_longer_does(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**SOUND, 'Source/Dock/Model/DockModel.cpp':
                              'bool hidden() { return DockSettings::lastRunBuild.isStored(*defaults); }\n'})
            code, errors = run_check_with_not_yet_moved(root, {'Source/Dock/Model/DockModel.cpp': 'not yet moved'})
            self.assertNotEqual(code, 0)
            self.assertIn('Source/Dock/Model/DockModel.cpp no longer takes a declaration\'s name', errors)

    def test_the_real_tree_fails_when_a_key_is_spelled_out(self):
        with tempfile.TemporaryDirectory() as root:
            for top in ('Source', 'Tools'):
                shutil.copytree(os.path.join(TOP, top), os.path.join(root, top))
            self.assertEqual(run_check(root).returncode, 0, run_check(root).stderr)
            planted = os.path.join(root, 'Source', 'Dock', 'Views', 'PlantedReader.cpp')
            with open(planted, 'w', encoding='utf-8') as file:
                file.write('bool locked() { return UserDefaults::standard()->boolValue("layoutLocked"); }\n'
                           'bool hidden() { return UserDefaults::standard()->boolValue(DockSettings::autoHide.name); }\n')
            result = run_check(root)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn('Source/Dock/Views/PlantedReader.cpp:1: "layoutLocked" is spelled here', result.stderr)
            self.assertIn('Source/Dock/Views/PlantedReader.cpp:2: user defaults boolValue(DockSettings::autoHide.name)',
                          result.stderr)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]])
