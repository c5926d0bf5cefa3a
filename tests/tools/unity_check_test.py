#!/usr/bin/env python3
"""tools/unity_check.py on small batches written here: what it must report (names that a
later file of a batch would see from an earlier one) and what it must let pass (names no
other file can see, or that each file says itself)."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "unity_check.py")


def run_check(*sources):
    """Writes the sources as one batch of a build folder and runs the check on it."""
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, text in enumerate(sources):
            path = os.path.join(folder, "file%d.cpp" % i)
            with open(path, "w") as f:
                f.write(textwrap.dedent(text))
            paths.append(path)
        unity = os.path.join(folder, "lib.dir", "Unity")
        os.makedirs(unity)
        with open(os.path.join(unity, "unity_0_cxx.cxx"), "w") as f:
            f.write("/* generated */\n")
            for p in paths:
                f.write('#include "%s"\n\n' % p)
        done = subprocess.run([sys.executable, CHECK, folder], capture_output=True, text=True)
        return done.returncode, done.stdout.replace(folder + os.sep, "")


class ReportedClashes(unittest.TestCase):
    CASES = [
        ("overloads in anonymous namespaces",
         "namespace {\nint Clamp(int v) { return v; }\n}\n",
         "namespace kv {\nnamespace {\ndouble Clamp(double v) { return v; }\n}\n}\n",
         "'Clamp' in both file0.cpp and file1.cpp"),
        ("a static function and a file-local variable",
         "static int Count(int a) { return a; }\n",
         "namespace {\nint Count = 3;\n}\n",
         "'Count'"),
        ("types and type aliases",
         "namespace {\nstruct Entry { int a; };\n}\n",
         "namespace {\nusing Entry = int;\n}\n",
         "'Entry'"),
        ("enumerators of unscoped enums",
         "namespace {\nenum Mode { kFast, kSlow };\n}\n",
         "namespace {\nconstexpr int kSlow = 2;\n}\n",
         "'kSlow'"),
        ("a template function and a static variable",
         "namespace {\ntemplate <typename T>\nT Pick(T a, T b) { return a < b ? a : b; }\n}\n",
         "static const char* Pick = \"x\";\n",
         "'Pick'"),
        ("a macro left defined and used later",
         "#define KV_TWICE(x) ((x) * 2)\nint A() { return KV_TWICE(1); }\n",
         "int B() { return KV_TWICE(2); }\n",
         "macro 'KV_TWICE' of file0.cpp reaches file1.cpp"),
        ("a using directive the later file does not have",
         "namespace kv {\nusing namespace kval;\n}\n",
         "int C() { return 0; }\n",
         "`using namespace kval` of file0.cpp reaches file1.cpp"),
    ]

    def test_each_clash_is_reported_with_its_name_and_files(self):
        for what, first, second, expected in self.CASES:
            with self.subTest(what):
                status, out = run_check(first, second)
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)


class AllowedNames(unittest.TestCase):
    CASES = [
        ("names other files can see anyway",
         "namespace kv {\nint Clamp(int v) { return v; }\nstruct Entry { int a; };\n}\n",
         "namespace kv {\ndouble Clamp(double v);\nstruct Entry;\n}\n"),
        ("members, locals and qualified definitions",
         "namespace {\nstruct A {\n  static int Count;\n  int Size() const;\n};\n}\n"
         "int Thing::Size() const { int Count = 1; return Count; }\n",
         "namespace {\nstruct B {\n  int Size() const { static int Count = 0; return Count; }\n};\n}\n"),
        ("a macro undefined at the end of its file",
         "#define KV_TWICE(x) ((x) * 2)\nint A() { return KV_TWICE(1); }\n#undef KV_TWICE\n",
         "int B() { return KV_TWICE(2); }\n"),
        ("a using directive both files have, and one inside a function",
         "using namespace kval;\nint A() { using namespace other; return 0; }\n",
         "using namespace kval;\nint B() { return 0; }\n"),
        ("code in strings, comments and lambda bodies",
         "namespace {\n// namespace { int Hidden(); }\nconst char* kText = \"namespace { int Hidden(); }\";\n"
         "auto kRun = [](int v) { int Hidden = v; return Hidden; };\n}\n",
         "namespace {\n/* static int Hidden(); */\nint Other() { return 0; }\n}\n"),
        ("definitions made by one macro, which clash loudly",
         "namespace {\nKV_BUILTIN(f_a) { return 0; }\n}\n",
         "namespace {\nKV_BUILTIN(f_b) { return 0; }\n}\n"),
    ]

    def test_names_no_later_file_would_see_pass(self):
        for what, first, second in self.CASES:
            with self.subTest(what):
                status, out = run_check(first, second)
                self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
