# Makes the decimated meshes of the bent-face table in Blender 3.4 (Debian's blender):
#   blender -b --factory-startup -P make_decimated.py -- OUTDIR
# (BENT_SHAPES=torus48x12,vase makes only those shapes; the manifest then holds only theirs.)
# Each shape is made, then dissolved (Decimate planar, Limited Dissolve) or collapsed (Decimate
# collapse), given texture coordinates after that (none, those the shape came with, Smart UV
# Project, the same with each face an island, a projection from the top view, cube projection) and
# shaded flat or smooth, and written as OBJ with n-gons: one file a shape with six decimals as the
# exporter writes them, one with four. manifest.tsv names each object with its file, its faces and
# the most corners of one, its oracle (the surface it was dissolved from, where every corner is
# kept; else each face's least-area cut, summed) and its area as the Export Paper Model add-on lays
# it out (faces the add-on refuses as twisted cut by Blender's Triangulate first, as it asks). Its
# last columns, "held to" a reader, are not made here but kept from the manifest already in OUTDIR:
# the ratio of area on paper to oracle that a row not yet within 1% through that reader is held to
# (decimated_meshes_test). Made again, the UV sphere's dissolved faces may come out otherwise (its
# faces tie in the order the dissolve takes them) and the add-on's areas differ in the fifth digit:
# the files and the manifest go together.
import math
import os
import re
import sys

import bmesh
import bpy
from mathutils import Vector

OUT = sys.argv[sys.argv.index("--") + 1]
os.makedirs(OUT, exist_ok=True)

try:
    import io_export_paper_model as paper
except ImportError:  # (the add-on is bundled with Blender; without it the column is empty)
    paper = None


def clear():
    bpy.ops.object.mode_set(mode="OBJECT") if bpy.context.object and bpy.context.object.mode != "OBJECT" else None
    for ob in list(bpy.data.objects):
        bpy.data.objects.remove(ob, do_unlink=True)
    for me in list(bpy.data.meshes):
        bpy.data.meshes.remove(me)


def active():
    return bpy.context.view_layer.objects.active


def apply_all(ob):
    bpy.context.view_layer.objects.active = ob
    for m in list(ob.modifiers):
        bpy.ops.object.modifier_apply(modifier=m.name)
    return ob


# --- The shapes ---

def torus(major, minor):
    bpy.ops.mesh.primitive_torus_add(major_segments=major, minor_segments=minor, major_radius=1, minor_radius=0.25)
    return active()


def uv_sphere():
    bpy.ops.mesh.primitive_uv_sphere_add(segments=32, ring_count=16, radius=1)
    return active()


def suzanne():
    bpy.ops.mesh.primitive_monkey_add(size=2)
    return active()


def modified_cube(kind, **settings):
    """A cube with a modifier of the kind and settings, applied."""
    bpy.ops.mesh.primitive_cube_add(size=2)
    ob = active()
    m = ob.modifiers.new(kind.lower(), kind)
    for name, value in settings.items():
        setattr(m, name, value)
    return apply_all(ob)


def cylinder(segments):
    bpy.ops.mesh.primitive_cylinder_add(vertices=segments, radius=1, depth=2, end_fill_type="NGON")
    return active()


def cone(segments):
    bpy.ops.mesh.primitive_cone_add(vertices=segments, radius1=1, radius2=0.5, depth=1.3, end_fill_type="NGON")
    return active()


def vase():
    profile = [(0.3, 0), (0.55, 0.15), (0.7, 0.5), (0.65, 0.9), (0.45, 1.25), (0.32, 1.5), (0.38, 1.75), (0.5, 1.9)]
    me = bpy.data.meshes.new("vase")
    me.from_pydata([(r, 0, z) for r, z in profile], [(k, k + 1) for k in range(len(profile) - 1)], [])
    ob = bpy.data.objects.new("vase", me)
    bpy.context.collection.objects.link(ob)
    screw = ob.modifiers.new("screw", "SCREW")
    screw.steps = screw.render_steps = 32
    screw.use_merge_vertices = True
    solid = ob.modifiers.new("solidify", "SOLIDIFY")
    solid.thickness = 0.04
    return apply_all(ob)


def displaced_grid():
    bpy.ops.mesh.primitive_grid_add(x_subdivisions=24, y_subdivisions=24, size=2)
    ob = active()
    for v in ob.data.vertices:
        x, y = v.co.x, v.co.y
        v.co.z = 0.2 * math.sin(2.5 * x) * math.cos(1.7 * y) + 0.05 * math.sin(7 * x + 3 * y)
    return ob


def letter(text):
    bpy.ops.object.text_add()
    ob = active()
    ob.data.body = text
    ob.data.extrude = 0.1
    bpy.ops.object.convert(target="MESH")
    ob = active()
    bm = bmesh.new()
    bm.from_mesh(ob.data)
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-5)
    bm.to_mesh(ob.data)
    bm.free()
    return ob


SHAPES = [
    ("torus24x8", lambda: torus(24, 8)),
    ("torus48x12", lambda: torus(48, 12)),
    ("torus48x16", lambda: torus(48, 16)),
    ("uvsphere", uv_sphere),
    ("suzanne", suzanne),
    ("subdivcube", lambda: modified_cube("SUBSURF", levels=2)),
    ("cylinder8", lambda: cylinder(8)),
    ("cylinder24", lambda: cylinder(24)),
    ("cylinder64", lambda: cylinder(64)),
    ("cone16", lambda: cone(16)),
    ("cone64", lambda: cone(64)),
    ("bevelcube", lambda: modified_cube("BEVEL", width=0.25, segments=4)),
    ("vase", vase),
    ("grid", displaced_grid),
    ("letterC", lambda: letter("C")),
    ("letterS", lambda: letter("S")),
]

# --- What is done to them ---

def planar(degrees):
    def run(ob):
        m = ob.modifiers.new("decimate", "DECIMATE")
        m.decimate_type = "DISSOLVE"
        m.angle_limit = math.radians(degrees)
        apply_all(ob)
    return run


def collapse(ratio):
    def run(ob):
        m = ob.modifiers.new("decimate", "DECIMATE")
        m.decimate_type = "COLLAPSE"
        m.ratio = ratio
        apply_all(ob)
    return run


def dissolve(degrees):
    # As Mesh > Clean Up > Limited Dissolve does it (its default delimit: normals).
    def run(ob):
        bm = bmesh.new()
        bm.from_mesh(ob.data)
        bmesh.ops.dissolve_limit(bm, angle_limit=math.radians(degrees), use_dissolve_boundaries=False,
                                 verts=bm.verts[:], edges=bm.edges[:], delimit={"NORMAL"})
        bm.to_mesh(ob.data)
        bm.free()
    return run


SETTINGS = [
    ("planar5", planar(5)), ("planar10", planar(10)), ("planar15", planar(15)), ("planar20", planar(20)),
    ("collapse0.1", collapse(0.1)), ("collapse0.3", collapse(0.3)), ("collapse0.5", collapse(0.5)),
    ("dissolve1", dissolve(1)), ("dissolve3", dissolve(3)), ("dissolve12", dissolve(12)), ("dissolve20", dissolve(20)),
]


def edit_all(op):
    bpy.context.view_layer.objects.active = active_ob[0]
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    op()
    bpy.ops.object.mode_set(mode="OBJECT")


active_ob = [None]


def fresh_uvs(ob):
    """Takes away the texture coordinates the shape came with (a primitive's own map); a new map."""
    bare(ob)
    return ob.data.uv_layers.new(name="UVMap")


def bare(ob):
    while ob.data.uv_layers:
        ob.data.uv_layers.remove(ob.data.uv_layers[0])


def top_view(ob):
    # Project from View, seen from the top: each corner's (x, y).
    uv = fresh_uvs(ob)
    for loop in ob.data.loops:
        co = ob.data.vertices[loop.vertex_index].co
        uv.data[loop.index].uv = (co.x * 0.25 + 0.5, co.y * 0.25 + 0.5)


def unwrapped(op):
    def run(ob):
        fresh_uvs(ob)
        edit_all(op)
    return run


# "made": the map the shape came with (a primitive's own, carried through the decimation; none for
# the vase and the letters); "faces": Smart UV Project at 1 degree, each face an island in its plane.
UVS = {
    "bare": bare,
    "made": None,
    "smart": unwrapped(lambda: bpy.ops.uv.smart_project(angle_limit=math.radians(66), island_margin=0.01)),
    "faces": unwrapped(lambda: bpy.ops.uv.smart_project(angle_limit=math.radians(1), island_margin=0.01)),
    "view": top_view,
    "cube": unwrapped(lambda: bpy.ops.uv.cube_project(cube_size=2)),
}

VARIANTS = [("bare", "flat"), ("bare", "smooth"), ("smart", "smooth"), ("view", "flat"), ("cube", "smooth"),
            ("made", "flat"), ("faces", "smooth"), ("view", "smooth"), ("smart", "flat"), ("cube", "flat")]


def plan(k, shape_name):
    """What the k-th shape is made into: two planar decimations, a limited dissolve and a collapse, the
    angles, ratios, textures and shadings taken in turn across the shapes so that the table holds each
    (a few more on the shapes the faults were seen on)."""
    planars = ["planar5", "planar10", "planar15", "planar20"]
    dissolves = ["dissolve1", "dissolve3", "dissolve12", "dissolve20"]
    collapses = ["collapse0.1", "collapse0.3", "collapse0.5"]
    v = len(VARIANTS)
    out = [(planars[k % 4], VARIANTS[k % v]), (planars[(k + 2) % 4], VARIANTS[(k + 3) % v]),
           (dissolves[k % 4], VARIANTS[(k + 5) % v]), (collapses[k % 3], VARIANTS[(k + 1) % v])]
    extra = {
        "torus48x12": [("planar15", ("bare", "flat")), ("planar15", ("view", "flat")), ("planar15", ("faces", "flat"))],
        "torus48x16": [("planar10", ("bare", "flat")), ("planar10", ("made", "flat"))],
        "torus24x8": [("dissolve20", ("bare", "flat")), ("dissolve20", ("view", "smooth"))],
        "grid": [("planar5", ("bare", "smooth")), ("planar5", ("made", "smooth"))],
        "vase": [("planar10", ("bare", "smooth"))],
        "letterC": [("dissolve1", ("bare", "flat"))],
        "letterS": [("dissolve1", ("bare", "flat"))],
    }
    for item in extra.get(shape_name, []):
        if item not in out:
            out.append(item)
    return out

# --- Areas ---

def least_area_cut(points):
    n = len(points)
    if n == 3:
        return (points[1] - points[0]).cross(points[2] - points[0]).length / 2
    best = [[0.0] * n for _ in range(n)]
    for gap in range(2, n):
        for i in range(0, n - gap):
            j = i + gap
            pi, pj = points[i], points[j]
            best[i][j] = min(best[i][k] + best[k][j] + (points[k] - pi).cross(pj - pi).length / 2 for k in range(i + 1, j))
    return best[0][n - 1]


def rounded(co, decimals):
    return Vector(tuple(round(c, decimals) for c in co)) if decimals is not None else co.copy()


def faces_of(me, decimals):
    positions = [rounded(v.co, decimals) for v in me.vertices]
    return [[positions[i] for i in p.vertices] for p in me.polygons]


def least_area(me, decimals):
    return sum(least_area_cut(face) for face in faces_of(me, decimals))


def paper_area(ob, decimals):
    """The area of the faces as the Export Paper Model add-on lays them out, and what was done first."""
    if paper is None:
        return None, "no add-on"
    me = ob.data.copy()
    for v in me.vertices:
        v.co = rounded(v.co, decimals)
    copy = bpy.data.objects.new(ob.name + ".paper", me)
    bpy.context.collection.objects.link(copy)
    bpy.context.view_layer.objects.active = copy
    for o in bpy.context.view_layer.objects:
        o.select_set(o == copy)
    bpy.ops.object.mode_set(mode="EDIT")
    note = "as it is"
    area = None
    try:
        for attempt in range(2):
            try:
                unfolder = paper.Unfolder(copy)
                break
            except paper.UnfoldError as error:
                if attempt or len(error.args) < 2:
                    raise
                bm = bmesh.from_edit_mesh(me)
                twisted = [f for f in error.args[1]["faces"] if f.is_valid]
                bmesh.ops.triangulate(bm, faces=twisted, quad_method="BEAUTY", ngon_method="BEAUTY")
                bmesh.update_edit_mesh(me)
                note = "%d twisted faces triangulated" % len(twisted)
        unfolder.prepare(Vector((0.21, 0.297)), paper.default_priority_effect, 1, False)
        area = 0.0
        for island in unfolder.mesh.islands:
            for face, uvface in island.faces.items():
                pts = [uvface.vertices[loop].co for loop in face.loops]
                area += abs(sum(a.x * b.y - a.y * b.x for a, b in zip(pts, pts[1:] + pts[:1]))) / 2
        del unfolder
    except paper.UnfoldError as error:
        note = "refused: " + error.args[0].replace("\n", " ")
    bpy.ops.object.mode_set(mode="OBJECT")
    bpy.data.objects.remove(copy, do_unlink=True)
    bpy.data.meshes.remove(me)
    return area, note


# --- The table ---

def four_decimals(text):
    number = re.compile(r"-?\d+\.\d+")

    def line(m):
        return number.sub(lambda n: "%.4f" % float(n.group(0)), m.group(0))
    return re.sub(r"^(v|vt|vn) .*$", line, text, flags=re.M)


def main():
    only = os.environ.get("BENT_SHAPES")
    rows = []
    settings = dict(SETTINGS)
    for k, (shape_name, make) in enumerate(SHAPES):
        if only and shape_name not in only.split(","):
            continue
        clear()
        made = []
        for setting_name, (uv_name, shading) in plan(k, shape_name):
                setting = settings[setting_name]
                clear_selection()
                before = make()
                before_area = {d: least_area(before.data, d) for d in (None, 4)}
                before_count = len(before.data.vertices)
                setting(before)
                ob = before
                active_ob[0] = ob
                ob.name = ob.data.name = "%s.%s.%s.%s" % (shape_name, setting_name, uv_name, shading)
                if UVS[uv_name]:
                    UVS[uv_name](ob)
                ob.data.polygons.foreach_set("use_smooth", [shading == "smooth"] * len(ob.data.polygons))
                kept = len(ob.data.vertices) == before_count
                made.append((ob, kept, before_area))
        for decimals, suffix in ((None, ""), (4, ".4dp")):
            file_name = shape_name + suffix + ".obj"
            path = os.path.join(OUT, file_name)
            for o in bpy.context.view_layer.objects:
                o.select_set(any(o == m[0] for m in made))
            bpy.ops.wm.obj_export(filepath=path, export_selected_objects=True, export_materials=False,
                                  export_uv=True, export_normals=True, export_triangulated_mesh=False)
            with open(path) as f:
                text = f.read()
            text = "\n".join(l for l in text.split("\n") if not l.startswith("#"))
            if decimals:
                text = four_decimals(text)
            with open(path, "w") as f:
                f.write(text)
            for ob, kept, before_area in made:
                if kept:
                    oracle, kind = before_area[decimals], "surface"
                else:
                    oracle, kind = least_area(ob.data, decimals), "least-area cut"
                if all(len(p.vertices) == 3 for p in ob.data.polygons):
                    kind = "triangles"
                addon, note = paper_area(ob, decimals)
                rows.append((ob.name, file_name, len(ob.data.polygons), max(len(p.vertices) for p in ob.data.polygons),
                             oracle, kind, addon, note))
                print("made", rows[-1], flush=True)
    # (The ratios rows are held to, a column a reader: not made here but kept from the manifest there.)
    manifest = os.path.join(OUT, "manifest.tsv")
    heads = ["object", "file", "faces", "most corners", "oracle", "oracle is", "add-on area", "add-on"]
    held_heads = ["held to OBJ", "held to COLLADA", "held to LightWave", "held to Metasequoia"]
    held = {}
    if os.path.exists(manifest):
        with open(manifest) as f:
            lines = f.read().splitlines()
        old_heads = lines[0].split("\t")
        for line in lines[1:]:
            cells = dict(zip(old_heads, line.split("\t")))
            held[(cells["object"], cells["file"])] = [cells.get(h, "") for h in held_heads]
    with open(manifest, "w") as f:
        f.write("\t".join(heads + held_heads) + "\n")
        for r in rows:
            cells = [r[0], r[1], "%d" % r[2], "%d" % r[3], "%.9g" % r[4], r[5], "" if r[6] is None else "%.9g" % r[6], r[7]]
            f.write("\t".join(cells + held.get((r[0], r[1]), [""] * len(held_heads))) + "\n")


def clear_selection():
    for o in bpy.context.view_layer.objects:
        o.select_set(False)


main()
