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
        ("a using directive an earlier file does not have",
         "namespace {\nstruct Atlas { int pages; };\n}\n",
         "using namespace skel;\nint D() { return Atlas::Count(); }\n",
         "`using namespace skel` of file1.cpp meets the names of the earlier file0.cpp"),
        ("one test in two files, in and out of an anonymous namespace",
         "namespace {\nTEST(Loader, ReadsHeader) { EXPECT_EQ(1, 1); }\n}\n",
         "TEST_F(Loader, ReadsHeader) {\n  EXPECT_TRUE(Ready());\n}\n",
         "test 'Loader.ReadsHeader' in both file0.cpp and file1.cpp"),
        ("a file-local type and a later file's function of a named namespace",
         "namespace kv {\nnamespace {\nstruct Characters {\n  Characters(const char* s, int n) {}\n};\n}\n}\n",
         "namespace kv {\nint Characters(State& s) { return s.count; }\n}\n",
         "file-local 'Characters' of file0.cpp meets the function of file1.cpp"),
        ("a function of a named namespace and a later file's static overload",
         "namespace kv {\nuint32_t Entry(const uint32_t* list, int i) { return list[i]; }\n}\n",
         "static int Entry(int i) { return i; }\n",
         "file-local 'Entry' in both file0.cpp and file1.cpp"),
        ("a fixture type defined in two files' named namespaces",
         "namespace kv {\nclass RoomFixture : public ::testing::Test {\n protected:\n  int rooms = 1;\n};\n}\n",
         "class RoomFixture : public ::testing::Test {};\nTEST_F(RoomFixture, Starts) {}\n",
         "'RoomFixture' in both file0.cpp and file1.cpp"),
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
        ("overloads of one function defined in two files of a named namespace",
         "namespace kv {\nint Count(int v) { return v; }\n}\n",
         "namespace kv {\ndouble Count(double v) { return v; }\nvoid Table::Count() {}\n}\n"),
        ("tests of one suite in two files, its fixture defined in one and declared in both",
         "namespace kv {\nclass Rooms;\n}\nclass Rooms : public ::testing::Test {};\n"
         "TEST_F(Rooms, Enter) {}\nTEST(Paths, Join) {}\n",
         "class Rooms;\nTEST_F(Rooms, Leave) {}\nTEST(Paths, Split) {}\n"
         "template <>\nstruct Hash<Rooms> {};\nstruct kv::Table::Row { int a; };\n"),
    ]

    def test_names_no_later_file_would_see_pass(self):
        for what, first, second in self.CASES:
            with self.subTest(what):
                status, out = run_check(first, second)
                self.assertEqual(status, 0, out)


class ListedBatches(unittest.TestCase):
    CLASH = ("namespace {\nint Clamp(int v) { return v; }\n}\n", "static double Clamp(double v) { return v; }\n")

    def check_folder(self, listed):
        """A build folder with two batches of the same clash, its build.ninja compiling the
        batches named in `listed`."""
        with tempfile.TemporaryDirectory() as folder:
            unity = os.path.join(folder, "src", "CMakeFiles", "lib.dir", "Unity")
            os.makedirs(unity)
            for i, text in enumerate(self.CLASH):
                with open(os.path.join(folder, "file%d.cpp" % i), "w") as f:
                    f.write(text)
            for name in ("unity_a_cxx.cxx", "unity_b_cxx.cxx"):
                with open(os.path.join(unity, name), "w") as f:
                    f.write('#include "%s/file0.cpp"\n#include "%s/file1.cpp"\n' % (folder, folder))
            with open(os.path.join(folder, "build.ninja"), "w") as f:
                for name in listed:
                    f.write("build src/CMakeFiles/lib.dir/Unity/%s.o: CXX_COMPILER__lib_unscanned_Debug "
                            "%s/src/CMakeFiles/lib.dir/Unity/%s || cmake_object_order_depends_target_lib\n"
                            % (name, folder, name))
            done = subprocess.run([sys.executable, CHECK, os.path.join(folder, "src")],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_only_the_batches_the_build_compiles_are_read(self):
        # A folder configured again keeps batch files it no longer compiles.
        status, out = self.check_folder(["unity_b_cxx.cxx"])
        self.assertEqual(status, 1, out)
        self.assertIn("unity_b_cxx.cxx: file-local 'Clamp'", out)
        self.assertNotIn("unity_a_cxx.cxx", out)
        status, out = self.check_folder([])
        self.assertEqual(status, 0, out)
        self.assertIn("0 batches", out)


if __name__ == "__main__":
    unittest.main()
