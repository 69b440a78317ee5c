#!/usr/bin/env python3
"""The layering check on small trees written for each case, and on a copy of
the real tree with one floor broken: it passes what keeps to the floors and
fails, saying why, what does not."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(TOP, 'scripts', 'check-layers.py')

FLOORS = """\
Tools
App
    .
    Core
Widgets
Dock
    Views
    Core
UI
    Qt
Foundation

qt App UI/Qt */Views
no-qt App/Core
"""

# Files of a tree that keeps to FLOORS; each case adds to it or replaces files.
SOUND = {
    'Source/Foundation/Text.h': '#pragma once\n',
    'Source/UI/View.h': '#include "Foundation/Text.h"\n',
    'Source/UI/Qt/Draw.cpp': '#include "UI/View.h"\n#include <QPainter>\n',
    'Source/Dock/Core/Item.h': '#include "Foundation/Text.h"\n',
    'Source/Dock/Views/Tile.cpp': '#include "Dock/Core/Item.h"\n#include "UI/Qt/Draw.h"\n#include <QImage>\n',
    'Source/Widgets/Clock/Clock.h': '#include "Dock/Core/Item.h"\n',
    'Source/Widgets/Weather/Weather.h': '#include "Widgets/Clock/Clock.h"\n',
    'Source/App/Core/Version.h': '#include "Foundation/Text.h"\n',
    'Source/App/main.cpp': '#include "App/Core/Version.h"\n#include "Widgets/Weather/Weather.h"\n#include <QApplication>\n',
    'Tools/Bridge/main.cpp': '#include "Dock/Core/Item.h"\n',
}
SOUND['Source/UI/Qt/Draw.h'] = '#pragma once\n'

CASES = [
    # (name, files added or replaced, extra floors lines, what the failure says or None)
    ('a sound tree', {}, '', None),
    ('a low floor including a high one',
     {'Source/Dock/Core/Item.h': '#include "Widgets/Clock/Clock.h"\n'}, '', 'a floor above Dock/Core'),
    ('an inner floor including one above it',
     {'Source/Dock/Core/Order.cpp': '#include "Dock/Views/Tile.h"\n', 'Source/Dock/Views/Tile.h': ''},
     '', 'a floor above Dock/Core'),
    ('a folder\'s own files including its inner folder',
     {'Source/Widgets/Kinds.h': '#include "Widgets/Clock/Clock.h"\n'}, '', 'a floor above Widgets'),
    ('folders of one floor including each other',
     {'Source/Widgets/Clock/Clock.h': '#include "Widgets/Weather/Weather.h"\n'},
     '', 'include each other at depth 2: Widgets/Clock Widgets/Weather'),
    ('a loop deep inside a floor',
     {'Source/Widgets/Clock/Face/Hands.h': '#include "Widgets/Clock/Alarm/Bell.h"\n',
      'Source/Widgets/Clock/Alarm/Bell.h': '#include "Widgets/Clock/Face/Hands.h"\n'},
     '', 'include each other at depth 3: Widgets/Clock/Alarm Widgets/Clock/Face'),
    ('a folder in no floor', {'Source/Sound/Chime.h': '#include "Foundation/Text.h"\n'}, '',
     'Sound is in no floor'),
    ('an inner folder missing from its floor\'s list', {'Source/Dock/Model/Items.h': ''}, '',
     'Dock/Model is in no floor'),
    ('a floor that holds no code', {}, 'Search\n', 'floor Search of'),
    ('a Qt header in a model', {'Source/Dock/Core/Item.h': '#include <QString>\n'}, '',
     'Source/Dock/Core/Item.h includes a Qt header'),
    ('a Qt header where "no-qt" takes a folder back', {'Source/App/Core/Version.h': '#include <QString>\n'}, '',
     'Source/App/Core/Version.h includes a Qt header'),
    ('a model including code drawn with Qt',
     {'Source/Widgets/Clock/Clock.h': '#include "Dock/Views/Tile.h"\n', 'Source/Dock/Views/Tile.h': ''},
     '', 'drawn with Qt, which Widgets/Clock may not'),
    ('a model including code drawn with Qt, allowed by name',
     {'Source/Widgets/Clock/Clock.h': '#include "Dock/Views/Tile.h"\n', 'Source/Dock/Views/Tile.h': ''},
     'allow Widgets/Clock Dock/Views\n', None),
    ('a loop, although its upward include is allowed by name',
     {'Source/Dock/Core/Item.h': '#include "Widgets/Clock/Clock.h"\n'}, 'allow Dock/Core Widgets/Clock\n',
     'include each other at depth 1: Dock Widgets'),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


def run_check(root, floors, build=None):
    programs = [build] if build else ['--no-programs']
    return subprocess.run([sys.executable, CHECK, '--root', root, '--floors', floors] + programs,
                          capture_output=True, text=True)


class SmallTrees(unittest.TestCase):
    def test_cases(self):
        for name, files, extra, failure in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, {**SOUND, **files})
                floors = os.path.join(root, 'floors.txt')
                write(root, {'floors.txt': FLOORS + extra})
                result = run_check(root, floors)
                if failure is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn('layers: sound', result.stdout)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(failure, result.stderr)


class RealTree(unittest.TestCase):
    """The real floors on a copy of the real code, once as it is and once with
    the lowest floor reaching up into the dock."""

    def test_breaking_a_floor_fails(self):
        with tempfile.TemporaryDirectory() as root:
            for top in ('Source', 'Tools'):
                shutil.copytree(os.path.join(TOP, top), os.path.join(root, top),
                                ignore=shutil.ignore_patterns('*.png', '*.svg', '*.icns', '*.ttf'))
            floors = os.path.join(TOP, 'Tests', 'Layers', 'floors.txt')
            result = run_check(root, floors)
            self.assertEqual(result.returncode, 0, result.stderr)

            with open(os.path.join(root, 'Source/Foundation/Geometry.h'), 'a', encoding='utf-8') as out:
                out.write('#include "Dock/Core/DockOrder.h"\n')
            result = run_check(root, floors)
            self.assertEqual(result.returncode, 1)
            self.assertIn('Source/Foundation/Geometry.h includes "Dock/Core/DockOrder.h", a floor above Foundation',
                          result.stderr)
            self.assertIn('folders include each other at depth 1: Dock Foundation', result.stderr)


# The build folder the suite runs in, given by CTest: its UI tests are a real
# program that loads Qt.
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else None


@unittest.skipUnless(BUILD and os.path.isfile(os.path.join(BUILD or '', 'Tests/UI/UITests')), 'needs the built UI tests')
class Programs(unittest.TestCase):
    """Model tests and tools must start without Qt; view tests may load it."""

    def test_a_model_test_that_loads_qt_fails(self):
        qt_program = os.path.abspath(os.path.join(BUILD, 'Tests/UI/UITests'))
        for place, failure in [('Tests/Dock/Model/DockModelTests', 'Tests/Dock/Model/DockModelTests loads Qt: libQt6'),
                               ('Tests/Dock/Model/Views/DockModelViewsTests', None),
                               # Tests sit where their code does, and App's code may use Qt, App/Core's not.
                               ('Tests/App/Dock/AppDockTests', None),
                               ('Tests/App/Core/AppCoreTests', 'Tests/App/Core/AppCoreTests loads Qt: libQt6')]:
            with self.subTest(place), tempfile.TemporaryDirectory() as root:
                write(root, SOUND)
                write(root, {'floors.txt': FLOORS})
                build = os.path.join(root, 'build')
                for program, target in [(place, qt_program), ('Tools/StatusLineBridge/harbex-statusline', '/bin/true'),
                                        ('Source/App/Helpers/harbex', '/bin/true'),
                                        ('Source/App/Helpers/harbex-http', '/bin/true')]:
                    os.makedirs(os.path.dirname(os.path.join(build, program)), exist_ok=True)
                    os.symlink(target, os.path.join(build, program))
                result = run_check(root, os.path.join(root, 'floors.txt'), build)
                if failure is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(failure, result.stderr)


if __name__ == '__main__':
    unittest.main()
