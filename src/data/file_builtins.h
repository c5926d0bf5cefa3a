// Registration of the file, INI and JSON built-ins, and the shutdown of open files.
#pragma once

// Registers every built-in of the file family (binary and text files, directories,
// file names, INI, JSON, CSV, parameters, zip) and fills the file hooks of the earlier
// modules with the save-area resolvers. Clears the file tables. Run once at start-up.
void InitFileFunctions();
// Closes every open binary file (writing back what it holds) and ends a directory
// search. Text files still open are not written.
void File_CloseAll();

// The families, registered by InitFileFunctions.
void FileBin_RegisterBuiltins();
void FileText_RegisterBuiltins();
void FileSystem_RegisterBuiltins();
void FileName_RegisterBuiltins();
void Ini_RegisterBuiltins();
void Json_RegisterBuiltins();
void FileMisc_RegisterBuiltins();
// Shutdown of the tables of each family.
void FileBin_CloseAll();
void FileText_Clear();
void FileFind_Close();
