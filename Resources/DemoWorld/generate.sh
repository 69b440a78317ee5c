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

# The pictogram of each icon, in units of the icon's side around its centre.
MARKS = {
    "circle": lambda u, v: math.hypot(u, v) < 0.18,
    "bar": lambda u, v: abs(v) < 0.06 and abs(u) < 0.22,
    "cross": lambda u, v: (abs(u) < 0.05 or abs(v) < 0.05) and max(abs(u), abs(v)) < 0.22,
    "ring": lambda u, v: 0.12 < math.hypot(u, v) < 0.2,
    "square": lambda u, v: max(abs(u), abs(v)) < 0.15,
    "diamond": lambda u, v: abs(u) + abs(v) < 0.2,
}

def png(size, rgb, shape, samples=4):
    """A rounded-square icon with a light pictogram, as PNG bytes: each pixel
    averages samples x samples points, so edges stay smooth when magnified."""
    r0, g0, b0 = rgb
    m, radius = size * 0.1, size * 0.22
    mark = MARKS[shape]
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            cover = lit = 0
            for sy in range(samples):
                py = y + (sy + 0.5) / samples
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples
                    # Rounded square with the standard transparent margin around it.
                    if not (m <= px < size - m and m <= py < size - m):
                        continue
                    cx = min(max(px, m + radius), size - m - radius)
                    cy = min(max(py, m + radius), size - m - radius)
                    if math.hypot(px - cx, py - cy) > radius:
                        continue
                    cover += 1
                    if mark((px - size / 2) / size, (py - size / 2) / size):
                        lit += 1
            if cover == 0:
                row += bytes([0, 0, 0, 0])
                continue
            shade = 1.0 - 0.25 * (y + 0.5 - m) / (size - 2 * m)
            base = [c * shade for c in (r0, g0, b0)]
            k = lit / cover
            r, g, b = (int(round(c + (250 - c) * k)) for c in base)
            row += bytes([r, g, b, int(round(255 * cover / samples ** 2))])
        rows.append(bytes(row))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))

def svg(rgb, shape):
    """The same icon as a drawing, sharp at any size the dock shows it."""
    r0, g0, b0 = rgb
    dark = tuple(int(c * 0.75) for c in rgb)
    s, c = 1024, 512
    marks = {
        "circle": f'<circle cx="{c}" cy="{c}" r="{0.18 * s:g}"/>',
        "bar": f'<rect x="{c - 0.22 * s:g}" y="{c - 0.06 * s:g}" width="{0.44 * s:g}" height="{0.12 * s:g}"/>',
        "cross": (f'<rect x="{c - 0.05 * s:g}" y="{c - 0.22 * s:g}" width="{0.1 * s:g}" height="{0.44 * s:g}"/>'
                  f'<rect x="{c - 0.22 * s:g}" y="{c - 0.05 * s:g}" width="{0.44 * s:g}" height="{0.1 * s:g}"/>'),
        "ring": f'<circle cx="{c}" cy="{c}" r="{0.16 * s:g}" fill="none" stroke="#fafafa" stroke-width="{0.08 * s:g}"/>',
        "square": f'<rect x="{c - 0.15 * s:g}" y="{c - 0.15 * s:g}" width="{0.3 * s:g}" height="{0.3 * s:g}"/>',
        "diamond": f'<polygon points="{c},{c - 0.2 * s:g} {c + 0.2 * s:g},{c} {c},{c + 0.2 * s:g} {c - 0.2 * s:g},{c}"/>',
    }
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 {s} {s}">'
            f'<defs><linearGradient id="shade" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="rgb({r0},{g0},{b0})"/><stop offset="1" stop-color="rgb({dark[0]},{dark[1]},{dark[2]})"/>'
            f'</linearGradient></defs>'
            f'<rect x="{0.1 * s:g}" y="{0.1 * s:g}" width="{0.8 * s:g}" height="{0.8 * s:g}" rx="{0.22 * s:g}" fill="url(#shade)"/>'
            f'<g fill="#fafafa">{marks[shape]}</g></svg>\n').encode()

def icns(entries):
    """An icon family of PNG entries: (type, PNG bytes) pairs."""
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body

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
    ("Applications", "Mail", "org.harbex.demo.mail", "public.app-category.productivity", (40, 120, 230), "square", {"binary": True, "picture": True}),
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
    # Drawings, sharp at any size the dock shows them. One app keeps an icon
    # family and one a plain picture, as many real bundles do, at the largest
    # size the dock draws on the demo's screen (a 128-point tile magnified
    # twice, one pixel per point); larger pictures cost the launch more to
    # decode (a 512-pixel one about 7 ms, a 256-pixel one under 2 ms).
    if options.get("icns"):
        icon_file = "AppIcon.icns"
        icon = icns([(b"ic07", png(128, colour, shape)), (b"ic08", png(256, colour, shape))])
    elif options.get("picture"):
        icon_file = "AppIcon.png"
        icon = png(256, colour, shape)
    else:
        icon_file = "AppIcon.svg"
        icon = svg(colour, shape)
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
