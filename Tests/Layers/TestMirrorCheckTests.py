#!/usr/bin/env python3
"""The test-mirror check on small trees written for each case: it passes tests
that sit in the folder mirroring their subject's (and helpers, the assembled
application and the layer checks where they are), and fails, saying where they
belong, tests in a folder that mirrors no code or beside the wrong subject."""
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(TOP, 'scripts', 'check-test-mirror.py')

SOUND = {
    'Source/Dock/Core/DockOrder.h': '',
    'Source/Dock/Core/DockOrder.cpp': '',
    'Source/Dock/Model/DockModel.h': '',
    'Source/UI/Qt/Render.h': '',
    # One name in two folders: its test may sit beside either, or elsewhere.
    'Source/UI/Layout.h': '',
    'Source/Look/Layout.h': '',
    'Tools/Bridge/Bridge.cpp': '',
    'Tests/Dock/Core/DockOrderTests.cpp': '',
    'Tests/Dock/Model/DockModelTests.cpp': '',
    'Tests/Dock/Model/DockModelTestWorld.h': '',
    # Named after no code: the test of several parts of its folder.
    'Tests/Dock/Model/TrashAndFolderTests.cpp': '',
    'Tests/UI/Qt/RenderTests.cpp': '',
    'Tests/UI/Qt/main.cpp': '',
    'Tests/Dock/Model/LayoutTests.cpp': '',
    'Tests/Tools/Bridge/BridgeTests.cpp': '',
    'Tests/Support/TemporaryFolder.h': '',
    'Tests/Dock/Model/Support/HideProbe.cpp': '',
    'Tests/Widgets/Clock/Fixtures/calendar.cpp': '',
    'Tests/App/Assembled/DockOrderTests.cpp': '',
    'Tests/App/Assembled/Scenes/MenusTests.cpp': '',
    'Tests/Layers/floors.txt': '',
    'Tests/Layers/LayersCheckTests.py': '',
    'Tests/Dock/Model/CMakeLists.txt': '',
}

CASES = [
    # (name, files added, what the failure says or None)
    ('a sound tree', {}, None),
    ('a test folder that mirrors no code',
     {'Tests/App/Desktop/Views/X11DockTests.cpp': ''},
     'Tests/App/Desktop/Views has no counterpart Source/App/Desktop/Views/ (X11DockTests.cpp)'),
    ('only a helper header in a folder that mirrors no code',
     {'Tests/Dock/Gone/GoneWorld.h': ''}, 'Tests/Dock/Gone has no counterpart Source/Dock/Gone/'),
    ('a tool test folder that mirrors no tool',
     {'Tests/Tools/Bridge/Probe/StartProbe.cpp': ''},
     'Tests/Tools/Bridge/Probe has no counterpart Tools/Bridge/Probe/'),
    ('a test straight under Tests', {'Tests/LooseTests.cpp': ''}, 'Tests has no counterpart Source/'),
    ('a test beside the wrong subject',
     {'Tests/Dock/Model/DockOrderTests.cpp': ''},
     'Tests/Dock/Model/DockOrderTests.cpp tests Source/Dock/Core/DockOrder: it belongs in Tests/Dock/Core/'),
    ('a test of the Qt half kept in the Qt-free half',
     {'Tests/UI/RenderTests.cpp': ''},
     'Tests/UI/RenderTests.cpp tests Source/UI/Qt/Render: it belongs in Tests/UI/Qt/'),
    ('a test of a tool kept with the code',
     {'Tests/Dock/Core/BridgeTests.cpp': ''},
     'Tests/Dock/Core/BridgeTests.cpp tests Tools/Bridge/Bridge: it belongs in Tests/Tools/Bridge/'),
    ('files that are not code in a folder that mirrors none',
     {'Tests/Dock/Gone/notes.txt': '', 'Tests/Dock/Gone/CMakeLists.txt': ''}, None),
]


def write_tree(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as file:
            file.write(text)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)


class TestMirrorCheckTests(unittest.TestCase):
    def test_cases(self):
        for name, files, failure in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**SOUND, **files})
                result = run_check(root)
                if failure is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(failure, result.stderr)
                    # Each fault is reported once, and nothing of the sound tree is.
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)


if __name__ == '__main__':
    unittest.main()
