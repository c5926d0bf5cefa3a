#!/usr/bin/env python3
"""Checks that the files a unity build compiles together cannot see each other's
file-local names.

A unity batch is one translation unit: a file's names in an anonymous namespace, its
`static` functions and variables, its macros and its `using namespace` lines are seen by
the files after it in the batch. Two file-local functions of one name with different
parameters become overloads, so a call in the later file can bind to the earlier file's
helper without any error; a macro or a `using namespace` left by one file changes what
the next file's names mean. This reads the batches CMake wrote into a build folder
(Unity/unity_*.cxx, those its build.ninja compiles) and fails, naming the names and the
files, when
  - two files of one batch define a file-local function, variable, type or enumerator of
    the same name, or one such name and a function of a named namespace,
  - two files of one batch define a type of one name in a named namespace (a test
    fixture, most often), or a test of one suite and name,
  - a file defines a macro it does not #undef and a later file of its batch uses that
    name,
  - a file has `using namespace` at namespace scope and another file of its batch does
    not say the same itself (a later file would see the namespace's names, an earlier
    file's names would meet them).
Usage: tools/unity_check.py <build folder>...
"""
import glob
import os
import re
import sys

TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<ident>[A-Za-z_]\w*)
      | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<punct>::|->|\.\.\.|.)""",
    re.X | re.S,
)

# Comments, string and character literals (raw strings included), each replaced by one
# blank or one placeholder so that line structure and token boundaries stay.
LITERALS = re.compile(
    r"""//[^\n]*
      | /\*.*?\*/
      | (?:\b(?:u8|u|U|L))?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
      | (?:\b(?:u8|u|U|L))?"(?:\\.|[^"\\\n])*"
      | (?:\b(?:u8|u|U|L))?'(?:\\.|[^'\\\n])*'""",
    re.X | re.S,
)

# The test framework's macros that define a test from a suite and a name.
TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "GTEST_TEST"}

DECL_SKIP = {
    "static", "inline", "constexpr", "consteval", "constinit", "const", "volatile",
    "extern", "thread_local", "mutable", "unsigned", "signed", "long", "short", "int",
    "char", "bool", "float", "double", "void", "auto", "typename", "struct", "class",
    "enum", "union", "noexcept", "override", "final", "decltype", "sizeof", "alignas",
    "operator", "return", "template", "requires", "nullptr", "true", "false", "this",
}


def strip(text):
    def blank(m):
        s = m.group(0)
        if s.startswith("/"):
            return "\n" * s.count("\n") if "\n" in s else " "
        return ' "" '

    return LITERALS.sub(blank, text)


def preprocess(text):
    """Returns the code without preprocessor lines, and the macros the file defines and
    does not #undef afterwards."""
    code, defined = [], {}
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        full = line
        while full.endswith("\\") and i + 1 < len(lines):
            i += 1
            full = full[:-1] + " " + lines[i]
        m = re.match(r"\s*#\s*(\w+)\s*(\w*)", full)
        if m:
            if m.group(1) == "define" and m.group(2):
                defined[m.group(2)] = True
            elif m.group(1) == "undef" and m.group(2):
                defined.pop(m.group(2), None)
            code.append("")
        else:
            code.append(full)
        i += 1
    return "\n".join(code), set(defined)


def tokens(code):
    out = []
    for m in TOKEN.finditer(code):
        kind = m.lastgroup
        if kind == "ws":
            continue
        if kind == "punct" and m.group(0) == '"':
            out.append(('str', '""'))
            continue
        out.append((kind, m.group(0)))
    # Literal placeholders ("") become one string token.
    merged = []
    for t in out:
        if t == ("str", '""') and merged and merged[-1] == ("str", '""'):
            continue
        merged.append(t)
    return merged


def skip_balanced(toks, i):
    """toks[i] opens a bracket; returns the index after its match."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = [pairs[toks[i][1]]]
    i += 1
    while i < len(toks) and stack:
        v = toks[i][1]
        if v in pairs:
            stack.append(pairs[v])
        elif stack and v == stack[-1]:
            stack.pop()
        i += 1
    return i


def skip_template_params(toks, i):
    """toks[i] is '<' after `template`; returns the index after the matching '>'."""
    depth = 0
    while i < len(toks):
        v = toks[i][1]
        if v in "([{":
            i = skip_balanced(toks, i)
            continue
        if v == "<":
            depth += 1
        elif v == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def file_locals(toks):
    """Names a file defines at namespace scope that no other file can see: the members of
    anonymous namespaces and namespace-scope `static` functions and variables, the types
    a file defines in named namespaces and its tests (`Suite.Name`). Returns (those names,
    the functions it defines in named namespaces, using-namespace seen at namespace
    scope)."""
    names = set()
    defined = set()
    using_ns = set()
    # Each entry: True when the namespace is anonymous (or inside one).
    scopes = [False]
    i = 0
    n = len(toks)
    while i < n:
        kind, v = toks[i]
        if v == "}":
            if len(scopes) > 1:
                scopes.pop()
            i += 1
            continue
        if v == ";":
            i += 1
            continue
        if v == "namespace":
            j = i + 1
            named = False
            while j < n and (toks[j][0] == "ident" or toks[j][1] == "::"):
                named = named or toks[j][0] == "ident"
                j += 1
            if j < n and toks[j][1] == "{":
                scopes.append(scopes[-1] or not named)
                i = j + 1
                continue
            # A namespace alias (`namespace a = b::c;`): declared again for another
            # namespace it fails to compile, so it cannot bind anything unseen.
            while j < n and toks[j][1] != ";":
                j += 1
            i = j + 1
            continue
        if v == "extern" and i + 2 < n and toks[i + 1][0] == "str" and toks[i + 2][1] == "{":
            scopes.append(scopes[-1])
            i += 3
            continue
        if v == "using" and i + 1 < n and toks[i + 1][1] == "namespace":
            j = i + 2
            target = []
            while j < n and toks[j][1] != ";":
                target.append(toks[j][1])
                j += 1
            using_ns.add("".join(target))
            i = j + 1
            continue
        # A test (`TEST(Suite, Name) { ... }` and its kin) or a test fixture's type, in any
        # namespace: the test framework registers each test under its suite and name.
        if v in TEST_MACROS and i + 1 < n and toks[i + 1][1] == "(":
            j = skip_balanced(toks, i + 1)
            args = [x[1] for x in toks[i + 2 : j - 1] if x[0] == "ident"]
            if len(args) >= 2:
                names.add("%s.%s" % (args[0], args[-1]))
            i = skip_balanced(toks, j) if j < n and toks[j][1] == "{" else j
            continue
        # One declaration: up to `;` or a body, at bracket depth 0.
        local = scopes[-1]
        start = i
        decl = []
        is_static = False
        kind_kw = None
        end_body = None
        while i < n:
            k2, t = toks[i]
            if t == "template" and i + 1 < n and toks[i + 1][1] == "<":
                i = skip_template_params(toks, i + 1)
                continue
            if t == ";":
                i += 1
                break
            if t == "static":
                is_static = True
            if t in ("struct", "class", "union", "enum") and kind_kw is None and not any(
                x[1] in ("(", "=") for x in decl
            ):
                kind_kw = t
            if t == "(" or t == "[":
                decl.append(toks[i])
                j = skip_balanced(toks, i)
                decl.append((")", ")"))
                i = j
                continue
            if t == "=" and kind_kw is None and not any(x[1] == "(" for x in decl):
                # A variable's initialiser: everything up to the `;`.
                decl.append(toks[i])
                while i < n and toks[i][1] != ";":
                    if toks[i][1] in "([{":
                        i = skip_balanced(toks, i)
                    else:
                        i += 1
                i += 1
                break
            if t == "{":
                end_body = skip_balanced(toks, i)
                body_start = i
                i = end_body
                # A class or enum may name declarators after its body.
                if kind_kw is not None:
                    if kind_kw == "enum" and local:
                        enum_names(toks[body_start + 1 : end_body - 1], decl, names)
                    while i < n and toks[i][1] != ";" and toks[i][1] != "}":
                        if toks[i][0] == "ident" and local:
                            names.add(toks[i][1])
                        i += 1
                    if i < n and toks[i][1] == ";":
                        i += 1
                break
            if t == "}":
                break
            decl.append(toks[i])
            i += 1
        if i == start:
            i += 1
        if not decl:
            continue
        if not (local or is_static):
            # A type defined in a named namespace: two files of one program defining it
            # each their own way is wrong anyway, and in a batch the later file's
            # definition meets the earlier one's (a test fixture, most often).
            # A function defined there is seen by the later files of a batch as well: one
            # that a file-local name of another file meets.
            if end_body is not None and decl[0][1] not in ("using", "typedef", "friend"):
                name = declared_name(decl, kind_kw)
                if name and kind_kw is not None:
                    names.add(name)
                elif name and not re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
                    defined.add(name)
            continue
        if decl[0][1] in ("using", "typedef", "friend", "static_assert"):
            if decl[0][1] == "using" and len(decl) > 2 and decl[2][1] == "=" and local:
                names.add(decl[1][1])
            elif decl[0][1] == "typedef" and local:
                idents = [x[1] for x in decl if x[0] == "ident"]
                if idents:
                    names.add(idents[-1])
            continue
        name = declared_name(decl, kind_kw)
        # A macro that defines a function (`KV_BUILTIN(name) { ... }`) gives every
        # definition the same signature: a second one of a name fails to compile.
        if name and not (re.fullmatch(r"[A-Z][A-Z0-9_]*", name) and len(decl) > 1 and decl[1][1] == "("):
            names.add(name)
    return names, defined, using_ns


def enum_names(body, decl, names):
    if any(x[1] == "class" or x[1] == "struct" for x in decl):
        return
    expect = True
    depth = 0
    for k, t in body:
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif depth == 0 and t == ",":
            expect = True
        elif depth == 0 and expect and k == "ident":
            names.add(t)
            expect = False


def declared_name(decl, kind_kw):
    if kind_kw is not None:
        idx = [i for i, x in enumerate(decl) if x[1] == kind_kw]
        j = idx[0] + 1
        while j < len(decl) and (decl[j][1] in ("class", "struct") or decl[j][1] == "alignas"):
            j += 1
        if j < len(decl) and decl[j][0] == "ident":
            # `enum class X : int`, `struct X final : Base`; not `struct X::Y` nor a
            # specialisation `struct X<int>`.
            after = decl[j + 1][1] if j + 1 < len(decl) else ""
            if after not in ("::", "<"):
                return decl[j][1]
        return None
    # A function: the name before the first `(`; a variable: the last identifier before
    # `=`, `[`, `{` or the end, unless it is qualified (a definition of something declared
    # elsewhere).
    for i, x in enumerate(decl):
        if x[1] in ("(", "[", "="):
            return unqualified_before(decl, i)
    return unqualified_before(decl, len(decl))


def unqualified_before(decl, i):
    j = i - 1
    # `Foo<int>`, `operator()` and the like are not plain names.
    if j < 0 or decl[j][0] != "ident" or decl[j][1] in DECL_SKIP:
        return None
    if j > 0 and decl[j - 1][1] == "::":
        return None
    if j > 0 and decl[j - 1][1] == "operator":
        return None
    return decl[j][1]


def listed_batches(folder):
    """The batch files the build folder's build.ninja (in the folder or above it) compiles,
    or None without one: a folder configured again keeps the batches it no longer uses."""
    path = os.path.abspath(folder)
    while True:
        ninja = os.path.join(path, "build.ninja")
        if os.path.isfile(ninja):
            with open(ninja, errors="replace") as f:
                names = re.findall(r"[^\s$:]*/Unity/unity_[^\s$:]*\.cxx(?=\.o\b)", f.read())
            return {os.path.normpath(os.path.join(path, n)) for n in names}
        parent = os.path.dirname(path)
        if parent == path:
            return None
        path = parent


def batches(folder):
    listed = listed_batches(folder)
    for path in sorted(glob.glob(os.path.join(folder, "**", "Unity", "unity_*.cxx"), recursive=True)):
        if listed is not None and os.path.normpath(os.path.abspath(path)) not in listed:
            continue
        with open(path) as f:
            files = re.findall(r'^#include\s+"([^"]+)"', f.read(), re.M)
        if len(files) > 1:
            yield path, files


def scan(path, cache):
    if path not in cache:
        with open(path, errors="replace") as f:
            text = strip(f.read())
        code, macros = preprocess(text)
        toks = tokens(code)
        locals_, defined, using_ns = file_locals(toks)
        idents = {v for k, v in toks if k == "ident"}
        cache[path] = (locals_, macros, using_ns, idents, defined)
    return cache[path]


def main(folders):
    problems = []
    cache = {}
    count = 0
    for folder in folders:
        for batch, files in batches(folder):
            count += 1
            seen = {}
            # Functions of named namespaces: two files may each define overloads of one
            # name (declared together in a header), but not one beside a file-local name.
            seen_defined = {}
            for index, path in enumerate(files):
                locals_, macros, using_ns, idents, defined = scan(path, cache)
                for name in sorted(locals_):
                    if name in seen or name in seen_defined:
                        problems.append("%s: %s '%s' in both %s and %s" % (
                            batch, "test" if "." in name else "file-local", name,
                            seen.get(name) or seen_defined[name], path))
                    else:
                        seen[name] = path
                for name in sorted(defined):
                    if name in seen:
                        problems.append("%s: file-local '%s' of %s meets the function of %s" % (
                            batch, name, seen[name], path))
                    seen_defined.setdefault(name, path)
                for name in sorted(macros):
                    for later in files[index + 1 :]:
                        if name in scan(later, cache)[3] or name in scan(later, cache)[1]:
                            problems.append(
                                "%s: macro '%s' of %s reaches %s" % (batch, name, path, later))
                # A file that says the same `using namespace` itself sees those names
                # anyway; one that does not would see them only in the batch.
                for target in sorted(using_ns):
                    for later in files[index + 1 :]:
                        if target not in scan(later, cache)[2]:
                            problems.append(
                                "%s: `using namespace %s` of %s reaches %s" % (batch, target, path, later))
                    # The namespace's names meet an earlier file's own (its file-local
                    # `Atlas` beside the namespace's), which that file alone never saw.
                    for earlier in files[:index]:
                        if target not in scan(earlier, cache)[2]:
                            problems.append(
                                "%s: `using namespace %s` of %s meets the names of the earlier %s" % (
                                    batch, target, path, earlier))
    for p in problems:
        print(p)
    if problems:
        print("unity_check: %d clash(es) in %d batches: name the file-local helper after its "
              "file, or compile the file on its own (cmake/unity_alone.cmake)" % (len(problems), count))
        return 1
    print("unity_check: %d batches, no file-local names shared" % count)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except OSError as e:
        # A generated source is written by the build: check a folder once it is built.
        print("unity_check: cannot read %s: %s" % (e.filename, e.strerror))
        sys.exit(2)
