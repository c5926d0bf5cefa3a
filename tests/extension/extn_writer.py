# Writes the body of an EXTN chunk from a JSON description, on its own, as the tests'
# independent check of the chunk reader. Every offset is a file offset: the body is placed
# at file offset BASE. Prints the body as hex.
#
#   python3 extn_writer.py BASE < description.json
#
# description: {"count": N?, "packages": [null | package, ...]}
# package: {"name", "text0", "text1", "file_count"?, "files": [null | file, ...]}
# file: {"name", "final", "init", "kind", "function_count"?, "functions": [null | function]}
# function: {"name", "id", "kind", "ret", "ext", "argc"?, "types": [...]}
# A text given as null is written as offset 0.
import json
import struct
import sys


class Body:
    def __init__(self, base):
        self.base = base
        self.data = bytearray()
        self.patches = []
        self.labels = {}
        self.texts = {}

    def u32(self, v):
        self.data += struct.pack('<I', v & 0xFFFFFFFF)

    def ref(self, label):
        self.patches.append((len(self.data), label))
        self.u32(0)

    def bind(self, label):
        self.labels[label] = len(self.data)

    def text(self, t):
        if t is None:
            self.u32(0)
            return
        self.texts.setdefault(t, ('text', t))
        self.ref(self.texts[t])

    def finish(self):
        for t, label in self.texts.items():
            self.bind(label)
            self.data += t.encode('utf-8') + b'\0'
        for at, label in self.patches:
            struct.pack_into('<I', self.data, at, self.base + self.labels[label])
        return bytes(self.data)


def write(description, base):
    b = Body(base)
    packages = description.get('packages', [])
    b.u32(description.get('count', len(packages)))
    for i, p in enumerate(packages):
        b.u32(0) if p is None else b.ref(('package', i))
    files, functions = [], []
    for i, p in enumerate(packages):
        if p is None:
            continue
        b.bind(('package', i))
        b.text(p.get('name'))
        b.text(p.get('text0'))
        b.text(p.get('text1'))
        pf = p.get('files', [])
        b.u32(p.get('file_count', len(pf)))
        for f in pf:
            if f is None:
                b.u32(0)
            else:
                b.ref(('file', len(files)))
                files.append(f)
    for n, f in enumerate(files):
        b.bind(('file', n))
        b.text(f.get('name'))
        b.text(f.get('final'))
        b.text(f.get('init'))
        b.u32(f.get('kind', 1))
        ff = f.get('functions', [])
        b.u32(f.get('function_count', len(ff)))
        for fn in ff:
            if fn is None:
                b.u32(0)
            else:
                b.ref(('function', len(functions)))
                functions.append(fn)
    for n, fn in enumerate(functions):
        b.bind(('function', n))
        b.text(fn.get('name'))
        b.u32(fn.get('id', 0))
        b.u32(fn.get('kind', 11))
        b.u32(fn.get('ret', 2))
        b.text(fn.get('ext'))
        types = fn.get('types', [])
        b.u32(fn.get('argc', len(types)))
        for t in types:
            b.u32(t)
    return b.finish()


if __name__ == '__main__':
    sys.stdout.write(write(json.load(sys.stdin), int(sys.argv[1])).hex())
