#pragma once

// Whether a module file is whole before it is loaded. The dynamic loader maps a shared object's
// segments as its headers describe them; a file cut short maps pages past its end, and the first
// touch of one kills the process with a bus error. So the headers are checked against the file's
// size first.
//
// Threads: any.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

// What makes `bytes` no whole shared object ("empty file", "not a shared object (no ELF header)",
// "cut short at 5000 bytes: its program headers reach byte 7000", ...), or nothing when the ELF
// header, the program headers and the segments they describe, the section headers and the
// sections they describe all lie within the bytes. An ELF file of another class or byte order than
// this host's is left to the loader, which refuses it without mapping it. Reads nothing outside
// `bytes`.
std::optional<std::string> ModuleFileProblem(std::span<const unsigned char> bytes);

// The same for the file at `path`, read whole; a file that cannot be read is a problem too.
std::optional<std::string> ModuleFileProblem(const std::filesystem::path& path);
