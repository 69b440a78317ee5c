#!/usr/bin/env bash
# Rebuilds the demo world: a small Mac-like system root with app bundles of our
# own (Info.plist, a generated icon, an executable that stays alive until it is
# terminated) and the world file that seeds the simulated services.
# The output is committed; run this only to change the demo world.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf SystemRoot
python3 - <<'PY'
import os, plistlib, struct, zlib, math

ROOT = "SystemRoot"

def png(size, rgb, shape):
    """A small rounded-square icon with a light pictogram, as PNG bytes."""
    r0, g0, b0 = rgb
    rows = []
    radius = size * 0.22
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            # Rounded square with the standard transparent margin around it.
            m = size * 0.1
            inside = m <= x < size - m and m <= y < size - m
            cx = min(max(x, m + radius), size - m - radius)
            cy = min(max(y, m + radius), size - m - radius)
            if inside and math.hypot(x - cx, y - cy) > radius:
                inside = False
            if not inside:
                row += bytes([0, 0, 0, 0])
                continue
            shade = 1.0 - 0.25 * (y - m) / (size - 2 * m)
            r, g, b = (int(c * shade) for c in (r0, g0, b0))
            u, v = (x - size / 2) / size, (y - size / 2) / size
            mark = {
                "circle": math.hypot(u, v) < 0.18,
                "bar": abs(v) < 0.06 and abs(u) < 0.22,
                "cross": (abs(u) < 0.05 or abs(v) < 0.05) and max(abs(u), abs(v)) < 0.22,
                "ring": 0.12 < math.hypot(u, v) < 0.2,
                "square": max(abs(u), abs(v)) < 0.15,
                "diamond": abs(u) + abs(v) < 0.2,
            }[shape]
            if mark:
                r, g, b = 250, 250, 250
            row += bytes([r, g, b, 255])
        rows.append(bytes(row))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))

def icns(png_bytes):
    """An icon family with one 128-point PNG entry ('ic07')."""
    entry = b"ic07" + struct.pack(">I", 8 + len(png_bytes)) + png_bytes
    return b"icns" + struct.pack(">I", 8 + len(entry)) + entry

EXECUTABLE = """#!/bin/sh
# A demo app: it stays alive, like an app waiting for events, until it is
# terminated. exec hands the process over, so a terminate or a force quit of
# this pid leaves nothing behind.
exec sleep 2147483647
"""

# (folder, name, identifier, category, colour, pictogram, options)
APPS = [
    ("Applications", "Calculator", "org.harbex.demo.calculator", "public.app-category.utilities", (90, 90, 96), "cross", {}),
    ("Applications", "Notes", "org.harbex.demo.notes", "public.app-category.productivity", (236, 186, 40), "bar", {}),
    ("Applications", "Mail", "org.harbex.demo.mail", "public.app-category.productivity", (40, 120, 230), "square", {"binary": True}),
    ("Applications", "Calendar", "org.harbex.demo.calendar", "public.app-category.productivity", (230, 70, 60), "square", {}),
    ("Applications", "Music", "org.harbex.demo.music", "public.app-category.music", (240, 60, 110), "circle", {"icns": True}),
    ("Applications", "Photos", "org.harbex.demo.photos", "public.app-category.photography", (250, 150, 40), "ring", {}),
    ("Applications", "Maps", "org.harbex.demo.maps", "public.app-category.navigation", (60, 180, 100), "diamond", {}),
    ("Applications", "Web Browser", "org.harbex.demo.browser", "public.app-category.productivity", (30, 150, 220), "ring", {"binary": True}),
    ("Applications", "Chat", "org.harbex.demo.chat", "public.app-category.social-networking", (60, 200, 90), "circle", {}),
    ("Applications", "Code Editor", "org.harbex.demo.editor", "public.app-category.developer-tools", (70, 70, 160), "bar", {}),
    ("Applications", "Menu Helper", "org.harbex.demo.menuhelper", "public.app-category.utilities", (120, 120, 120), "diamond", {"agent": True}),
    ("System/Applications", "Preview", "org.harbex.demo.preview", "public.app-category.graphics-design", (80, 160, 230), "square", {}),
    ("System/Applications/Utilities", "Terminal", "org.harbex.demo.terminal", "public.app-category.developer-tools", (30, 30, 30), "bar", {}),
    ("System/Library/CoreServices", "Finder", "com.apple.finder", None, (70, 150, 240), "square", {}),
    ("System/Library/CoreServices", "Dock", "com.apple.dock", None, (60, 60, 70), "bar", {"agent": True}),
]

for folder, name, identifier, category, colour, shape, options in APPS:
    contents = os.path.join(ROOT, folder, name + ".app", "Contents")
    os.makedirs(os.path.join(contents, "MacOS"))
    os.makedirs(os.path.join(contents, "Resources"))
    executable = name.replace(" ", "")
    path = os.path.join(contents, "MacOS", executable)
    with open(path, "w") as f:
        f.write(EXECUTABLE)
    os.chmod(path, 0o755)
    icon = png(128 if options.get("icns") else 64, colour, shape)
    if options.get("icns"):
        icon_file = "AppIcon.icns"
        icon = icns(icon)
    else:
        icon_file = "AppIcon.png"
    with open(os.path.join(contents, "Resources", icon_file), "wb") as f:
        f.write(icon)
    info = {
        "CFBundleIdentifier": identifier,
        "CFBundleName": name,
        "CFBundleDisplayName": name,
        "CFBundleExecutable": executable,
        "CFBundleIconFile": icon_file.rsplit(".", 1)[0] if icon_file.endswith(".icns") else icon_file,
        "CFBundlePackageType": "APPL",
        "CFBundleShortVersionString": "1.0",
        "CFBundleVersion": "100",
    }
    if category:
        info["LSApplicationCategoryType"] = category
    if options.get("agent"):
        info["LSUIElement"] = True
    with open(os.path.join(contents, "Info.plist"), "wb") as f:
        plistlib.dump(info, f, fmt=plistlib.FMT_BINARY if options.get("binary") else plistlib.FMT_XML, sort_keys=True)

# Empty places that the product looks into; git keeps them through a marker file.
for empty in ("Volumes", os.path.join("Library", "Application Support")):
    os.makedirs(os.path.join(ROOT, empty))
    open(os.path.join(ROOT, empty, ".keep"), "w").close()
# The system's Bluetooth preferences cache, binary as the system writes it:
# battery levels of paired accessories that the battery store falls back on.
os.makedirs(os.path.join(ROOT, "Library", "Preferences"), exist_ok=True)
with open(os.path.join(ROOT, "Library", "Preferences", "com.apple.Bluetooth.plist"), "wb") as f:
    plistlib.dump({"DeviceCache": {
        "70-f9-4a-20-31-07": {"Name": "Studio Buds", "BatteryPercentLeft": 45, "BatteryPercentRight": 9, "BatteryPercentCase": 72},
        "a4-c3-37-5e-10-01": {"Name": "Ana’s AirPods Pro", "BatteryPercentLeft": 40},
    }}, f, fmt=plistlib.FMT_BINARY, sort_keys=True)
# The cover of the album the world's music player plays (a dusk over the sea).
def night_ferry_cover(side=240):
    import math, struct, zlib
    rows = []
    for y in range(side):
        row = bytearray([0])
        for x in range(side):
            t = y / side
            if y < 150:
                r, g, b = int(40 + 200 * t), int(30 + 90 * t), int(110 - 30 * t)
            else:
                s = (y - 150) / 90
                r, g, b = int(30 + 20 * (1 - s)), int(50 + 30 * (1 - s)), int(90 + 40 * (1 - s))
                if int((y - 150) * 0.6 + math.sin(x / 9) * 2) % 7 == 0:
                    r, g, b = r + 40, g + 30, b + 20
            d = math.hypot(x - 150, y - 140)
            if d < 34 and y < 150:
                r, g, b = 250, 200, 110
            elif d < 48 and y < 150:
                k = (48 - d) / 14
                r, g, b = int(r + (250 - r) * k * 0.5), int(g + (190 - g) * k * 0.5), int(b + (110 - b) * k * 0.5)
            row += bytes([min(r, 255), min(g, 255), min(b, 255)])
        rows.append(bytes(row))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
os.makedirs(os.path.join(ROOT, "Library", "Media"), exist_ok=True)
with open(os.path.join(ROOT, "Library", "Media", "Night Ferry.png"), "wb") as f:
    f.write(night_ferry_cover())
PY
