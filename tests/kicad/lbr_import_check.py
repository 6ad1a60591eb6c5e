#!/usr/bin/python3
"""Reads the EAGLE libraries that tovik-lbr writes back through KiCad's own
EAGLE importer and compares every pad with the source footprint.

Needs Debian's `kicad` package (its Python module `pcbnew`, run with the
system Python: /usr/bin/python3). KiCad 6 reads footprints of KiCad 6 and
older; newer files are skipped and counted.

For each pad and each of its copper, mask, paste and hole areas, the
difference between the source footprint (read by KiCad) and the library
(read by KiCad's EAGLE importer) near that pad is measured as an area: the
pad counts as equal when that area is at most 1 µm times the pad outline's
length on every layer.

Usage: lbr_import_check.py TOVIK_LBR FOOTPRINT_OR_FOLDER... [--sample N] [--list]
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import pcbnew
except ImportError:
    sys.exit("lbr_import_check: KiCad's pcbnew module is missing (apt-get install kicad, "
             "run with /usr/bin/python3)")

NM = 1e6             # nanometres per millimetre
MAX_ERROR = 500      # arcs to chords, nm
TOLERANCE = 1000     # nm of outline deviation allowed along the outline
NEAR = 50000         # nm around a pad in which differences belong to it
LAYERS = {
    'F.Cu': pcbnew.F_Cu, 'B.Cu': pcbnew.B_Cu, 'F.Mask': pcbnew.F_Mask,
    'B.Mask': pcbnew.B_Mask, 'F.Paste': pcbnew.F_Paste, 'B.Paste': pcbnew.B_Paste,
}
FAST = pcbnew.SHAPE_POLY_SET.PM_FAST
ERROR_INSIDE = 1  # KiCad's ERROR_LOC, not exported to Python


def footprint_files(paths, sample):
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                files += [os.path.join(root, n) for n in names if n.endswith('.kicad_mod')]
        else:
            files.append(p)
    files.sort()
    if sample and len(files) > sample:
        step = len(files) / sample
        files = [files[int(i * step)] for i in range(sample)]
    return files


def load_source(path, work):
    lib = os.path.join(work, 'src.pretty')
    shutil.rmtree(lib, ignore_errors=True)
    os.makedirs(lib)
    shutil.copy(path, os.path.join(lib, 'fp.kicad_mod'))
    plugin = pcbnew.IO_MGR.PluginFind(pcbnew.IO_MGR.KICAD_SEXP)
    try:
        return plugin.FootprintLoad(lib, 'fp')
    except Exception:
        return None


def fine_board(*footprints):
    """Pads take their arc resolution from the board they are on."""
    board = pcbnew.BOARD()
    board.GetDesignSettings().m_MaxError = MAX_ERROR
    for fp in footprints:
        board.Add(fp)
    return board


def empty():
    return pcbnew.SHAPE_POLY_SET()


def add(a, b):
    if b.OutlineCount():
        a.BooleanAdd(b, FAST)


def polygon(points):
    out = empty()
    out.NewOutline()
    for x, y in points:
        out.Append(int(round(x)), int(round(y)))
    return out


def arc_points(cx, cy, r, start, sweep):
    """Points on an arc, chords within MAX_ERROR of it, both ends included."""
    step = 2 * math.acos(max(-1.0, 1 - MAX_ERROR / r)) if r > MAX_ERROR else math.pi / 2
    n = max(1, math.ceil(abs(sweep) / step))
    return [(cx + r * math.cos(start + sweep * i / n), cy + r * math.sin(start + sweep * i / n))
            for i in range(n + 1)]


def capsule(a, b, width):
    r = width / 2
    if r <= 0:
        return empty()
    angle = math.atan2(b.y - a.y, b.x - a.x)
    pts = arc_points(b.x, b.y, r, angle - math.pi / 2, math.pi)
    pts += arc_points(a.x, a.y, r, angle + math.pi / 2, math.pi)
    return polygon(pts)


def band(c, r, start, sweep, width):
    """A stroked arc with round ends."""
    h = width / 2
    if h <= 0:
        return empty()
    end = start + sweep
    turn = math.pi if sweep > 0 else -math.pi
    ex, ey = c.x + r * math.cos(end), c.y + r * math.sin(end)
    sx, sy = c.x + r * math.cos(start), c.y + r * math.sin(start)
    pts = arc_points(c.x, c.y, r + h, start, sweep)
    pts += arc_points(ex, ey, h, end, turn)
    pts += arc_points(c.x, c.y, max(r - h, 0), end, -sweep)
    pts += arc_points(sx, sy, h, start + math.pi, turn)
    return polygon(pts)


def disc(c, r):
    return polygon(arc_points(c.x, c.y, r, 0, 2 * math.pi)[:-1]) if r > 0 else empty()


def graphic_area(g):
    shape, w = g.GetShape(), g.GetWidth()
    if shape == pcbnew.SHAPE_T_SEGMENT:
        return capsule(g.GetStart(), g.GetEnd(), w)
    if shape == pcbnew.SHAPE_T_CIRCLE:
        c, r = g.GetCenter(), g.GetRadius()
        if g.IsFilled():
            return disc(c, r + w / 2)
        out = disc(c, r + w / 2)
        if r - w / 2 > 0:
            out.BooleanSubtract(disc(c, r - w / 2), FAST)
        return out
    if shape == pcbnew.SHAPE_T_ARC:
        c, s = g.GetCenter(), g.GetStart()
        start = math.atan2(s.y - c.y, s.x - c.x)
        sweep = math.radians(g.GetArcAngle() / 10)
        return band(c, math.hypot(s.x - c.x, s.y - c.y), start, sweep, w)
    if shape in (pcbnew.SHAPE_T_POLY, pcbnew.SHAPE_T_RECT):
        if shape == pcbnew.SHAPE_T_RECT:
            corners = [(p.x, p.y) for p in g.GetRectCorners()]
        else:
            o = g.GetPolyShape().Outline(0)
            corners = [(o.CPoint(i).x, o.CPoint(i).y) for i in range(o.PointCount())]
        out = polygon(corners) if g.IsFilled() else empty()
        for i in range(len(corners)):
            a, b = corners[i], corners[(i + 1) % len(corners)]
            add(out, capsule(pcbnew.wxPoint(*map(int, a)), pcbnew.wxPoint(*map(int, b)), w))
        return out
    return empty()


def opening(pad, margin_x, margin_y):
    """The pad grown by its margins, as KiCad plots mask and paste."""
    shape = pad.GetShape()
    size = pad.GetSize()
    if margin_x == 0 and margin_y == 0:
        return pcbnew.SHAPE_POLY_SET(pad.GetEffectivePolygon())
    if shape in (pcbnew.PAD_SHAPE_CIRCLE, pcbnew.PAD_SHAPE_OVAL, pcbnew.PAD_SHAPE_RECT,
                 pcbnew.PAD_SHAPE_ROUNDRECT):
        dummy = pcbnew.PAD(pad)
        radius = pad.GetRoundRectCornerRadius()
        if shape == pcbnew.PAD_SHAPE_CIRCLE:
            margin_y = margin_x
        new = pcbnew.wxSize(size.x + 2 * margin_x, size.y + 2 * margin_y)
        if new.x <= 0 or new.y <= 0:
            return empty()
        dummy.SetSize(new)
        if shape == pcbnew.PAD_SHAPE_ROUNDRECT:
            dummy.SetRoundRectCornerRadius(max(radius + margin_x, 0))
        elif shape == pcbnew.PAD_SHAPE_RECT and margin_x > 0:
            dummy.SetShape(pcbnew.PAD_SHAPE_ROUNDRECT)
            dummy.SetRoundRectCornerRadius(margin_x)
        return pcbnew.SHAPE_POLY_SET(dummy.GetEffectivePolygon())
    out = pcbnew.SHAPE_POLY_SET(pad.GetEffectivePolygon())
    out.Inflate(margin_x, 64)
    return out


def pad_shape(pad, name):
    layer = LAYERS[name]
    if not pad.IsOnLayer(layer):
        return empty()
    if name.endswith('.Cu'):
        if pad.GetAttribute() == pcbnew.PAD_ATTRIB_NPTH:
            # No copper where the pad lies within its hole.
            hole = pad.GetDrillSize()
            size = pad.GetSize()
            if (pad.GetShape() in (pcbnew.PAD_SHAPE_CIRCLE, pcbnew.PAD_SHAPE_OVAL) and
                    size.x <= hole.x and size.y <= hole.y and pad.GetOffset() == pcbnew.wxPoint(0, 0)):
                return empty()
        return pcbnew.SHAPE_POLY_SET(pad.GetEffectivePolygon())
    if name.endswith('.Mask'):
        m = pad.GetSolderMaskMargin()
        return opening(pad, m, m)
    m = pad.GetSolderPasteMargin()
    return opening(pad, m.x, m.y)


def hole_shape(pad):
    if pad.GetDrillSize().x <= 0:
        return empty()
    d, c = pad.GetDrillSize(), pad.GetPosition()
    half = (max(d.x, d.y) - min(d.x, d.y)) / 2
    ux, uy = (half, 0) if d.x >= d.y else (0, half)
    # Turned counter-clockwise on screen, with y down.
    t = math.radians(pad.GetOrientationDegrees())
    rx, ry = ux * math.cos(t) + uy * math.sin(t), -ux * math.sin(t) + uy * math.cos(t)
    a = pcbnew.wxPoint(int(round(c.x - rx)), int(round(c.y - ry)))
    b = pcbnew.wxPoint(int(round(c.x + rx)), int(round(c.y + ry)))
    return capsule(a, b, min(d.x, d.y))


def graphic_shapes(fp, name):
    out = empty()
    for g in fp.GraphicalItems():
        if g.GetClass() == 'MGRAPHIC' and g.GetLayer() == LAYERS[name]:
            add(out, graphic_area(g))
    return out


def milled_holes(fp):
    """Closed contours on Edge.Cuts (the importer's dimension layer) as areas."""
    pieces = []
    for g in fp.GraphicalItems():
        if g.GetClass() != 'MGRAPHIC' or g.GetLayer() != pcbnew.Edge_Cuts:
            continue
        if g.GetShape() == pcbnew.SHAPE_T_SEGMENT:
            pieces.append([(g.GetStart().x, g.GetStart().y), (g.GetEnd().x, g.GetEnd().y)])
        elif g.GetShape() == pcbnew.SHAPE_T_ARC:
            c, s = g.GetCenter(), g.GetStart()
            pieces.append(arc_points(c.x, c.y, math.hypot(s.x - c.x, s.y - c.y),
                                     math.atan2(s.y - c.y, s.x - c.x),
                                     math.radians(g.GetArcAngle() / 10)))
    close = lambda p, q: abs(p[0] - q[0]) <= 10 and abs(p[1] - q[1]) <= 10
    out = empty()
    while pieces:
        loop = pieces.pop()
        grown = True
        while grown and not close(loop[0], loop[-1]):
            grown = False
            for i, p in enumerate(pieces):
                for cand in (p, p[::-1]):
                    if close(cand[0], loop[-1]):
                        loop += cand[1:]
                        pieces.pop(i)
                        grown = True
                        break
                if grown:
                    break
        if len(loop) >= 4 and close(loop[0], loop[-1]):
            add(out, polygon(loop))
    return out


def perimeter(poly):
    total = 0
    for i in range(poly.OutlineCount()):
        total += poly.Outline(i).Length()
    return total


def layer_areas(fp, imported):
    """The union of the footprint's pads and graphics on each layer, and holes."""
    areas = {}
    for name in LAYERS:
        u = graphic_shapes(fp, name)
        for pad in fp.Pads():
            add(u, pad_shape(pad, name))
        areas[name] = u
    holes = empty()
    for pad in fp.Pads():
        add(holes, hole_shape(pad))
    if imported:
        add(holes, milled_holes(fp))
    areas['Holes'] = holes
    return areas


def difference_near(src, got, window):
    a = pcbnew.SHAPE_POLY_SET(src)
    a.BooleanSubtract(got, FAST)
    b = pcbnew.SHAPE_POLY_SET(got)
    b.BooleanSubtract(src, FAST)
    add(a, b)
    a.BooleanIntersection(window, FAST)
    return a.Area()


def compare(source, imported):
    """Per source pad: the layers on which it differs, with the area (mm²)."""
    want = layer_areas(source, False)
    got = layer_areas(imported, True)
    results = []
    for pad in source.Pads():
        faults = []
        shapes = {name: pad_shape(pad, name) for name in LAYERS}
        shapes['Holes'] = hole_shape(pad)
        for name, shape in shapes.items():
            if not shape.OutlineCount():
                continue
            window = pcbnew.SHAPE_POLY_SET(shape)
            window.Inflate(NEAR, 16)
            diff = difference_near(want[name], got[name], window)
            if diff > TOLERANCE * perimeter(shape):
                faults.append((name, diff / NM / NM))
        results.append((pad.GetNumber(), pad.GetShape(), pad.GetAttribute(), faults))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('lbr_tool')
    ap.add_argument('paths', nargs='+')
    ap.add_argument('--sample', type=int, default=0)
    ap.add_argument('--list', action='store_true', help='print every pad that differs')
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix='lbr-import-check-')
    eagle = pcbnew.IO_MGR.PluginFind(pcbnew.IO_MGR.EAGLE)
    stats = dict(footprints=0, skipped=0, failed=0, pads=0, equal=0, whole=0)
    by_layer = {}
    by_shape = {}
    try:
        for path in footprint_files(args.paths, args.sample):
            source = load_source(path, work)
            if source is None:
                stats['skipped'] += 1
                continue
            out = os.path.join(work, f"out{stats['footprints'] + stats['failed']}.lbr")
            r = subprocess.run([args.lbr_tool, 'generate', '--fp', path, '--name', 'P', '--output', out],
                               capture_output=True, text=True)
            if r.returncode != 0:
                stats['failed'] += 1
                print(f'FAILED {path}: {r.stderr.strip()}')
                continue
            imported = eagle.FootprintLoad(out, 'P')
            board = fine_board(source, imported)
            stats['footprints'] += 1
            results = compare(source, imported)
            all_equal = True
            for number, shape, attribute, faults in results:
                stats['pads'] += 1
                if not faults:
                    stats['equal'] += 1
                    continue
                all_equal = False
                key = (shape, attribute)
                by_shape[key] = by_shape.get(key, 0) + 1
                for name, _ in faults:
                    by_layer[name] = by_layer.get(name, 0) + 1
                if args.list:
                    detail = ', '.join(f'{n} {a:.6f} mm²' for n, a in faults)
                    print(f'DIFF {os.path.basename(path)} pad {number!r}: {detail}', flush=True)
            stats['whole'] += all_equal
            del board
    finally:
        shutil.rmtree(work, ignore_errors=True)
    pads = max(stats['pads'], 1)
    print(f"footprints {stats['footprints']} (skipped, not readable by this KiCad: {stats['skipped']}; "
          f"generator failed: {stats['failed']})")
    print(f"pads equal {stats['equal']} of {stats['pads']} ({100 * stats['equal'] / pads:.2f} %); "
          f"footprints with every pad equal {stats['whole']} of {stats['footprints']}")
    if by_layer:
        print('differing pads by layer: ' + ', '.join(f'{k} {v}' for k, v in sorted(by_layer.items())))
        shape_names = {0: 'circle', 1: 'rect', 2: 'oval', 3: 'trapezoid', 4: 'roundrect',
                       5: 'chamfered', 6: 'custom'}
        attr_names = {0: 'thru_hole', 1: 'smd', 2: 'connect', 3: 'np_thru_hole'}
        print('differing pads by kind: ' + ', '.join(
            f'{attr_names.get(a, a)} {shape_names.get(s, s)} {v}' for (s, a), v in sorted(by_shape.items())))


if __name__ == '__main__':
    main()
