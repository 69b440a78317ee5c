#!/usr/bin/env python3
"""The check that no floor fills in another floor's singletons, on small trees
written for each case: it passes a tree whose root hands its hooks in and
fails, naming the file, line and member, one that assigns them instead."""
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(TOP, 'scripts', 'check-singleton-writes.py')

SOUND = {
    'Source/Feedback/Diagnostics.h':
        'namespace harbex::Diagnostics {\nstruct Sources { std::function<int()> profileCount; };\n'
        'Sources& standardSources();\n}\n',
    'Source/Dock/Menu/StatusMenu.h':
        'class StatusMenu {\npublic:\n    struct Actions { std::function<void()> quit; };\n'
        '    explicit StatusMenu(Actions actions);\n    static StatusMenu& shared();\n    Actions actions;\n'
        '    bool open = false;\n};\n',
    'Source/Dock/Menu/StatusMenu.cpp':
        '#include "Dock/Menu/StatusMenu.h"\nStatusMenu& StatusMenu::shared() {\n'
        '    static StatusMenu menu({});\n    return menu;\n}\n'
        'void close() { StatusMenu::shared().open = false; }\n',
    'Source/Dock/Views/Bar.cpp':
        '#include "Dock/Menu/StatusMenu.h"\n// StatusMenu::shared().actions.quit = nothing; in a comment\n'
        'void showing() { StatusMenu::shared().open = true; }\n'
        'bool isOpen() { const auto& menu = StatusMenu::shared(); return menu.open == true; }\n',
    'Source/App/Root/Root.cpp':
        '#include "Dock/Menu/StatusMenu.h"\nvoid build() {\n'
        '    StatusMenu menu({.quit = [] {}});\n    menu.actions.quit = [] {};\n'
        '    if (StatusMenu::shared().open == false) return;\n}\n',
}

CASES = [
    # (name, files added or replaced, what the failure says or None)
    ('hooks handed in', {}, None),
    ('the root assigning a hook into a singleton',
     {'Source/App/Root/Wiring.cpp': 'void wire() {\n    StatusMenu::shared().actions.quit = [] {};\n}\n'},
     'Source/App/Root/Wiring.cpp:2: the composition root assigns into StatusMenu::shared().actions.quit'),
    ('main replacing a whole hook set',
     {'Source/App/main.cpp': 'int main() { StatusMenu::shared() = StatusMenu({}); }\n'},
     'Source/App/main.cpp:1: the composition root assigns into StatusMenu::shared()'),
    ('the root filling in a standard source',
     {'Source/App/Root/Wiring.cpp':
          'void wire() {\n    Diagnostics::standardSources().profileCount = [] { return 2; };\n}\n'},
     'Source/App/Root/Wiring.cpp:2: the composition root assigns into Diagnostics::standardSources().profileCount'),
    ('a feature writing through a reference it took',
     {'Source/Feedback/Form.cpp':
          'void wire() {\n    auto& menu = StatusMenu::shared();\n    menu.actions.quit = [] {};\n}\n'},
     'Source/Feedback/Form.cpp:3: Feedback assigns into StatusMenu::shared().actions.quit, a singleton of another '
     'floor (Dock/Menu)'),
    ('a feature writing through a reference to a member',
     {'Source/Feedback/Form.cpp':
          'void wire() {\n    StatusMenu& menu = StatusMenu::shared();\n    auto& actions = menu.actions;\n'
          '\n    actions.quit = [] {};\n}\n'},
     'Source/Feedback/Form.cpp:5: Feedback assigns into StatusMenu::shared().actions.quit'),
    ('a feature of the same floor writing the singleton', {'Source/Dock/Views/Bar.cpp':
                                                          'void wire() { StatusMenu::shared().actions.quit = [] {}; }\n'},
     None),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


class SmallTrees(unittest.TestCase):
    def test_cases(self):
        for name, files, failure in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, {**SOUND, **files})
                result = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)
                if failure is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(failure, result.stderr)


if __name__ == '__main__':
    unittest.main()
