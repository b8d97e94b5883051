// Which files a turtle-render run reads and writes, told apart by what they
// are on the disk rather than by how they are named: no file the run writes
// may be the script, a reference, or another file of the same run.
#pragma once

#include <string>
#include <unordered_map>

// The file load opens for a script's name: a plain name not in the current
// folder is the installed example of that name, as the prompt finds it.
std::string ScriptFileFor(const std::string& script);

// The files of one run, each with what it is to the user ("the reference
// 'refs/wheel.png'"). A file is known by its device and inode when it is
// there (through links and other names), else by where it would be made.
class FileClaims {
public:
    // Remembers the file; a file claimed before keeps its first owner.
    void Claim(const std::string& path, const std::string& owner);
    // What the file at path already is to this run, or empty.
    std::string OwnerOf(const std::string& path) const;

private:
    std::unordered_map<std::string, std::string> owners_;
};
