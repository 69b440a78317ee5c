"""The 40 app bundles the dock benchmarks pin: each its own name and identifier,
icons from the demo world, a program that only sleeps."""
import os
import plistlib
import shutil


def make_apps(folder, demo_apps, count=40):
    """Makes the bundles in FOLDER; returns (bundle path, icon picture path, name) for each."""
    icons = sorted(os.path.join(demo_apps, a, "Contents/Resources", f)
                   for a in os.listdir(demo_apps) for f in os.listdir(os.path.join(demo_apps, a, "Contents/Resources")))
    icons = [i for i in icons if i.endswith((".png", ".svg"))]
    made = []
    for i in range(count):
        name = f"Bench {i:02d}"
        bundle = os.path.join(folder, name + ".app")
        contents = os.path.join(bundle, "Contents")
        os.makedirs(os.path.join(contents, "MacOS"))
        os.makedirs(os.path.join(contents, "Resources"))
        icon = icons[i % len(icons)]
        picture = os.path.join(contents, "Resources", "AppIcon" + os.path.splitext(icon)[1])
        shutil.copy(icon, picture)
        exe = os.path.join(contents, "MacOS", "Bench")
        with open(exe, "w") as f:
            f.write("#!/bin/sh\nexec sleep 2147483647\n")
        os.chmod(exe, 0o755)
        with open(os.path.join(contents, "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleIdentifier": f"org.harbex.bench.app{i:02d}", "CFBundleName": name,
                           "CFBundleExecutable": "Bench", "CFBundleIconFile": "AppIcon",
                           "CFBundlePackageType": "APPL"}, f)
        made.append((bundle, picture, name))
    return made
