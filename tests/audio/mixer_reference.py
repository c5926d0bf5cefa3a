# Reference versions, in single precision with numpy, of the mixer's panning tables and
# source gains. Reads the cases (one Python literal) from the file named first and prints
# one line of results per case.
import ast
import sys

import numpy as np

f = np.float32
PI = f(np.pi)
FL, FR, FC, LFE, BL, BR, BC, SL, SR = range(9)
LAYOUTS = {
    "mono": ([(FC, 0)], [FC]),
    "stereo": ([(FL, -90), (FR, 90)], [FL, FR]),
    "quad": ([(BL, -135), (FL, -45), (FR, 45), (BR, 135)], [FL, FR, BL, BR]),
    "5.1": ([(BL, -110), (FL, -30), (FC, 0), (FR, 30), (BR, 110)], [FL, FR, FC, LFE, BL, BR]),
    "6.1": ([(SL, -90), (FL, -30), (FC, 0), (FR, 30), (SR, 90), (BC, 180)],
            [FL, FR, FC, LFE, SL, SR, BC]),
    "7.1": ([(BL, -150), (SL, -90), (FL, -30), (FC, 0), (FR, 30), (SR, 90), (BR, 150)],
            [FL, FR, FC, LFE, SL, SR, BL, BR]),
}


def lut(p):
    if p < 128:
        return f(np.arctan(f(p) / f(128 - p)))
    if p < 256:
        return f(np.arctan(f(p - 128) / f(256 - p))) + PI / f(2)
    if p < 384:
        return f(np.arctan(f(p - 256) / f(384 - p))) - PI
    return f(np.arctan(f(p - 384) / f(512 - p))) - PI / f(2)


def table(name):
    speakers, _ = LAYOUTS[name]
    sp = sorted(((f(d) * PI / f(180), ch) for ch, d in speakers), key=lambda t: t[0])
    out = np.zeros((512, 9), dtype=f)
    for p in range(512):
        if len(sp) == 1:
            out[p][sp[0][1]] = 1
            continue
        th = lut(p)
        for i in range(len(sp) - 1):
            if sp[i][0] <= th < sp[i + 1][0]:
                s = (th - sp[i][0]) * (PI / f(2)) / (sp[i + 1][0] - sp[i][0])
                out[p][sp[i][1]] = np.cos(s)
                out[p][sp[i + 1][1]] = np.sin(s)
                break
        else:
            if th < sp[0][0]:
                th = th + f(2) * PI
            s = (th - sp[-1][0]) * (PI / f(2)) / (sp[0][0] + f(2) * PI - sp[-1][0])
            out[p][sp[-1][1]] = np.cos(s)
            out[p][sp[0][1]] = np.sin(s)
    return out


def norm(v):
    n = f(np.sqrt(f(np.dot(v, v))))
    return v if n == 0 else v * (f(1) / n)


def attenuation(model, d, R, M, F):
    if model in (0xD002, 0xD004, 0xD006):
        if M < R:
            return f(1)
        d = min(max(d, R), M)
    if model in (0xD001, 0xD002):
        return R / (R + F * (d - R)) if R > 0 and R + F * (d - R) > 0 else f(1)
    if model in (0xD003, 0xD004):
        return f(1) - F * (min(d, M) - R) / (M - R) if M != R else f(1)
    if model in (0xD005, 0xD006):
        return f(np.power(d / R, -F)) if d > 0 and R > 0 else f(1)
    return f(1)


def gains(c):
    layout = c["layout"]
    _, order = LAYOUTS[layout]
    tab = table(layout)
    P = np.array(c["pos"], dtype=f)
    D = np.array(c.get("dir", [0, 0, 0]), dtype=f)
    sv = np.array(c.get("vel", [0, 0, 0]), dtype=f)
    lv = np.array(c.get("lvel", [0, 0, 0]), dtype=f)
    lp = np.array(c.get("lpos", [0, 0, 0]), dtype=f)
    at = norm(np.array(c.get("at", [0, 0, -1]), dtype=f))
    up = norm(np.array(c.get("up", [0, 1, 0]), dtype=f))
    U = norm(np.cross(at, up).astype(f))
    rot = lambda v: np.array([np.dot(v, U), np.dot(v, up), -np.dot(v, at)], dtype=f)
    P = rot(P - lp)
    D, sv, lv = rot(D), rot(sv), rot(lv)
    S = norm(-P)
    D = norm(D)
    d = f(np.sqrt(f(np.dot(P, P))))
    R, M, F = f(c.get("ref", 1)), f(c.get("max", 3.4028234663852886e38)), f(c.get("rolloff", 1))
    a = attenuation(c.get("model", 0xD002), d, R, M, F)
    theta = f(np.arccos(np.clip(f(np.dot(S, D)), -1, 1))) * (f(180) / f(3.1415927))
    inner, outer, og = f(c.get("inner", 360)), f(c.get("outer", 360)), f(c.get("outergain", 0))
    cone = f(1)
    if inner <= theta <= outer:
        if outer > inner:
            cone = f(1) + (og - f(1)) * (theta - inner) / (outer - inner)
    elif theta > outer:
        cone = og
    dry = f(cone * a * f(c.get("gain", 1)))
    dry = max(min(dry, f(c.get("maxgain", 1))), f(c.get("mingain", 0))) * f(c.get("lgain", 1))
    df = f(c.get("doppler", 1))
    if df == 0:
        pitch = f(1)
    else:
        cv = f(343.3) * f(1)
        vmax = cv / df
        cl = lambda v: vmax - f(1) if v >= vmax else (f(1) - vmax if v <= -vmax else v)
        vss, vls = cl(f(np.dot(sv, S))), cl(f(np.dot(lv, S)))
        pitch = (cv - df * vls) / (cv - df * vss)
    x, z = P[0], P[2]
    L = max(d, R)
    if L > 0:
        x, z = x / L, z / L
    re, im = -z, x
    den = abs(re) + abs(im)
    p = int(abs(im) * f(128) / den + f(0.5)) if den > 0 else 0
    if re < 0:
        p = 256 - p
    if im < 0:
        p = 512 - p
    p %= 512
    dg = f(np.sqrt(x * x + z * z))
    amb = (f(1) / f(np.sqrt(f(len(order))))) * (f(1) - dg)
    g = [0.0] * 9
    for s, ch in enumerate(order):
        g[s] = dry if ch == LFE else (tab[p][ch] * dg + amb) * dry
    return g + [pitch]


request = ast.literal_eval(open(sys.argv[1]).read())
if request["what"] == "tables":
    for name in request["layouts"]:
        print(" ".join(repr(float(v)) for v in table(name).ravel()))
else:
    for c in request["cases"]:
        print(" ".join(repr(float(v)) for v in gains(c)))
